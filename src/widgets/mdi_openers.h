#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class QMdiArea;
class QMdiSubWindow;

// Keeps the child windows of an MDI area in step with what a user expects: a child window
// whose form closed itself (its "خروج" button) closes with it instead of staying as an empty
// frame, and closing a child window returns to the window that was active when it opened.
class MdiOpeners : public QObject
{
public:
    explicit MdiOpeners(QMdiArea* area);

    // The window that was active when `sub` first became active, if it is still open.
    QMdiSubWindow* openerOf(QMdiSubWindow* sub) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void activated(QMdiSubWindow* sub);
    // `form` null: the form was deleted.
    void closeIfFormClosed(QMdiSubWindow* sub, QObject* form);

    QMdiArea* m_area;
    QPointer<QMdiSubWindow> m_current;
    QHash<QObject*, QPointer<QMdiSubWindow>> m_openers;
    QHash<QObject*, QPointer<QMdiSubWindow>> m_formSubs; // form -> its window
};
