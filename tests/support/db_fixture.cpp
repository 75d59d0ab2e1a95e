/*
 * Gives each test a database of its own by copying a template, so the schema and demo data are
 * built once for a key and not once for a test. Templates are made on first use under a lock file
 * in the shared temporary folder, filled under a working name and renamed when complete, so
 * another process finds either none or a whole one. TestDatabase makes the copy, connect() opens
 * it and the destructor removes it. On PostgreSQL the administrator makes and drops databases,
 * while the tests connect as the application's login. DbTest and forEachBackend put this around a
 * test or a function.
 */
#include "support/db_fixture.h"

#include "db/db_error.h"
#include "db/kept_connections.h"
#include "server/demo/demo_data.h"
#include "server/schema/schema.h"
#include "support/demo_session.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QThread>
#include <cstdio>

namespace rztest
{

namespace
{

// A key that changes whenever the test binary is rebuilt, so a template never outlives
// the schema code that made it. REZ_TEST_TEMPLATE_KEY gives the key instead, so that binaries
// of one build run one after another share their templates.
QString buildKey(bool demo)
{
    const QString shared = qEnvironmentVariable("REZ_TEST_TEMPLATE_KEY");
    if (!shared.isEmpty()) {
        // The key becomes part of a file name and of an unquoted database name. PostgreSQL folds
        // capitals there, so a later look-up by datname would miss them, and it cuts names at 63
        // bytes: "rz_tpl_", 40 characters, the suffix letter and "_b" make 50.
        static const QRegularExpression plain(QStringLiteral("^[a-z0-9_]{1,40}$"));
        if (!plain.match(shared).hasMatch())
            throw db::DbError(
                QStringLiteral("REZ_TEST_TEMPLATE_KEY: lower-case letters, digits and _ only"));
        // The last letter keeps the template with demo data apart from the one with the schema
        // alone.
        return shared + (demo ? QStringLiteral("d") : QStringLiteral("s"));
    }
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    // The path counts too, so the same binary in two folders makes two templates.
    const QByteArray seed = exe.absoluteFilePath().toUtf8() +
                            QByteArray::number(exe.lastModified().toMSecsSinceEpoch()) +
                            QByteArray::number(server::programSchemaVersion());
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(seed, QCryptographicHash::Sha1).toHex().left(12));
    return hash + (demo ? QStringLiteral("d") : QStringLiteral("s"));
}

QString tempRoot()
{
    QString root = qEnvironmentVariable("REZ_TEST_TMP");
    if (root.isEmpty()) root = QDir::tempPath() + QStringLiteral("/rz-tests");
    QDir().mkpath(root);
    return root;
}

// The program's own login on the test server, as an installation's set-up makes it: no
// superuser, the owner of every test database, and CREATEDB (a restore makes a database). The
// server's administrator (REZ_PG_USER) makes it once, and makes and drops the databases.
const QString kAppUser = QStringLiteral("rz_app");
const QString kAppPassword = QStringLiteral("rz-app-test");

// The flag spares later calls in this process the lock and the queries; the lock file keeps
// processes sharing the temporary folder from doing this at once.
void ensureAppLogin()
{
    static bool made = false;
    if (made) return;
    QLockFile lock(tempRoot() + QStringLiteral("/") + kAppUser + QStringLiteral(".lock"));
    // With 0 a lock never goes stale by age, so a slow holder does not lose it to a waiting
    // process.
    lock.setStaleLockTime(0);
    lock.lock();
    db::Connection admin;
    admin.open(postgresAdminSettings(QStringLiteral("postgres")));
    const bool exists =
        !admin.query(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"), {kAppUser})
             .isEmpty();
    // Another binary may make it at the same moment on a shared server: a second CREATE fails.
    try {
        // An existing login is altered, which brings its rights and password to what the tests
        // expect. These statements take no bound parameters, so the password is joined in as a
        // literal and must hold no single quote.
        admin.exec((exists ? QStringLiteral("ALTER ROLE ") : QStringLiteral("CREATE ROLE ")) +
                   kAppUser +
                   QStringLiteral(" LOGIN NOSUPERUSER CREATEDB NOCREATEROLE NOREPLICATION "
                                  "NOBYPASSRLS PASSWORD '") +
                   kAppPassword + QStringLiteral("'"));
    } catch (const db::DbError&) {
        // The failure is passed over only if the login is there and is no superuser.
        if (admin
                .query(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ? AND NOT rolsuper"),
                       {kAppUser})
                .isEmpty())
            throw;
    }
    // Set last, so that after an exception the next call tries again.
    made = true;
}

db::ConnectionSettings pgSettings(const QString& database)
{
    ensureAppLogin();
    return postgresAppSettings(database);
}

// Both template builders come through here, so the two backends start from the same content. The
// schema must stand before the demo data, and the data before the keys.
void fill(db::Connection& c, bool demo)
{
    server::ensureSchema(c);
    if (!demo) return;
    server::buildDemoData(c);
    // The test demo is as after the administrator's first login: his keys are set.
    setDemoKeys(c);
}

QString sqliteTemplate(bool demo)
{
    const QString path =
        tempRoot() + QStringLiteral("/template-") + buildKey(demo) + QStringLiteral(".sqlite");
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    lock.lock();
    // Looked up only under the lock: a process that waited finds the file the first one made and
    // does not build it again.
    if (!QFile::exists(path)) {
        const QString building = path + QStringLiteral(".building");
        QFile::remove(building);
        {
            // The block closes the connection before the side files are removed and the file is
            // renamed.
            db::Connection c;
            c.open(db::ConnectionSettings::sqlite(building));
            fill(c, demo);
            // Moves what is still in the write-ahead log into the main file, the only one
            // TestDatabase copies.
            c.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            c.exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        }
        QFile::remove(building + QStringLiteral("-wal"));
        QFile::remove(building + QStringLiteral("-shm"));
        QFile::rename(building, path);
    }
    return path;
}

QString pgTemplate(bool demo)
{
    const QString name = QStringLiteral("rz_tpl_") + buildKey(demo);
    QLockFile lock(tempRoot() + QStringLiteral("/") + name + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    lock.lock();
    // The login must exist before CREATE DATABASE names it as owner.
    ensureAppLogin();
    db::Connection admin;
    admin.open(postgresAdminSettings(QStringLiteral("postgres")));
    if (admin.query(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"), {name})
            .isEmpty()) {
        const QString building = name + QStringLiteral("_b");
        admin.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + building);
        // template0 lets the encoding be given whatever the server's default is.
        admin.exec(QStringLiteral("CREATE DATABASE ") + building + QStringLiteral(" OWNER ") +
                   kAppUser + QStringLiteral(" ENCODING 'UTF8' TEMPLATE template0"));
        {
            // This connection has to be gone before the rename, which PostgreSQL refuses while a
            // session is in the database.
            db::Connection c;
            c.open(pgSettings(building));
            fill(c, demo);
        }
        admin.exec(QStringLiteral("ALTER DATABASE ") + building + QStringLiteral(" RENAME TO ") +
                   name);
    }
    return name;
}

// Numbers the databases of this process; with the process id it gives names such as rz_t_4711_2.
int g_counter = 0;

} // namespace

db::ConnectionSettings postgresAdminSettings(const QString& database)
{
    return db::ConnectionSettings::postgres(
        qEnvironmentVariable("REZ_PG_HOST"), qEnvironmentVariableIntValue("REZ_PG_PORT"), database,
        qEnvironmentVariable("REZ_PG_USER", QStringLiteral("postgres")),
        qEnvironmentVariable("REZ_PG_PASSWORD"));
}

db::ConnectionSettings postgresAppSettings(const QString& database)
{
    return db::ConnectionSettings::postgres(qEnvironmentVariable("REZ_PG_HOST"),
                                            qEnvironmentVariableIntValue("REZ_PG_PORT"), database,
                                            kAppUser, kAppPassword);
}

std::string backendName(Backend backend)
{
    return backend == Backend::SQLite ? "SQLite" : "PostgreSQL";
}

bool postgresConfigured()
{
    return !qEnvironmentVariableIsEmpty("REZ_PG_HOST");
}
// Any value that is not empty counts, even "0".
bool postgresRequired()
{
    return !qEnvironmentVariableIsEmpty("REZ_PG_REQUIRED");
}

QString testTempDir()
{
    const QString dir = tempRoot() + QStringLiteral("/p%1").arg(QCoreApplication::applicationPid());
    QDir().mkpath(dir);
    return dir;
}

TestDatabase::TestDatabase(Backend backend, bool demo) : m_backend(backend)
{
    const QString unique =
        QStringLiteral("%1_%2").arg(QCoreApplication::applicationPid()).arg(++g_counter);
    if (backend == Backend::SQLite) {
        const QString path =
            testTempDir() + QStringLiteral("/db_") + unique + QStringLiteral(".sqlite");
        // QFile::copy() does not overwrite, and a file may remain from an earlier process with the
        // same id.
        QFile::remove(path);
        if (!QFile::copy(sqliteTemplate(demo), path))
            throw db::DbError(QStringLiteral("cannot copy the template database"));
        // The copy takes over the template's permissions, and the tests must be able to write to
        // it.
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        m_settings = db::ConnectionSettings::sqlite(path);
    } else {
        const QString tpl = pgTemplate(demo);
        const QString name = QStringLiteral("rz_t_") + unique;
        db::Connection admin;
        admin.open(postgresAdminSettings(QStringLiteral("postgres")));
        admin.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + name);
        // The attempts numbered 0 to 50 each pause after failing and number 51 throws, so a
        // lasting error surfaces after about 5.1 seconds.
        for (int attempt = 0;; ++attempt) {
            try {
                admin.exec(QStringLiteral("CREATE DATABASE ") + name + QStringLiteral(" OWNER ") +
                           kAppUser + QStringLiteral(" TEMPLATE ") + tpl);
                break;
            } catch (const db::DbError&) {
                if (attempt > 50) throw;
                QThread::msleep(100); // the template is briefly in use by another copy
            }
        }
        m_settings = pgSettings(name);
    }
}

TestDatabase::~TestDatabase()
{
    // An exception leaving a destructor would end the whole test run, so a failed removal is
    // passed over.
    try {
        // A pool's kept connection would hold the file open or the database in use.
        db::closeKeptConnections();
        if (m_backend == Backend::SQLite) {
            QFile::remove(m_settings.database);
            QFile::remove(m_settings.database + QStringLiteral("-wal"));
            QFile::remove(m_settings.database + QStringLiteral("-shm"));
        } else {
            db::Connection admin;
            admin.open(postgresAdminSettings(QStringLiteral("postgres")));
            admin.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + m_settings.database +
                       QStringLiteral(" WITH (FORCE)"));
        }
    } catch (...) {
    }
}

// Each call opens a further connection, owned by the caller, to the same database.
std::unique_ptr<db::Connection> TestDatabase::connect() const
{
    auto c = std::make_unique<db::Connection>();
    c->open(m_settings);
    return c;
}

void DbTest::SetUp()
{
    // FAIL and GTEST_SKIP both return from here, leaving m_db and m_a null, and the test's body
    // does not run.
    if (GetParam() == Backend::PostgreSQL && !postgresConfigured()) {
        if (postgresRequired())
            FAIL() << "PostgreSQL is required (REZ_PG_REQUIRED) but REZ_PG_HOST is not set";
        GTEST_SKIP() << "no PostgreSQL server configured (REZ_PG_HOST)";
    }
    try {
        m_db = std::make_unique<TestDatabase>(GetParam(), withDemoData());
        m_a = m_db->connect();
    } catch (const db::DbError& e) {
        FAIL() << "cannot create the test database: " << e.text().toStdString();
    }
}

void DbTest::TearDown()
{
    // The connection goes before the database it is open on. After a skip both are null and
    // nothing happens.
    m_a.reset();
    m_db.reset();
}

} // namespace rztest

namespace rztest
{
void forEachBackend(bool demo, const std::function<void(Backend, const TestDatabase&)>& body)
{
    for (Backend backend : {Backend::SQLite, Backend::PostgreSQL}) {
        if (backend == Backend::PostgreSQL && !postgresConfigured()) {
            std::printf("PostgreSQL: skipped (set REZ_PG_HOST and REZ_PG_PORT)\n");
            continue;
        }
        // Lives for one round: the database is removed before the next backend's turn, so `body`
        // must not keep the reference.
        TestDatabase database(backend, demo);
        body(backend, database);
    }
}
} // namespace rztest
