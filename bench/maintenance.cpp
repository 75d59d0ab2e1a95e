// Backup and restore throughput of the maintenance commands on a database of realistic size,
// beside a plain file copy (SQLite) and pg_dump/pg_restore run directly (PostgreSQL).
// Usage: bench_maintenance [rows]   (PostgreSQL when REZ_PG_HOST is set)
#include "db/connection.h"
#include "shell/maintenance/database_maintenance.h"
#include "support/db_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>

using namespace shell::maintenance;

namespace
{

// Fills a table inside a throwaway test database, then times backup and restore of it next to the
// plainest way of moving the same data. Each backend has its own routine, and both end by counting
// the rows on the connection that was restored, which reports a loss on stderr without changing
// the exit code. The backup made in a routine is the input of its restore, so the steps depend on
// their order. Rows are computed from their number, which makes every run use the same data. The
// casts to BIGINT matter: 104729 times 200,000 is about 20.9 billion, beyond 32 bits.
void fill(db::Connection& a, int rows)
{
    a.exec(QStringLiteral(
        "CREATE TABLE bench_rows (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(100), "
        "note VARCHAR(200), amount NUMERIC(12,2), code INTEGER)"));
    a.exec(QStringLiteral("CREATE INDEX ix_bench_rows_code ON bench_rows (code)"));
    // Generated on the server: a recursive count, with text that does not compress to nothing.
    a.exec(QStringLiteral(
               "INSERT INTO bench_rows (id, name, note, amount, code) "
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
               "SELECT i, 'نام و نام خانوادگي ' || i, "
               "'يادداشت ' || ((CAST(i AS BIGINT) * 7919) % 1000003) || ' ' || ((CAST(i AS BIGINT) "
               "* 104729) % 999983) || ' مدرسه', "
               "((i * 31) % 100000) / 100.0, (i * 7) % 5000 FROM n"),
           {rows});
}

// Reads the clock without restarting it, so callers restart the timer before each measured step.
double seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// Sizes are in units of 1,048,576 bytes; 50 MB in 0.5 s prints as 100 MB/s.
void line(const char* backend, const char* what, double mb, double secs)
{
    std::printf("%-10s %-34s %8.1f MB %7.3f s %9.1f MB/s\n", backend, what, mb, secs, mb / secs);
}

// Runs a PostgreSQL tool to its end and returns false, with the tool's own error text on stderr,
// if it crashed or exited with a nonzero code.
bool runTool(const QString& program, const QStringList& args, const db::ConnectionSettings& s)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // libpq reads PGPASSWORD, so the tool does not stop to prompt for a password.
    if (!s.password.isEmpty()) env.insert(QStringLiteral("PGPASSWORD"), s.password);
    p.setProcessEnvironment(env);
    p.start(program, args);
    // -1 removes the default limit of 30 seconds, which a large dump could exceed.
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     p.readAllStandardError().constData());
        return false;
    }
    return true;
}

void benchSqlite(int rows, const QString& dir)
{
    rztest::TestDatabase database(rztest::Backend::SQLite, false);
    auto a = database.connect();
    fill(*a, rows);
    // Moves pages still in the write-ahead log into the main file. Without it, the size and the
    // plain copy below could miss recent rows.
    a->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const QString live = database.settings().database;
    const double mb = QFileInfo(live).size() / 1048576.0;

    const QString copy = dir + QStringLiteral("/plain-copy.sqlite");
    // QFile::copy refuses to overwrite an existing file.
    QFile::remove(copy);
    QElapsedTimer t;
    t.start();
    QFile::copy(live, copy);
    line("SQLite", "plain file copy", mb, seconds(t));

    const QString file = dir + QStringLiteral("/sqlite.bak");
    t.restart();
    backupDatabase(a->settings(), file);
    // From here the size is that of the backup file, since VACUUM INTO writes a compacted copy
    // that can be smaller than the live file.
    line("SQLite", "backup (VACUUM INTO, checked)", QFileInfo(file).size() / 1048576.0, seconds(t));

    t.restart();
    restoreDatabase(*a, file);
    line("SQLite", "restore (copy, integrity, swap)", QFileInfo(file).size() / 1048576.0,
         seconds(t));

    t.restart();
    const QString archive = compressBackup(file, false);
    line("SQLite", "compress to zip (verified)", QFileInfo(file).size() / 1048576.0, seconds(t));
    std::printf("%-10s %-34s %8.1f MB\n", "SQLite", "zip archive size",
                QFileInfo(archive).size() / 1048576.0);
    if (a->scalar(QStringLiteral("SELECT COUNT(*) FROM bench_rows")).toInt() != rows)
        std::fprintf(stderr, "SQLite: the restored table lost rows\n");
}

void benchPostgres(int rows, const QString& dir)
{
    rztest::TestDatabase database(rztest::Backend::PostgreSQL, false);
    auto a = database.connect();
    fill(*a, rows);
    // All PostgreSQL rates use this live size, because a custom-format dump is compressed and its
    // file size would not be comparable.
    const double mb =
        a->scalar(QStringLiteral("SELECT pg_database_size(current_database())")).toDouble() /
        1048576.0;
    std::printf("%-10s %-34s %8.1f MB\n", "PostgreSQL", "database size", mb);
    const PgTools tools = PgTools::locate();
    const db::ConnectionSettings s = a->settings();
    const QString conn = pgConnInfo(s, s.database);

    const QString direct = dir + QStringLiteral("/direct.dump");
    QElapsedTimer t;
    t.start();
    // The dump written here is also the input of the direct pg_restore below, so the routine ends
    // if it fails.
    if (!runTool(tools.pgDump,
                 {QStringLiteral("-Fc"), QStringLiteral("-f"), direct,
                  QStringLiteral("--dbname=") + conn},
                 s))
        return;
    line("PostgreSQL", "pg_dump directly", mb, seconds(t));

    const QString file = dir + QStringLiteral("/pg.bak");
    t.restart();
    backupDatabase(s, file);
    line("PostgreSQL", "backup (pg_dump, checked)", mb, seconds(t));

    db::Connection admin;
    // A separate connection to another database creates and drops the scratch one; only the
    // database name differs from the test settings.
    admin.open([&] {
        db::ConnectionSettings m = s;
        m.database = maintenanceDatabase();
        return m;
    }());
    const QString scratch = s.database + QStringLiteral("_bench");
    // Clears a leftover from an interrupted run, which would make CREATE DATABASE fail.
    admin.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + scratch);
    // template0 holds no local additions and lets the encoding be chosen freely.
    admin.exec(QStringLiteral("CREATE DATABASE ") + scratch +
               QStringLiteral(" TEMPLATE template0 ENCODING 'UTF8'"));
    t.restart();
    // With --no-owner the restored objects belong to the connecting user, so the original roles
    // need not exist.
    runTool(tools.pgRestore,
            {QStringLiteral("--no-owner"), QStringLiteral("--dbname=") + pgConnInfo(s, scratch),
             direct},
            s);
    line("PostgreSQL", "pg_restore directly", mb, seconds(t));
    admin.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + scratch);

    t.restart();
    restoreDatabase(*a, file);
    line("PostgreSQL", "restore (read, new db, swap)", mb, seconds(t));
    if (a->scalar(QStringLiteral("SELECT COUNT(*) FROM bench_rows")).toInt() != rows)
        std::fprintf(stderr, "PostgreSQL: the restored table lost rows\n");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
    const QString dir = rztest::testTempDir() + QStringLiteral("/bench_maintenance");
    // Starts from an empty folder, because a run that ended in an exception leaves its files
    // behind.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    std::printf("%d rows in bench_rows\n", rows);
    try {
        benchSqlite(rows, dir);
        if (rztest::postgresConfigured())
            benchPostgres(rows, dir);
        else
            std::printf("PostgreSQL: skipped (set REZ_PG_HOST and REZ_PG_PORT)\n");
    } catch (const MaintenanceError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    QDir(dir).removeRecursively();
    return 0;
}
