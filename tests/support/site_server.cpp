/*
 * Runs a site server as a child process over a fresh SQLite file or PostgreSQL database. The
 * constructor prepares the database, collects arguments and environment, and launches; launch()
 * then waits for the server to print its port. The stored arguments and environment let command()
 * and restart() reach the same database later. The destructor stops the process before it removes
 * the database. useSiteServer() points this process's configuration at such a site.
 */
#include "support/site_server.h"

#include "db/connection.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

namespace rztest
{

namespace
{
int g_sites = 0;

// Logs in to the "postgres" database, because PostgreSQL cannot drop the database a session is
// connected to.
db::ConnectionSettings pgAdmin()
{
    return db::ConnectionSettings::postgres(
        qEnvironmentVariable("REZ_PG_HOST"), qEnvironmentVariableIntValue("REZ_PG_PORT"),
        QStringLiteral("postgres"), qEnvironmentVariable("REZ_PG_USER", QStringLiteral("postgres")),
        qEnvironmentVariable("REZ_PG_PASSWORD"));
}
} // namespace

SiteServer::SiteServer(Backend backend, bool demo, const QProcessEnvironment& extraEnv,
                       const QStringList& extraArgs)
    : m_backend(backend)
{
    // The second site of process 4321 gets "4321_2", so test processes running side by side share
    // no file, database or role.
    const QString unique =
        QStringLiteral("%1_%2").arg(QCoreApplication::applicationPid()).arg(++g_sites);
    QStringList args;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (backend == Backend::SQLite) {
        const QString path =
            testTempDir() + QStringLiteral("/site_") + unique + QStringLiteral(".sqlite");
        // A file left by an earlier process with the same id would bring its old rows along.
        QFile::remove(path);
        m_settings = db::ConnectionSettings::sqlite(path);
        args << QStringLiteral("--sqlite") << path;
    } else {
        m_settings = pgAdmin();
        m_settings.database = QStringLiteral("rz_site_") + unique;
        db::Connection admin;
        admin.open(pgAdmin());
        admin.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + m_settings.database);
        // PostgreSQL accepts an encoding other than the template's only when copying template0.
        admin.exec(QStringLiteral("CREATE DATABASE ") + m_settings.database +
                   QStringLiteral(" ENCODING 'UTF8' TEMPLATE template0"));
        args << QStringLiteral("--postgres")
             << QStringLiteral("%1:%2/%3")
                    .arg(m_settings.server)
                    .arg(m_settings.port)
                    .arg(m_settings.database);
        // The administrator's step, logged in as the superuser: the site's role and tables.
        m_role = QStringLiteral("rz_site_") + unique;
        QProcess setup;
        QProcessEnvironment adminEnv = env;
        adminEnv.insert(QStringLiteral("REZ_SITE_PG_USER"), m_settings.user);
        adminEnv.insert(QStringLiteral("REZ_SITE_PG_PASSWORD"), m_settings.password);
        adminEnv.insert(QStringLiteral("REZ_SITE_ROLE_PASSWORD"), QStringLiteral("site-") + unique);
        setup.setProcessEnvironment(adminEnv);
        QStringList setupArgs = args;
        setupArgs << QStringLiteral("--create-role") << m_role;
        if (demo) setupArgs << QStringLiteral("--demo");
        // The demo data is filled by the administrator's step on PostgreSQL.
        if (demo && extraArgs.contains(QStringLiteral("--program-units")))
            setupArgs << QStringLiteral("--program-units");
        // Must finish before the server starts, since the server logs in with the role made here.
        // On failure m_error is set and m_process stays null.
        setup.start(QStringLiteral(REZ_SITE_SERVER), setupArgs);
        if (!setup.waitForFinished(120000) || setup.exitStatus() != QProcess::NormalExit ||
            setup.exitCode() != 0) {
            m_error = QString::fromLocal8Bit(setup.readAllStandardError());
            return;
        }
        // adminEnv was a copy, so the server and later command() runs log in as the new role, not
        // as the administrator.
        env.insert(QStringLiteral("REZ_SITE_PG_USER"), m_role);
        env.insert(QStringLiteral("REZ_SITE_PG_PASSWORD"), QStringLiteral("site-") + unique);
    }
    if (demo && backend == Backend::SQLite) args << QStringLiteral("--demo");
    args << extraArgs;
    // Port 0 lets the system pick a free port, which launch() reads back from the output.
    args << QStringLiteral("--port") << QStringLiteral("0");
    // Applied last, so a caller's value replaces an inherited one or the role's login.
    for (const QString& key : extraEnv.keys())
        env.insert(key, extraEnv.value(key));
    m_args = args;
    m_env = env;
    launch();
}

bool SiteServer::launch()
{
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(m_env);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start(QStringLiteral(REZ_SITE_SERVER), m_args);
    static const QRegularExpression listening(QStringLiteral("listening on http://[^:]+:(\\d+)"));
    QByteArray out;
    QDeadlineTimer deadline(60000);
    // Waiting in slices of 200 ms lets a server that exits early end the loop without using up the
    // 60 seconds.
    while (!deadline.hasExpired() && m_process->state() != QProcess::NotRunning) {
        m_process->waitForReadyRead(200);
        out += m_process->readAllStandardOutput();
        const auto m = listening.match(QString::fromUtf8(out));
        if (m.hasMatch()) {
            m_port = m.captured(1).toInt();
            return true;
        }
    }
    m_error = QString::fromLocal8Bit(m_process->readAllStandardError());
    return false;
}

bool SiteServer::command(const QStringList& args, QString* output)
{
    QProcess p;
    p.setProcessEnvironment(m_env);
    // The first two arguments name the database, such as "--sqlite" and its path. The rest,
    // including "--port", are left out.
    p.start(QStringLiteral(REZ_SITE_SERVER), m_args.mid(0, 2) + args);
    const bool ok =
        p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    *output = QString::fromUtf8(p.readAllStandardOutput()) +
              QString::fromLocal8Bit(p.readAllStandardError());
    return ok;
}

void SiteServer::kill()
{
    // m_process is null when the constructor stopped at the setup step.
    if (!m_process || m_process->state() == QProcess::NotRunning) return;
    m_process->kill();
    m_process->waitForFinished(5000);
}

bool SiteServer::restart()
{
    kill();
    // The same port, so that the ini files still point at it.
    const qsizetype at = m_args.lastIndexOf(QStringLiteral("--port"));
    // After a first launch that got port 40123, "--port 0" becomes "--port 40123".
    if (at >= 0 && at + 1 < m_args.size()) m_args[at + 1] = QString::number(m_port);
    // A launch can fail while the old port is still held, so it is tried up to 50 times, 100 ms
    // apart.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (launch()) return true;
        QThread::msleep(100);
    }
    return false;
}

SiteServer::~SiteServer()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    // An exception leaving a destructor would end the test program, so a failed cleanup is
    // dropped.
    try {
        if (m_backend == Backend::SQLite) {
            QFile::remove(m_settings.database);
        } else {
            db::Connection admin;
            admin.open(pgAdmin());
            // FORCE ends sessions still open on the database. It goes before the role, which
            // PostgreSQL will not drop while it owns objects.
            admin.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + m_settings.database +
                       QStringLiteral(" WITH (FORCE)"));
            if (!m_role.isEmpty()) admin.exec(QStringLiteral("DROP ROLE IF EXISTS ") + m_role);
        }
    } catch (...) {
    }
}

// Returns the new folder, or an empty string when the ini cannot be written. The environment is
// set for the whole process, so the latest call wins.
QString useSiteServer(const SiteServer& site, const QString& name)
{
    static int n = 0;
    const QString folder =
        testTempDir() +
        QStringLiteral("/%1_%2_%3").arg(name).arg(QCoreApplication::applicationPid()).arg(++n);
    QDir().mkpath(folder + QStringLiteral("/config"));
    qputenv("REZARORUZU_CONFIG", (folder + QStringLiteral("/config")).toUtf8());
    qputenv("REZARORUZU_DATA", (folder + QStringLiteral("/data")).toUtf8());
    QFile ini(folder + QStringLiteral("/config/rezaroruzuDat.Ini"));
    if (!ini.open(QIODevice::WriteOnly)) return {};
    // Each arg() fills both places of its marker, giving the two sections the same address and
    // port.
    ini.write(QStringLiteral(
                  "[DataCenter]\nURL=%1\nProxyPort=%2\n[SetadConnection]\nURL=%1\nProxyPort=%2\n")
                  .arg(site.url())
                  .arg(site.port())
                  .toUtf8());
    return folder;
}

} // namespace rztest
