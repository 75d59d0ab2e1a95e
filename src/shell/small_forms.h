#pragma once

#include <QDialog>

class QLineEdit;
class QListWidget;

namespace shell
{

// The password prompt, created once at start and reused.
class TGetPassFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TGetPassFrm(QWidget* parent = nullptr);
    QLineEdit* Pass = nullptr;
    bool Accepted = false;

protected:
    void showEvent(QShowEvent* e) override;
};

// The list chooser: items carry an object (typically a row id) in Qt::UserRole.
class TSelectFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TSelectFrm(QWidget* parent = nullptr);
    QListWidget* List = nullptr;
    bool Accepted = false;
    // The object of the selected item, or an invalid QVariant.
    QVariant selectedObject() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace shell
