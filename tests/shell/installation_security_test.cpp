// What an installation keeps to itself, through the real start and login: the built-in keys open
// nothing, and the administrator's login sets them before anything else.

#include "core/ini_config.h"
#include "core/password_service.h"
#include "core/session.h"
#include "db/connection.h"
#include "installed_database.h"
#include "orgs/sql_console_form.h"
#include "platform/config_paths.h"
#include "platform/password_hash.h"
#include "server/demo/demo_data.h"
#include "shell/all_parameters_form.h"
#include "shell/app_setup.h"
#include "shell/change_password_form.h"
#include "shell/guard_keys_form.h"
#include "shell/login_dialog.h"
#include "shell/login_logic.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"
#include "shell/security_defaults.h"
#include "shell/session_start.h"
#include "shell/small_forms.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"
#include "support/file_mode.h"
#include "support/label_fit.h"
#include "support/modal_answers.h"
#include "support/shots.h"
#include "widgets/keyboard_layout.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <span>
#include <sys/stat.h>

namespace
{

using Step = rztest::ModalStep;
using rztest::answerModals;
using rztest::startWindow;

Step login(const QString& user, const QString& password, int region = rztest::demo::kRegion)
{
    return [user, password, region](QWidget* w) {
        auto* dlg = qobject_cast<shell::TfrmLogin*>(w);
        if (!dlg) return false;
        dlg->txtUserCode->setText(user);
        QTest::keyClicks(dlg->txtPassword, password);
        dlg->FillLoginRegions();
        const int i = dlg->cmdRegions->findData(region);
        EXPECT_GE(i, 0);
        dlg->cmdRegions->setCurrentIndex(i);
        QMetaObject::invokeMethod(dlg->btnOk, "click", Qt::QueuedConnection);
        return true;
    };
}

// A message box: its text noted, then closed with "تاييد".
Step noted(QStringList* seen)
{
    return [seen](QWidget* w) {
        if (qobject_cast<shell::TfrmLogin*>(w) || qobject_cast<shell::TFrmGuardKeys*>(w) ||
            qobject_cast<shell::TfrmAllParameters*>(w))
            return false;
        QStringList texts;
        for (QLabel* l : w->findChildren<QLabel*>())
            if (!l->text().isEmpty()) texts << l->text();
        *seen << texts.join(u'|');
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("تاييد")) {
                QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
                return true;
            }
        return false;
    };
}

// The prompt of a code: typed, then confirmed.
Step typeCode(const QString& code, bool* asked = nullptr)
{
    return [code, asked](QWidget* m) {
        auto* prompt = qobject_cast<shell::TGetPassFrm*>(m);
        if (!prompt) return false;
        if (asked) *asked = true;
        QTest::keyClicks(prompt->Pass, code);
        for (QPushButton* b : prompt->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("تاييد"))
                QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
        return true;
    };
}

// The login still open: Ctrl+Shift+F12, the maintenance access.
Step maintenanceKey()
{
    return [](QWidget* m) {
        auto* dlg = qobject_cast<shell::TfrmLogin*>(m);
        if (dlg)
            QMetaObject::invokeMethod(
                dlg,
                [dlg] {
                    QTest::keyClick(dlg, Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier);
                },
                Qt::QueuedConnection);
        return dlg != nullptr;
    };
}

Step cancelLogin()
{
    return [](QWidget* m) {
        auto* dlg = qobject_cast<shell::TfrmLogin*>(m);
        if (dlg)
            QMetaObject::invokeMethod(
                dlg, [dlg] { dlg->cancel(); }, Qt::QueuedConnection);
        return dlg != nullptr;
    };
}

// The new keys' window: each pair typed, then "تاييد" or "انصراف".
using rztest::newKeys;

// The start refused the superuser's login with its one message and closed the connection.
void expectSuperuserRefused(shell::Tadmin& w, const QStringList& seen)
{
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].contains(QStringLiteral("مدير ارشد سرور پايگاه داده")))
        << seen[0].toStdString();
    EXPECT_FALSE(w.a.isOpen());
    // The queued end of the program stops a loop of ours, not a later dialog's.
    QObject scope;
    QTimer::singleShot(2000, &scope, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// An installation whose ini names a fresh demo database of one backend, with the keys the
// administrator has not set yet.
class InstallationSecurityTest : public rztest::InstalledDatabaseTest
{
protected:
    void SetUp() override
    {
        install(QStringLiteral("keys"));
        if (IsSkipped() || HasFatalFailure()) return;
        connect()->exec(QStringLiteral(
            "DELETE FROM al_parameters WHERE paramname IN ('ADMINKEY', 'MAINTENANCECODE')"));
    }

    QString keyRow(const char* name)
    {
        return connect()
            ->scalar(QStringLiteral("SELECT paramvalue FROM al_parameters WHERE paramname = ?"),
                     {QString::fromLatin1(name)})
            .toString();
    }

    static void start(shell::Tadmin& w, QList<Step> steps)
    {
        rztest::startWindow(w, std::move(steps));
    }
    // The administrator's first login as the program starts it (the main window not shown
    // before the login), `keys` answering the keys window.
    static void firstAdminLogin(shell::Tadmin& w, const Step& keys)
    {
        w.setKeyboard(std::make_unique<platform::RecordingKeyboardLayout>());
        w.FormCreate();
        answerModals({login(QStringLiteral("admin"), QStringLiteral("admin")), keys});
        w.FormShow();
    }

    const QString builtInCode = shell::LoginSecrets().maintenanceCode;
};
RZ_INSTANTIATE_DB_TEST(InstallationSecurityTest);

} // namespace

// A region user holding no access unit at all presses Ctrl+Shift+F8 and types the built-in
// maintenance code: no SQL console opens; nor does the maintenance login take that code.
TEST_P(InstallationSecurityTest, TheBuiltInMaintenanceCodeOpensNothing)
{
    connect()->exec(QStringLiteral("INSERT INTO al_users (id, usercode, name, password, "
                                   "must_change_password) VALUES (40, 'bare', 'بي نقش', ?, 0)"),
                    {platform::hashPassword(QStringLiteral("bare-pass"))});
    connect()->exec(
        QStringLiteral("INSERT INTO al_user_regions (user_id, region_id) VALUES (40, 1301)"));
    {
        shell::Tadmin w;
        start(w, {login(QStringLiteral("bare"), QStringLiteral("bare-pass"))});
        ASSERT_FALSE(w.terminated());
        ASSERT_EQ(w.s.LoginStatus, 1);
        EXPECT_FALSE(w.s.IsAdmin);
        w.activateWindow();
        bool asked = false;
        answerModals({typeCode(builtInCode, &asked)});
        QAction* console = w.actions()->action(QStringLiteral("actSQL1"));
        ASSERT_EQ(console->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F8));
        console->trigger(); // what Ctrl+Shift+F8 runs
        EXPECT_TRUE(asked) << "Ctrl+Shift+F8 asks for the code";
        EXPECT_EQ(w.actions()->openFormOf(orgs::TSQLFrm::staticMetaObject), nullptr);
        EXPECT_EQ(w.mdiArea()->subWindowList().size(), 0);
        w.askOnClose = false;
        w.close();
        w.a.close();
    }
    {
        shell::Tadmin w;
        bool asked = false;
        start(w, {maintenanceKey(), typeCode(builtInCode, &asked), cancelLogin()});
        EXPECT_TRUE(asked) << "Ctrl+Shift+F12 asks for the code";
        EXPECT_FALSE(w.s.MasterLogin);
        EXPECT_NE(w.s.LoginStatus, 1);
        EXPECT_TRUE(w.terminated());
    }
    EXPECT_EQ(keyRow("MAINTENANCECODE"), QString());
}

// The administrator's login on an installation whose keys are built-in asks for both; a
// cancelled window ends the program, pairs that differ or a built-in value are refused, and the
// keys he gives are stored hashed and hold from then on.
TEST_P(InstallationSecurityTest, TheAdministratorsFirstLoginSetsBothKeys)
{
    const QString key = QStringLiteral("Ak-first-2026"), code = QStringLiteral("Mc-first-2026");
    {
        shell::Tadmin w;
        bool asked = false;
        start(w, {login(QStringLiteral("admin"), QStringLiteral("admin")), [&](QWidget* m) {
                      asked = qobject_cast<shell::TFrmGuardKeys*>(m) != nullptr;
                      return newKeys(key, key, code, code, false)(m);
                  }});
        EXPECT_TRUE(asked);
        EXPECT_TRUE(w.terminated());
        w.a.close();
    }
    EXPECT_EQ(keyRow("ADMINKEY"), QString());
    EXPECT_EQ(keyRow("MAINTENANCECODE"), QString());
    {
        shell::Tadmin w;
        QStringList seen;
        start(w, {login(QStringLiteral("admin"), QStringLiteral("admin")),
                  newKeys(key, key, code, code + QStringLiteral("!")), noted(&seen),
                  newKeys(key, key, builtInCode, builtInCode), noted(&seen),
                  newKeys(key, key, code, code)});
        ASSERT_FALSE(w.terminated());
        EXPECT_EQ(w.s.LoginStatus, 1);
        EXPECT_TRUE(w.s.IsAdmin);
        ASSERT_EQ(seen.size(), 2);
        EXPECT_TRUE(seen[0].contains(QStringLiteral("رمز نگهداري و تکرار آن يکسان نيستند")))
            << seen[0].toStdString();
        EXPECT_TRUE(seen[1].contains(QStringLiteral("مقدار پيش فرض سيستم")))
            << seen[1].toStdString();
        w.askOnClose = false;
        w.close();
        w.a.close();
    }
    for (const char* row : {"ADMINKEY", "MAINTENANCECODE"}) {
        EXPECT_TRUE(keyRow(row).startsWith(QStringLiteral("$argon2"))) << row;
        EXPECT_FALSE(keyRow(row).contains(key) || keyRow(row).contains(code)) << row;
    }
    {
        // Set once: the next login goes straight on.
        shell::Tadmin w;
        start(w, {login(QStringLiteral("admin"), QStringLiteral("admin"))});
        ASSERT_FALSE(w.terminated());
        EXPECT_TRUE(w.s.IsAdmin);
        w.askOnClose = false;
        w.close();
        w.a.close();
    }
    {
        // The new code opens the maintenance session.
        shell::Tadmin w;
        start(w, {maintenanceKey(), typeCode(code)});
        EXPECT_FALSE(w.terminated());
        EXPECT_TRUE(w.s.MasterLogin);
        w.askOnClose = false;
        w.close();
        w.a.close();
    }
}

namespace
{
using rztest::modeOf;
} // namespace

// What `rezaroruzu --init-demo` makes, and what the program writes at a login, is the user's
// alone, whatever the umask.
TEST(InstallationFiles, TheDemoInstallationIsTheUsersAlone)
{
    const mode_t before = ::umask(022);
    const QString root = rztest::testTempDir() + QStringLiteral("/private_install");
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    qputenv("REZARORUZU_CONFIG", (root + QStringLiteral("/config")).toUtf8());
    qputenv("REZARORUZU_DATA", (root + QStringLiteral("/data")).toUtf8());
    ASSERT_EQ(shell::ensureDemoInstallation(), QString());
    const QDir data(platform::dataFolder());
    QStringList files = {platform::datIniPath()};
    for (const QString& name : data.entryList(QDir::Files))
        files << data.filePath(name);
    ASSERT_GE(files.size(), 3) << "the ini, the database and the demo personnel file";
    for (const QString& file : files)
        EXPECT_EQ(modeOf(file), 0600) << file.toStdString();
    for (const QString& folder : {platform::configFolder(), platform::dataFolder()})
        EXPECT_EQ(modeOf(folder), 0700) << folder.toStdString();

    // An earlier version left the ini and the database readable by others: the start makes
    // them the user's alone. The login writes the per-user settings file; the database's
    // journal files take its mode.
    const QStringList databases = data.entryList({QStringLiteral("*.sqlite")}, QDir::Files);
    ASSERT_EQ(databases.size(), 1);
    for (const QString& file : {platform::datIniPath(), data.filePath(databases[0])})
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0) << file.toStdString();
    {
        shell::Tadmin w;
        // The demo's first login: the administrator sets both keys.
        startWindow(w, {login(QStringLiteral("admin"), QStringLiteral("admin")),
                        newKeys(rztest::demo::kAdminKey, rztest::demo::kAdminKey,
                                rztest::demo::kMaintenanceCode, rztest::demo::kMaintenanceCode)});
        ASSERT_FALSE(w.terminated());
        for (const QString& name :
             QDir(platform::configFolder()).entryList(QDir::Files) + data.entryList(QDir::Files)) {
            const QString file = QFileInfo::exists(data.filePath(name))
                                     ? data.filePath(name)
                                     : QDir(platform::configFolder()).filePath(name);
            EXPECT_EQ(modeOf(file), 0600) << file.toStdString();
        }
        EXPECT_GE(QDir(platform::configFolder()).entryList(QDir::Files).size(), 2);
        w.askOnClose = false;
        w.close();
        w.a.close();
    }
    ::umask(before);
}

// The program does not run on a PostgreSQL login with a superuser's rights: the start says so
// in Persian and ends; its own login (no superuser, the database's owner) starts.
TEST(InstallationLogin, ASuperusersLoginIsRefusedAtTheStart)
{
    RZ_SKIP_WITHOUT_POSTGRES();
    rztest::TestDatabase database(rztest::Backend::PostgreSQL, true);
    const db::ConnectionSettings own = database.settings();
    const db::ConnectionSettings superuser = rztest::postgresAdminSettings(own.database);
    {
        db::Connection c;
        c.open(superuser);
        ASSERT_EQ(c.scalar(QStringLiteral("SELECT current_setting('is_superuser')")).toString(),
                  QStringLiteral("on"));
        EXPECT_FALSE(shell::superuserRefusal(c).isEmpty());
        EXPECT_EQ(shell::databaseRefusal(c), shell::superuserRefusal(c));
    }
    {
        db::Connection c;
        c.open(own);
        EXPECT_EQ(shell::superuserRefusal(c), QString());
    }
    const QString root = rztest::testTempDir() + QStringLiteral("/superuser_install");
    QDir(root).removeRecursively();
    qputenv("REZARORUZU_CONFIG", (root + QStringLiteral("/config")).toUtf8());
    qputenv("REZARORUZU_DATA", (root + QStringLiteral("/data")).toUtf8());
    for (const db::ConnectionSettings& who : {superuser, own}) {
        const bool refused = who.user == superuser.user;
        SCOPED_TRACE(who.user.toStdString());
        foundation::DemoIniSettings ini;
        ini.user = who.user;
        ini.password = who.password.isEmpty() ? QStringLiteral("x") : who.password;
        ini.servers = {QStringLiteral("%1:%2").arg(who.server).arg(who.port)};
        ini.databases = {{who.database, QStringLiteral("پايگاه آزمون")}};
        ASSERT_TRUE(foundation::writeDemoIniConfig(platform::datIniPath(), ini));
        QStringList seen;
        shell::Tadmin w;
        w.setKeyboard(std::make_unique<platform::RecordingKeyboardLayout>());
        w.FormCreate();
        w.show();
        if (refused)
            answerModals({noted(&seen)});
        else
            answerModals({login(QStringLiteral("admin"), QStringLiteral("admin"))});
        w.FormShow();
        EXPECT_EQ(w.terminated(), refused);
        EXPECT_EQ(w.s.LoginStatus == 1, !refused);
        if (refused) expectSuperuserRefused(w, seen);
        w.askOnClose = false;
        w.close();
        w.a.close();
    }
}

namespace
{
// A region outside the administrator's ranges, with a person.
void addFarRegion(db::Connection& c)
{
    c.exec(QStringLiteral("INSERT INTO b_regions (code, name, region_type_id, state_id) "
                          "VALUES (2000, 'دور', 1, 1)"));
    c.exec(QStringLiteral("INSERT INTO p_master_1 (f_cod, f_nam, f_fam, f_mna) VALUES "
                          "(999000001, 'a', 'b', 2000)"));
}
} // namespace

// The compiled-in keys and the values an earlier README printed for the demo open nothing, stored
// or not: neither the administrator's session at a region outside his ranges, nor the maintenance
// login. There the administrator enters with his own password while his key is built-in, and is
// asked for both keys; the notice of built-in keys names them.
TEST_P(InstallationSecurityTest, PublishedKeysOpenNothing)
{
    addFarRegion(*connect());
    const shell::LoginSecrets builtIn;
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "the demo's published keys stored" : "no key stored");
        if (stored) {
            connect()->exec(QStringLiteral("INSERT INTO al_parameters (paramname, paramvalue) "
                                           "VALUES ('ADMINKEY', ?), ('MAINTENANCECODE', ?)"),
                            {platform::hashPassword(QStringLiteral("demo-admin-key")),
                             platform::hashPassword(QStringLiteral("demo-maintenance"))});
            const QStringList named = shell::defaultSecurityKeys(*connect(), QString());
            EXPECT_TRUE(named.contains(QStringLiteral("AdminKey")));
            EXPECT_TRUE(named.contains(QStringLiteral("MaintenanceCode")));
        }
        for (const QString& key : {builtIn.adminKey, QStringLiteral("demo-admin-key"),
                                   QStringLiteral(" demo-admin-key")}) {
            SCOPED_TRACE(key.toStdString());
            {
                shell::Tadmin w;
                bool offered = true;
                start(w, {[&](QWidget* m) {
                              auto* dlg = qobject_cast<shell::TfrmLogin*>(m);
                              if (!dlg) return false;
                              dlg->txtUserCode->setText(QStringLiteral("admin"));
                              QTest::keyClicks(dlg->txtPassword, key);
                              dlg->FillLoginRegions();
                              offered = dlg->cmdRegions->findData(2000) >= 0;
                              return true; // the same dialog, cancelled next
                          },
                          cancelLogin()});
                EXPECT_FALSE(offered) << "the regions only the admin key opens";
                EXPECT_FALSE(w.s.IsAdmin);
                w.a.close();
            }
            // Typed anyway at such a region (one he holds), it is a wrong password.
            connect()->exec(QStringLiteral(
                "INSERT INTO al_user_regions (user_id, region_id) VALUES (1, 2000)"));
            {
                QStringList seen;
                shell::Tadmin w;
                start(w, {login(QStringLiteral("admin"), key, 2000), noted(&seen), cancelLogin()});
                EXPECT_FALSE(w.s.IsAdmin);
                EXPECT_NE(w.s.LoginStatus, 1);
                ASSERT_EQ(seen.size(), 1);
                EXPECT_TRUE(seen[0].contains(QStringLiteral("كلمه عبور"))) << seen[0].toStdString();
                w.a.close();
            }
            connect()->exec(QStringLiteral(
                "DELETE FROM al_user_regions WHERE user_id = 1 AND region_id = 2000"));
        }
        for (const QString& code : {builtIn.maintenanceCode, QStringLiteral("demo-maintenance")}) {
            SCOPED_TRACE(code.toStdString());
            shell::Tadmin w;
            start(w, {maintenanceKey(), typeCode(code), cancelLogin()});
            EXPECT_FALSE(w.s.MasterLogin);
            EXPECT_TRUE(w.terminated());
        }
        {
            // His own password at that region, then both keys asked for (here refused: the end).
            shell::Tadmin w;
            bool asked = false;
            start(w,
                  {login(QStringLiteral("admin"), QStringLiteral("admin"), 2000), [&](QWidget* m) {
                       asked = qobject_cast<shell::TFrmGuardKeys*>(m) != nullptr;
                       return newKeys({}, {}, {}, {}, false)(m);
                   }});
            EXPECT_TRUE(asked);
            EXPECT_TRUE(w.terminated());
            w.a.close();
        }
    }
}

// The administrator's first login started as the program starts (the main window not shown
// yet): the keys window stands over the main window, not an empty screen, states its rules
// before any refusal with none of its labels cut, and Enter moves from box to box and confirms on
// the last.
TEST_P(InstallationSecurityTest, TheKeysWindowStandsOverTheMainWindowAndTakesEnter)
{
    const QString key = QStringLiteral("Ak-enter-2026"), code = QStringLiteral("Mc-enter-2026");
    shell::Tadmin w;
    bool mainShown = false, overMain = false, movedOn = false, accepted = false;
    QString labels;
    QStringList cut;
    QList<QLineEdit*> focused;
    const Step keys = [&](QWidget* m) {
        auto* f = qobject_cast<shell::TFrmGuardKeys*>(m);
        if (!f) return false;
        mainShown = w.isVisible() && !w.isMinimized();
        overMain = w.geometry().contains(f->geometry());
        for (QLabel* l : f->findChildren<QLabel*>())
            labels += l->text() + u'|';
        cut = rztest::cutLabels(f);
        // what the user sees: the main window with the keys window over it
        QImage screen(QGuiApplication::primaryScreen()->geometry().size(), QImage::Format_RGB32);
        screen.fill(Qt::black);
        {
            QPainter p(&screen);
            if (w.isVisible()) p.drawPixmap(w.geometry().topLeft(), w.grab());
            p.drawPixmap(f->geometry().topLeft(), f->grab());
        }
        screen.save(rztest::shotsDir() + QStringLiteral("guard_keys_first_login.png"));
        const QList<QPair<QLineEdit*, QString>> typed{{f->edtAdminKey, key},
                                                      {f->edtAdminKeyAgain, key},
                                                      {f->edtMaintenanceCode, code},
                                                      {f->edtMaintenanceCodeAgain, code}};
        f->edtAdminKey->setFocus();
        for (const auto& [box, text] : typed) {
            QTest::keyClicks(box, text);
            QTest::keyClick(box, Qt::Key_Return);
            focused << qobject_cast<QLineEdit*>(f->focusWidget());
        }
        movedOn = focused.value(0) == f->edtAdminKeyAgain &&
                  focused.value(1) == f->edtMaintenanceCode &&
                  focused.value(2) == f->edtMaintenanceCodeAgain;
        accepted = f->result() == QDialog::Accepted;
        return true;
    };
    firstAdminLogin(w, keys);
    EXPECT_TRUE(mainShown);
    EXPECT_TRUE(overMain);
    EXPECT_TRUE(labels.contains(QStringLiteral("دست کم 8 نويسه"))) << labels.toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("يکسان نباشند"))) << labels.toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("دو بار"))) << labels.toStdString();
    // every label stands whole in the program's font, the rules' last word too
    EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
    // the first three Enters move on; the last confirms
    EXPECT_TRUE(movedOn);
    EXPECT_TRUE(accepted);
    ASSERT_FALSE(w.terminated());
    EXPECT_TRUE(keyRow("ADMINKEY").startsWith(QStringLiteral("$argon2")));
    EXPECT_TRUE(keyRow("MAINTENANCECODE").startsWith(QStringLiteral("$argon2")));
    w.askOnClose = false;
    w.close();
    w.a.close();
}

// Keys typed with Tab between the boxes, then Tab to "تاييد" and Enter on it: the window takes
// the keys as its last box's Enter does.
TEST_P(InstallationSecurityTest, TheKeysWindowTakesEnterOnItsButton)
{
    shell::Tadmin w;
    bool onOk = false, accepted = false;
    const Step keys = [&](QWidget* m) {
        auto* f = qobject_cast<shell::TFrmGuardKeys*>(m);
        if (!f) return false;
        f->edtAdminKey->setFocus();
        for (const char* text :
             {"Ak-button-2026", "Ak-button-2026", "Mc-button-2026", "Mc-button-2026"}) {
            QTest::keyClicks(f->focusWidget(), QLatin1String(text));
            QTest::keyClick(f->focusWidget(), Qt::Key_Tab);
        }
        onOk = f->focusWidget() == f->btnOk;
        QTest::keyClick(f->focusWidget(), Qt::Key_Return);
        accepted = f->result() == QDialog::Accepted;
        return true;
    };
    firstAdminLogin(w, keys);
    EXPECT_TRUE(onOk);
    EXPECT_TRUE(accepted);
    ASSERT_FALSE(w.terminated());
    EXPECT_TRUE(keyRow("ADMINKEY").startsWith(QStringLiteral("$argon2")));
    w.askOnClose = false;
    w.close();
    w.a.close();
}

// New keys are at least eight characters, not blank, not the same for both, and kept without
// the blanks around them, in the first login's window and in the parameters window alike; the
// keys then open as typed, with or without those blanks.
TEST_P(InstallationSecurityTest, NewKeysAreLongDistinctAndTrimmed)
{
    addFarRegion(*connect());
    const QString key = QStringLiteral("Ak-first-2026"), code = QStringLiteral("Mc-first-2026");
    struct Case {
        QString admin, maintenance, refusal;
    };
    const Case cases[] = {
        {QStringLiteral("ab"), code, QStringLiteral("دست کم 8 نويسه")},
        {key, QStringLiteral("Mc-2026"), QStringLiteral("دست کم 8 نويسه")},
        {QStringLiteral(" "), code, QStringLiteral("فقط فاصله")},
        {key, QStringLiteral("        "), QStringLiteral("فقط فاصله")},
        {key, key, QStringLiteral("نبايد يکسان باشند")},
        {key, QStringLiteral(" ") + key + QStringLiteral(" "), QStringLiteral("نبايد يکسان باشند")},
        {QStringLiteral("demo-admin-key"), code, QStringLiteral("مقدار پيش فرض سيستم")},
    };
    {
        shell::Tadmin w;
        QStringList seen;
        QList<Step> steps{login(QStringLiteral("admin"), QStringLiteral("admin"))};
        for (const Case& c : cases)
            steps << newKeys(c.admin, c.admin, c.maintenance, c.maintenance) << noted(&seen);
        steps << newKeys(QStringLiteral("  ") + key + QStringLiteral(" "),
                         key + QStringLiteral(" "), QStringLiteral(" ") + code, code);
        start(w, steps);
        ASSERT_FALSE(w.terminated()) << seen.join(u'/').toStdString();
        ASSERT_EQ(seen.size(), int(std::size(cases)));
        for (int i = 0; i < seen.size(); ++i)
            EXPECT_TRUE(seen[i].contains(cases[i].refusal)) << seen[i].toStdString();

        // The parameters window refuses the same.
        QStringList refused;
        QList<Step> params;
        for (const Case& c : cases) {
            params << [c](QWidget* m) {
                auto* f = qobject_cast<shell::TfrmAllParameters*>(m);
                if (!f) return false;
                for (auto [edit, text] :
                     {std::pair{f->edtAdminKey, c.admin}, std::pair{f->edtAdminKeyAgain, c.admin},
                      std::pair{f->edtMaintenanceCode, c.maintenance},
                      std::pair{f->edtMaintenanceCodeAgain, c.maintenance}}) {
                    edit->clear();
                    QTest::keyClicks(edit, text);
                }
                QMetaObject::invokeMethod(f->btnOk, "click", Qt::QueuedConnection);
                return true;
            } << noted(&refused);
        }
        params << [](QWidget* m) {
            auto* f = qobject_cast<shell::TfrmAllParameters*>(m);
            if (f) QMetaObject::invokeMethod(f, "reject", Qt::QueuedConnection);
            return f != nullptr;
        };
        answerModals(params);
        w.actions()->execute(QStringLiteral("ActAllParameters"));
        ASSERT_EQ(refused.size(), int(std::size(cases)));
        for (int i = 0; i < refused.size(); ++i)
            EXPECT_TRUE(refused[i].contains(cases[i].refusal)) << refused[i].toStdString();
        w.askOnClose = false;
        w.close();
        w.a.close();
    }
    // Kept without the blanks: typed either way, they open.
    for (const QString& typed : {key, QStringLiteral(" ") + key + QStringLiteral("  ")}) {
        shell::Tadmin w;
        start(w, {login(QStringLiteral("admin"), typed, 2000)});
        EXPECT_FALSE(w.terminated());
        EXPECT_TRUE(w.s.IsAdmin);
        EXPECT_EQ(w.s.RegionId, 2000);
        w.askOnClose = false;
        w.close();
        w.a.close();
    }
    for (const QString& typed : {code, code + QStringLiteral(" ")}) {
        shell::Tadmin w;
        start(w, {maintenanceKey(), typeCode(typed)});
        EXPECT_TRUE(w.s.MasterLogin);
        w.askOnClose = false;
        w.close();
        w.a.close();
    }
}

namespace
{
struct RoleCase {
    const char* login;
    const char* grants; // run by the server's administrator after the login is made
};

// Makes `roles` (statements of the server's administrator) and each case's login with its
// grants, then starts the program on each login through the ini as an installation does: every
// one is refused with the superuser's message, and the program ends.
void expectLoginsRefusedAtTheStart(const QStringList& roles, const QStringList& dropAfter,
                                   std::span<const RoleCase> cases)
{
    rztest::TestDatabase database(rztest::Backend::PostgreSQL, true);
    const db::ConnectionSettings own = database.settings();
    const QString password = QStringLiteral("rz-member-test");
    db::Connection admin;
    admin.open(rztest::postgresAdminSettings(own.database));
    const auto dropRoles = [&] {
        for (const RoleCase& c : cases)
            admin.exec(QStringLiteral("DROP ROLE IF EXISTS ") + QLatin1String(c.login));
        for (const QString& role : dropAfter)
            admin.exec(QStringLiteral("DROP ROLE IF EXISTS ") + role);
    };
    dropRoles();
    for (const QString& role : roles)
        admin.exec(role);
    for (const RoleCase& c : cases) {
        admin.exec(QStringLiteral("CREATE ROLE %1 LOGIN NOSUPERUSER PASSWORD '%2'")
                       .arg(QLatin1String(c.login), password));
        for (const QString& grant : QString::fromLatin1(c.grants).split(u';'))
            admin.exec(grant.trimmed());
    }
    const QString root = rztest::testTempDir() + QStringLiteral("/member_superuser_install");
    QDir(root).removeRecursively();
    qputenv("REZARORUZU_CONFIG", (root + QStringLiteral("/config")).toUtf8());
    qputenv("REZARORUZU_DATA", (root + QStringLiteral("/data")).toUtf8());
    for (const RoleCase& c : cases) {
        SCOPED_TRACE(c.login);
        db::ConnectionSettings who = own;
        who.user = QLatin1String(c.login);
        who.password = password;
        {
            db::Connection probe;
            probe.open(who);
            ASSERT_EQ(
                probe.scalar(QStringLiteral("SELECT current_setting('is_superuser')")).toString(),
                QStringLiteral("off"));
        }
        foundation::DemoIniSettings ini;
        ini.user = who.user;
        ini.password = who.password;
        ini.servers = {QStringLiteral("%1:%2").arg(who.server).arg(who.port)};
        ini.databases = {{who.database, QStringLiteral("پايگاه آزمون")}};
        ASSERT_TRUE(foundation::writeDemoIniConfig(platform::datIniPath(), ini));
        QStringList seen;
        shell::Tadmin w;
        w.setKeyboard(std::make_unique<platform::RecordingKeyboardLayout>());
        w.FormCreate();
        w.show();
        answerModals({noted(&seen)});
        w.FormShow();
        EXPECT_TRUE(w.terminated());
        EXPECT_NE(w.s.LoginStatus, 1);
        expectSuperuserRefused(w, seen);
        w.askOnClose = false;
        w.close();
        w.a.close();
    }
    dropRoles();
}
} // namespace

// A login that is no superuser itself but may become one through a role it belongs to (granted
// directly, through a role between, or without inheriting its rights, by SET ROLE) is refused at
// the start as a superuser is.
TEST(InstallationLogin, ALoginThatMayBecomeASuperuserIsRefusedAtTheStart)
{
    RZ_SKIP_WITHOUT_POSTGRES();
    const RoleCase cases[] = {
        {"rz_su_direct", "GRANT rz_su_boss TO rz_su_direct"},
        {"rz_su_nested", "GRANT rz_su_boss TO rz_su_between; GRANT rz_su_between TO rz_su_nested"},
        {"rz_su_setrole", "ALTER ROLE rz_su_setrole NOINHERIT; GRANT rz_su_boss TO rz_su_setrole"},
    };
    expectLoginsRefusedAtTheStart({QStringLiteral("CREATE ROLE rz_su_boss NOLOGIN SUPERUSER"),
                                   QStringLiteral("CREATE ROLE rz_su_between NOLOGIN NOSUPERUSER")},
                                  {QStringLiteral("rz_su_between"), QStringLiteral("rz_su_boss")},
                                  cases);
}

// A login that may run programs as the server's account, read or write the server's files, make
// roles (and so grant itself any of those) or bypass row security, itself or through any role it
// belongs to (directly, through a role between, or by SET ROLE without inheriting), is refused at
// the start as a superuser is.
TEST(InstallationLogin, ALoginWithTheServersProgramFileOrRoleRightsIsRefusedAtTheStart)
{
    RZ_SKIP_WITHOUT_POSTGRES();
    // Logins the ini keeps (no letter with its partner).
    const RoleCase cases[] = {
        {"fbh_c1", "GRANT pg_execute_server_program TO fbh_c1"},
        {"fbh_c2", "GRANT pg_read_server_files TO fbh_c2"},
        {"fbh_c3", "GRANT pg_write_server_files TO fbh_c3"},
        {"fbh_c4", "GRANT pg_execute_server_program TO rz_srv_between; GRANT rz_srv_between "
                   "TO fbh_c4"},
        {"fbh_c5", "ALTER ROLE fbh_c5 NOINHERIT; GRANT pg_write_server_files TO fbh_c5"},
        {"fbh_c6", "ALTER ROLE fbh_c6 CREATEROLE"},
        {"fbh_c7", "ALTER ROLE fbh_c7 BYPASSRLS"},
        {"fbh_c8", "ALTER ROLE fbh_c8 NOINHERIT; GRANT rz_srv_makers TO fbh_c8"},
        {"fbh_c9", "GRANT rz_srv_bypassers TO rz_srv_between2; "
                   "GRANT rz_srv_between2 TO fbh_c9"},
    };
    expectLoginsRefusedAtTheStart(
        {QStringLiteral("CREATE ROLE rz_srv_between NOLOGIN"),
         QStringLiteral("CREATE ROLE rz_srv_between2 NOLOGIN"),
         QStringLiteral("CREATE ROLE rz_srv_makers NOLOGIN CREATEROLE"),
         QStringLiteral("CREATE ROLE rz_srv_bypassers NOLOGIN BYPASSRLS")},
        {QStringLiteral("rz_srv_between"), QStringLiteral("rz_srv_between2"),
         QStringLiteral("rz_srv_makers"), QStringLiteral("rz_srv_bypassers")},
        cases);
}

// The demo's clerk must change his password at his first login: the change window stands over
// the main window, not over an empty screen, and the session goes on with the new password.
TEST_P(InstallationSecurityTest, TheFirstLoginsPasswordChangeStandsOverTheMainWindow)
{
    shell::Tadmin w;
    bool mainShown = false, overMain = false;
    QStringList seen;
    const Step change = [&](QWidget* m) {
        auto* f = qobject_cast<shell::TFrmChangePassword*>(m);
        if (!f) return false;
        mainShown = w.isVisible() && !w.isMinimized();
        overMain = w.geometry().contains(f->geometry());
        QTest::keyClicks(f->edtNew, QStringLiteral("walk-2026x"));
        QTest::keyClicks(f->edtRepeat, QStringLiteral("walk-2026x"));
        QMetaObject::invokeMethod(
            f, [f] { f->okClick(); }, Qt::QueuedConnection);
        return true;
    };
    w.setKeyboard(std::make_unique<platform::RecordingKeyboardLayout>());
    w.FormCreate();
    // the messages around the change window, never the window itself
    const auto message = [&seen](QWidget* m) {
        return !qobject_cast<shell::TFrmChangePassword*>(m) && noted(&seen)(m);
    };
    answerModals(
        {login(QStringLiteral("karbar1"), QStringLiteral("549")), message, change, message});
    w.FormShow();
    EXPECT_TRUE(mainShown);
    EXPECT_TRUE(overMain);
    EXPECT_FALSE(w.terminated()) << seen.join(u'\n').toStdString();
    EXPECT_TRUE(seen.join(u'\n').contains(QStringLiteral("با موفقيت")))
        << seen.join(u'\n').toStdString();
    w.askOnClose = false;
    w.close();
    w.a.close();
}
