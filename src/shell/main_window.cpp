#include "shell/main_window.h"

#include "core/ini_config.h"
#include "core/session_guard.h"
#include "db/db_error.h"
#include "db/kept_connections.h"
#include "platform/config_paths.h"
#include "platform/private_files.h"
#include "platform/user_settings.h"
#include "shell/change_password_form.h"
#include "shell/connection_config.h"
#include "shell/exchange_commands.h"
#include "shell/guard_keys_form.h"
#include "shell/letter_commands.h"
#include "shell/login_dialog.h"
#include "shell/main_actions.h"
#include "shell/need_commands.h"
#include "shell/orgs_commands.h"
#include "shell/report_commands.h"
#include "shell/ribbon_bar.h"
#include "shell/security_defaults.h"
#include "shell/session_start.h"
#include "shell/small_forms.h"
#include "shell/system_commands.h"
#include "shell/transfer_tray.h"
#include "widgets/keyboard_layout.h"
#include "widgets/keyboard_service.h"
#include "widgets/masked_edit_clicks.h"
#include "widgets/mdi_openers.h"
#include "widgets/persian_dialogs.h"
#include "widgets/small_routines.h"
#include "widgets/window_notice.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <optional>

namespace shell
{

namespace
{
QPixmap dot(const QColor& color)
{
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color);
    painter.setPen(color.darker(140));
    painter.drawEllipse(2, 2, 12, 12);
    return p;
}

QString computerName()
{
    return GetComputerNameText();
}

// Standard widths of the status bar's panels; panel 1 takes the free space.
constexpr int kPanelWidths[] = {19, 300, 80, 150, 100, 200, 200, 200};
// Narrower than this no panel gets, however small the window.
constexpr int kPanelMinimum = 40;

// A status bar panel: its standard width, or its text's when longer, as long as the window has
// room. In a narrow window a short text keeps its whole width, while a panel that may hold a
// long name shrinks and shortens its text with an ellipsis (the whole text then in its tool
// tip), instead of running into its neighbours.
class StatusPanel : public QLabel
{
public:
    StatusPanel(int standardWidth, std::optional<Qt::TextElideMode> elide, QWidget* parent)
        : QLabel(parent), m_standard(standardWidth), m_elide(elide)
    {
        setFrameShape(QFrame::StyledPanel);
    }

    QSize sizeHint() const override
    {
        return {std::max(m_standard, needed()), QLabel::sizeHint().height()};
    }
    QSize minimumSizeHint() const override
    {
        const int least =
            m_elide || text().isEmpty() ? std::min(m_standard, kPanelMinimum) : needed();
        return {least, QLabel::minimumSizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (text().isEmpty()) {
            QLabel::paintEvent(event);
            return;
        }
        QFrame::paintEvent(event);
        QPainter painter(this);
        // a painter writes in the application's direction: the server's address in a panel of
        // its own direction reads in that order
        painter.setLayoutDirection(layoutDirection());
        const QRect room = contentsRect().adjusted(kPadding / 2, 0, -kPadding / 2, 0);
        const QString shown =
            fontMetrics().elidedText(text(), m_elide.value_or(Qt::ElideNone), room.width());
        painter.drawText(room, Qt::AlignVCenter | Qt::AlignLeading, shown);
        setToolTip(shown == text() ? QString() : text());
    }

private:
    // The text, its padding and the frame on both sides. The advance is rounded to whole
    // pixels while the text is elided at its exact width: a pixel more keeps a text that just
    // fits whole.
    int needed() const
    {
        return text().isEmpty()
                   ? 0
                   : fontMetrics().horizontalAdvance(text()) + 1 + kPadding + 2 * frameWidth();
    }

    static constexpr int kPadding = 12;
    int m_standard;
    std::optional<Qt::TextElideMode> m_elide;
};
} // namespace

Tadmin::Tadmin(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("admin"));
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(QStringLiteral("سيستم ورناس"));
    // The whole screen but the desktop's panels, also where no window manager maximises it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    m_mdi = new QMdiArea(this);
    m_mdi->setViewMode(QMdiArea::SubWindowView);
    new MdiOpeners(m_mdi);
    setCentralWidget(m_mdi);
    // The status bar waits for the login (startSession): the login window does not need it.

    // The program's own icon on this window and on every window it opens, not the toolkit's.
    if (QGuiApplication::windowIcon().isNull())
        QGuiApplication::setWindowIcon(QIcon(dot(QColor(0x3d, 0x6a, 0xa8))));
    setWindowIcon(QGuiApplication::windowIcon());

    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(this);
        m_tray->setObjectName(QStringLiteral("rztrycn1"));
        m_tray->setIcon(QIcon(dot(QColor(0x3d, 0x6a, 0xa8))));
        m_tray->show();
    }
    // Table copies show their hint at the tray and in this window.
    m_transferTray = new TransferTray(this);
    a.afterConnect = [this](db::Connection& c) { aAfterConnect(c); };
    // A menu that closes takes the hint of its last hovered command with it.
    qApp->installEventFilter(this);
    qApp->installEventFilter(new MaskedEditClicks(this));
}

bool Tadmin::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide && !m_panels.isEmpty() && qobject_cast<QMenu*>(watched))
        statusBar()->clearMessage();
    return QMainWindow::eventFilter(watched, event);
}

void Tadmin::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::ControlModifier && m_actions &&
        m_actions->ribbon()) {
        m_actions->ribbon()->toggleFolded();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

platform::UserSettings& Tadmin::userSettings()
{
    if (!m_registry) {
        m_registry = std::make_unique<platform::UserSettings>();
        m_registry->open();
    }
    return *m_registry;
}

Tadmin::~Tadmin()
{
    foundation::endSessionGuard(a);
    qApp->removeEventFilter(this);
    if (m_keyboard) foundation::setApplicationKeyboard(nullptr);
}

MainActions* Tadmin::actions()
{
    if (!m_actions) {
        m_actions = new MainActions(*this);
        // one command file per subsystem
        registerSystemForms(*m_actions, *this);
        registerOrgsForms(*m_actions, *this);
        registerLetterForms(*m_actions, *this);
        registerNeedForms(*m_actions, *this);
        registerExchangeForms(*m_actions, *this);
        registerReportForms(*m_actions, *this);
    }
    return m_actions;
}

TGetPassFrm* Tadmin::passwordPrompt()
{
    if (!m_getPass) m_getPass = new TGetPassFrm(this);
    return m_getPass;
}

TSelectFrm* Tadmin::listChooser()
{
    if (!m_select) m_select = new TSelectFrm(this);
    return m_select;
}

platform::KeyboardLayout& Tadmin::keyboard()
{
    if (!m_keyboard) setKeyboard(std::make_unique<platform::KeyMappingLayout>());
    return *m_keyboard;
}

void Tadmin::setKeyboard(std::unique_ptr<platform::KeyboardLayout> layout)
{
    m_keyboard = std::move(layout);
    // The controls that switch layouts reach the same service.
    foundation::setApplicationKeyboard(m_keyboard.get());
}

void Tadmin::buildStatusBar()
{
    if (!m_panels.isEmpty()) return;
    for (int i = 0; i < int(std::size(kPanelWidths)); ++i) {
        // The province and region names may be long, and so may the server and database name
        // (shortened in its middle, where a path matters least).
        std::optional<Qt::TextElideMode> elide;
        if (i == 5) elide = Qt::ElideRight;
        if (i == 6) elide = Qt::ElideMiddle;
        auto* l = new StatusPanel(i == 1 ? 0 : kPanelWidths[i], elide, this);
        l->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        if (i == 6) l->setLayoutDirection(Qt::LeftToRight);
        statusBar()->addWidget(l, i == 1 ? 1 : 0);
        m_panels << l;
    }
    m_indicator = m_panels[0];
    m_indicator->setAlignment(Qt::AlignCenter);
    m_indicator->setFixedWidth(kPanelWidths[0]);
    statusBar()->addPermanentWidget(foundation::makeKeyboardIndicator(this));
    // The status bar does not hold the window open by itself: below its panels' smallest widths
    // they would run into each other.
    setMinimumWidth(statusBar()->minimumSizeHint().width());
}

void Tadmin::showMessage(const QString& text, bool fatal)
{
    ShowPersianMessage(text);
    if (fatal) terminate(0);
}

void Tadmin::terminate(int code)
{
    if (m_terminated) return;
    m_terminated = true;
    m_exitCode = code;
    askOnClose = false;
    // Ends the event loops of this window's life only: a window already gone asks nothing of a
    // later one.
    QTimer::singleShot(0, this, [code] { QCoreApplication::exit(code); });
}

void Tadmin::FormCreate()
{
    s = foundation::Session();
    s.CanStart = true;
    s.LoginStatus = 0;
    // Files an earlier version left readable by others become the user's alone.
    platform::keepFilesPrivate({platform::datIniPath(), platform::connectionStringIniPath(),
                                platform::UserSettings::defaultPath()});
    const foundation::IniConfig ini = foundation::readIniConfig(platform::datIniPath());
    m_secrets = LoginSecrets::fromIni(platform::datIniPath());
    m_passwords = foundation::PasswordService(m_secrets.defaultPassword);
    s.DbPassword = ini.DbPassword;
    s.DbUser = ini.DbUser;
    s.MaintenanceMachine = ini.MaintenanceMachine;
    s.UdlFileName = ini.UdlFileName;
    s.MultiDB = ini.MultiDB;
    s.SyncEnabled = ini.SyncEnabled;
    s.DbNameLists = ini.DbNameLists;
    s.ServerNames = ini.ServerNames;
    s.LoginStatus = ini.LoginStatus;
    s.LoginError = ini.LoginError;
    s.CanStart = ini.CanStart;
    if (s.LoginStatus >= 0) {
        s.DbName = ini.DbName;
        s.ServerName = ini.ServerName;
        s.InstallLevel = ini.InstallLevel;
    }
    const QString dir = QCoreApplication::applicationDirPath();
    QPixmap back;
    if (!back.load(dir + QStringLiteral("/back_corval.jpg")))
        back.load(dir + QStringLiteral("/back_corval.bmp"));
    if (!back.isNull())
        m_mdi->setBackground(
            QBrush(back.scaled(1600, 1000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    else
        m_mdi->setBackground(QColor(0xdc, 0xe6, 0xf2));
}

void Tadmin::aAfterConnect(db::Connection& c)
{
    // Nothing is written before the user is known: a foreign, newer or mismatched database is
    // refused as it is.
    const QString refused = databaseRefusal(c);
    if (!refused.isEmpty()) {
        PersianMessageDlg(refused, MsgDlgType::Error, MsgDlgButton::OK);
        terminate(1);
        throw db::DbError(refused);
    }
    // A reconnect of the running session (after a restore) brings the schema up to date.
    if (s.LoginStatus == 1) upgradeDatabase(c);
}

void Tadmin::endOnDbError(const QString& databaseText)
{
    if (m_terminated) return;
    FormatDbError(a, databaseText);
    terminate(1);
}

void Tadmin::openSession(bool maintenance)
{
    Q_UNUSED(maintenance); // the maintenance access never uses a connection file either
    db::closeKeptConnections();
    a.close();
    const db::ConnectionSettings settings = connectionSettings(s);
    if (settings.driver == db::Driver::SQLite && !QFile::exists(settings.database))
        throw db::DbError(QStringLiteral("فايل پايگاه داده پيدا نشد: ") + settings.database);
    if (settings.driver == db::Driver::SQLite) platform::keepDatabasePrivate(settings.database);
    a.open(settings);
}

void Tadmin::FormShow()
{
    if (m_showDone) return;
    m_showDone = true;
    userSettings();

    if (s.CanStart) {
        LoginContext c;
        c.session = &s;
        c.a = &a;
        c.registry = m_registry.get();
        c.passwordPrompt = [this] { return passwordPrompt(); };
        c.passwords = &m_passwords;
        c.computerName = computerName();
        c.openSession = [this](bool maintenance) { openSession(maintenance); };
        c.message = [this](const QString& text, bool fatal) { showMessage(text, fatal); };
        c.persianKeyboard = [this] {
            keyboard().activateLayout(platform::KeyboardLayout::PersianLayoutName);
        };
        c.ending = [this] { return m_terminated; };
        c.upgrade = [this] { upgradeDatabase(a); };
        c.fatalDbError = [this](const QString& text) { endOnDbError(text); };
        c.unreachable = [](const QString& text, const QString& details) {
            ShowMessageWithDetails(text, details);
        };
        TfrmLogin login(c, this);
        login.exec();
        if (m_terminated) return;
        if (s.LoginStatus == 1) {
            s.UserId = login.LoggedUserId;
            s.UserCode = s.MasterLogin ? QString() : login.LoggedUserCode;
            s.UserFullName = login.LoggedUserName;
            if (login.MustChangePassword) {
                // The session never goes on with the public default password. The window stands
                // over the main window, as the keys window does.
                if (!isVisible()) showMaximized();
                TFrmChangePassword change(a, s, m_passwords, true, this);
                if (change.exec() != QDialog::Accepted) {
                    terminate(0);
                    return;
                }
            }
            // Nor does the administrator's with a built-in admin key or maintenance code.
            bool keysRequired = false;
            try {
                keysRequired = !s.MasterLogin && guardKeysRequired(a, s.UserCode);
            } catch (const db::DbError& e) {
                endOnDbError(e.text());
                return;
            }
            if (keysRequired) {
                startLoggedSession(s);
                // The window stands over the main window, as the program shows it, not over
                // an empty screen.
                if (!isVisible()) showMaximized();
                TFrmGuardKeys keys(a, s, this);
                if (keys.exec() != QDialog::Accepted) {
                    terminate(0);
                    return;
                }
            }
        } else {
            s.CanStart = false;
        }
    }
    if (!s.CanStart) {
        if (s.LoginStatus == -1 || s.LoginStatus == -2)
            ShowMessageWithDetails(
                QStringLiteral(
                    "خطا در فايل كنترلي سيستم يا اتصال به پايگاه داده انتخابي شماره خطا: ") +
                    QString::number(qAbs(s.LoginStatus)),
                s.LoginError, MsgDlgButton::OK);
        terminate(s.LoginStatus < 0 ? 1 : 0);
        return;
    }
    try {
        startSession();
    } catch (const db::DbError& e) {
        endOnDbError(e.text());
    }
}

void Tadmin::startSession()
{
    startLoggedSession(s);
    actions()->applySession();
    buildStatusBar();
    fillStatusBar();
    if (!a.isOpen()) return;
    recordOnlineUser(a, computerName(), s.UserFullName);
    // The administrator hears of every built-in key still in force, at each login.
    if (s.IsAdmin) {
        const QString ini = platform::datIniPath();
        const QString notice = defaultSecurityNotice(defaultSecurityKeys(a, ini), ini);
        if (!notice.isEmpty()) ShowTrayBalloon(defaultSecurityNoticeTitle(), notice);
    }
}

void Tadmin::fillStatusBar()
{
    m_panels[7]->setText(s.UserFullName);
    m_panels[6]->setText(s.ServerName + QStringLiteral("(") + s.DbName + QStringLiteral(")"));
    m_panels[5]->setText(QStringLiteral("  ") + s.StateName + QStringLiteral("(") + s.RegionName +
                         QStringLiteral(")   "));
    readSessionParameters(a, s);
    m_panels[4]->setText(QStringLiteral("سال جاري  :") + s.YearName);
    m_panels[3]->setText(s.StatisticName);
    RefreshOrgChangeIndicator();
    m_panels[2]->setText(QStringLiteral("گروه ابلاغ:") + QString::number(s.LetterGroup));
    setMinimumWidth(statusBar()->minimumSizeHint().width());
}

bool Tadmin::EnsureYearUnchanged()
{
    if (m_terminated) return false;
    if (yearUnchanged(a, s)) return true;
    PersianMessageDlg(yearChangedMessage(), MsgDlgType::Information, MsgDlgButton::Yes);
    terminate(0);
    return false;
}

void Tadmin::RefreshOrgChangeIndicator()
{
    refreshOrgChangeIndicator(a, s);
    buildStatusBar();
    m_indicator->setPixmap(
        dot(s.OrgDetailsChanged ? QColor(0xd0, 0x30, 0x30) : QColor(0x30, 0xa0, 0x40)));
    m_indicator->setToolTip(s.OrgDetailsChanged ? QStringLiteral("اطلاعات واحدها تغيير كرده است")
                                                : QString());
}

void Tadmin::SetRegion(int code)
{
    setRegion(a, s, code);
}

bool Tadmin::IsChildOpen(const QMetaObject& formClass) const
{
    for (QMdiSubWindow* w : m_mdi->subWindowList()) {
        const QWidget* form = w->widget();
        if (form && form->metaObject()->inherits(&formClass)) {
            m_mdi->setActiveSubWindow(w);
            return true;
        }
    }
    return false;
}

void Tadmin::ShowTrayBalloon(const QString& title, const QString& text)
{
    if (m_tray && QSystemTrayIcon::isSystemTrayAvailable())
        m_tray->showMessage(title, text, QSystemTrayIcon::Information, 10000);
    // The notice always shows in this window too (a tray may be hidden or absent) and closes
    // itself; the next notice takes its place, and the work goes on meanwhile.
    WindowNotice::showIn(this, title, text, noticeMs);
}

bool Tadmin::closeChildWindows()
{
    for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
        // a form shown full screen has left its child window for the while
        if (auto* away = qobject_cast<QWidget*>(sub->property("letterForm").value<QObject*>()))
            if (away->isVisible() && !away->close()) return false;
        if (sub->isVisible() && !sub->close()) return false;
    }
    return true;
}

void Tadmin::closeEvent(QCloseEvent* event)
{
    if (askOnClose && !m_terminated) {
        const ModalResult r =
            PersianMessageDlg(QStringLiteral("آيا از سيستم خارج مي شويد؟"),
                              MsgDlgType::Confirmation, MsgDlgButton::Yes | MsgDlgButton::No);
        if (r != ModalResult::Yes) {
            event->ignore();
            return;
        }
    }
    // Every open window is asked to close, so that one with unsaved edits asks about them; one
    // that stays open keeps the program running.
    if (!m_terminated && !closeChildWindows()) {
        event->ignore();
        return;
    }
    if (a.isOpen() && s.LoginStatus == 1) removeOnlineUser(a, computerName(), s.UserFullName);
    event->accept();
}

} // namespace shell
