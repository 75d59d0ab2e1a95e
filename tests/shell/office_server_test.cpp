// An office's PostgreSQL installation as a new administrator makes it: the README's commands run
// as written on the test server, to the login and the main window as the program's own login;
// and the login window telling why a database cannot be reached.

#include "core/ini_config.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "demo_report_run.h"
#include "installed_database.h"
#include "platform/config_paths.h"
#include "platform/number_string.h"
#include "shell/app_setup.h"
#include "shell/database_reach.h"
#include "shell/login_dialog.h"
#include "shell/main_window.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"
#include "support/modal_answers.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

using rztest::ModalStep;

bool needPostgres()
{
    if (rztest::postgresConfigured()) return true;
    if (rztest::postgresRequired()) ADD_FAILURE() << "PostgreSQL is required";
    return false;
}

// The commands of the README's section on an office's server, in order.
QStringList readmeCommands()
{
    QFile f(QStringLiteral(REZ_TEST_DATA_DIR "/../../README.md"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromUtf8(f.readAll());
    const qsizetype from = text.indexOf(QStringLiteral("## A PostgreSQL server for an office"));
    if (from < 0) return {};
    const qsizetype to = text.indexOf(QStringLiteral("\n## "), from + 1);
    QStringList out;
    for (const QString& line : text.mid(from, to - from).split(u'\n'))
        if (line.startsWith(QStringLiteral("    "))) out << line.trimmed();
    return out;
}

ModalStep loginAs(const QString& user, const QString& password)
{
    return [user, password](QWidget* w) {
        auto* dlg = qobject_cast<shell::TfrmLogin*>(w);
        if (!dlg) return false;
        QTest::keyClicks(dlg->txtUserCode, user);
        QTest::keyClicks(dlg->txtPassword, password);
        QTest::keyClick(dlg->txtPassword, Qt::Key_Tab);
        const int i = dlg->cmdRegions->findData(rztest::demo::kRegion);
        EXPECT_GE(i, 0) << "the region list stayed empty";
        dlg->cmdRegions->setCurrentIndex(i);
        QMetaObject::invokeMethod(dlg->btnOk, "click", Qt::QueuedConnection);
        return true;
    };
}

// What the README's commands did, run in order as a user would, up to the program's start or
// the first that fails.
struct ReadmeRun {
    int failed = -1; // the command that failed, or -1
    QString said;    // its error output
    bool started = false;
};

// Runs the README's commands on the test server with its names replaced by these (and, when
// given, its password by `password`), as the server's administrator where they use sudo.
ReadmeRun runReadmeCommands(const QStringList& commands, const QString& role,
                            const QString& database, const QString& password)
{
    const db::ConnectionSettings admin = rztest::postgresAdminSettings(QStringLiteral("postgres"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGHOST"), admin.server);
    env.insert(QStringLiteral("PGPORT"), QString::number(admin.port));
    env.insert(QStringLiteral("PGUSER"), admin.user);
    env.insert(QStringLiteral("PGPASSWORD"), admin.password);
    const QString program = QStringLiteral("build/release/src/rezaroruzu");
    ReadmeRun run;
    for (int i = 0; i < commands.size(); ++i) {
        QString command = commands[i];
        // The README's names, the server's address and the program's build folder, as here.
        command.replace(QStringLiteral("rezaroruzu_login"), role)
            .replace(QStringLiteral("rezaroruzu_db"), database)
            .replace(QStringLiteral("db.office.local:5432"),
                     QStringLiteral("%1:%2").arg(admin.server).arg(admin.port));
        if (!password.isEmpty()) command.replace(QStringLiteral("choose-one"), password);
        if (command.startsWith(QStringLiteral("sudo -u postgres ")))
            command.remove(0, int(qstrlen("sudo -u postgres ")));
        if (command == program) {
            run.started = true;
            break;
        }
        command.replace(program, QStringLiteral(REZ_PROGRAM));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
        if (!p.waitForFinished(180000) || p.exitCode() != 0) {
            run.failed = i;
            run.said = command + u'\n' + QString::fromUtf8(p.readAllStandardError());
            break;
        }
    }
    return run;
}

} // namespace

TEST(OfficeServer, TheReadmeStepsReachTheLoginAndTheMainWindow)
{
    if (!needPostgres()) GTEST_SKIP() << "no PostgreSQL server configured";
    const QStringList commands = readmeCommands();
    ASSERT_GE(commands.size(), 4) << "the README's section lists no commands";
    const QString root = rztest::useFreshInstallFolder(QStringLiteral("office_server"));
    const QString pid = QString::number(QCoreApplication::applicationPid());
    // A login the ini's scrambler can write whatever the digits (no letter of a digit's pair).
    const QString role = QStringLiteral("fbh_") + pid;
    const QString database = QStringLiteral("rz_office_db_") + pid;
    const db::ConnectionSettings admin = rztest::postgresAdminSettings(QStringLiteral("postgres"));
    const auto dropAll = [&] {
        db::Connection c;
        c.open(admin);
        c.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + database +
               QStringLiteral(" WITH (FORCE)"));
        c.exec(QStringLiteral("DROP ROLE IF EXISTS ") + role);
    };
    dropAll();

    const ReadmeRun run = runReadmeCommands(commands, role, database, QString());
    ASSERT_EQ(run.failed, -1) << run.said.toStdString();
    ASSERT_TRUE(run.started) << "the README does not start the program";

    {
        shell::Tadmin w;
        rztest::startWindow(
            w, {loginAs(QStringLiteral("admin"), QStringLiteral("admin")),
                rztest::newKeys(rztest::demo::kAdminKey, rztest::demo::kAdminKey,
                                rztest::demo::kMaintenanceCode, rztest::demo::kMaintenanceCode)});
        ASSERT_FALSE(w.terminated());
        EXPECT_EQ(w.s.LoginStatus, 1);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.a.settings().database, database);
        EXPECT_EQ(w.a.scalar(QStringLiteral("SELECT current_user")).toString(), role);
        EXPECT_EQ(w.a.scalar(QStringLiteral("SELECT current_setting('is_superuser')")).toString(),
                  QStringLiteral("off"));
        EXPECT_GT(w.a.scalar(QStringLiteral("SELECT COUNT(*) FROM b_orgs")).toInt(), 0);
        // The demo's designed report prints through the template the installation wrote.
        w.resize(1366, 768);
        QString said;
        EXPECT_EQ(rztest::runDesignOfDemoReport(w, &said), QStringLiteral("reports::ReportViewer"))
            << said.toStdString();
        w.askOnClose = false;
        w.close();
        w.a.close();
    }
    // The installation is not filled twice.
    QProcess again;
    QProcessEnvironment appEnv = QProcessEnvironment::systemEnvironment();
    again.setProcessEnvironment(appEnv);
    again.start(QStringLiteral(REZ_PROGRAM), {QStringLiteral("--init-demo")});
    ASSERT_TRUE(again.waitForFinished(180000));
    EXPECT_EQ(again.exitCode(), 0) << again.readAllStandardError().toStdString();
    dropAll();
}

// The README's commands with a password the ini's scrambled form cannot keep: the first
// command refuses it, naming the password and its characters, before the login is made on the
// server; the README names those characters too.
TEST(OfficeServer, TheReadmeRefusesAPasswordTheIniCannotKeepBeforeTheLoginIsMade)
{
    if (!needPostgres()) GTEST_SKIP() << "no PostgreSQL server configured";
    const QStringList commands = readmeCommands();
    ASSERT_GE(commands.size(), 4) << "the README's section lists no commands";
    const QString pid = QString::number(QCoreApplication::applicationPid());
    // A login the ini keeps whatever the digits (no letter of a digit's pair).
    const QString role = QStringLiteral("fbhcj_") + pid;
    const QString database = QStringLiteral("rz_office_refused_") + pid;
    const struct {
        const char* password;
        const char* named; // the characters the refusal names
    } cases[] = {
        {"daftar-ramz-1405", "هم «d» و هم «5»"},
        {"office-2026", "هم «o» و هم «2»"},
        {"Office-hours", "حرف بزرگ لاتين «O»"},
    };
    QFile readme(QStringLiteral(REZ_TEST_DATA_DIR "/../../README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    EXPECT_TRUE(text.contains(platform::IniPasswordPairs())) << "the README names the pairs";
    EXPECT_TRUE(text.contains(platform::IniUserPairs()));
    const db::ConnectionSettings admin = rztest::postgresAdminSettings(QStringLiteral("postgres"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        rztest::useFreshInstallFolder(QStringLiteral("office_refused"));
        const ReadmeRun run =
            runReadmeCommands(commands, role, database, QString::fromLatin1(c.password));
        ASSERT_EQ(run.failed, 0) << run.said.toStdString();
        EXPECT_TRUE(run.said.contains(QStringLiteral("کلمه عبور پايگاه داده")))
            << run.said.toStdString();
        EXPECT_TRUE(run.said.contains(QString::fromUtf8(c.named))) << run.said.toStdString();
        EXPECT_TRUE(run.said.contains(QStringLiteral("ALTER ROLE")));
        EXPECT_FALSE(QFile::exists(platform::datIniPath()));
        db::Connection server;
        server.open(admin);
        EXPECT_TRUE(server.query(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"), {role})
                        .isEmpty())
            << "no login is made with a password the ini refuses";
    }
    // A login the ini cannot keep is named as the login.
    rztest::useFreshInstallFolder(QStringLiteral("office_refused"));
    const ReadmeRun login =
        runReadmeCommands(commands, QStringLiteral("r8_") + pid, database, QString());
    ASSERT_EQ(login.failed, 0) << login.said.toStdString();
    EXPECT_TRUE(login.said.contains(QStringLiteral("نام کاربر پايگاه داده «r8_")))
        << login.said.toStdString();
    EXPECT_TRUE(login.said.contains(QStringLiteral("هم «r» و هم «8»"))) << login.said.toStdString();
}

// "rezaroruzu --help" says how the program is started, in Persian, and opens no window.
TEST(CommandLine, HelpSaysHowTheProgramIsStarted)
{
    rztest::useFreshInstallFolder(QStringLiteral("help"));
    QProcess p;
    p.start(QStringLiteral(REZ_PROGRAM), {QStringLiteral("--help")});
    ASSERT_TRUE(p.waitForFinished(60000)) << "the program waits for a user";
    EXPECT_EQ(p.exitCode(), 0);
    const QString said = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(said.startsWith(QStringLiteral("نحوه اجراي برنامه"))) << said.toStdString();
    for (const char* option : {"--init-demo", "--use-server", "--use-demo-site", "--help"})
        EXPECT_TRUE(said.contains(QLatin1String(option))) << option;
    EXPECT_FALSE(QFile::exists(platform::datIniPath())) << "nothing is written";
}

// "rezaroruzu --init-demo" on a server that refuses the ini's login says why in Persian, as
// the login window does, with the server's own text behind "»".
TEST(CommandLine, InitDemoTellsARefusedLoginInPersian)
{
    if (!needPostgres()) GTEST_SKIP() << "no PostgreSQL server configured";
    rztest::TestDatabase database(rztest::Backend::PostgreSQL, false);
    const db::ConnectionSettings& where = database.settings();
    rztest::useFreshInstallFolder(QStringLiteral("init_demo_refused"));
    foundation::DemoIniSettings ini;
    // The test server trusts its loopback logins whatever their password: a login it does not
    // know is refused as a wrong password is.
    ini.user = QStringLiteral("rz_no_such_login");
    ini.password = QStringLiteral("rz-secret-kept-out");
    ini.servers = {QStringLiteral("%1:%2").arg(where.server).arg(where.port)};
    ini.databases = {{where.database, QStringLiteral("پايگاه آزمون")}};
    ASSERT_TRUE(platform::ensureFolder(platform::configFolder()));
    ASSERT_TRUE(foundation::writeDemoIniConfig(platform::datIniPath(), ini));
    QProcess p;
    p.start(QStringLiteral(REZ_PROGRAM), {QStringLiteral("--init-demo")});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 1);
    const QString said = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(said.startsWith(QStringLiteral("پايگاه داده نمونه در «%1»").arg(where.database)))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("ورود کاربر «rz_no_such_login» را نپذيرفت")))
        << said.toStdString();
    // The server's words come last, behind "»", on a line of their own.
    const qsizetype behind = said.indexOf(QStringLiteral("\n» "));
    ASSERT_GT(behind, 0) << said.toStdString();
    EXPECT_TRUE(said.mid(behind).contains(QStringLiteral("rz_no_such_login")));
    QString told = said.left(behind);
    told.remove(ini.user).remove(where.database);
    EXPECT_FALSE(told.contains(QRegularExpression(QStringLiteral("[A-Za-z]{4,}"))))
        << "no English before the server's text: " << said.toStdString();
    EXPECT_FALSE(said.contains(ini.password));
}

// "rezaroruzu-site --help" prints how the site program is run, each of its options, and ends
// at once with 0; a missing value points to it.
TEST(CommandLine, TheSiteProgramsHelpListsItsOptions)
{
    for (const char* help : {"--help", "-h"}) {
        QProcess p;
        p.start(QStringLiteral(REZ_SITE_SERVER), {QLatin1String(help)});
        ASSERT_TRUE(p.waitForFinished(60000)) << "the site started serving";
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const QString said = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_TRUE(said.startsWith(QStringLiteral("نحوه اجراي سايت مرکزي"))) << said.toStdString();
        for (const char* option :
             {"--sqlite", "--postgres", "--demo", "--program-units", "--bind", "--port", "--config",
              "--max-body", "--statement-ms", "--workers", "--per-address", "--head-ms",
              "--create-role", "--new-org-requests", "--confirm-new-org", "--help"})
            EXPECT_TRUE(said.contains(QLatin1String(option))) << option;
    }
    QProcess p;
    p.start(QStringLiteral(REZ_SITE_SERVER), {QStringLiteral("--port")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("--help")));
}

// The demo installation on its embedded database: its report 3 "پرسنل شاغل" runs through the
// template it names.
TEST(DemoInstallation, TheDemoReportRunsThroughItsTemplate)
{
    rztest::useFreshInstallFolder(QStringLiteral("demo_templates"));
    ASSERT_EQ(shell::ensureDemoInstallation(), QString());
    shell::Tadmin w;
    rztest::startWindow(
        w, {loginAs(QStringLiteral("admin"), QStringLiteral("admin")),
            rztest::newKeys(rztest::demo::kAdminKey, rztest::demo::kAdminKey,
                            rztest::demo::kMaintenanceCode, rztest::demo::kMaintenanceCode)});
    ASSERT_FALSE(w.terminated());
    w.resize(1366, 768);
    QString said;
    EXPECT_EQ(rztest::runDesignOfDemoReport(w, &said), QStringLiteral("reports::ReportViewer"))
        << said.toStdString();
    w.askOnClose = false;
    w.close();
    w.a.close();
}

// What libpq says when the server refuses a password (a server that asks for one), and the
// other causes as it words them: each told as its cause.
TEST(LoginUnreachable, LibpqTextsAreToldByTheirCause)
{
    const db::ConnectionSettings where = db::ConnectionSettings::postgres(
        QStringLiteral("db.office"), 5432, QStringLiteral("rezaroruzu_db"),
        QStringLiteral("rezaroruzu_login"), QStringLiteral("secret"));
    const struct {
        const char* text;
        const char* told;
    } cases[] = {
        {"connection to server at \"db.office\" (10.0.0.5), port 5432 failed: FATAL:  password "
         "authentication failed for user \"rezaroruzu_login\" QPSQL: Unable to connect",
         "ورود کاربر «rezaroruzu_login» را نپذيرفت"},
        {"connection to server at \"db.office\" (10.0.0.5), port 5432 failed: fe_sendauth: no "
         "password supplied QPSQL: Unable to connect",
         "ورود کاربر «rezaroruzu_login» را نپذيرفت"},
        {"connection to server at \"db.office\" (10.0.0.5), port 5432 failed: timeout expired",
         "سرور پايگاه داده db.office:5432 پاسخ نمي دهد"},
        {"could not translate host name \"db.office\" to address: Name or service not known",
         "سرور پايگاه داده db.office:5432 پاسخ نمي دهد"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(shell::unreachableMessage(db::DbError(QString::fromUtf8(c.text)), where)
                        .contains(QString::fromUtf8(c.told)))
            << c.text;
}

namespace
{

// A port of this machine where nothing listens.
int closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    ::bind(fd, reinterpret_cast<sockaddr*>(&at), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
    ::close(fd);
    return ntohs(at.sin_port);
}

struct Unreachable {
    const char* name;
    const char* told;
};

} // namespace

class LoginUnreachableTest : public ::testing::TestWithParam<Unreachable>
{
};

TEST_P(LoginUnreachableTest, TheLoginWindowSaysWhy)
{
    if (!needPostgres()) GTEST_SKIP() << "no PostgreSQL server configured";
    const QString kind = QString::fromLatin1(GetParam().name);
    rztest::TestDatabase database(rztest::Backend::PostgreSQL, true);
    const db::ConnectionSettings& where = database.settings();
    rztest::useFreshInstallFolder(QStringLiteral("unreachable_") + kind);
    foundation::DemoIniSettings ini;
    ini.user = where.user;
    ini.password = where.password;
    int port = where.port;
    QString name = where.database;
    // The test server trusts its loopback logins whatever their password: a login it does not
    // know is refused as a wrong password is.
    if (kind == QLatin1String("login")) ini.user = QStringLiteral("rz_no_such_login");
    if (kind == QLatin1String("server")) port = closedPort();
    if (kind == QLatin1String("database")) name = QStringLiteral("rz_no_such_database");
    ini.servers = {QStringLiteral("%1:%2").arg(where.server).arg(port)};
    ini.databases = {{name, QStringLiteral("پايگاه آزمون")}};
    ASSERT_TRUE(platform::ensureFolder(platform::configFolder()));
    ASSERT_TRUE(foundation::writeDemoIniConfig(platform::datIniPath(), ini));

    QString told, details;
    shell::Tadmin w;
    rztest::startWindow(
        w, {[&, polls = 0](QWidget* m) mutable {
                // A login window that tells nothing is left to the next step after a while.
                if (qobject_cast<shell::TfrmLogin*>(m)) return ++polls > 100;
                for (QLabel* l : m->findChildren<QLabel*>())
                    told += l->text();
                QPushButton* more = m->findChild<QPushButton*>(QStringLiteral("showdetail"));
                if (!more) return false;
                QTest::mouseClick(more, Qt::LeftButton);
                if (auto* memo = m->findChild<QPlainTextEdit*>()) {
                    details = memo->toPlainText();
                    EXPECT_TRUE(memo->isVisible());
                }
                QMetaObject::invokeMethod(m->findChild<QPushButton*>(QStringLiteral("OK")), "click",
                                          Qt::QueuedConnection);
                return true;
            },
            [](QWidget* m) {
                auto* dlg = qobject_cast<shell::TfrmLogin*>(m);
                if (!dlg) return false;
                // Moving on through the fields refills the list but does not tell it again.
                QTest::keyClicks(dlg->txtUserCode, QStringLiteral("admin"));
                QTest::keyClick(dlg->txtUserCode, Qt::Key_Tab);
                EXPECT_EQ(dlg->cmdRegions->count(), 0);
                QMetaObject::invokeMethod(dlg->btnCancel, "click", Qt::QueuedConnection);
                return true;
            }});
    EXPECT_TRUE(w.terminated());
    EXPECT_TRUE(told.contains(QString::fromUtf8(GetParam().told))) << told.toStdString();
    EXPECT_FALSE(details.isEmpty());
    EXPECT_FALSE(details.contains(ini.password)) << "the password is not shown";
    EXPECT_FALSE(told.contains(ini.password));
    w.a.close();
}

INSTANTIATE_TEST_SUITE_P(
    Causes, LoginUnreachableTest,
    ::testing::Values(Unreachable{"login", "ورود کاربر «rz_no_such_login» را نپذيرفت"},
                      Unreachable{"server", "پاسخ نمي دهد"},
                      Unreachable{"database", "پايگاه داده «rz_no_such_database» روي سرور"}),
    [](const ::testing::TestParamInfo<Unreachable>& info) { return std::string(info.param.name); });
