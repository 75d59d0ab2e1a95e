#pragma once

#include <QDialog>

class QFormLayout;
class QLineEdit;
class QPushButton;

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace shell
{

// The two keys' password edits, each typed twice, as rows of a form.
struct GuardKeyEdits {
    QLineEdit* adminKey = nullptr;
    QLineEdit* adminKeyAgain = nullptr;
    QLineEdit* maintenanceCode = nullptr;
    QLineEdit* maintenanceCodeAgain = nullptr;
};
GuardKeyEdits addGuardKeyRows(QFormLayout* form, QWidget* parent);

// "تعيين کليدهاي امنيتي": the administrator's login while the admin key or the maintenance
// code is still built-in asks for new ones, each typed twice; the session does not go on
// without them.
class TFrmGuardKeys : public QDialog
{
    Q_OBJECT
public:
    TFrmGuardKeys(db::Connection& a, const foundation::Session& s, QWidget* parent = nullptr);

    QLineEdit* edtAdminKey = nullptr;
    QLineEdit* edtAdminKeyAgain = nullptr;
    QLineEdit* edtMaintenanceCode = nullptr;
    QLineEdit* edtMaintenanceCodeAgain = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    void okClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    db::Connection& m_a;
    const foundation::Session& m_s;
};

} // namespace shell
