#pragma once

#include <QObject>

class QLineEdit;

// A click into a masked edit beyond its first free place (an empty date edit clicked on its
// right-hand side, where a right-to-left form invites the click) puts the cursor on that place,
// so that typing fills the mask from its start. Installed once on the application.
class MaskedEditClicks : public QObject
{
public:
    explicit MaskedEditClicks(QObject* parent = nullptr) : QObject(parent) {}

    // The first place of the mask not yet typed; -1 for an edit without a mask or with no place
    // left.
    static int firstFreePlace(const QLineEdit& edit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
