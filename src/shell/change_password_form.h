#pragma once

#include <QDialog>

class QLineEdit;

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
class PasswordService;
} // namespace foundation

namespace shell
{

// "تغيير كلمه عبور": voluntary from the main window, or forced after a login with the
// default password.
class TFrmChangePassword : public QDialog
{
    Q_OBJECT
public:
    TFrmChangePassword(db::Connection& a, const foundation::Session& s,
                       const foundation::PasswordService& passwords, bool forced,
                       QWidget* parent = nullptr);

    const bool Forced;
    QLineEdit* edtCurrent = nullptr;
    QLineEdit* edtNew = nullptr;
    QLineEdit* edtRepeat = nullptr;

    void okClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    db::Connection& m_a;
    const foundation::Session& m_s;
    const foundation::PasswordService& m_passwords;
    bool m_noticeShown = false;
};

} // namespace shell
