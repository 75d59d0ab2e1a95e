/*
 * Drives the main window, its login and its dialogs the way a user would, then checks what is
 * shown, what the session holds and what is left in the database. FormShow runs the login in modal
 * dialogs, so a test queues its step functions through answerModals or startWindow before the call
 * that opens them. A step looks at the dialog it is handed and returns true once it has dealt with
 * it, false if it is not the one it expects. Buttons are mostly clicked through queued calls, so a
 * step returns before its dialog closes. Tests with DemoInstall work on a fresh SQLite
 * installation; those on ShellInstallTest take the database backend as their parameter. A window
 * left logged in has askOnClose cleared, because closing it would otherwise ask a question that no
 * step answers.
 */
#include "core/access.h"
#include "core/data_set_model.h"
#include "core/ini_config.h"
#include "core/session.h"
#include "db/connection.h"
#include "installed_database.h"
#include "letters/letter_form.h"
#include "modal_answerer.h"
#include "platform/config_paths.h"
#include "platform/ini_file.h"
#include "server/demo/demo_data.h"
#include "server/schema/schema.h"
#include "shell/all_parameters_form.h"
#include "shell/app_setup.h"
#include "shell/backup_form.h"
#include "shell/login_dialog.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"
#include "shell/maintenance/database_maintenance.h"
#include "shell/maintenance/maintenance_texts.h"
#include "shell/maintenance_commands.h"
#include "shell/security_defaults.h"
#include "shell/session_start.h"
#include "shell/small_forms.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"
#include "support/shots.h"
#include "widgets/app_look.h"
#include "widgets/corner_button.h"
#include "widgets/data_grid.h"
#include "widgets/keyboard_layout.h"
#include "widgets/window_notice.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>

using rztest::answerModals;
using rztest::startWindow;
using rztest::useFreshInstallFolder;

namespace
{

// A fresh configuration and data folder with the demo installation, its keys set by the
// administrator unless `keysSet` is false (as `scripts/run` leaves it).
class DemoInstall
{
public:
    // A constructor cannot return a failure, so the installation's message is kept in `error`. It
    // stays empty on success, and a test can assert that before it builds a window on the
    // installation.
    explicit DemoInstall(bool keysSet = true)
    {
        // The counter is shared by all instances and raised before use: the first installation
        // asks for install_1, the second for install_2, so two tests in one process do not get the
        // same folder name.
        root = useFreshInstallFolder(QStringLiteral("install_%1").arg(++counter));
        error = shell::ensureDemoInstallation();
        // Stops before the database is opened, both when the installation failed and there may be
        // none to open, and when the test wants the keys left as the installation made them.
        if (!error.isEmpty() || !keysSet) return;
        db::Connection c;
        c.open(db::ConnectionSettings::sqlite(databasePath()));
        rztest::setDemoKeys(c);
    }
    // The installation's SQLite database.
    static QString databasePath()
    {
        // The path is read back from the ini instead of being put together here, so it follows the
        // settings a login would use. An empty server list is tolerated by value(0), but first()
        // needs at least one database entry, so this may only be called once the installation has
        // succeeded.
        const foundation::IniConfig config = foundation::readIniConfig(platform::datIniPath());
        return foundation::connectionSettingsFor(config.ServerNames.value(0),
                                                 config.DbNameLists.first().DbName, config.DbUser,
                                                 config.DbPassword, platform::dataFolder())
            .database;
    }
    QString root;
    QString error;
    static inline int counter = 0;
};

// Logs in on the login dialog, on the database of that list index when one is given.
std::function<bool(QWidget*)> login(const QString& user, const QString& password, int database = -1)
{
    // The texts are captured by value because the step runs later, from inside the modal dialog,
    // when the caller's temporaries are gone. A database of -1 leaves the dialog's own choice, 0
    // or more selects that entry.
    return [user, password, database](QWidget* w) {
        auto* dlg = qobject_cast<shell::TfrmLogin*>(w);
        if (!dlg) return false;
        if (database >= 0) dlg->cmbDataBase->setCurrentIndex(database);
        dlg->txtUserCode->setText(user);
        dlg->txtPassword->setText(password);
        // The region list depends on the user code, so it is filled after the code is set. Setting
        // a text from code does not move the focus into the list, which is what makes it refill
        // for a real user.
        dlg->FillLoginRegions();
        // the OK button is the corner button, drawn plain (no cut corner, no symbol)
        const auto* corner = qobject_cast<TConerBtn*>(dlg->btnOk);
        // An ASSERT would not compile in a lambda that returns bool, so this is an EXPECT and the
        // null case is guarded by hand before the button is used.
        EXPECT_NE(corner, nullptr);
        if (corner) {
            EXPECT_EQ(corner->PlaceConer(), pcNone);
        }
        // Queued, so that a message box the login opens is answered by the next step.
        QMetaObject::invokeMethod(dlg->btnOk, "click", Qt::QueuedConnection);
        return true;
    };
}

// Makes a step that clicks the push button with exactly this caption, searching nested children
// too. Without such a button it returns false, so the step also checks that the expected dialog is
// up.
std::function<bool(QWidget*)> pressButton(const QString& caption)
{
    return [caption](QWidget* w) {
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() == caption) {
                // The queued click is delivered once control is back in the event loop. The step
                // has returned by then and no longer touches the button, even if the click closes
                // the dialog.
                QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
                return true;
            }
        return false;
    };
}

} // namespace

TEST(MainWindow, DemoAdminLogsInAndFillsTheStatusBar)
{
    DemoInstall install;
    ASSERT_EQ(install.error, QString());
    shell::Tadmin w;
    // The window takes ownership on the next line; the raw pointer is kept only to read the
    // recorded requests and is valid while the window keeps this keyboard.
    auto* recording = new platform::RecordingKeyboardLayout;
    w.setKeyboard(std::unique_ptr<platform::KeyboardLayout>(recording));
    // FormCreate has to come before FormShow. It already settles whether the program can start, as
    // the test with the missing ini shows, while FormShow runs the login.
    w.FormCreate();
    w.show();
    // The answers are queued first because FormShow does not return until the login dialog has
    // been dealt with.
    answerModals({login(QStringLiteral("admin"), QStringLiteral("admin"))});
    w.FormShow();
    ASSERT_FALSE(w.terminated());
    EXPECT_EQ(w.s.LoginStatus, 1);
    EXPECT_TRUE(w.s.IsAdmin);
    // These two fields are not two forms of one value: after this login the number is 1301 while
    // the text is "0", so one cannot be derived from the other.
    EXPECT_EQ(w.s.RegionId, 1301);
    EXPECT_EQ(w.s.RegionIdText, QStringLiteral("0"));
    EXPECT_EQ(w.statusPanel(7)->text(), QStringLiteral("مدير سيستم"));
    EXPECT_EQ(w.statusPanel(4)->text(), QStringLiteral("سال جاري  :1405-1406"));
    EXPECT_TRUE(w.statusPanel(5)->text().contains(QStringLiteral("استان نمونه(ناحيه يك)")));
    EXPECT_EQ(w.statusPanel(2)->text(), QStringLiteral("گروه ابلاغ:1"));
    // The login adds one row for the running session. The checks after the two closing attempts
    // follow this same row.
    EXPECT_EQ(w.a.scalar(QStringLiteral("SELECT COUNT(*) FROM al_onlineuser")).toInt(), 1);
    ASSERT_FALSE(recording->requests.isEmpty());
    // Only the last request is compared, since the login may ask for other layouts on its way.
    // What counts is the layout the user is left with.
    EXPECT_EQ(recording->requests.back(), platform::KeyboardLanguage::Persian);

    // Closing asks; No keeps the session and its row, Yes removes the row.
    answerModals({pressButton(QStringLiteral("خير"))});
    // QWidget::close() returns false when the close event was refused, so this shows that No
    // stopped the closing, and the next line that the session's row was not removed first.
    EXPECT_FALSE(w.close());
    EXPECT_EQ(w.a.scalar(QStringLiteral("SELECT COUNT(*) FROM al_onlineuser")).toInt(), 1);
    answerModals({pressButton(QStringLiteral("بلي"))});
    EXPECT_TRUE(w.close());
    // This query runs on the window's own connection, which is therefore still open after the
    // close. Tests that want the database released call w.a.close() themselves.
    EXPECT_EQ(w.a.scalar(QStringLiteral("SELECT COUNT(*) FROM al_onlineuser")).toInt(), 0);
}

// The clerk logs in on the login dialog (the first login changes the built-in password), opens
// the letter form from the menu at 1366x768 and sees enough headers, the person panel and rows;
// F8 and back. The windows are saved as pictures in the shots folder.
TEST(MainWindow, ClerkOpensTheLetterFormAt1366x768)
{
    DemoInstall install;
    ASSERT_EQ(install.error, QString());
    shell::Tadmin w;
    w.setKeyboard(std::make_unique<platform::RecordingKeyboardLayout>());
    w.FormCreate();
    w.resize(1366, 768);
    w.show();
    // Four dialogs follow one another: the login, the message that the password must be changed,
    // the change itself and its confirmation. The steps stand in that order.
    answerModals({login(QStringLiteral("karbar1"), QStringLiteral("549")),
                  pressButton(QStringLiteral("تاييد")),
                  [](QWidget* w) {
                      auto edits = w->findChildren<QLineEdit*>();
                      // The change dialog is recognised by its three line edits; with any other
                      // number the step declines. Edit 0 is left as it is, while 1 and 2 take the
                      // new password and its repetition, so a change in the order or number of
                      // edits in that dialog breaks this step.
                      if (edits.size() != 3) return false;
                      edits[1]->setText(QStringLiteral("new-pass"));
                      edits[2]->setText(QStringLiteral("new-pass"));
                      for (QPushButton* b : w->findChildren<QPushButton*>())
                          if (b->text() == QStringLiteral("تاييد"))
                              QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
                      return true;
                  },
                  pressButton(QStringLiteral("تاييد"))});
    w.FormShow();
    ASSERT_FALSE(w.terminated());
    ASSERT_EQ(w.s.UserCode, QStringLiteral("karbar1"));
    // From here on a close must not ask, as no step is queued for the question.
    w.askOnClose = false;
    // Pending layout and paint events are handled before the picture is taken, so it shows the
    // finished state. Saving is checked as well: a missing folder fails the test.
    const auto shot = [](QWidget* widget, const QString& name) {
        const QString dir = rztest::shotsDir();
        QApplication::processEvents();
        EXPECT_TRUE(widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    };

    // The action shows a filter dialog before its form, so the answer is queued before trigger(),
    // which does not return until that dialog is done.
    answerModals({pressButton(QStringLiteral("انتخاب"))});
    QAction* act = w.actions()->action(QStringLiteral("ActSignification"));
    ASSERT_TRUE(act->isEnabled());
    act->trigger();
    letters::TFrmSignification* form = nullptr;
    // Triggering an action returns nothing, so the form is looked up by its type among the
    // subwindows. The loop has no break: with several such forms the last one in the list would be
    // used.
    for (QMdiSubWindow* sub : w.mdiArea()->subWindowList())
        if (auto* f = qobject_cast<letters::TFrmSignification*>(sub->widget())) form = f;
    ASSERT_NE(form, nullptr);
    // Focus and key presses need an active window. The short wait lets the event loop finish the
    // layout before the grids are measured.
    QApplication::setActiveWindow(&w);
    QTest::qWait(50);
    // Gives the number of whole rows that fit into the visible part of a grid. A viewport 130
    // pixels high with rows of 24 gives 130 / 24 = 5, the rest being dropped. qMax keeps a row
    // height of 0 from dividing by zero.
    const auto lines = [](DataGrid* g) {
        return g->viewport()->height() / qMax(1, g->verticalHeader()->defaultSectionSize());
    };
    EXPECT_GE(lines(form->headerGrid()), 5);
    EXPECT_GE(lines(form->rowsGrid()), 5);
    EXPECT_TRUE(form->panelLabel(QStringLiteral("job_state_name"))->isVisible());
    shot(&w, QStringLiteral("clerk_letter_form"));

    form->headerGrid()->setFocus();
    // The key goes to the header grid, so the test also shows that F8 works while a grid has the
    // focus, not just the form itself.
    QTest::keyClick(form->headerGrid(), Qt::Key_F8);
    ASSERT_TRUE(form->fullScreenShown());
    shot(form, QStringLiteral("clerk_letter_form_full_screen"));
    // The form, not the main window, is made active now, so that its grid can hold the focus when
    // the second F8 arrives.
    QApplication::setActiveWindow(form);
    form->headerGrid()->setFocus();
    QTest::keyClick(form->headerGrid(), Qt::Key_F8);
    EXPECT_FALSE(form->fullScreenShown());
    // The letter form is closed while the main window and its connection still exist, instead of
    // being left to their destruction.
    w.mdiArea()->closeAllSubWindows();
}

TEST(MainWindow, DefaultPasswordForcesAChange)
{
    DemoInstall install;
    ASSERT_EQ(install.error, QString());
    shell::Tadmin w;
    w.setKeyboard(std::make_unique<platform::RecordingKeyboardLayout>());
    w.FormCreate();
    w.show();
    answerModals({login(QStringLiteral("karbar1"), QStringLiteral("549")),
                  pressButton(QStringLiteral("تاييد")), // "you must change your password"
                  [](QWidget* w) {
                      auto edits = w->findChildren<QLineEdit*>();
                      if (edits.size() != 3) return false;
                      edits[1]->setText(QStringLiteral("new-pass"));
                      edits[2]->setText(QStringLiteral("new-pass"));
                      for (QPushButton* b : w->findChildren<QPushButton*>())
                          if (b->text() == QStringLiteral("تاييد"))
                              QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
                      return true;
                  },
                  pressButton(QStringLiteral("تاييد"))}); // "changed successfully"
    w.FormShow();
    ASSERT_FALSE(w.terminated());
    EXPECT_EQ(w.s.UserCode, QStringLiteral("karbar1"));
    // Reads the flag from the database and not from the session: had it been cleared only in
    // memory, the next login would demand the change again.
    EXPECT_EQ(w.a.scalar(QStringLiteral("SELECT must_change_password FROM al_users WHERE id = 3"))
                  .toInt(),
              0);
    w.askOnClose = false;
}

// The login comes before the main window shows: alone, centred on the desktop, in the shape of
// its rounded border.
TEST(MainWindow, LoginShowsAloneCentredAndShaped)
{
    DemoInstall install;
    shell::Tadmin w;
    w.FormCreate();
    w.setGeometry(10, 10, 300, 200); // not where the desktop's centre is
    // Set by the step itself. Without it a login that never appeared would skip every check inside
    // the step, and the test would pass unnoticed.
    bool seen = false;
    answerModals({[&](QWidget* m) {
        auto* dlg = qobject_cast<shell::TfrmLogin*>(m);
        if (!dlg) return false;
        seen = true;
        EXPECT_FALSE(w.isVisible());
        const QRect desk = dlg->screen()->availableGeometry();
        // One pixel is allowed because centres are rounded to whole pixels. On a desktop 1365 wide
        // the centre is 682; a dialog 300 wide placed at (1365 - 300) / 2 = 532 reaches to 831,
        // and its centre is 681.
        EXPECT_LE(qAbs(dlg->frameGeometry().center().x() - desk.center().x()), 1);
        EXPECT_LE(qAbs(dlg->frameGeometry().center().y() - desk.center().y()), 1);
        // The mask is the part of the dialog that is visible. The rounded corners leave two
        // opposite corner points out, while the centre and the middle of the top edge belong to
        // it. Without a mask the region would be empty, and the two positive checks would fail.
        const QRegion shape = dlg->mask();
        EXPECT_FALSE(shape.contains(QPoint(0, 0)));
        EXPECT_FALSE(shape.contains(QPoint(dlg->width() - 1, dlg->height() - 1)));
        EXPECT_TRUE(shape.contains(dlg->rect().center()));
        EXPECT_TRUE(shape.contains(QPoint(dlg->width() / 2, 0)));
        QMetaObject::invokeMethod(dlg->btnCancel, "click", Qt::QueuedConnection);
        return true;
    }});
    w.FormShow();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(w.terminated());
    EXPECT_FALSE(w.isVisible());
}

TEST(MainWindow, CancelledLoginEndsBeforeTheEventLoop)
{
    DemoInstall install;
    shell::Tadmin w;
    w.FormCreate();
    w.show();
    answerModals({[](QWidget* w) {
        auto* dlg = qobject_cast<shell::TfrmLogin*>(w);
        if (!dlg) return false;
        QMetaObject::invokeMethod(dlg->btnCancel, "click", Qt::QueuedConnection);
        return true;
    }});
    w.FormShow();
    // FormShow returns normally after a cancel and only marks the window as terminated. That flag
    // is how the caller learns not to go on.
    EXPECT_TRUE(w.terminated());
    // The status stays at 0 when nobody logged in, against 1 after a login and -2 when the program
    // cannot start at all.
    EXPECT_EQ(w.s.LoginStatus, 0);
}

TEST(MainWindow, WrongDatabaseVersionEndsTheProgram)
{
    DemoInstall install;
    {
        // The connection lives in its own block, so it is gone before the window opens the same
        // file.
        db::Connection c;
        c.open(db::ConnectionSettings::sqlite(install.root +
                                              QStringLiteral("/data/rezaroruzu.sqlite")));
        // Without this row the start is refused: one message, which the second step answers, and
        // then the window is terminated with its connection closed.
        c.exec(QStringLiteral("DELETE FROM al_parameters WHERE paramname = 'CORVALDATA'"));
    }
    shell::Tadmin w;
    w.FormCreate();
    w.show();
    answerModals({login(QStringLiteral("admin"), QStringLiteral("admin")),
                  pressButton(QStringLiteral("تاييد"))});
    w.FormShow();
    EXPECT_TRUE(w.terminated());
    EXPECT_EQ(w.a.isOpen(), false);
}

TEST(MainWindow, MissingIniEndsWithTheStartError)
{
    useFreshInstallFolder(QStringLiteral("noini"));
    shell::Tadmin w;
    w.FormCreate();
    // FormCreate already finds that the program cannot start. FormShow then offers no login; it
    // shows the one message answered below and terminates.
    EXPECT_FALSE(w.s.CanStart);
    EXPECT_EQ(w.s.LoginStatus, -2);
    answerModals({pressButton(QStringLiteral("تاييد"))});
    w.FormShow();
    EXPECT_TRUE(w.terminated());
}

TEST(MainWindow, LogsInToAPostgresDatabaseNamedInTheIni)
{
    // Has to stand first, because the next line already needs a server on which to create the
    // database.
    RZ_SKIP_WITHOUT_POSTGRES();
    rztest::TestDatabase database(rztest::Backend::PostgreSQL, true);
    const QString root = useFreshInstallFolder(QStringLiteral("pg_install"));
    QDir().mkpath(root + QStringLiteral("/config"));
    foundation::DemoIniSettings ini;
    ini.user = database.settings().user;
    ini.password = database.settings().password;
    ini.multiDB = true;
    // The order matters: entry 0 names a database that does not exist, entry 1 the real one, which
    // the login step picks by passing index 1.
    ini.databases = {{QStringLiteral("nothing_here"), QStringLiteral("پايگاه ديگر")},
                     {database.settings().database, QStringLiteral("پايگاه آزمون")}};
    // The port travels inside the server's name, as in localhost:5432, and has to be taken apart
    // again by whoever reads the ini.
    ini.servers = {
        QStringLiteral("%1:%2").arg(database.settings().server).arg(database.settings().port)};
    ASSERT_TRUE(foundation::writeDemoIniConfig(platform::datIniPath(), ini));

    shell::Tadmin w;
    // The first database of the list is missing: the login says so, and the user picks the other.
    QString told;
    startWindow(w, {[&told](QWidget* m) {
                        // This step may be handed the login dialog as well. It is declined, since
                        // its labels are not the message looked for and filling it in is the next
                        // step's work.
                        if (qobject_cast<shell::TfrmLogin*>(m)) return false;
                        for (QLabel* l : m->findChildren<QLabel*>())
                            told += l->text();
                        return pressButton(QStringLiteral("تاييد"))(m);
                    },
                    login(QStringLiteral("admin"), QStringLiteral("admin"), 1)});
    EXPECT_TRUE(told.contains(QStringLiteral("پايگاه داده «nothing_here» روي سرور")))
        << told.toStdString();
    ASSERT_FALSE(w.terminated());
    EXPECT_EQ(w.s.LoginStatus, 1);
    EXPECT_EQ(w.a.settings().driver, db::Driver::PostgreSQL);
    EXPECT_EQ(w.a.settings().database, database.settings().database);
    EXPECT_EQ(w.a.scalar(QStringLiteral("SELECT COUNT(*) FROM al_onlineuser")).toInt(), 1);
    w.askOnClose = false;
    w.close();
    // PostgreSQL refuses to drop a database while somebody is connected to it, so the window's
    // connection is closed here instead of being left open for whoever removes the test database.
    w.a.close();
}

namespace
{

// An installation whose ini names a fresh demo database of one backend.
class ShellInstallTest : public rztest::InstalledDatabaseTest
{
protected:
    // Google Test calls this before each test of the class, so what one test does to its database
    // is not the starting point of the next.
    void SetUp() override { install(QStringLiteral("shell")); }

    // The query goes through the fixture's connect() and not through the window's connection, so
    // it also works after the window has closed its own.
    int count(const QString& sql) { return connect()->scalar(sql).toInt(); }
};
RZ_INSTANTIATE_DB_TEST(ShellInstallTest);

// Makes a step that notes what a message box said before pressing its button. Each box adds one
// entry, its non-empty labels joined by "|", so the size of the list tells how many boxes came and
// an entry can be searched for a phrase. The login dialog is declined, as its labels are no
// message. Only the pointer is kept, so the list must outlive the step.
std::function<bool(QWidget*)> answerWith(QStringList* seen, const QString& caption)
{
    return [seen, caption](QWidget* w) {
        if (qobject_cast<shell::TfrmLogin*>(w)) return false;
        QStringList texts;
        for (QLabel* l : w->findChildren<QLabel*>())
            if (!l->text().isEmpty()) texts << l->text();
        *seen << texts.join(u'|');
        return pressButton(caption)(w);
    };
}

// Counts a mark that the tests plant beforehand. 1 means that the start left the database alone, 0
// that the update ran and removed it.
const QString kThisVersion =
    QStringLiteral("SELECT COUNT(*) FROM al_parameters WHERE paramname = 'THISVERSION'");

} // namespace

TEST_P(ShellInstallTest, NothingIsWrittenBeforeTheUserIsKnown)
{
    // The mark is planted before any window exists; a start that updates the database removes it,
    // which makes an otherwise invisible write visible.
    connect()->exec(QStringLiteral(
        "INSERT INTO al_parameters (paramname, paramvalue) VALUES ('THISVERSION', 'x')"));

    // A wrong password: the database is left as it was.
    {
        shell::Tadmin w;
        QStringList seen;
        startWindow(w, {login(QStringLiteral("admin"), QStringLiteral("wrong")),
                        answerWith(&seen, QStringLiteral("تاييد")), [](QWidget* m) {
                            // After the refusal the login is still open, so it has to be cancelled
                            // for FormShow to return.
                            auto* dlg = qobject_cast<shell::TfrmLogin*>(m);
                            if (dlg)
                                QMetaObject::invokeMethod(dlg->btnCancel, "click",
                                                          Qt::QueuedConnection);
                            return dlg != nullptr;
                        }});
        EXPECT_TRUE(w.terminated());
        // An ASSERT, because the next check reads seen[0] and must not run on an empty list. The
        // exact count also rules out a second message.
        ASSERT_EQ(seen.size(), 1);
        EXPECT_TRUE(
            seen[0].contains(QStringLiteral("نام كاربر يا كلمه عبور به درستي وارد نشده است")))
            << seen[0].toStdString();
        w.a.close();
    }
    EXPECT_EQ(count(kThisVersion), 1);

    // The right one: the database is brought up to date and the mark goes.
    shell::Tadmin w;
    startWindow(w, {login(QStringLiteral("admin"), QStringLiteral("admin"))});
    ASSERT_FALSE(w.terminated());
    EXPECT_EQ(count(kThisVersion), 0);
    // The table can hold several rows, and the highest version is the one that counts. After the
    // update it equals the version this program was built for.
    EXPECT_EQ(count(QStringLiteral("SELECT MAX(version) FROM rz_schema_version")),
              server::programSchemaVersion());
    w.askOnClose = false;
    w.close();
    w.a.close();
}

TEST_P(ShellInstallTest, ForeignAndNewerDatabasesAreRefusedUntouched)
{
    // Reads a whole file and gives an empty array if it cannot be opened. For PostgreSQL the
    // database setting is a name and not a path, so the result is only compared when the backend
    // is SQLite.
    const auto bytesOf = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // A database of another program, picked from the list by mistake.
    const db::ConnectionSettings& where = database->settings();
    db::ConnectionSettings foreignSettings = where;
    if (where.driver == db::Driver::SQLite) {
        foreignSettings = db::ConnectionSettings::sqlite(
            rztest::testTempDir() + QStringLiteral("/foreign_%1.sqlite").arg(counter));
        // A file left by an earlier run would still hold the table and make CREATE TABLE fail.
        QFile::remove(foreignSettings.database);
    } else {
        foreignSettings.database = where.database + QStringLiteral("_foreign");
        // PostgreSQL can neither create nor drop the database one is connected to, so both are
        // done from the server's maintenance database, with otherwise the same settings.
        db::ConnectionSettings admin = where;
        admin.database = QStringLiteral("postgres");
        db::Connection c;
        c.open(admin);
        // IF EXISTS clears away what an interrupted run left behind. A database name cannot be
        // passed as a bound parameter, which is why it is joined into the statement.
        c.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + foreignSettings.database);
        c.exec(QStringLiteral("CREATE DATABASE ") + foreignSettings.database);
    }
    {
        db::Connection foreign;
        foreign.open(foreignSettings);
        // With the rollback journal instead of a write-ahead log, committed content stands in the
        // one main file. Comparing that file's bytes later therefore covers the whole database.
        if (where.driver == db::Driver::SQLite)
            foreign.exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        foreign.exec(QStringLiteral("CREATE TABLE kala (id INTEGER, name VARCHAR(20))"));
        foreign.exec(QStringLiteral("INSERT INTO kala VALUES (1, 'x')"));
    }
    // Taken after the block above has ended its connection, so that nothing is still waiting to be
    // written into the file.
    const QByteArray foreignBytes = bytesOf(foreignSettings.database);

    // A database of a newer program.
    connect()->exec(QStringLiteral("INSERT INTO rz_schema_version (version) VALUES (?)"),
                    {server::programSchemaVersion() + 1});
    // An update would remove this mark. It must still be there at the end, which shows that the
    // newer database was not touched.
    connect()->exec(QStringLiteral(
        "INSERT INTO al_parameters (paramname, paramvalue) VALUES ('THISVERSION', 'x')"));

    struct Case {
        QString database;
        QString message;
    };
    const Case cases[] = {
        {foreignSettings.database, QStringLiteral("متعلق به اين سامانه نيست")},
        {where.database, QStringLiteral("جديدتر است")},
    };
    for (const Case& c : cases) {
        // The choice has to be made before the window starts, since the start reads which database
        // to use. Each case gets a window of its own, because a refused start ends in terminate.
        useDatabase(c.database);
        shell::Tadmin w;
        QStringList seen;
        // The login lists no region of a foreign database; the maintenance access opens it.
        const bool foreign = c.database == foreignSettings.database;
        // A default-constructed LoginSecrets holds the built-in code. It applies to the foreign
        // database, whose only table is kala and which can hold no code of its own.
        const QString code = shell::LoginSecrets().maintenanceCode;
        startWindow(w, {foreign ? std::function<bool(QWidget*)>([](QWidget* m) {
                            auto* dlg = qobject_cast<shell::TfrmLogin*>(m);
                            if (dlg) {
                                EXPECT_EQ(dlg->cmdRegions->count(), 0);
                                // Queued because maintenanceAccess opens a prompt. Called directly
                                // it would keep this step from returning until the prompt was
                                // answered, and the prompt's own step comes after this one.
                                QMetaObject::invokeMethod(
                                    dlg, [dlg] { dlg->maintenanceAccess(); }, Qt::QueuedConnection);
                            }
                            return dlg != nullptr;
                        })
                                : login(QStringLiteral("admin"), QStringLiteral("admin")),
                        [foreign, code](QWidget* m) {
                            auto* prompt = qobject_cast<shell::TGetPassFrm*>(m);
                            // The newer database is reached by an ordinary login and shows no
                            // prompt. The step then reports itself done without touching the
                            // dialog, which leaves the message to the next step. For the foreign
                            // database it goes on to demand the prompt.
                            if (!foreign) return true;
                            if (!prompt) return false;
                            prompt->Pass->setText(code);
                            return pressButton(QStringLiteral("تاييد"))(m);
                        },
                        answerWith(&seen, QStringLiteral("تاييد"))});
        EXPECT_TRUE(w.terminated()) << c.database.toStdString();
        EXPECT_NE(w.exitCode(), 0);
        ASSERT_EQ(seen.size(), 1) << c.database.toStdString();
        EXPECT_TRUE(seen[0].contains(c.message)) << seen[0].toStdString();
        EXPECT_FALSE(w.a.isOpen());
    }

    if (where.driver == db::Driver::SQLite) {
        // Comparing every byte also catches changes that the table count below cannot see, such as
        // a rewritten header. PostgreSQL offers no such file, so there the count has to do.
        EXPECT_EQ(bytesOf(foreignSettings.database), foreignBytes)
            << "not a byte of the foreign file changed";
    }
    {
        db::Connection foreign;
        foreign.open(foreignSettings);
        const QString tables =
            where.driver == db::Driver::SQLite
                ? QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'")
                : QStringLiteral(
                      "SELECT COUNT(*) FROM pg_tables WHERE schemaname = current_schema()");
        // The one table is kala; had the start begun to create its own schema there, the count
        // would be higher.
        EXPECT_EQ(foreign.scalar(tables).toInt(), 1);
    }
    // The connection used for the count ended with its block, which matters here: PostgreSQL does
    // not drop a database that is in use.
    if (where.driver == db::Driver::PostgreSQL) {
        db::ConnectionSettings admin = where;
        admin.database = QStringLiteral("postgres");
        db::Connection c;
        c.open(admin);
        c.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + foreignSettings.database);
    }
    EXPECT_EQ(count(kThisVersion), 1);
    // The planted version, one above the program's, is still the highest, so the refusal did not
    // write the program's own version over it.
    EXPECT_EQ(count(QStringLiteral("SELECT MAX(version) FROM rz_schema_version")),
              server::programSchemaVersion() + 1);
}

TEST_P(ShellInstallTest, DatabaseErrorsWhileStartingEndThroughTerminate)
{
    // A table that the login's settings check reads, then one that the status bar reads.
    for (const char* table : {"p_states", "b_statistic_types"}) {
        const QString name = QString::fromLatin1(table);
        // Renaming makes the first query on the table fail without losing its rows, p_states
        // becoming p_states_gone. It is undone at the end of the round, so that the second round
        // lacks only its own table.
        connect()->exec(QStringLiteral("ALTER TABLE %1 RENAME TO %1_gone").arg(name));
        shell::Tadmin w;
        // The window is set up by hand here and not through startWindow, so that FormShow alone
        // stands inside EXPECT_NO_THROW.
        w.setKeyboard(std::make_unique<platform::RecordingKeyboardLayout>());
        w.FormCreate();
        w.show();
        QStringList seen;
        answerModals({login(QStringLiteral("admin"), QStringLiteral("admin")),
                      answerWith(&seen, QStringLiteral("تاييد"))});
        // A database error must not leave FormShow as an exception. It has to become one message,
        // the terminated flag and exit code 1, whether it strikes during the login or afterwards
        // while the status bar is filled.
        EXPECT_NO_THROW(w.FormShow()) << table;
        EXPECT_TRUE(w.terminated()) << table;
        EXPECT_EQ(w.exitCode(), 1) << table;
        ASSERT_EQ(seen.size(), 1) << table;
        EXPECT_TRUE(seen[0].contains(QStringLiteral("خطا در بروز رساني پايگاه داده")))
            << seen[0].toStdString();
        // An open connection could still hold a lock on the database, so it is closed before the
        // table gets its name back.
        w.a.close();
        connect()->exec(QStringLiteral("ALTER TABLE %1_gone RENAME TO %1").arg(name));
    }
}

TEST_P(ShellInstallTest, CancelledForcedPasswordChangeEndsTheProgram)
{
    shell::Tadmin w;
    startWindow(w, {login(QStringLiteral("karbar1"), QStringLiteral("549")),
                    pressButton(QStringLiteral("تاييد")), // "you must change your password"
                    pressButton(QStringLiteral("انصراف"))});
    // A correct password is not enough while the change is outstanding: refusing the change ends
    // the program as cancelling the login does.
    EXPECT_TRUE(w.terminated());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_onlineuser")), 0)
        << "no session was started";
    w.a.close();
}

TEST_P(ShellInstallTest, RegionListRefillsOnlyWhenTheUserMovesIntoIt)
{
    shell::Tadmin w;
    w.FormCreate();
    QStringList messages;
    // The window is used without FormShow and only lends its session, connection and password
    // object. The dialog is built here and shown without a modal loop, so the test can act on it
    // step by step.
    shell::LoginContext c;
    c.session = &w.s;
    c.a = &w.a;
    c.passwords = &w.passwords();
    // Messages go into a list and not into a box, so nothing blocks and the test can count them.
    c.message = [&messages](const QString& text, bool) { messages << text; };
    c.ending = [] { return false; };
    shell::TfrmLogin dlg(c);
    dlg.show();
    dlg.PreferredRegion = 1301; // remembered from the last session
    dlg.txtUserCode->setText(QStringLiteral("admin"));
    // Filling also selects PreferredRegion when the list holds it, which is why that value is set
    // first.
    dlg.FillLoginRegions();
    ASSERT_EQ(dlg.cmdRegions->count(), 2);
    EXPECT_EQ(dlg.cmdRegions->currentData().toInt(), 1301);
    // Pictures are written only if the environment variable names a folder; an ordinary run leaves
    // none behind.
    if (const QString shot = qEnvironmentVariable("REZ_SCREENSHOT_DIR"); !shot.isEmpty())
        dlg.grab().save(shot + QStringLiteral("/login_%1.png")
                                   .arg(QString::fromStdString(rztest::backendName(GetParam()))));
    dlg.cmdRegions->setCurrentIndex(dlg.cmdRegions->findData(1302)); // the user's pick

    // A region the list does not hold yet shows when it is filled again.
    connect()->exec(QStringLiteral(
        "INSERT INTO b_regions (code, name, region_type_id, state_id) VALUES (1303, 'سه', 1, 1)"));
    connect()->exec(
        QStringLiteral("INSERT INTO al_user_regions (user_id, region_id) VALUES (1, 1303)"));
    // Sends the list a focus event with a chosen reason. The reason decides whether it refills,
    // and moving the real focus would not let the test pick it.
    const auto focusIn = [&](Qt::FocusReason reason) {
        // The event can live on the stack because sendEvent delivers it at once and does not take
        // ownership, unlike postEvent.
        QFocusEvent event(QEvent::FocusIn, reason);
        QApplication::sendEvent(dlg.cmdRegions, &event);
    };
    // Back from its own popup or from a message box: no refill.
    focusIn(Qt::PopupFocusReason);
    focusIn(Qt::ActiveWindowFocusReason);
    // Region 1303 is in the database by now, so a count of 2 shows that the list was not read
    // again for either reason.
    EXPECT_EQ(dlg.cmdRegions->count(), 2);
    // The user moves in: refilled, and the pick stays.
    focusIn(Qt::TabFocusReason);
    EXPECT_EQ(dlg.cmdRegions->count(), 3);
    // The user's pick outlives the refill: 1302 stays selected although PreferredRegion is still
    // 1301, which the first fill had chosen.
    EXPECT_EQ(dlg.cmdRegions->currentData().toInt(), 1302);
    focusIn(Qt::MouseFocusReason);
    EXPECT_EQ(dlg.cmdRegions->currentData().toInt(), 1302);
    EXPECT_TRUE(messages.isEmpty());

    // Without a user code the user is told once, not again when the message box closes.
    dlg.txtUserCode->clear();
    focusIn(Qt::BacktabFocusReason);
    focusIn(Qt::ActiveWindowFocusReason);
    focusIn(Qt::PopupFocusReason);
    // Three focus events, one message. Only Backtab counts as the user moving in; the other two
    // reasons are what the list receives when a box or a popup closes, and reacting to them would
    // repeat the message.
    EXPECT_EQ(messages, QStringList{QStringLiteral("ابتدا نام کاربري را وارد کنيد")});
}

TEST_P(ShellInstallTest, NoticesWithoutATrayShowInTheWindow)
{
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "the offscreen platform has no tray";
    shell::Tadmin w;
    w.show();
    auto a = connect();
    const QString file = rztest::testTempDir() + QStringLiteral("/notice_%1.bak").arg(counter);
    QFile::remove(file);
    // A real backup of the same database is made first, so that the restore has a file it can
    // accept.
    shell::maintenance::backupDatabase(a->settings(), file);
    rztest::ModalAnswers answers;
    // The command asks for its file in a dialog; the path is laid ready here, before the call that
    // opens it.
    answers.files << file;
    foundation::Session admin;
    admin.IsAdmin = true;
    // The command is given a callback for its notice, and here it leads to the window's balloon.
    // Without a tray that must end up as a WindowNotice inside the window, which the checks below
    // look for.
    EXPECT_EQ(shell::restoreDatabaseCommand(*a, admin, &w,
                                            [&w](const QString& title, const QString& text) {
                                                w.ShowTrayBalloon(title, text);
                                            }),
              shell::CommandOutcome::Done);
    // Shown in the window without waiting for the user, no box.
    auto* notice = w.findChild<WindowNotice*>(QStringLiteral("windowNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), shell::maintenance::texts::restoreDone());
    EXPECT_EQ(notice->title(), shell::maintenance::texts::noticeTitle());
    // Only the question before the restore was a box.
    EXPECT_EQ(answers.messages(), QStringList{shell::maintenance::texts::restoreQuestion(file)});
    EXPECT_EQ(w.findChild<QMessageBox*>(), nullptr);
    w.askOnClose = false;
}

TEST_P(ShellInstallTest, WindowsOfCommandsComeToTheFrontWhole)
{
    shell::Tadmin w;
    startWindow(w, {login(QStringLiteral("admin"), QStringLiteral("admin"))});
    ASSERT_FALSE(w.terminated());
    w.resize(1600, 1000);
    QApplication::processEvents();
    // Windows opened one after another are placed lower and lower: each stays inside.
    for (int i = 0; i < 4; ++i) {
        w.actions()->action(QStringLiteral("cmdLinkManager"))->trigger();
        QApplication::processEvents();
        QMdiSubWindow* sub = w.mdiArea()->activeSubWindow();
        ASSERT_NE(sub, nullptr);
        // A subwindow's geometry is already in the viewport's coordinates, so the rectangles can
        // be compared directly. The buttons sit deeper and have to be mapped to the viewport
        // first.
        EXPECT_TRUE(w.mdiArea()->viewport()->rect().contains(sub->geometry())) << i;
        for (QPushButton* b : sub->findChildren<QPushButton*>())
            if (b->isVisible()) {
                EXPECT_TRUE(w.mdiArea()->viewport()->rect().contains(
                    QRect(b->mapTo(w.mdiArea()->viewport(), QPoint()), b->size())))
                    << b->text().toStdString();
            }
    }
    if (const QString dir = qEnvironmentVariable("REZ_SCREENSHOT_DIR"); !dir.isEmpty())
        w.grab().save(dir + QStringLiteral("/link_managers.png"));
    // The confirmed letters window, after its filter, is the one in front.
    answerModals({pressButton(QStringLiteral("انتخاب"))});
    w.actions()->action(QStringLiteral("ActPrintSigns"))->trigger();
    // Lets the event loop run before the active window is read, so that any later activation has
    // already happened and the result is the lasting one.
    QTest::qWait(300);
    QMdiSubWindow* front = w.mdiArea()->activeSubWindow();
    ASSERT_NE(front, nullptr);
    // The form is compared by its class name, namespace included, so the test needs no cast to its
    // type. The test for a null widget comes first, as a subwindow may be empty.
    EXPECT_TRUE(front->widget() && front->widget()->inherits("letters::TFrmPrintSigns"))
        << (front->widget() ? front->widget()->metaObject()->className() : "none");
    // StackingOrder lists the subwindows from the bottom to the top, so the last one lies in
    // front. Being active alone would not prove that.
    EXPECT_EQ(w.mdiArea()->subWindowList(QMdiArea::StackingOrder).last(), front);
    w.askOnClose = false;
}

TEST(WindowNotices, OneAtATimeTheirTitlesFitAndTheyCloseThemselves)
{
    shell::Tadmin w;
    w.askOnClose = false;
    // Shortens the life of the notices and has to be set before the first is shown. The wait at
    // the end allows 3000 ms, ten times as long, so a slow machine does not fail the test.
    w.noticeMs = 300;
    w.resize(1000, 700);
    w.show();
    const QString title = QStringLiteral("سيستم كلوپا - کنترل ابلاغهاي موجود");
    w.ShowTrayBalloon(title, QStringLiteral("سيستم درحال ثبت شماره دبيرخانه سربرگ هاي تاييد شده "
                                            "ميباشد  . لطفا صبر كنيد...."));
    w.ShowTrayBalloon(title,
                      QStringLiteral(" شماره دبيرخانه  3 عدد از سربرگهاي ابلاغ بروزآوري شد "));
    const QList<WindowNotice*> shown = w.findChildren<WindowNotice*>();
    // findChildren also returns hidden children, so a count of 1 means that no hidden first notice
    // is left behind either.
    ASSERT_EQ(shown.size(), 1) << "the second notice takes the place of the first";
    WindowNotice* notice = shown.first();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().contains(QStringLiteral("3 عدد")));
    // the whole title fits, in the bold face it is drawn in
    auto* titleLabel = notice->findChildren<QLabel*>().value(0);
    // value(0) gives a null pointer for an empty list, where first() would be undefined, so a
    // notice without labels ends here as a plain failure.
    ASSERT_NE(titleLabel, nullptr);
    EXPECT_GE(titleLabel->width(), QFontMetrics(titleLabel->font()).horizontalAdvance(title));
    EXPECT_TRUE(w.rect().contains(notice->geometry()));
    const QString shot = qEnvironmentVariable("REZ_SCREENSHOT_DIR");
    if (!shot.isEmpty()) w.grab().save(shot + QStringLiteral("/window_notice.png"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notice->isVisible(); }, 3000))
        << "a notice closes itself";
}

namespace
{

// The columns of `image` within `room` that hold ink darker than the middle of `ink` and
// `paper`, counted from the first such column.
QList<int> inkedColumns(const QImage& image, const QRect& room, QColor ink, QColor paper)
{
    // Half way between the two grey values: black ink at 0 on white paper at 255 gives 127, so
    // pixels of 126 and less count as ink and pale smoothed edges do not. This presupposes ink
    // darker than its paper.
    const int middle = (qGray(ink.rgb()) + qGray(paper.rgb())) / 2;
    QList<int> out;
    // QRect::right() is the last column inside the rectangle, hence <=. Columns are visited in
    // rising order and the inner loop stops at the first inked pixel, so a column is listed once
    // at the most.
    for (int x = room.left(); x <= room.right(); ++x)
        for (int y = room.top(); y <= room.bottom(); ++y)
            if (qGray(image.pixel(x, y)) < middle) {
                out << x;
                break;
            }
    // Makes the positions relative: 14, 15, 18 become 0, 1, 4. The same text then compares equal
    // wherever it starts in its picture. Without ink the list is empty, value(0) gives 0 and the
    // empty list is returned.
    const int first = out.value(0);
    for (int& x : out)
        x -= first;
    return out;
}

// The inked columns of `text` written left to right in `panel`'s font and colours.
QList<int> writtenColumns(const QLabel& panel, const QString& text)
{
    const QColor ink = panel.palette().color(QPalette::WindowText);
    const QColor paper = panel.palette().color(QPalette::Window);
    // The picture is 8 pixels wider than the text: the text starts 4 pixels in, and 4 remain
    // behind it for strokes that reach beyond their advance.
    QImage written(panel.fontMetrics().horizontalAdvance(text) + 8, panel.contentsRect().height(),
                   QImage::Format_RGB32);
    written.fill(paper);
    {
        // The painter has its own block because it must have finished before the picture is read.
        QPainter p(&written);
        p.setFont(panel.font());
        p.setPen(ink);
        // Fixed to left to right, so that the order of address, digits and brackets does not
        // follow the application's own direction.
        p.setLayoutDirection(Qt::LeftToRight);
        p.drawText(written.rect().adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
    return inkedColumns(written, written.rect(), ink, paper);
}

// The inked columns of `panel` as `window` shows it.
QList<int> shownColumns(QWidget& window, const QLabel& panel)
{
    // Grabbing the window makes it paint, so the picture shows the panel's present text and size,
    // not an earlier state.
    const QImage shown = window.grab().toImage(); // paints the panel
    // The panel's content area is turned into window coordinates and used directly as picture
    // coordinates. That presupposes a device pixel ratio of 1.
    const QRect room(panel.mapTo(&window, panel.contentsRect().topLeft()),
                     panel.contentsRect().size());
    return inkedColumns(shown, room, panel.palette().color(QPalette::WindowText),
                        panel.palette().color(QPalette::Window));
}

} // namespace

// At 1366x768, logged in as main() logs in on a server at 127.0.0.1 on a five-digit port, the
// server and database panel shows its field whole and in the order it is written: the address,
// then the database in brackets, read left to right.
TEST_P(ShellInstallTest, TheDatabaseFieldStandsWholeAt1366)
{
    shell::Tadmin w;
    w.setKeyboard(std::make_unique<platform::RecordingKeyboardLayout>());
    w.FormCreate();
    answerModals({login(QStringLiteral("admin"), QStringLiteral("admin"))});
    w.FormShow();
    ASSERT_FALSE(w.terminated());
    w.resize(1366, 768);
    w.show();
    QApplication::processEvents();
    QLabel* database = w.statusPanel(6);
    ASSERT_NE(database, nullptr);
    QStringList texts{database->text()};
    if (GetParam() == rztest::Backend::PostgreSQL) {
        // The label declared above is also called `database` and hides the fixture's member, so
        // the member has to be reached through this->.
        const db::ConnectionSettings& where = this->database->settings();
        EXPECT_EQ(
            database->text(),
            QStringLiteral("%1:%2(%3)").arg(where.server).arg(where.port).arg(where.database));
        // the database of the README's set-up on the port the user had
        texts << QStringLiteral("127.0.0.1:56680(rezaroruzu_db)");
    }
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        database->setText(text);
        QApplication::processEvents();
        w.grab().save(rztest::shotsDir() + QStringLiteral("database_field.png"));
        // 12 pixels of the content area are counted as padding, the same amount as in the
        // shortening below: a panel 300 pixels wide has to hold its text in 288.
        EXPECT_GE(database->contentsRect().width() - 12,
                  database->fontMetrics().horizontalAdvance(text));
        EXPECT_TRUE(database->toolTip().isEmpty());
        // what the panel draws is the text whole, left to right, in the panel's font
        EXPECT_EQ(shownColumns(w, *database), writtenColumns(*database, text));
    }
    // In a window too narrow for a long name the field is shortened in its middle and still
    // reads left to right: the address's start, "…", the database's end; the whole in its tip.
    const QString longer = QStringLiteral("127.0.0.1:56680(rezaroruzu_region_1301_office_db)");
    database->setText(longer);
    w.resize(1100, 768);
    QApplication::processEvents();
    w.grab().save(rztest::shotsDir() + QStringLiteral("database_field_narrow.png"));
    const QList<int> shown = shownColumns(w, *database);
    ASSERT_EQ(database->toolTip(), longer);
    // Works out the expected shortening with Qt's own function from the panel's font and its width
    // less the 12 pixels of padding. It runs after the resize, because the width decides how much
    // is left out.
    const QString shortened = database->fontMetrics().elidedText(
        longer, Qt::ElideMiddle, database->contentsRect().width() - 12);
    // The expected text is checked before the pictures are compared. Otherwise a shortening that
    // lost the start of the address or the closing bracket would merely be confirmed by an equally
    // poor picture.
    EXPECT_TRUE(shortened.startsWith(QStringLiteral("127.0.0")) &&
                shortened.endsWith(QStringLiteral("_db)")))
        << shortened.toStdString();
    EXPECT_EQ(shown, writtenColumns(*database, shortened));
    w.askOnClose = false;
    w.close();
}

TEST_P(ShellInstallTest, StatusBarPanelsFitAtTheDefaultSize)
{
    shell::Tadmin w;
    startWindow(w, {login(QStringLiteral("admin"), QStringLiteral("admin"))});
    ASSERT_FALSE(w.terminated());
    QApplication::processEvents();
    const QPixmap picture = w.grab(); // paints every panel
    const QString shot = qEnvironmentVariable("REZ_SCREENSHOT_DIR");
    if (!shot.isEmpty())
        picture.save(shot + QStringLiteral("/main_%1.png")
                                .arg(QString::fromStdString(rztest::backendName(GetParam()))));

    QList<QLabel*> shown;
    for (int i = 0; i < 8; ++i) {
        QLabel* p = w.statusPanel(i);
        ASSERT_TRUE(p->isVisible()) << i;
        EXPECT_LE(p->geometry().right(), w.statusBar()->width()) << i;
        EXPECT_GE(p->geometry().left(), 0) << i;
        // Short texts are shown whole; the names of panels 5 and 6 may be shortened, and then
        // their tool tip holds them.
        // (an empty panel, such as the free space of panel 1, has nothing to show)
        const bool whole =
            p->text().isEmpty() || p->contentsRect().width() - 12 >=
                                       p->fontMetrics().horizontalAdvance(p->text()); // padding
        if (i == 5 || i == 6)
            EXPECT_TRUE(whole || p->toolTip() == p->text()) << i;
        else
            EXPECT_TRUE(whole) << i;
        shown << p;
    }
    // Each pair is compared once, as j starts behind i: for the 8 panels that makes 8 * 7 / 2 = 28
    // checks, and no panel is held against itself.
    for (int i = 0; i < shown.size(); ++i)
        for (int j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                << i << " and " << j;

    // A disabled command's hint leaves with its menu (every command is built: one is disabled
    // here as the user's rights or a closed period would).
    QMenu* menu = nullptr;
    QAction* disabled = nullptr;
    // Looks for the first real command: separators have no text, and hidden entries and those
    // opening a submenu are passed over. As neither loop breaks, the test of !disabled keeps the
    // first find.
    for (QMenu* m : w.findChildren<QMenu*>())
        for (QAction* a : m->actions())
            if (!disabled && !a->text().isEmpty() && a->isVisible() && !a->menu()) {
                menu = m;
                disabled = a;
            }
    ASSERT_NE(disabled, nullptr) << "the menus have commands";
    disabled->setEnabled(false);
    disabled->setStatusTip(QStringLiteral("اين بخش در اين نسخه در دسترس نيست"));
    menu->popup(QPoint(10, 10));
    QApplication::processEvents();
    // Hovering the command puts its hint into the window's status bar.
    QTest::mouseMove(menu, menu->actionGeometry(disabled).center());
    QApplication::processEvents();
    // The simulated mouse move may not reach the menu as a hover. The status tip event is then
    // sent by hand, so that the later check still has a hint that must vanish with the menu.
    if (w.statusBar()->currentMessage().isEmpty()) {
        QStatusTipEvent tip(disabled->statusTip());
        QApplication::sendEvent(&w, &tip);
    }
    EXPECT_EQ(w.statusBar()->currentMessage(), disabled->statusTip());
    menu->hide();
    QApplication::processEvents();
    EXPECT_EQ(w.statusBar()->currentMessage(), QString());
    // While a temporary message shows, QStatusBar can hide its ordinary widgets, so the panel has
    // to be back once the message is gone.
    EXPECT_TRUE(w.statusPanel(7)->isVisible());
    w.askOnClose = false;
    w.close();
    w.a.close();
}

TEST(QtOwnDialogs, SpeakPersianAndStartInTheHomeFolder)
{
    QTranslator* persian = installQtTranslations();
    ASSERT_NE(persian, nullptr) << "qtbase_fa of Qt's translations";
    // translate() returns the source text when it finds no translation, so a result other than
    // "&Open" shows that one was loaded.
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("&Open"));
    // the kind column of the file list (Qt's Persian texts lack it)
    EXPECT_EQ(
        QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms"),
        QStringLiteral("پوشه"));
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "%1 File")
                  .arg(QStringLiteral("dat")),
              QStringLiteral("پرونده dat"));

    struct Seen {
        QString folder;
        QStringList buttons;
    };
    QList<Seen> seen;
    QTimer timer;
    // A file dialog blocks the test in its own event loop, so the timer looks in from there. Every
    // 20 ms it checks the active modal widget, notes the folder and the visible captions of a file
    // dialog and rejects it, which lets the blocked call return. Each dialog leaves one entry.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        Seen s{dialog->directory().absolutePath(), {}};
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->isVisible() && !b->text().isEmpty()) s.buttons << b->text();
        seen << s;
        dialog->reject();
    });
    timer.start(20);

    // This connection is not opened: both file dialogs come before anything here needs a database,
    // and both are rejected.
    db::Connection unused;
    foundation::Session admin;
    admin.IsAdmin = true;
    EXPECT_EQ(shell::restoreDatabaseCommand(unused, admin, nullptr, {}),
              shell::CommandOutcome::Cancelled);
    shell::TBackupFrm backup(unused, admin);
    backup.show();
    // Within one thread the call is direct, so it returns only after the file dialog has been
    // rejected. The list is therefore complete when its size is checked.
    QMetaObject::invokeMethod(backup.findChild<QPushButton*>(QStringLiteral("browseButton")),
                              "click");

    ASSERT_EQ(seen.size(), 2);
    for (const Seen& s : seen) {
        EXPECT_EQ(s.folder, QDir::home().absolutePath());
        ASSERT_FALSE(s.buttons.isEmpty());
        for (const QString& caption : s.buttons)
            EXPECT_FALSE(caption.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
                << caption.toStdString();
    }
    // A translator works for the whole application. It is taken out before it is deleted, and
    // tests that run later find Qt's texts as they were.
    QCoreApplication::removeTranslator(persian);
    delete persian;
}

// While a key of [Security] keeps its built-in value the administrator is told so at login, in
// the window, with the file where to set it; once every key is set nothing is said. The two keys
// kept in the database are set before the session starts at all.
TEST(MainWindow, AdminHearsOfBuiltInSecurityKeysAtLogin)
{
    DemoInstall install;
    ASSERT_EQ(install.error, QString());
    const QString iniPath = platform::datIniPath();
    {
        // The two keys kept in the database are not taken from the ini.
        platform::IniFile ini(iniPath);
        for (const char* key : {"AdminKey", "MaintenanceCode"})
            ini.setValue(QStringLiteral("Security"), QLatin1String(key),
                         QStringLiteral("local-") + QLatin1String(key));
        ASSERT_TRUE(ini.save());
    }
    // The order of the rounds matters: the first sees the ini's keys built-in and writes their
    // values at its end, and the second starts from that ini.
    for (bool iniKeysSet : {false, true}) {
        SCOPED_TRACE(iniKeysSet ? "every key set" : "the ini's keys built-in");
        shell::Tadmin w;
        startWindow(w, {login(QStringLiteral("admin"), QStringLiteral("admin"))});
        ASSERT_FALSE(w.terminated());
        ASSERT_TRUE(w.s.IsAdmin);
        auto* notice = w.findChild<WindowNotice*>(QStringLiteral("windowNotice"));
        if (iniKeysSet) {
            // Both outcomes count as silence: no notice was ever created, or one exists but is not
            // shown.
            EXPECT_TRUE(notice == nullptr || !notice->isVisible());
        } else {
            ASSERT_NE(notice, nullptr);
            EXPECT_TRUE(notice->isVisible());
            EXPECT_EQ(notice->title(), QStringLiteral("کليدهاي امنيتي پيش فرض"));
            // DemoInstall has set these two in the database, so the notice must leave them out and
            // name only the keys still missing from the ini.
            for (const char* key : {"AdminKey", "MaintenanceCode"})
                EXPECT_FALSE(notice->text().contains(QLatin1String(key))) << key;
            for (const char* key :
                 {"DefaultPassword", "SiteUser", "SitePassword", "OfflineFileShift"})
                EXPECT_TRUE(notice->text().contains(QLatin1String(key))) << key;
            EXPECT_FALSE(notice->text().contains(QStringLiteral("پارامترهاي سيستمي")));
            EXPECT_TRUE(notice->text().contains(QStringLiteral("[Security]")));
            platform::IniFile ini(iniPath);
            for (const char* key : {"DefaultPassword", "SiteUser", "SitePassword"})
                ini.setValue(QStringLiteral("Security"), QLatin1String(key),
                             QStringLiteral("local-") + QLatin1String(key));
            ini.setValue(QStringLiteral("Security"), QStringLiteral("OfflineFileShift"),
                         QStringLiteral("11"));
            ASSERT_TRUE(ini.save());
        }
        w.askOnClose = false;
    }
}

namespace
{
// Logs in at the region of that code.
std::function<bool(QWidget*)> loginAt(const QString& user, const QString& password, int region)
{
    return [=](QWidget* w) {
        auto* dlg = qobject_cast<shell::TfrmLogin*>(w);
        if (!dlg) return false;
        dlg->txtUserCode->setText(user);
        dlg->txtPassword->setText(password);
        dlg->FillLoginRegions();
        // The region is found by its code, not by its place in the list. findData gives -1 if the
        // user does not have it, and the check then reports the code that was missing.
        const int i = dlg->cmdRegions->findData(region);
        EXPECT_GE(i, 0) << region;
        dlg->cmdRegions->setCurrentIndex(i);
        QMetaObject::invokeMethod(dlg->btnOk, "click", Qt::QueuedConnection);
        return true;
    };
}

// Ctrl+Shift+F12 on the login, then the code typed into the prompt.
QList<std::function<bool(QWidget*)>> maintenanceWith(const QString& code)
{
    // Two steps, handed back as a list so that the caller can append what should follow. After a
    // refused code that is cancelLogin, since the login stays open; after an accepted one nothing
    // is needed.
    return {[](QWidget* m) {
                auto* dlg = qobject_cast<shell::TfrmLogin*>(m);
                if (dlg)
                    QMetaObject::invokeMethod(
                        dlg,
                        [dlg] {
                            // The shortcut is sent as a real key press, so its handling is tested
                            // too. It is queued because the prompt it opens would otherwise hold
                            // up this step.
                            QTest::keyClick(dlg, Qt::Key_F12,
                                            Qt::ControlModifier | Qt::ShiftModifier);
                        },
                        Qt::QueuedConnection);
                return dlg != nullptr;
            },
            [code](QWidget* m) {
                auto* prompt = qobject_cast<shell::TGetPassFrm*>(m);
                if (!prompt) return false;
                QTest::keyClicks(prompt->Pass, code);
                return pressButton(QStringLiteral("تاييد"))(m);
            }};
}

// The login still open after a refused code: cancelled.
bool cancelLogin(QWidget* m)
{
    auto* dlg = qobject_cast<shell::TfrmLogin*>(m);
    if (dlg)
        QMetaObject::invokeMethod(
            dlg, [dlg] { dlg->cancel(); }, Qt::QueuedConnection);
    return dlg != nullptr;
}
} // namespace

// A clerk who writes the two keys into the ini of the configuration folder becomes neither the
// administrator (at a region outside the administrator's ranges) nor the maintainer.
TEST_P(ShellInstallTest, AClerksIniMakesNoAdministratorNorMaintainer)
{
    {
        // Prepares region 2000: its own row, its assignment to user 1 and one row of p_master_1
        // that carries it. Without the assignment loginAt would not find the region in the list.
        auto c = connect();
        c->exec(QStringLiteral("INSERT INTO b_regions (code, name, region_type_id, state_id) "
                               "VALUES (2000, 'دور', 1, 1)"));
        c->exec(
            QStringLiteral("INSERT INTO al_user_regions (user_id, region_id) VALUES (1, 2000)"));
        c->exec(QStringLiteral("INSERT INTO p_master_1 (f_cod, f_nam, f_fam, f_mna) VALUES "
                               "(999000001, 'a', 'b', 2000)"));
    }
    {
        platform::IniFile ini(platform::datIniPath());
        ini.setValue(QStringLiteral("Security"), QStringLiteral("AdminKey"),
                     QStringLiteral("clerk-admin-key"));
        ini.setValue(QStringLiteral("Security"), QStringLiteral("MaintenanceCode"),
                     QStringLiteral("clerk-code"));
        ASSERT_TRUE(ini.save());
    }
    {
        shell::Tadmin w;
        QStringList seen;
        // The ini's key serves as the password. The refusal ends the start by itself: no step
        // cancels the login afterwards, unlike after the wrong password in
        // NothingIsWrittenBeforeTheUserIsKnown.
        startWindow(w, {loginAt(QStringLiteral("admin"), QStringLiteral("clerk-admin-key"), 2000),
                        answerWith(&seen, QStringLiteral("تاييد"))});
        EXPECT_TRUE(w.terminated());
        EXPECT_NE(w.s.LoginStatus, 1);
        EXPECT_FALSE(w.s.IsAdmin);
        ASSERT_EQ(seen.size(), 1);
        EXPECT_TRUE(seen[0].contains(QStringLiteral("رمز کاربر admin اشتباه است")));
    }
    {
        shell::Tadmin w;
        auto steps = maintenanceWith(QStringLiteral("clerk-code"));
        steps << cancelLogin;
        startWindow(w, steps);
        EXPECT_FALSE(w.s.MasterLogin);
        EXPECT_NE(w.s.LoginStatus, 1);
        EXPECT_TRUE(w.terminated());
    }
    {
        // The key the administrator set holds there.
        shell::Tadmin w;
        // The counterpart to the refusals above: same user, same region, but the key held in the
        // database. Its success shows that they were due to the key and not to the way region 2000
        // was set up.
        startWindow(w, {loginAt(QStringLiteral("admin"), rztest::demo::kAdminKey, 2000)});
        EXPECT_FALSE(w.terminated());
        EXPECT_EQ(w.s.LoginStatus, 1);
        EXPECT_TRUE(w.s.IsAdmin);
        EXPECT_EQ(w.s.RegionId, 2000);
        w.askOnClose = false;
    }
}

// The administrator sets a maintenance code in the parameters window: the built-in code no
// longer opens the maintenance session, the new one does; the code is kept hashed.
TEST_P(ShellInstallTest, MaintenanceCodeSetInTheParametersWindowReplacesTheBuiltIn)
{
    const QString newCode = QStringLiteral("Nc-2026-x");
    {
        shell::Tadmin w;
        startWindow(w, {login(QStringLiteral("admin"), QStringLiteral("admin"))});
        ASSERT_FALSE(w.terminated());
        ASSERT_TRUE(w.s.IsAdmin);
        w.resize(1366, 768);
        QStringList seen;
        QString version;
        bool keysShown = false;
        // Enters the text key by key, so that the field's own key handling takes part, which
        // setText would bypass.
        const auto type = [](QLineEdit* e, const QString& text) {
            e->clear();
            QTest::keyClicks(e, text);
        };
        // Three steps for one visit. The first types a repetition that differs by a "!", the
        // second answers the resulting message, the third corrects only the repetition. It relies
        // on the window staying open after the mismatch with the first field unchanged.
        answerModals({[&](QWidget* m) {
                          auto* f = qobject_cast<shell::TfrmAllParameters*>(m);
                          if (!f) return false;
                          version = f->lblVersion->text();
                          keysShown = f->grpKeys->isVisible();
                          type(f->edtMaintenanceCode, newCode);
                          type(f->edtMaintenanceCodeAgain, newCode + QStringLiteral("!"));
                          QMetaObject::invokeMethod(f->btnOk, "click", Qt::QueuedConnection);
                          return true;
                      },
                      answerWith(&seen, QStringLiteral("تاييد")),
                      [&](QWidget* m) {
                          auto* f = qobject_cast<shell::TfrmAllParameters*>(m);
                          if (!f) return false;
                          type(f->edtMaintenanceCodeAgain, newCode);
                          QMetaObject::invokeMethod(f->btnOk, "click", Qt::QueuedConnection);
                          return true;
                      }});
        // Returns only when the parameters window has closed, so the values that the steps noted
        // by reference are complete when they are checked below.
        w.actions()->execute(QStringLiteral("ActAllParameters"));
        EXPECT_EQ(version, shell::programBuildVersion());
        EXPECT_TRUE(keysShown);
        ASSERT_EQ(seen.size(), 1);
        EXPECT_TRUE(seen[0].contains(QStringLiteral("رمز نگهداري و تکرار آن يکسان نيستند")));
        EXPECT_FALSE(w.terminated());
        w.askOnClose = false;
    }
    const QString stored =
        connect()
            ->scalar(QStringLiteral(
                "SELECT paramvalue FROM al_parameters WHERE paramname = 'MAINTENANCECODE'"))
            .toString();
    // The usual text form of an Argon2 hash starts with its variant, so this prefix shows that a
    // hash is stored. The next line makes sure that the code does not stand beside it in plain
    // text.
    EXPECT_TRUE(stored.startsWith(QStringLiteral("$argon2"))) << stored.toStdString();
    EXPECT_FALSE(stored.contains(newCode));
    {
        shell::Tadmin w;
        // The built-in code comes from a default-constructed LoginSecrets. It is refused now that
        // the database holds a code, so the login stays open and has to be cancelled.
        auto steps = maintenanceWith(shell::LoginSecrets().maintenanceCode);
        steps << cancelLogin;
        startWindow(w, steps);
        EXPECT_FALSE(w.s.MasterLogin);
        EXPECT_TRUE(w.terminated());
    }
    {
        shell::Tadmin w;
        // No cancelling step is appended: the accepted code closes the login by itself.
        startWindow(w, maintenanceWith(newCode));
        EXPECT_FALSE(w.terminated());
        EXPECT_TRUE(w.s.MasterLogin);
        EXPECT_EQ(w.s.LoginStatus, 1);
        EXPECT_FALSE(w.s.IsAdmin);
        // The maintenance session reaches every unit but the administrator's own.
        EXPECT_TRUE(foundation::HasAccess(w.a, w.s, 7));
        EXPECT_TRUE(foundation::HasAccess(w.a, w.s, 909));
        EXPECT_FALSE(foundation::HasAccess(w.a, w.s, foundation::AdminOnlyUnit));
        w.askOnClose = false;
    }
}

// The maintenance machine (named in an ini its users can write) gets the user code "admin"
// filled in, never the admin key.
TEST_P(ShellInstallTest, MaintenanceMachineFillsNoKey)
{
    shell::Tadmin w;
    w.FormCreate();
    // Has to be set before the dialog is built, which compares it with the computer's name in its
    // constructor. The two names differ in case and by a trailing blank, so the match has to
    // ignore both.
    w.s.MaintenanceMachine = QStringLiteral("office-pc");
    shell::LoginContext c;
    c.session = &w.s;
    c.a = &w.a;
    c.passwords = &w.passwords();
    c.computerName = QStringLiteral("OFFICE-PC ");
    c.message = [](const QString&, bool) {};
    c.ending = [] { return false; };
    // The dialog is never shown, so the user code checked below was filled in during construction.
    shell::TfrmLogin dlg(c);
    EXPECT_EQ(dlg.txtUserCode->text(), QStringLiteral("admin"));
    EXPECT_TRUE(dlg.txtPassword->text().isEmpty());
}

// After the login right-to-left fields type Persian; the user switches with Alt+Shift and
// Ctrl+Space, shown in the status bar; user codes and the letter filter's codes type Latin
// whatever the layout.
TEST(MainWindow, TheUserSwitchesTheLayoutAndCodesTypeLatin)
{
    DemoInstall install;
    ASSERT_EQ(install.error, QString());
    shell::Tadmin w;
    w.FormCreate();
    answerModals({login(QStringLiteral("admin"), QStringLiteral("admin"))});
    w.FormShow(); // the login, then the window is shown as the program does
    ASSERT_FALSE(w.terminated());
    w.askOnClose = false;
    w.resize(1366, 768);
    w.show();
    QApplication::setActiveWindow(&w);
    auto* shown = w.statusBar()->findChild<QLabel*>(QStringLiteral("keyboardIndicator"));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->text(), QStringLiteral("فا"));

    w.actions()->action(QStringLiteral("ActUsersRoles"))->trigger();
    DataGrid* users = nullptr;
    // The grid is recognised by its usercode column; columnOfField gives a negative number for a
    // field the grid does not have.
    for (QMdiSubWindow* sub : w.mdiArea()->subWindowList())
        for (DataGrid* g : sub->findChildren<DataGrid*>())
            if (g->columnOfField(QStringLiteral("usercode")) >= 0) users = g;
    ASSERT_NE(users, nullptr);
    QTest::qWait(20);
    users->setFocus();
    QTest::keyClick(users, Qt::Key_Insert);
    // Types into one cell as a user would: makes it current, opens its editor with F2, types, and
    // leaves with Tab. The text is read before Tab, since the editor closes with it. With
    // `switchFirst` Ctrl+Space is pressed inside the editor, so the switch has to work there as
    // well.
    const auto typeInto = [&](const QString& field, const char* keys, bool switchFirst = false) {
        const int row = users->dataSet()->recNo();
        users->setCurrentIndex(users->dataModel()->index(row, users->columnOfField(field)));
        users->setFocus();
        QTest::keyClick(users, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        // This text equals none of the expected ones, so the comparison fails and its message
        // names the cause.
        if (!editor) return QStringLiteral("(no editor)");
        editor->clear();
        if (switchFirst) QTest::keyClick(editor, Qt::Key_Space, Qt::ControlModifier);
        QTest::keyClicks(editor, QString::fromLatin1(keys));
        const QString text = editor->text();
        QTest::keyClick(editor, Qt::Key_Tab);
        return text;
    };
    EXPECT_EQ(typeInto(QStringLiteral("usercode"), "clerk2"), QStringLiteral("clerk2"));
    // The keys s, g, h and l give four Persian letters here, while the usercode cell just before
    // took its keys as Latin under the same layout.
    EXPECT_EQ(typeInto(QStringLiteral("name"), "sghl"), QStringLiteral("سلام"));
    // Shift pressed while Alt is held stands for Alt+Shift. The indicator has to follow at once,
    // before anything is typed.
    QTest::keyClick(users, Qt::Key_Shift, Qt::AltModifier);
    EXPECT_EQ(shown->text(), QStringLiteral("EN"));
    EXPECT_EQ(typeInto(QStringLiteral("name"), "Ali"), QStringLiteral("Ali"));
    // The layout is still English from the switch above, so the same four keys give Persian only
    // because Ctrl+Space switches back inside the editor.
    EXPECT_EQ(typeInto(QStringLiteral("name"), "sghl", true), QStringLiteral("سلام"));
    EXPECT_EQ(shown->text(), QStringLiteral("فا"));
    EXPECT_EQ(typeInto(QStringLiteral("usercode"), "clerk2"), QStringLiteral("clerk2"));
    // Throws away the row begun with Insert, so the typed values are not posted to the database.
    users->dataSet()->cancel();

    // The letter filter's personnel and national codes.
    QStringList typedCodes;
    answerModals({[&](QWidget* dlg) {
        for (const char* name : {"codeFrom", "codeTo", "nationalNo"}) {
            auto* e = dlg->findChild<QLineEdit*>(QLatin1String(name));
            if (!e) return false;
            QTest::keyClicks(e, QStringLiteral("abc"));
            typedCodes << e->text();
            // Emptied again, so that the dialog is confirmed without a filter on the typed
            // letters.
            e->clear();
        }
        for (QPushButton* b : dlg->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("انتخاب"))
                QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
        return true;
    }});
    w.actions()->action(QStringLiteral("ActSignification"))->trigger();
    // Three entries, one for each field and in the order of the loop. Under the Persian layout
    // shown in the status bar the same keys would otherwise have given other letters.
    EXPECT_EQ(typedCodes, QStringList(3, QStringLiteral("abc")));
    w.mdiArea()->closeAllSubWindows();
}
