#pragma once

#include "shell/login_logic.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
class PasswordService;
} // namespace foundation
namespace platform
{
class UserSettings;
}

namespace shell
{

class TGetPassFrm;

// What the login needs of the main window.
struct LoginContext {
    foundation::Session* session = nullptr;
    db::Connection* a = nullptr;
    platform::UserSettings* registry = nullptr;
    std::function<TGetPassFrm*()> passwordPrompt;
    const foundation::PasswordService* passwords = nullptr;
    QString computerName;
    // Opens `a` on the session's current database (the connect checks run inside).
    std::function<void(bool maintenance)> openSession;
    // Shows a message; `fatal` ends the program after it.
    std::function<void(const QString& text, bool fatal)> message;
    // Once the user is authenticated: brings the database's schema up to date.
    std::function<void()> upgrade;
    // A database error after the user was authenticated: shown, then the program ends.
    std::function<void(const QString& databaseText)> fatalDbError;
    // Asks the application's right-to-left layout to become Persian.
    std::function<void()> persianKeyboard;
    // Why the database could not be reached, with the connection's own text behind "»".
    std::function<void(const QString& text, const QString& details)> unreachable;
    // True once the program is ending; the login then closes at once.
    std::function<bool()> ending;
};

// The login dialog "ورود به سيستم".
class TfrmLogin : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLogin(LoginContext context, QWidget* parent = nullptr);

    int LoggedUserId = 0;
    QString LoggedUserCode;
    QString LoggedUserName;
    bool MustChangePassword = false;
    int PreferredRegion = 0;
    bool Loading = false;

    QLineEdit* txtUserCode = nullptr;
    QLineEdit* txtPassword = nullptr;
    QComboBox* cmbDataBase = nullptr;
    QComboBox* cmbServer = nullptr;
    QComboBox* cmdRegions = nullptr;
    QPushButton* btnOk = nullptr;
    QToolButton* btn1 = nullptr;
    QToolButton* btnCancel = nullptr;
    QLabel* Lbl_Version = nullptr;

    void FillLoginRegions();
    void btnOkClick();
    void maintenanceAccess();
    void cancel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void reloadOnUserRequest();
    // Runs a step after the authentication; a database error ends the program. False then.
    bool afterLogin(const std::function<void()>& step);
    // Shows why the database could not be reached, with the technical text behind "»".
    void tellUnreachable(const QString& message, const QString& detail);
    LoginContext m_c;
    QString m_toldUnreachable;
};

} // namespace shell
