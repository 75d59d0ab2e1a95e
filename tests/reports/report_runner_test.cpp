/*
 * Drives ReportQueryRunner against real SQLite or PostgreSQL databases and checks what reaches its
 * caller: column names, chunks of rows, and a closing finished, failed or cancelled signal. A test
 * builds a runner from connection settings, attaches spies before start(), blocks in wait() and
 * then reads the spies. The fixture's own connection a() stands apart from the runner: it prepares
 * data, watches server sessions and counts P_Operand to show that nothing was written. Connections
 * are kept between runs, so several tests look at what one run leaves for the next: its session,
 * open file, transaction and read-only state.
 */
#include "db/connection.h"
#include "db/kept_connections.h"
#include "reports/report_result_model.h"
#include "reports/report_runner.h"
#include "support/db_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QThread>
#include <cstdio>

using namespace rztest;
using reports::ReportQueryRunner;

namespace
{

// The tests count on P_Operand holding 23 rows with numeric ids from 0 up, so that id < 5 gives
// five rows and the last of them is 4.
class ReportRunnerTest : public DbTest
{
protected:
    // A statement that runs for seconds unless it is stopped.
    QString longStatement() const
    {
        // Both forms take one value and must count through two billion rows before they give their
        // single row. The rz-long-run mark travels with the statement text, which lets
        // CancelStopsTheDatabaseWork find it in pg_stat_activity.
        return a_isPostgres()
                   ? QStringLiteral("SELECT /* rz-long-run */ COUNT(*) FROM generate_series(1, "
                                    "2000000000) g WHERE g % 7 = ?")
                   : QStringLiteral(
                         "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c "
                         "WHERE n < 2000000000) SELECT COUNT(*) FROM c WHERE n % 7 = ?");
    }
    bool a_isPostgres() const { return backend() == Backend::PostgreSQL; }

    // The runner is gone on return, so whatever a caller still finds open afterwards belongs to a
    // kept connection.
    static void runOn(const db::ConnectionSettings& settings, const QString& sql)
    {
        ReportQueryRunner runner(settings);
        QSignalSpy finished(&runner, &ReportQueryRunner::finished);
        EXPECT_TRUE(runner.start(sql));
        EXPECT_TRUE(runner.wait(10000));
        // Lets signals still queued for this thread arrive before the spy is counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(finished.size(), 1);
    }
};

// How many descriptors of this process have the file open.
int openedHere(const QString& path)
{
    // The links in /proc/self/fd name resolved paths, so the target is resolved too before the two
    // are compared.
    const QString target = QFileInfo(path).canonicalFilePath();
    int n = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // Each descriptor is a link named by its number. QDir::System also lists those that lead to
    // sockets, pipes or devices. Two descriptors on one file count as two.
    for (const QFileInfo& fd : fds.entryInfoList(QDir::AllEntries | QDir::System))
        if (fd.symLinkTarget() == target) ++n;
    return n;
}
RZ_INSTANTIATE_DB_TEST(ReportRunnerTest);

} // namespace

// Five rows in chunks of 2 must come as 2, 2 and 1: three rowsReady signals, the last with one
// row. columnsReady comes once however many chunks follow, and finished carries the total.
TEST_P(ReportRunnerTest, StreamsRowsInChunks)
{
    ReportQueryRunner runner(database().settings());
    QSignalSpy columns(&runner, &ReportQueryRunner::columnsReady);
    QSignalSpy rows(&runner, &ReportQueryRunner::rowsReady);
    QSignalSpy finished(&runner, &ReportQueryRunner::finished);
    // The cast compares and sorts ids as numbers whatever the column's type; as text, 10 would
    // come before 2.
    ASSERT_TRUE(runner.start(
        QStringLiteral("SELECT id, name FROM P_Operand WHERE CAST(id AS INTEGER) < ? ORDER BY "
                       "CAST(id AS INTEGER)"),
        {5}, 2));
    ASSERT_TRUE(runner.wait(10000));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.first().first().toLongLong(), 5);
    ASSERT_EQ(columns.size(), 1);
    EXPECT_EQ(columns.first().first().toStringList(),
              (QStringList{QStringLiteral("id"), QStringLiteral("name")}));
    ASSERT_EQ(rows.size(), 3);
    const auto last = rows.last().first().value<QList<QVariantList>>();
    ASSERT_EQ(last.size(), 1);
    EXPECT_EQ(last.first().first().toString(), QStringLiteral("4"));
}

// The first chunk may be smaller than the others but not larger. With a first size of 2 and chunks
// of 5, 23 rows come as 2, four times 5, and 1. A first size of 0 sets no special first chunk, and
// 50 is held to the chunk size of 10, so both give 10, 10, 3.
TEST_P(ReportRunnerTest, FirstChunkCanBeSmallerThanTheRest)
{
    // The expected sizes add up to 23, so another row count stops the test here instead of failing
    // in every case.
    ASSERT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM P_Operand")).toInt(), 23);
    // The value first goes to setFirstChunkRows() and chunk to start(); sizes are the chunk sizes
    // in order of arrival.
    struct Case {
        int first;
        int chunk;
        QList<int> sizes;
    };
    const Case cases[] = {
        {2, 5, {2, 5, 5, 5, 5, 1}},
        {0, 10, {10, 10, 3}},
        {50, 10, {10, 10, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        ReportQueryRunner runner(database().settings());
        runner.setFirstChunkRows(c.first);
        QSignalSpy rows(&runner, &ReportQueryRunner::rowsReady);
        QSignalSpy finished(&runner, &ReportQueryRunner::finished);
        ASSERT_TRUE(
            runner.start(QStringLiteral("SELECT id FROM P_Operand ORDER BY id"), {}, c.chunk));
        ASSERT_TRUE(runner.wait(10000));
        ASSERT_EQ(finished.size(), 1);
        QList<int> sizes;
        for (const QList<QVariant>& signal : rows)
            sizes << int(signal.first().value<QList<QVariantList>>().size());
        EXPECT_EQ(sizes, c.sizes);
    }
}

// Rows handed over in typed columns (read from the database's cells, texts decoded by the
// grid) land in the result grid as the same values, kinds, texts and sums as rows handed over
// as values: nulls, empty texts, zeros, whole numbers in a column of reals, and (SQLite) a
// text in a column of numbers, kept aside.
TEST_P(ReportRunnerTest, TypedChunksHoldWhatRowsAsValuesHold)
{
    // The checks below rely on the row order: counted from 0, row 1 has a null text, row 2 an
    // empty one and row 3 a text with a space. SQLite types each value and not the column, so its
    // c4 can mix numbers and texts; PostgreSQL wants one type for a column and gets booleans
    // there.
    const QString sql =
        a_isPostgres()
            ? QStringLiteral("SELECT * FROM (VALUES (1, 1.5, 'الف', TRUE), (2, NULL, NULL, FALSE), "
                             "(NULL, 2.25, '', NULL), (4, 3, 'ب ب', TRUE), (5, 0.0, 'x y', FALSE), "
                             "(6, -1.75, 'ج', TRUE), (7, -0.5, 'د', NULL)) AS t(c1, c2, c3, c4)")
            : QStringLiteral(
                  "SELECT column1 AS c1, column2 AS c2, column3 AS c3, column4 AS c4 FROM "
                  "(VALUES (1, 1.5, 'الف', 10), (2, NULL, NULL, 20), (NULL, 2.25, '', 'سي'), "
                  "(4, 3, 'ب ب', 30), (5, 0.0, 'x y', NULL), (6, -1.75, 'ج', 'متن'), "
                  "(7, -0.5, 'د', 40))");
    QList<GroupedColumn> columns;
    for (int c = 1; c <= 4; ++c) {
        GroupedColumn column;
        column.field = QStringLiteral("c%1").arg(c);
        column.title = column.field;
        column.summary = c == 3   ? ColumnSummary::None
                         : c == 2 ? ColumnSummary::Avg
                                  : ColumnSummary::Sum;
        column.decimals = 2;
        columns << column;
    }
    // Fills a model by one of the two ways. Both signals are connected each time, and
    // setTypedChunks() decides which one brings the rows; the count of chunks at the end shows
    // which it was.
    const auto load = [&](bool typed, reports::ReportResultModel& model) {
        model.setColumns(columns);
        ReportQueryRunner runner(database().settings());
        // A first chunk of 2 and then chunks of 3 cut the 7 rows into 2, 3 and 2, hence the three
        // chunks expected below.
        runner.setFirstChunkRows(2);
        runner.setTypedChunks(typed);
        QObject::connect(&runner, &ReportQueryRunner::columnsReady, &model,
                         &reports::ReportResultModel::startRows);
        // With the model as context, the lambda runs in the model's thread, which is this one, and
        // not in a worker.
        QObject::connect(&runner, &ReportQueryRunner::rowsReady, &model,
                         [&](const QList<QVariantList>& rows) { model.appendRows(rows); });
        int chunks = 0;
        // The footers as the rows come: each chunk extends them.
        QObject::connect(&runner, &ReportQueryRunner::chunkReady, &model,
                         [&](const std::shared_ptr<reports::ReportRowsChunk>& rows) {
                             model.appendChunk(*rows);
                             // The texts are thrown away. Asking for them makes the model work out
                             // its footers after 2, 5 and 7 rows, so an error in carrying a sum
                             // from chunk to chunk shows in the final comparison.
                             for (int c = 0; c < 4; ++c)
                                 model.footerText(c);
                             ++chunks;
                         });
        QSignalSpy finished(&runner, &ReportQueryRunner::finished);
        // A failed ASSERT leaves only this lambda; the storedRows() checks after both loads then
        // stop the test.
        ASSERT_TRUE(runner.start(sql, {}, 3));
        ASSERT_TRUE(runner.wait(10000));
        QCoreApplication::processEvents();
        ASSERT_EQ(finished.size(), 1);
        EXPECT_EQ(chunks, typed ? 3 : 0);
    };
    reports::ReportResultModel asValues, typed;
    load(false, asValues);
    load(true, typed);
    ASSERT_EQ(asValues.storedRows(), 7);
    ASSERT_EQ(typed.storedRows(), 7);
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(r).arg(c).toStdString());
            const QVariant x = asValues.value(r, c), y = typed.value(r, c);
            EXPECT_EQ(x.isNull(), y.isNull());
            // QVariant's == can find an integer equal to a real of the same value, so the kinds
            // are compared on their own.
            EXPECT_EQ(x.typeId(), y.typeId());
            EXPECT_EQ(x, y);
            EXPECT_EQ(asValues.text(r, c), typed.text(r, c));
        }
    // A null and an empty text look the same as text; only isNull() tells row 1 from row 2.
    EXPECT_EQ(typed.text(1, 2), QString());
    EXPECT_TRUE(typed.value(1, 2).isNull());
    EXPECT_EQ(typed.text(3, 2), QStringLiteral("ب ب"));
    EXPECT_FALSE(typed.value(2, 2).isNull());
    EXPECT_EQ(typed.text(2, 2), QString());
    QStringList footers;
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(asValues.footerText(c), typed.footerText(c));
        footers << typed.footerText(c);
    }
    // 1 + 2 + 4 + 5 + 6 + 7 = 25; the null adds nothing.
    EXPECT_EQ(footers.at(0), QStringLiteral("25"));
    // The six numbers of c2 add up to 4.5, and 4.5 / 6 = 0.75. Counting the null as a row would
    // give 0.64, and leaving out the zero 0.9.
    EXPECT_EQ(footers.at(1), QStringLiteral("0.75"));
    // Made again from every row, the footers are the same.
    typed.setColumns(columns);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(typed.footerText(c), footers.at(c));
}

// The settings stay the same while what lies behind them changes. On PostgreSQL the backend's
// process id tells whether a run got the same session; on SQLite the row count tells which file
// was read.
TEST_P(ReportRunnerTest, AKeptConnectionIsTakenOnlyForTheSameDatabase)
{
    // Gives the first cell of the result, or a null QVariant when no rows came. Each call has its
    // own runner, so a session seen twice was kept outside it.
    const auto first = [&](const QString& sql) {
        ReportQueryRunner runner(database().settings());
        QSignalSpy rows(&runner, &ReportQueryRunner::rowsReady);
        QSignalSpy finished(&runner, &ReportQueryRunner::finished);
        EXPECT_TRUE(runner.start(sql));
        EXPECT_TRUE(runner.wait(10000));
        EXPECT_EQ(finished.size(), 1);
        return rows.isEmpty() ? QVariant()
                              : rows.first().first().value<QList<QVariantList>>().first().first();
    };
    const QString count = QStringLiteral("SELECT COUNT(*) FROM P_Operand");
    if (a_isPostgres()) {
        const QVariant pid = first(QStringLiteral("SELECT pg_backend_pid()"));
        EXPECT_EQ(first(QStringLiteral("SELECT pg_backend_pid()")), pid);
        // The server ends the kept connection: the next run opens another.
        a().exec(QStringLiteral("SELECT pg_terminate_backend(CAST(? AS INTEGER))"), {pid});
        // pg_terminate_backend() only signals the backend and returns, so the session gets a
        // moment to end.
        QThread::msleep(200);
        EXPECT_EQ(first(count).toInt(), 23);
        EXPECT_NE(first(QStringLiteral("SELECT pg_backend_pid()")), pid);
        return;
    }
    EXPECT_EQ(first(count).toInt(), 23);
    // Another file put in the database's place is read, not the file the kept connection has.
    const QString path = database().settings().database;
    const QString other = path + QStringLiteral(".new");
    // VACUUM INTO writes a full copy of the database to another file, so both start with the same
    // rows.
    a().exec(QStringLiteral("VACUUM INTO ?"), {other});
    int left = -1;
    {
        db::Connection c;
        c.open(db::ConnectionSettings::sqlite(other));
        c.exec(QStringLiteral("DELETE FROM P_Operand WHERE CAST(id AS INTEGER) >= 5"));
        left = c.scalar(count).toInt();
        c.close();
    }
    // With equal counts the last check could not tell one file from the other.
    ASSERT_LT(left, 23);
    // rename() replaces an existing file, which QFile::rename() refuses to do. A connection opened
    // earlier still reads the old file through its descriptor and would count 23.
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()),
              0);
    EXPECT_EQ(first(count).toInt(), left);
}

TEST_P(ReportRunnerTest, ErrorsReachTheCallerWithTheirTextAndNothingIsWritten)
{
    struct Case {
        const char* sql;
        const char* fragment;
    };
    // The first statement fails in the database itself, and its text must name the missing table.
    // The third puts the write behind a SELECT, so looking at the first word alone would let it
    // pass.
    const Case cases[] = {
        {"SELECT * FROM no_such_report_table", "no_such_report_table"},
        {"DELETE FROM P_Operand", ""},
        {"SELECT 1; DELETE FROM P_Operand", ""},
        {"UPDATE P_Operand SET name = 'x'", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        ReportQueryRunner runner(database().settings());
        QSignalSpy failed(&runner, &ReportQueryRunner::failed);
        QSignalSpy finished(&runner, &ReportQueryRunner::finished);
        // The result of start() is left open here: whether a statement is turned down at once or
        // in the worker, failed must come exactly once.
        runner.start(QString::fromLatin1(c.sql));
        runner.wait();
        QCoreApplication::processEvents();
        EXPECT_EQ(finished.size(), 0);
        ASSERT_EQ(failed.size(), 1);
        const QString text = failed.first().first().toString();
        EXPECT_FALSE(text.isEmpty());
        EXPECT_TRUE(text.contains(QLatin1String(c.fragment))) << text.toStdString();
    }
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM P_Operand WHERE name = 'x'")).toInt(),
              0);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM P_Operand")).toInt(), 23);
}

TEST_P(ReportRunnerTest, CancelStopsTheDatabaseWork)
{
    ReportQueryRunner runner(database().settings());
    QSignalSpy cancelled(&runner, &ReportQueryRunner::cancelled);
    ASSERT_TRUE(runner.start(longStatement(), {3}));
    // Gives the worker time to get into the statement; isRunning() then shows that the cancel
    // meets a run under way.
    QThread::msleep(300);
    ASSERT_TRUE(runner.isRunning());
    runner.cancel();
    EXPECT_TRUE(runner.wait(5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(cancelled.size(), 1);
    if (a_isPostgres()) {
        // The server ends the backend of the closed connection a moment later.
        int running = -1;
        // Looks up to 50 times with 20 ms between, about one second in all, and stops at the first
        // count of 0.
        for (int i = 0; i < 50 && running != 0; ++i) {
            if (i) QThread::msleep(20);
            // This query's own text holds the mark too, so its own backend is left out by pid.
            running = a().scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE "
                                                "query LIKE '%rz-long-run%' AND state = 'active' "
                                                "AND pid <> pg_backend_pid()"))
                          .toInt();
        }
        EXPECT_EQ(running, 0);
    }
    // The runner runs again after a cancel.
    QSignalSpy finished(&runner, &ReportQueryRunner::finished);
    ASSERT_TRUE(runner.start(QStringLiteral("SELECT COUNT(*) FROM P_Operand")));
    EXPECT_TRUE(runner.wait(10000));
    EXPECT_EQ(finished.size(), 1);
}

// A database the runner read from can be dropped or replaced as soon as the kept connections
// are closed, without waiting for the workers' idle time.
TEST_P(ReportRunnerTest, KeptConnectionsCloseAtOnceWhenAsked)
{
    const QString count = QStringLiteral("SELECT COUNT(*) FROM P_Operand");
    if (a_isPostgres()) {
        db::ConnectionSettings other = database().settings();
        // A database of its own is needed: a() stays connected to the fixture's, which could
        // therefore not be dropped.
        other.database += QStringLiteral("_kept");
        a().exec(QStringLiteral("DROP DATABASE IF EXISTS ") + other.database);
        // CREATE DATABASE fails while other sessions use its template; template0 normally accepts
        // no connections.
        a().exec(QStringLiteral("CREATE DATABASE ") + other.database +
                 QStringLiteral(" TEMPLATE template0"));
        const QString sessions =
            QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = ?");
        runOn(other, QStringLiteral("SELECT 1"));
        EXPECT_EQ(a().scalar(sessions, {other.database}).toInt(), 1) << "the worker keeps it";
        db::closeKeptConnections();
        // DROP refuses a database in use (after waiting five seconds for it to be left).
        EXPECT_NO_THROW(a().exec(QStringLiteral("DROP DATABASE ") + other.database));
        // Does nothing after a good DROP. If that one failed, FORCE ends the remaining sessions so
        // the database does not stay behind.
        a().exec(QStringLiteral("DROP DATABASE IF EXISTS ") + other.database +
                 QStringLiteral(" WITH (FORCE)"));
    } else {
        const QString other = database().settings().database + QStringLiteral(".kept");
        // VACUUM INTO refuses a target that already has content, so a file left by a broken run
        // goes first.
        QFile::remove(other);
        a().exec(QStringLiteral("VACUUM INTO ?"), {other});
        runOn(db::ConnectionSettings::sqlite(other), count);
        EXPECT_GE(openedHere(other), 1) << "the worker keeps it";
        db::closeKeptConnections();
        // Counted before the file is removed, since openedHere() cannot resolve the path of a
        // missing file.
        EXPECT_EQ(openedHere(other), 0);
        QFile::remove(other);
    }
    // Runs go on with new connections.
    runOn(database().settings(), count);
}

// Statements without values of every shape give their rows; a run stopped while the database
// works leaves no transaction open on the kept connection, and the next run reads again.
TEST_P(ReportRunnerTest, StatementsWithoutValuesAndAStoppedOne)
{
    // Joins the chunks of a run into one list and checks that the total in finished equals the
    // rows received. With a first chunk of 2 and then 10, the 23 rows come as 2, 10, 10 and 1.
    const auto rowsOf = [&](const QString& sql) {
        ReportQueryRunner runner(database().settings());
        runner.setFirstChunkRows(2);
        QSignalSpy columns(&runner, &ReportQueryRunner::columnsReady);
        QSignalSpy rows(&runner, &ReportQueryRunner::rowsReady);
        QSignalSpy finished(&runner, &ReportQueryRunner::finished);
        EXPECT_TRUE(runner.start(sql, {}, 10));
        EXPECT_TRUE(runner.wait(10000));
        QCoreApplication::processEvents();
        EXPECT_EQ(finished.size(), 1) << sql.toStdString();
        EXPECT_EQ(columns.size(), 1);
        QList<QVariantList> all;
        for (const auto& chunk : rows)
            all << chunk.first().value<QList<QVariantList>>();
        // No list has size -1, so a run without finished fails here instead of reading from an
        // empty spy.
        EXPECT_EQ(finished.isEmpty() ? -1 : finished.first().first().toLongLong(), all.size());
        return all;
    };
    struct Case {
        const char* sql;
        int rows;
        QVariant first;
    };
    // Shapes that are easily broken by adding text around a statement: a line comment at the end
    // would swallow what follows it, and a closing semicolon would cut it off. A result without
    // rows must still announce its columns.
    QList<Case> cases = {
        {"SELECT CAST(id AS INTEGER) AS n FROM P_Operand ORDER BY CAST(id AS INTEGER)", 23, 0},
        {"SELECT COUNT(*) FROM P_Operand -- all of them", 1, 23},
        {"VALUES (7), (8), (9);", 3, 7},
        {"SELECT 1 WHERE 1 = 0", 0, {}},
    };
    // PostgreSQL takes SHOW neither in a subquery nor as the query of a cursor, so it has to run
    // as it stands.
    if (a_isPostgres()) cases.append({"SHOW server_encoding", 1, QStringLiteral("UTF8")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const QList<QVariantList> rows = rowsOf(QString::fromLatin1(c.sql));
        ASSERT_EQ(rows.size(), c.rows);
        if (c.rows) {
            EXPECT_EQ(rows.first().first().toString(), c.first.toString());
        }
    }

    ReportQueryRunner runner(database().settings());
    QSignalSpy cancelled(&runner, &ReportQueryRunner::cancelled);
    ASSERT_TRUE(runner.start(
        a_isPostgres() ? QStringLiteral("SELECT COUNT(*) FROM generate_series(1, 2000000000) g")
                       : QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 "
                                        "FROM c WHERE n < 2000000000) SELECT COUNT(*) FROM c")));
    QThread::msleep(300);
    ASSERT_TRUE(runner.isRunning());
    runner.cancel();
    EXPECT_TRUE(runner.wait(5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(cancelled.size(), 1);
    if (a_isPostgres()) {
        // The pattern takes in both 'idle in transaction' and its aborted form. The session asking
        // is active at that moment and does not count itself.
        EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = "
                                            "current_database() AND state LIKE 'idle in%'"))
                      .toInt(),
                  0);
    }
    // value() gives an empty entry where there is no row, so a failed read shows as 0 against 23.
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT COUNT(*) FROM P_Operand")).value(0).value(0).toInt(),
              23);
}

// A statement with values is checked by the one tokenizer and, on PostgreSQL, by the server's
// one-statement prepare: statements hidden behind an escaped quote do not run.
TEST_P(ReportRunnerTest, StatementsWithValuesAreOneStatementWhateverTheirQuotes)
{
    // start() itself must accept the statement; the refusal comes afterwards as one failed signal.
    const auto fails = [&](const QString& sql, const QVariantList& params) {
        ReportQueryRunner runner(database().settings());
        QSignalSpy failed(&runner, &ReportQueryRunner::failed);
        QSignalSpy finished(&runner, &ReportQueryRunner::finished);
        EXPECT_TRUE(runner.start(sql, params));
        EXPECT_TRUE(runner.wait(10000));
        QCoreApplication::processEvents();
        EXPECT_EQ(finished.size(), 0);
        EXPECT_EQ(failed.size(), 1);
    };
    // Ends the current transaction, makes later ones of the session read-write, then deletes and
    // commits, so if it ran the loss would last and show in the row count.
    const QString hidden =
        QStringLiteral("COMMIT; SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE; COMMIT; "
                       "DELETE FROM P_Operand; COMMIT;");
    QStringList texts = {
        QStringLiteral("SELECT ? AS a; DELETE FROM P_Operand"),
        QStringLiteral("SELECT ? AS a /* ; */; DELETE FROM P_Operand"),
    };
    // In an E'' string a backslash escapes the next quote, so PostgreSQL ends E'\'' at its last
    // quote and sees several statements. Read without escapes, its last two quotes are a doubled
    // one and the string runs on to the quote after --, so the semicolons look like text and the
    // whole like one statement.
    if (a_isPostgres())
        texts << QStringLiteral("SELECT E'\\'' AS a; %1 SELECT 1 -- '\n, ? AS b").arg(hidden)
              << QStringLiteral("SELECT e'x\\'y' AS a; %1 SELECT 1 -- '\n, ? AS b").arg(hidden)
              << QStringLiteral("SELECT E'\\\\\\'' AS a; %1 SELECT 1 -- '\n, ? AS b").arg(hidden);
    for (const QString& sql : texts) {
        SCOPED_TRACE(sql.toStdString());
        fails(sql, {1});
        EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM P_Operand")).toInt(), 23);
    }
    // The kept connection still only reads.
    fails(QStringLiteral("DELETE FROM P_Operand WHERE id = ?"), {1});
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM P_Operand")).toInt(), 23);
    db::closeKeptConnections();
}

// A kept connection that a statement made writable is not taken again as it stands.
TEST_P(ReportRunnerTest, AKeptConnectionIsReadOnlyBeforeItIsTakenAgain)
{
    // Tells whether the run finished. Each call makes a new runner, so a setting changed in one
    // call can reach the next only through a kept connection.
    const auto run = [&](const QString& sql, const QVariantList& params) {
        ReportQueryRunner runner(database().settings());
        QSignalSpy finished(&runner, &ReportQueryRunner::finished);
        QSignalSpy failed(&runner, &ReportQueryRunner::failed);
        EXPECT_TRUE(runner.start(sql, params));
        EXPECT_TRUE(runner.wait(10000));
        QCoreApplication::processEvents();
        return finished.size() == 1;
    };
    // One statement that only reads, yet leaves the session open to writes.
    if (a_isPostgres())
        run(QStringLiteral("SELECT set_config('default_transaction_read_only', ?, false)"),
            {QStringLiteral("off")});
    else
        run(QStringLiteral("PRAGMA query_only = 0"), {});
    // The change above outlives its run: false in set_config() makes it last for the session, and
    // query_only belongs to the SQLite connection. These writes give rows back like a query,
    // through a WITH read by SELECT or through RETURNING.
    const QString write = a_isPostgres()
                              ? QStringLiteral("WITH d AS (DELETE FROM P_Operand RETURNING id) "
                                               "SELECT COUNT(*) FROM d")
                              : QStringLiteral("DELETE FROM P_Operand RETURNING id");
    EXPECT_FALSE(run(write, {}));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM P_Operand")).toInt(), 23);
    // Reading goes on.
    EXPECT_TRUE(
        run(QStringLiteral("SELECT COUNT(*) FROM P_Operand WHERE id <> ?"), {QStringLiteral("x")}));
    // The session whose settings were changed here must not be there for a later test to take.
    db::closeKeptConnections();
}
