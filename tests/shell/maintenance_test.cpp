/*
 * Tests the backup, restore, compression and index-rebuild functions directly, without windows, on
 * SQLite and PostgreSQL. The usual course is to note the parameter rows, back up, change the data,
 * restore and compare; failure tests check the kind and text of the MaintenanceError and that the
 * database is as it was. Some cases need a process that is killed or holds the database, so this
 * binary starts itself again: startChild passes the task in environment variables, and ChildMode
 * picks it up before any test runs. PostgreSQL's tools are replaced by small shell scripts where a
 * test needs them to fail or to show what they were given.
 */
#include "db/db_error.h"
#include "maintenance_test_support.h"
#include "platform/archiver.h"
#include "reports/report_runner.h"
#include "shell/maintenance/database_maintenance.h"
#include "shell/maintenance/maintenance_texts.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSysInfo>
#include <QThread>
#include <archive.h>
#include <archive_entry.h>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

using namespace shell::maintenance;
using rztest::Backend;

namespace
{

std::string str(const QString& s)
{
    return s.toStdString();
}

// Runs `body` and returns the MaintenanceError it throws; fails the test when it throws none.
template <typename F> std::optional<MaintenanceError> failureOf(F&& body)
{
    // Other exception types pass through, and gtest then reports them as a failure of the test.
    try {
        body();
    } catch (const MaintenanceError& e) {
        // Returned as a copy, so the caller can examine the error after the exception is gone.
        return e;
    }
    ADD_FAILURE() << "no MaintenanceError";
    return std::nullopt;
}

// Takes the settings by value and changes the database name only; server, user and password stay
// those of the caller.
db::ConnectionSettings settingsOn(db::ConnectionSettings s, const QString& database)
{
    s.database = database;
    return s;
}

} // namespace

// Shared ground of the maintenance tests. a() is the connection that restores act on, and connects
// counts how often it was opened again.
class MaintenanceTest : public rztest::DbTest
{
protected:
    void SetUp() override
    {
        rztest::DbTest::SetUp();
        // A skip or failure in the base SetUp does not end this function by itself, and without a
        // database nothing below can run.
        if (IsSkipped() || HasFatalFailure()) return;
        dir = rztest::freshFolder(QStringLiteral("maint"), backend());
        if (backend() == Backend::PostgreSQL) {
            // Fails here with a clear reason instead of later in every test that makes a
            // PostgreSQL backup. A fatal failure in SetUp keeps the test body from running.
            ASSERT_FALSE(PgTools::locate().pgDump.isEmpty()) << "pg_dump of version 15 is needed";
        }
        rztest::setParameter(a(), QStringLiteral("BACKUPTEST"), QStringLiteral("پيش از پشتيبان"));
        // Makes ROW0 to ROW49, enough rows for changeData to delete some and leave others.
        for (int i = 0; i < 50; ++i)
            rztest::setParameter(a(), QStringLiteral("ROW%1").arg(i),
                                 QStringLiteral("مقدار %1").arg(i));
        // Set after the connection is already open, so the first opening is not counted: the count
        // starts at 0 and grows when a restore reopens the session.
        a().afterConnect = [this](db::Connection&) { ++connects; };
    }

    // Makes one change of each kind after a backup: an update, deletions and an insert. The
    // pattern ROW1% matches ROW1 and ROW10 to ROW19, which is 11 rows, and LATER adds one, so the
    // table ends 10 rows shorter. A restore that merely merged the data would leave LATER behind.
    void changeData()
    {
        a().exec(QStringLiteral("UPDATE al_parameters SET paramvalue = ? WHERE paramname = ?"),
                 {QStringLiteral("پس از پشتيبان"), QStringLiteral("BACKUPTEST")});
        a().exec(QStringLiteral("DELETE FROM al_parameters WHERE paramname LIKE ?"),
                 {QStringLiteral("ROW1%")});
        rztest::setParameter(a(), QStringLiteral("LATER"), QStringLiteral("x"));
    }

    // Databases or files the restore made for itself and should have removed.
    QStringList strayDatabases()
    {
        // For SQLite the leftovers would be temporary files beside the live database file, so that
        // folder is searched and not the test's own.
        if (backend() == Backend::SQLite)
            return rztest::partFiles(QFileInfo(database().settings().database).absolutePath());
        db::Connection admin;
        admin.open(settingsOn(database().settings(), maintenanceDatabase()));
        // In LIKE a bare underscore matches any one character, so it is escaped here. A database
        // "app" finds "app_x" this way but not "apple".
        const db::Rows r =
            admin.query(QStringLiteral("SELECT datname FROM pg_database WHERE datname LIKE ?"),
                        {database().settings().database + QStringLiteral("\\_%")});
        QStringList names;
        for (int i = 0; i < r.size(); ++i)
            names << r[i][0].toString();
        return names;
    }

    QString dir;
    // Number of times afterConnect has run since SetUp; it tells whether a restore closed and
    // reopened the session.
    int connects = 0;
};
RZ_INSTANTIATE_DB_TEST(MaintenanceTest);

// The plain round trip, with a Persian file name containing a blank.
TEST_P(MaintenanceTest, RestoreBringsBackTheDataOfTheBackup)
{
    const QStringList before = rztest::parameterRows(a());
    const QString file = dir + QStringLiteral("/نسخه پشتيبان.bak");
    backupDatabase(a().settings(), file);
    ASSERT_TRUE(QFileInfo(file).size() > 0);
    EXPECT_TRUE(rztest::partFiles(dir).isEmpty());

    changeData();
    // Makes sure the data really differs before the restore; otherwise equal rows afterwards would
    // prove nothing.
    ASSERT_NE(rztest::parameterRows(a()), before);

    int steps = 0;
    RestoreOptions options;
    // Called by the restore as it moves on. The count is checked below, so adding or removing a
    // step there means changing the number 3 here.
    options.advance = [&] { ++steps; };
    restoreDatabase(a(), file, options);

    EXPECT_TRUE(a().isOpen());
    EXPECT_EQ(connects, 1) << "the connection's afterConnect runs on the restored database";
    EXPECT_EQ(rztest::parameterRows(a()), before);
    EXPECT_EQ(steps, 3);
    EXPECT_TRUE(strayDatabases().isEmpty()) << str(strayDatabases().join(u' '));
    // A second session sees the restored data too.
    EXPECT_EQ(rztest::parameterRows(*database().connect()), before);
}

TEST_P(MaintenanceTest, BackupReplacesAnOlderFileOfTheSameName)
{
    const QString file = dir + QStringLiteral("/db.bak");
    // The old content is not a backup at all, so the restore below can succeed only if the new
    // backup replaced it completely.
    rztest::writeContent(file, "an older backup");
    backupDatabase(a().settings(), file);
    EXPECT_NE(rztest::fileContent(file), QByteArray("an older backup"));
    changeData();
    restoreDatabase(a(), file);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT paramvalue FROM al_parameters WHERE paramname = ?"),
                         {QStringLiteral("BACKUPTEST")})
                  .toString(),
              QStringLiteral("پيش از پشتيبان"));
}

TEST_P(MaintenanceTest, BackupIntoAMissingFolderFailsAndWritesNothing)
{
    const auto e =
        failureOf([&] { backupDatabase(a().settings(), dir + QStringLiteral("/no/such/db.bak")); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->failure(), Failure::BackupFailed);
    EXPECT_EQ(e->text(), texts::backupFailed());
    // The listing includes hidden entries, so neither a temporary file nor a newly created folder
    // "no" would go unnoticed.
    EXPECT_TRUE(
        QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
}

// Feeds restoreDatabase seven unusable files in turn. Each must be refused with the right kind of
// failure while the session stays open and the data stays put.
TEST_P(MaintenanceTest, DamagedOrForeignBackupsAreRefusedAndTheDatabaseStays)
{
    const QString good = dir + QStringLiteral("/good.bak");
    backupDatabase(a().settings(), good);
    const QByteArray bytes = rztest::fileContent(good);
    // Guards the page arithmetic below: above this size the overwritten block lies wholly inside
    // the file and leaves the first 4096 bytes alone.
    ASSERT_GT(bytes.size(), 8192);

    // A sound backup of a database that is not ours.
    const QString foreign = dir + QStringLiteral("/foreign.bak");
    if (backend() == Backend::SQLite) {
        db::Connection other;
        // A valid SQLite database with a table the program does not know, so only its content can
        // give it away.
        other.open(db::ConnectionSettings::sqlite(dir + QStringLiteral("/other.sqlite")));
        other.exec(QStringLiteral("CREATE TABLE t (x INTEGER)"));
        other.close();
        backupDatabase(db::ConnectionSettings::sqlite(dir + QStringLiteral("/other.sqlite")),
                       foreign);
    } else {
        // On PostgreSQL the server's maintenance database serves as the foreign one; it can be
        // dumped normally but is not the program's.
        backupDatabase(settingsOn(a().settings(), maintenanceDatabase()), foreign);
    }

    QByteArray garbled = bytes;
    // Rounds the middle down to a multiple of 4096. For 20000 bytes, 10000 / 4096 is 2, so the
    // block starts at 8192 and ends at 12287.
    const int page = int(bytes.size() / 2) / 4096 * 4096;
    for (int i = 0; i < 4096; ++i)
        garbled[page + i] = char(QRandomGenerator::global()->bounded(256));

    // Moves the live data away from the backup, so a restore that went ahead in spite of the
    // damage would show in the rows.
    changeData();
    const QStringList current = rztest::parameterRows(a());

    struct Case {
        // Shown in the trace of a failing check, and also used below to pick the file for two of
        // the cases.
        const char* what;
        QByteArray content; // written to the file unless it is the foreign backup
        Failure expected;
    };
    // The cases range from a file that is mostly intact to one that is absent. Only the absent one
    // has its own kind of failure; the rest count as invalid.
    const Case cases[] = {
        {"truncated to half", bytes.left(bytes.size() / 2), Failure::BackupFileInvalid},
        {"last bytes cut", bytes.left(bytes.size() - 100), Failure::BackupFileInvalid},
        {"a page overwritten", garbled, Failure::BackupFileInvalid},
        {"a text file", QByteArray("not a backup\n"), Failure::BackupFileInvalid},
        {"empty", QByteArray(), Failure::BackupFileInvalid},
        {"foreign", QByteArray(), Failure::BackupFileInvalid},
        {"missing", QByteArray(), Failure::BackupFileMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString file = dir + QStringLiteral("/damaged.bak");
        // Compared as QByteArray because == on two char pointers would compare addresses. The
        // foreign and missing cases choose another path; their empty content is not written.
        if (QByteArray(c.what) == "foreign")
            file = foreign;
        else if (QByteArray(c.what) == "missing")
            file = dir + QStringLiteral("/missing.bak");
        else
            rztest::writeContent(file, c.content);
        const auto e = failureOf([&] { restoreDatabase(a(), file); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->failure(), c.expected) << str(e->details());
        EXPECT_EQ(e->text(), c.expected == Failure::BackupFileMissing ? texts::backupFileMissing()
                                                                      : texts::backupFileInvalid());
        ASSERT_TRUE(a().isOpen());
        // Checked after each case, so a change is pinned to the file that caused it and not
        // discovered at the end.
        EXPECT_EQ(rztest::parameterRows(a()), current);
        EXPECT_TRUE(strayDatabases().isEmpty()) << str(strayDatabases().join(u' '));
    }
    EXPECT_EQ(connects, 0) << "the session was never closed";
}

TEST_P(MaintenanceTest, ArchiveStepCompressesTheBackupAndDeletesItOnlyWhenAsked)
{
    const QString file = dir + QStringLiteral("/db.bak");
    backupDatabase(a().settings(), file);
    const QByteArray content = rztest::fileContent(file);

    // First without deletion: the archive is added beside the backup, whose bytes must stay the
    // same.
    const QString kept = compressBackup(file, false);
    EXPECT_EQ(kept, file + QStringLiteral(".zip"));
    EXPECT_EQ(rztest::fileContent(file), content);
    EXPECT_NO_THROW(platform::archiver::verifyArchive(kept, file));

    // Clears the first archive away, so what is found after the second call was written by that
    // call.
    QFile::remove(kept);
    const QString archive = compressBackup(file, true);
    EXPECT_TRUE(QFileInfo(archive).size() > 0);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(rztest::partFiles(dir).isEmpty());

    // A failed archive step keeps the backup.
    const QString second = dir + QStringLiteral("/second.bak");
    backupDatabase(a().settings(), second);
    QDir().mkpath(second + QStringLiteral(".zip")); // a folder where the archive should go
    // Deletion is asked for here, and the backup must survive all the same: the original may go
    // only after the archive has been completed.
    const auto e = failureOf([&] { compressBackup(second, true); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->failure(), Failure::CompressionFailed);
    EXPECT_TRUE(QFile::exists(second));
}

TEST_P(MaintenanceTest, RebuildingTheIndexesKeepsTheData)
{
    const QStringList before = rztest::parameterRows(a());
    QVariant fileNode;
    // relfilenode is the number of the file that stores the index. PostgreSQL gives a rebuilt
    // index a new one, so a changed number proves that the rebuild reached this index.
    const QString nodeSql = QStringLiteral("SELECT relfilenode FROM pg_class WHERE relname = ?");
    if (backend() == Backend::PostgreSQL)
        fileNode = a().scalar(nodeSql, {QStringLiteral("ix_al_parameter_details")});
    rebuildIndexes(a());
    EXPECT_EQ(rztest::parameterRows(a()), before);
    // SQLite has no such number to compare. Its integrity check compares the indexes with their
    // tables, which shows that they are sound after the rebuild.
    if (backend() == Backend::PostgreSQL)
        EXPECT_NE(a().scalar(nodeSql, {QStringLiteral("ix_al_parameter_details")}), fileNode)
            << "REINDEX writes the index anew";
    else
        EXPECT_EQ(a().scalar(QStringLiteral("PRAGMA integrity_check")).toString(),
                  QStringLiteral("ok"));
}

namespace
{

// This test binary started again as a child that backs up or holds a database until killed
// (see ChildMode below).
std::unique_ptr<QProcess> startChild(const QString& mode, const db::ConnectionSettings& settings,
                                     const QString& target, const QByteArray& marker)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The mode variable is what turns the new process into a child; the others tell it which
    // database to open and where to write. The child rebuilds its connection settings from the
    // driver and database name alone.
    env.insert(QStringLiteral("REZ_MAINT_CHILD"), mode);
    env.insert(QStringLiteral("REZ_MAINT_CHILD_DRIVER"), settings.driver == db::Driver::SQLite
                                                             ? QStringLiteral("sqlite")
                                                             : QStringLiteral("pg"));
    env.insert(QStringLiteral("REZ_MAINT_CHILD_DB"), settings.database);
    env.insert(QStringLiteral("REZ_MAINT_CHILD_TARGET"), target);
    p->setProcessEnvironment(env);
    // Errors of the child go straight to this process's error output, which leaves standard output
    // for the marker.
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Any one test: the child mode takes over before it runs.
    p->start(QCoreApplication::applicationFilePath(),
             {QStringLiteral(
                 "--gtest_filter=Db/MaintenanceTest.RebuildingTheIndexesKeepsTheData/SQLite")});
    QByteArray out;
    QDeadlineTimer deadline(60000);
    // Ends when the marker has come, after 60 seconds, or when the child has stopped by itself.
    // The output is collected, since the marker may arrive in pieces.
    while (!out.contains(marker) && !deadline.hasExpired() && p->state() != QProcess::NotRunning) {
        p->waitForReadyRead(100);
        out += p->readAllStandardOutput();
    }
    EXPECT_TRUE(out.contains(marker)) << out.toStdString();
    // The child is still running at this point and belongs to the caller, which ends it with kill
    // when the scene is set.
    return p;
}

// Ends the child without a chance to tidy up. Waiting for its end matters: the system has then
// closed its files and released its locks, and the caller can rely on that.
void kill(QProcess& p)
{
    p.kill();
    p.waitForFinished();
}

// Writes a shell script to be run in place of a PostgreSQL tool. The owner's execute permission is
// required, or the script could not be started.
QString writeScript(const QString& path, const QString& body)
{
    rztest::writeContent(path, (QStringLiteral("#!/bin/sh\n") + body).toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

namespace
{

// The child's side: with REZ_MAINT_CHILD set, this binary backs up or holds a database until it
// is killed, instead of running the tests.
void runChild()
{
    const QString mode = qEnvironmentVariable("REZ_MAINT_CHILD");
    const QString database = qEnvironmentVariable("REZ_MAINT_CHILD_DB");
    const db::ConnectionSettings settings =
        qEnvironmentVariable("REZ_MAINT_CHILD_DRIVER") == QLatin1String("sqlite")
            ? db::ConnectionSettings::sqlite(database)
            : rztest::postgresAppSettings(database);
    const auto say = [](const char* text) {
        std::printf("%s\n", text);
        // Output to a pipe is buffered, so without the flush the word would stay in this process
        // while it sleeps and the parent would wait in vain.
        std::fflush(stdout);
    };
    if (mode == QLatin1String("hold")) {
        // Stays open through the sleep below, which is what keeps the database in use. The two
        // minutes are an upper limit; the parent kills the child earlier.
        db::Connection c;
        c.open(settings);
        c.query(QStringLiteral("SELECT COUNT(*) FROM al_parameters"));
        say("holding");
        QThread::sleep(120);
        return;
    }
    BackupOptions options;
    // Called from inside backupDatabase as it passes from stage to stage.
    options.stage = [&](BackupStage stage) {
        if (stage == BackupStage::Writing) {
            say("writing");
        } else if (mode == QLatin1String("backup-committing")) {
            say("committing");
            QThread::sleep(120);
        }
    };
    backupDatabase(settings, qEnvironmentVariable("REZ_MAINT_CHILD_TARGET"), options);
}

// A gtest environment is set up before the first test, which lets a child process do its task and
// leave without running any.
class ChildMode : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // In a normal run the variable is not set and the tests go ahead.
        if (qEnvironmentVariableIsEmpty("REZ_MAINT_CHILD")) return;
        try {
            runChild();
        } catch (...) {
            // Ends the process at once with no destructors or exit handlers; the parent sees the
            // exit before its marker came.
            std::_Exit(1);
        }
        std::_Exit(0);
    }
};
// Registered while static objects are initialised, before the tests are run. gtest owns the
// object, and the pointer exists only so that the registration happens.
[[maybe_unused]] ::testing::Environment* const g_childMode =
    ::testing::AddGlobalTestEnvironment(new ChildMode);

} // namespace

// Kills a backup at two points and then makes a normal one into the same folder. The name of the
// backup must at no time belong to a half-written file.
TEST_P(MaintenanceTest, AKilledBackupNeverLeavesAFileThatLooksComplete)
{
    const QString target = dir + QStringLiteral("/killed.bak");

    // Killed while writing: no file of that name appears.
    auto child = startChild(QStringLiteral("backup-writing"), a().settings(), target, "writing");
    kill(*child);
    QThread::msleep(300); // a pg_dump orphaned by the kill may still be writing its temporary file
    EXPECT_FALSE(QFile::exists(target));

    // Killed after writing, before the file takes its name: an older backup stays as it was.
    rztest::writeContent(target, "an older backup");
    // Assigning the new child also destroys the QProcess of the first, which has already ended.
    child = startChild(QStringLiteral("backup-committing"), a().settings(), target, "committing");
    EXPECT_FALSE(rztest::partFiles(dir).isEmpty())
        << "the finished copy waits under a temporary name";
    kill(*child);
    EXPECT_EQ(rztest::fileContent(target), QByteArray("an older backup"));

    // The leftovers do not hinder the next backup, which restores.
    const QStringList before = rztest::parameterRows(a());
    backupDatabase(a().settings(), target);
    changeData();
    restoreDatabase(a(), target);
    EXPECT_EQ(rztest::parameterRows(a()), before);
}

// Covers SQLite, where a restore cannot end other sessions. It has to name the holder and give up,
// first for another process and then for another connection of this one.
TEST_P(MaintenanceTest, RestoreStopsWhileAnotherProcessHoldsTheDatabase)
{
    if (backend() == Backend::PostgreSQL)
        GTEST_SKIP() << "PostgreSQL ends the other sessions (tests below)";
    const QString file = dir + QStringLiteral("/db.bak");
    backupDatabase(a().settings(), file);
    changeData();
    const QStringList current = rztest::parameterRows(a());

    // The kernel gives the process name with a line end, which is trimmed off. The child runs the
    // same binary, so one expected text fits both cases.
    const QString program =
        QString::fromLocal8Bit(rztest::fileContent(QStringLiteral("/proc/self/comm"))).trimmed();
    // Files under /proc/self belong to the user running the process, which gives the user name the
    // message should contain.
    const QString expected = texts::inUseBy(QFileInfo(QStringLiteral("/proc/self")).owner(),
                                            QSysInfo::machineHostName(), program);

    // Another process, idle after one read.
    auto holder = startChild(QStringLiteral("hold"), a().settings(), {}, "holding");
    auto e = failureOf([&] { restoreDatabase(a(), file); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->failure(), Failure::InUse) << str(e->details());
    EXPECT_EQ(e->text(), expected);
    // The first holder must be gone before the next case, or the second refusal could be due to
    // it.
    kill(*holder);

    // Another connection of this process.
    auto other = database().connect();
    other->query(QStringLiteral("SELECT COUNT(*) FROM al_parameters"));
    e = failureOf([&] { restoreDatabase(a(), file); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->failure(), Failure::InUse);
    EXPECT_EQ(e->text(), expected);

    EXPECT_TRUE(a().isOpen());
    // Two refused restores, two reopenings: unlike a damaged file, a held database is noticed only
    // after the session was closed, and the session is then opened again.
    EXPECT_EQ(connects, 2);
    EXPECT_EQ(rztest::parameterRows(a()), current);
    EXPECT_EQ(rztest::parameterRows(*other), current);
    EXPECT_TRUE(strayDatabases().isEmpty());

    // With the last holder gone the same call goes through, which shows that the earlier refusals
    // were about the holders and not the file.
    other.reset();
    restoreDatabase(a(), file);
    EXPECT_NE(rztest::parameterRows(a()), current);
}

// The report runner keeps its connection between reports; a restore right after a report
// neither waits for it nor takes it for another session.
TEST_P(MaintenanceTest, RestoreRightAfterAReport)
{
    const QString file = dir + QStringLiteral("/db.bak");
    const QStringList before = rztest::parameterRows(a());
    backupDatabase(a().settings(), file);
    changeData();
    // Runs one report and returns the count it delivers, or -1 when no rows came, so a failed
    // report cannot pass for a count of zero.
    const auto report = [&] {
        reports::ReportQueryRunner runner(a().settings());
        QSignalSpy rows(&runner, &reports::ReportQueryRunner::rowsReady);
        EXPECT_TRUE(runner.start(QStringLiteral("SELECT COUNT(*) FROM al_parameters")));
        EXPECT_TRUE(runner.wait(10000));
        // The rows come from a worker as a queued signal; it reaches the spy only when this thread
        // handles its events.
        QCoreApplication::processEvents();
        // The signal's first argument is a list of rows; the count is the first column of the
        // first row.
        return rows.isEmpty()
                   ? -1
                   : rows.first().first().value<QList<QVariantList>>().first().first().toInt();
    };
    // Run directly before the restore, so the connection kept from the report is still there when
    // the restore begins.
    const int changed = report();
    restoreDatabase(a(), file);
    EXPECT_EQ(rztest::parameterRows(a()), before);
    EXPECT_EQ(report(), a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_parameters")).toInt());
    // changeData leaves 10 rows fewer than the backup holds, so a report still showing the old
    // count would be reading the database from before the restore.
    EXPECT_NE(report(), changed);
}

// On PostgreSQL the restore may end sessions of its own login, so a second connection does not
// stop it as it does with SQLite.
TEST_P(MaintenanceTest, PostgresRestoreEndsTheOtherSessionsItMay)
{
    if (backend() != Backend::PostgreSQL)
        GTEST_SKIP() << "SQLite cannot end another process's connection";
    const QString file = dir + QStringLiteral("/db.bak");
    const QStringList before = rztest::parameterRows(a());
    backupDatabase(a().settings(), file);
    changeData();
    auto other = database().connect();
    restoreDatabase(a(), file);
    EXPECT_EQ(rztest::parameterRows(a()), before);
    EXPECT_THROW(other->query(QStringLiteral("SELECT 1")), db::DbError)
        << "the other session was ended";
}

// The opposite case: the other session belongs to a login which the restoring one has no right to
// end, so the restore must give up and leave everything in place.
TEST_P(MaintenanceTest, PostgresRestoreStopsForASessionItCannotEnd)
{
    if (backend() != Backend::PostgreSQL)
        GTEST_SKIP() << "see RestoreStopsWhileAnotherProcessHoldsTheDatabase";
    const QString file = dir + QStringLiteral("/db.bak");
    backupDatabase(a().settings(), file);
    changeData();
    const QStringList current = rztest::parameterRows(a());

    // The restore runs as another owner without superuser rights; the session of the program's
    // usual login stays.
    const QString role = QStringLiteral("rz_maint_%1").arg(QCoreApplication::applicationPid());
    const QString dbName = a().settings().database;
    db::Connection server;
    server.open(rztest::postgresAdminSettings(QStringLiteral("postgres")));
    server.exec(QStringLiteral("DROP ROLE IF EXISTS ") + role);
    // CREATEDB lets the role make a new database for the restore; without superuser rights it may
    // not end the sessions of another role.
    server.exec(QStringLiteral("CREATE ROLE ") + role + QStringLiteral(" LOGIN CREATEDB"));
    // PostgreSQL lets only an owner or superuser rename or drop a database, so ownership is handed
    // over. The failure is then due to the foreign session and not to missing rights on the
    // database.
    server.exec(QStringLiteral("ALTER DATABASE ") + dbName + QStringLiteral(" OWNER TO ") + role);
    // Logs in as the usual user, which makes it a session the new role cannot end.
    auto other = database().connect();
    {
        db::ConnectionSettings mine = a().settings();
        mine.user = role;
        db::Connection session;
        session.open(mine);
        const auto e = failureOf([&] { restoreDatabase(session, file); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->failure(), Failure::InUse) << str(e->details());
        // The server shows a role the address of its own sessions only.
        EXPECT_EQ(e->text(),
                  texts::inUseBy(a().settings().user, QString(), QStringLiteral("rezaroruzu")));
        EXPECT_TRUE(session.isOpen());
    }
    EXPECT_EQ(rztest::parameterRows(*other), current);
    EXPECT_TRUE(strayDatabases().isEmpty()) << str(strayDatabases().join(u' '));
    // Ownership goes back first, because PostgreSQL refuses to drop a role that still owns a
    // database.
    server.exec(QStringLiteral("ALTER DATABASE ") + dbName + QStringLiteral(" OWNER TO ") +
                a().settings().user);
    server.exec(QStringLiteral("DROP ROLE ") + role);
}

TEST_P(MaintenanceTest, PostgresBackupWhoseDumpIsKilledFails)
{
    if (backend() != Backend::PostgreSQL) GTEST_SKIP() << "pg_dump is PostgreSQL's";
    BackupOptions options;
    // The script finds the output path in the --file= argument, writes the beginning of a dump
    // there and kills itself. The backup must judge by how the tool ended, not by the presence of
    // a file.
    options.tools.pgDump = writeScript(dir + QStringLiteral("/pg_dump"), QStringLiteral(R"(
for a in "$@"; do case "$a" in --file=*) f="${a#--file=}";; esac; done
printf 'PGDMP partial' > "$f"
kill -9 $$
)"));
    const QString target = dir + QStringLiteral("/db.bak");
    const auto e = failureOf([&] { backupDatabase(a().settings(), target, options); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->failure(), Failure::BackupFailed);
    EXPECT_TRUE(e->details().contains(QStringLiteral("پيش از پايان کار متوقف شد")))
        << str(e->details());
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(rztest::partFiles(dir).isEmpty());
}

TEST_P(MaintenanceTest, PostgresRestoreThatFailsHalfWayKeepsThePreviousDatabase)
{
    if (backend() != Backend::PostgreSQL) GTEST_SKIP() << "pg_restore is PostgreSQL's";
    const QString file = dir + QStringLiteral("/db.bak");
    backupDatabase(a().settings(), file);
    changeData();
    const QStringList current = rztest::parameterRows(a());

    // pg_restore fills the new database, then fails.
    RestoreOptions options;
    // Passes its arguments to the real pg_restore and hands on a genuine failure. Only calls with
    // --dbname= fail afterwards, when the new database is already filled; other calls work
    // normally, so the restore gets that far.
    options.tools.pgRestore =
        writeScript(dir + QStringLiteral("/pg_restore"), QStringLiteral(R"(
"%1" "$@" || exit $?
case "$*" in *--dbname=*) echo "pg_restore: error: simulated failure" >&2; exit 1;; esac
)")
                                                             .arg(PgTools::locate().pgRestore));
    const auto e = failureOf([&] { restoreDatabase(a(), file, options); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->failure(), Failure::RestoreFailed);
    EXPECT_EQ(e->text(), texts::restoreFailed());
    EXPECT_TRUE(e->details().contains(QStringLiteral("simulated failure"))) << str(e->details());
    EXPECT_TRUE(a().isOpen());
    // The partly finished database must not have taken the place of the live one: the rows are
    // those from just before the restore.
    EXPECT_EQ(rztest::parameterRows(a()), current);
    EXPECT_TRUE(strayDatabases().isEmpty()) << str(strayDatabases().join(u' '));
}

// Restoring into the server's own maintenance database is refused outright, even with a good
// backup file.
TEST_P(MaintenanceTest, PostgresMaintenanceDatabaseIsNeverRestored)
{
    if (backend() != Backend::PostgreSQL) GTEST_SKIP() << "SQLite has no maintenance database";
    const QString file = dir + QStringLiteral("/db.bak");
    backupDatabase(a().settings(), file);
    db::Connection session;
    session.open(settingsOn(a().settings(), maintenanceDatabase()));
    const auto e = failureOf([&] { restoreDatabase(session, file); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->failure(), Failure::MasterDatabase);
    EXPECT_EQ(e->text(), texts::masterDatabase());
    EXPECT_TRUE(session.isOpen());
    // Looks the database up by name, so a version that had been dropped or renamed along the way
    // would be noticed.
    EXPECT_FALSE(session
                     .query(QStringLiteral("SELECT datname FROM pg_database WHERE datname = ?"),
                            {maintenanceDatabase()})
                     .isEmpty());
}

TEST_P(MaintenanceTest, PostgresToolsGetThePasswordOnlyThroughTheirEnvironment)
{
    if (backend() != Backend::PostgreSQL) GTEST_SKIP() << "pg_dump is PostgreSQL's";
    BackupOptions options;
    // Records what the tool is given, one argument per line and the password separately, in files
    // beside the script. It then fails on purpose, since no dump is needed here.
    options.tools.pgDump = writeScript(dir + QStringLiteral("/pg_dump"), QStringLiteral(R"(
printf '%s\n' "$@" > "$(dirname "$0")/arguments"
printf '%s' "$PGPASSWORD" > "$(dirname "$0")/password"
exit 1
)"));
    db::ConnectionSettings s = a().settings();
    // A quote, a blank, a backslash and Persian letters are characters that quoting or encoding
    // could alter on the way.
    s.password = QStringLiteral("se'cr et\\گذرواژه");
    const auto e = failureOf([&] { backupDatabase(s, dir + QStringLiteral("/db.bak"), options); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->failure(), Failure::BackupFailed);
    const QString arguments =
        QString::fromUtf8(rztest::fileContent(dir + QStringLiteral("/arguments")));
    EXPECT_TRUE(arguments.contains(QStringLiteral("--format=custom"))) << str(arguments);
    // Searches for a piece from the middle of the password. Quoting could change the quote or
    // backslash around it, but this piece would still be found.
    EXPECT_FALSE(arguments.contains(QStringLiteral("cr et"))) << str(arguments);
    EXPECT_EQ(QString::fromUtf8(rztest::fileContent(dir + QStringLiteral("/password"))),
              s.password);
}

TEST_P(MaintenanceTest, PostgresBackupOfADatabaseWithAnAwkwardName)
{
    if (backend() != Backend::PostgreSQL) GTEST_SKIP() << "SQLite databases are files";
    // Quotes, a backslash, a blank and '=' must reach pg_dump as one database name.
    const QString name =
        QStringLiteral("rz odd'name\\x=%1").arg(QCoreApplication::applicationPid());
    // Inside double quotes PostgreSQL takes the single quote, backslash and blank as ordinary
    // characters of the name.
    const QString quoted = u'"' + name + u'"';
    // PostgreSQL cannot copy a template that others are connected to; template0 accepts no
    // connections, so the copy does not depend on other sessions.
    a().exec(QStringLiteral("CREATE DATABASE ") + quoted + QStringLiteral(" TEMPLATE template0"));
    const QString file = dir + QStringLiteral("/odd.bak");
    // A thrown error is recorded without ending the test, so the odd database is still dropped at
    // the end.
    EXPECT_NO_THROW(backupDatabase(settingsOn(a().settings(), name), file));
    EXPECT_GT(QFileInfo(file).size(), 0);
    a().exec(QStringLiteral("DROP DATABASE ") + quoted);
}

namespace
{
// A zip archive written as an older version or a damaged copy would be: the backup's bytes
// under its name and, when given, a checksum line.
void writeZip(const QString& path, const QString& name, const QByteArray& data,
              const QByteArray& checksumLine)
{
    archive* w = archive_write_new();
    archive_write_set_format_zip(w);
    archive_write_open_filename(w, QFile::encodeName(path).constData());
    // Adds one regular file to the archive. Its size is set before the header is written, and the
    // entry is freed here once its data is in.
    const auto add = [w](const QString& entryName, const QByteArray& bytes) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname_utf8(e, entryName.toUtf8().constData());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, bytes.size());
        archive_write_header(w, e);
        archive_write_data(w, bytes.constData(), size_t(bytes.size()));
        archive_write_finish_entry(w);
        archive_entry_free(e);
    };
    add(name, data);
    // The checksum is an entry of its own, named after the backup with ".sha256" added. With an
    // empty line it is left out entirely.
    if (!checksumLine.isEmpty()) add(name + QStringLiteral(".sha256"), checksumLine);
    // Closing writes the directory at the end of the zip, without which it could not be read as a
    // complete archive.
    archive_write_close(w);
    archive_write_free(w);
}
} // namespace

TEST_P(MaintenanceTest, CompressedBackupCarriesAChecksumThatTheRestoreChecks)
{
    const QStringList before = rztest::parameterRows(a());
    const QString file = dir + QStringLiteral("/db.bak");
    backupDatabase(a().settings(), file);
    const QString archive = compressBackup(file, false);
    const QByteArray content = rztest::fileContent(file);
    // The usual sha256sum form: 64 hex digits, two blanks, the file name and a line end.
    const QByteArray sum =
        QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex() + "  db.bak\n";
    changeData();
    const QStringList changed = rztest::parameterRows(a());

    // One bit flipped in the backup before it was packed: the archive itself is sound, the
    // stored checksum tells.
    QByteArray flipped = content;
    // XOR with 0x04 turns one bit over, for example 0x41 into 0x45. The size stays the same, so
    // length checks cannot notice it.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x04);
    const QString damaged = dir + QStringLiteral("/damaged.zip");
    // Packs the changed bytes with the checksum of the unchanged ones.
    writeZip(damaged, QStringLiteral("db.bak"), flipped, sum);
    const auto refused = failureOf([&] { restoreDatabase(a(), damaged); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->failure(), Failure::BackupFileInvalid);
    // The kind of failure is the same as for other damaged files; the text is what tells the user
    // that the checksum did not match.
    EXPECT_EQ(refused->text(), texts::checksumMismatch());
    EXPECT_TRUE(a().isOpen());
    EXPECT_EQ(rztest::parameterRows(a()), changed) << "nothing was restored";

    // The archive as this program writes it restores.
    restoreDatabase(a(), archive);
    EXPECT_EQ(rztest::parameterRows(a()), before);

    // An archive of an older version has no checksum: it restores after the file's own checks.
    changeData();
    const QString old = dir + QStringLiteral("/old.zip");
    writeZip(old, QStringLiteral("db.bak"), content, {});
    restoreDatabase(a(), old);
    EXPECT_EQ(rztest::parameterRows(a()), before);
    EXPECT_TRUE(strayDatabases().isEmpty()) << str(strayDatabases().join(u' '));
}

// A restore puts new content in place of the live file, and other users' access to it must survive
// that.
TEST_P(MaintenanceTest, RestoredFileKeepsThePermissionsOfTheDatabase)
{
    if (backend() == Backend::PostgreSQL) GTEST_SKIP() << "the server keeps its own files";
    const QString live = database().settings().database;
    const QString file = dir + QStringLiteral("/db.bak");
    backupDatabase(a().settings(), file);
    // Read and write for owner and group, read for others. Group write is not usual for a newly
    // created file, so its presence afterwards shows that the permissions were carried over.
    const QFile::Permissions wanted = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                      QFile::WriteGroup | QFile::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(live, wanted));
    restoreDatabase(a(), file);
    // Qt also reports what the current user may do, in separate User flags. They are not part of
    // the wanted set and are masked out before comparing.
    EXPECT_EQ(QFile::permissions(live) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              wanted);
}
