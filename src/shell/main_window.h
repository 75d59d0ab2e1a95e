#pragma once

#include "core/password_service.h"
#include "core/session.h"
#include "db/connection.h"
#include "shell/login_logic.h"
#include "widgets/keyboard_layout.h"

#include <QMainWindow>
#include <memory>

class QLabel;
class QMdiArea;
class QSystemTrayIcon;

namespace platform
{
class UserSettings;
class KeyboardLayout;
} // namespace platform

namespace shell
{

class MainActions;
class TGetPassFrm;
class TSelectFrm;
class TransferTray;

// The main window: owns the session fields and the connection `a`.
class Tadmin : public QMainWindow
{
    Q_OBJECT
public:
    explicit Tadmin(QWidget* parent = nullptr);
    ~Tadmin() override;

    foundation::Session s;
    db::Connection a;

    void FormCreate();
    void FormShow();

    // The school-year guard of the action handlers: false (and the program ending) when
    // THISYEAR changed since the start.
    bool EnsureYearUnchanged();
    void RefreshOrgChangeIndicator();
    void SetRegion(int code);
    bool IsChildOpen(const QMetaObject& formClass) const;
    // Every notice goes through here: a tray balloon where the desktop has a tray, otherwise a
    // notice in this window that closes itself and does not wait for the user.
    void ShowTrayBalloon(const QString& title, const QString& text);

    // The one way to end the program: the message (if any) has been shown; nothing more
    // runs or is written, and the event loop stops (or never starts).
    void terminate(int code = 0);
    bool terminated() const { return m_terminated; }
    int exitCode() const { return m_exitCode; }

    QMdiArea* mdiArea() const { return m_mdi; }
    QLabel* statusPanel(int i) const { return m_panels.value(i); }
    // The password prompt and the list chooser live for the whole run, made at their first use.
    TGetPassFrm* passwordPrompt();
    TSelectFrm* listChooser();
    // The actions and the surfaces that offer them, made at the first use (the login needs none).
    MainActions* actions();
    // The per-user settings file, opened at the first use.
    platform::UserSettings& userSettings();
    const foundation::PasswordService& passwords() const { return m_passwords; }
    const LoginSecrets& secrets() const { return m_secrets; }
    // The application's keyboard layout service (Persian key mapping of right-to-left controls).
    platform::KeyboardLayout& keyboard();
    void setKeyboard(std::unique_ptr<platform::KeyboardLayout> layout);

    // The icon and notice of table copies.
    TransferTray* transferTray() const { return m_transferTray; }

    // For tests and tools: bypass the closing question.
    bool askOnClose = true;
    // How long a notice without a tray stays in the window.
    int noticeMs = 10000;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Ctrl+F1 that no window inside took: the ribbon folds or unfolds.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void aAfterConnect(db::Connection& c);
    void openSession(bool maintenance);
    void fillStatusBar();
    void showMessage(const QString& text, bool fatal);
    // The standard error box with the database's text, then the end of the program.
    void endOnDbError(const QString& databaseText);
    void startSession();
    void buildStatusBar();
    // Closes the child windows; false when one stays open.
    bool closeChildWindows();

    QMdiArea* m_mdi = nullptr;
    QList<QLabel*> m_panels;
    QLabel* m_indicator = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    TransferTray* m_transferTray = nullptr;
    TGetPassFrm* m_getPass = nullptr;
    TSelectFrm* m_select = nullptr;
    MainActions* m_actions = nullptr;
    std::unique_ptr<platform::UserSettings> m_registry;
    std::unique_ptr<platform::KeyboardLayout> m_keyboard;
    foundation::PasswordService m_passwords;
    LoginSecrets m_secrets;
    bool m_terminated = false;
    int m_exitCode = 0;
    bool m_showDone = false;
};

} // namespace shell
