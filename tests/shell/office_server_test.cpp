// An office's PostgreSQL installation as a new administrator makes it: the README's commands run
// as written on the test server, to the login and the main window as the program's own login;
// and the login window telling why a database cannot be reached.

#include "core/ini_config.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "demo_report_run.h"
#include "installed_database.h"
#include "platform/config_paths.h"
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

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGHOST"), admin.server);
    env.insert(QStringLiteral("PGPORT"), QString::number(admin.port));
    env.insert(QStringLiteral("PGUSER"), admin.user);
    env.insert(QStringLiteral("PGPASSWORD"), admin.password);
    const QString program = QStringLiteral("build/release/src/rezaroruzu");
    bool started = false;
    for (QString command : commands) {
        // The README's names, the server's address and the program's build folder, as here.
        command.replace(QStringLiteral("rezaroruzu_login"), role)
            .replace(QStringLiteral("rezaroruzu_db"), database)
            .replace(QStringLiteral("db.office.local:5432"),
                     QStringLiteral("%1:%2").arg(admin.server).arg(admin.port));
        if (command.startsWith(QStringLiteral("sudo -u postgres ")))
            command.remove(0, int(qstrlen("sudo -u postgres ")));
        if (command == program) {
            started = true;
            break;
        }
        command.replace(program, QStringLiteral(REZ_PROGRAM));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
        ASSERT_TRUE(p.waitForFinished(180000)) << command.toStdString();
        ASSERT_EQ(p.exitCode(), 0) << command.toStdString() << "\n"
                                   << p.readAllStandardError().toStdString();
    }
    ASSERT_TRUE(started) << "the README does not start the program";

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
