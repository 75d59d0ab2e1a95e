/*
 * Runs statements through a connection and checks what comes back, what stays in the tables and
 * what state the connection is left in. The TEST_P cases branch on the dialect or backend where
 * SQLite and PostgreSQL differ. Several of them send one SELECT through different calls and
 * compare the results cell by cell, with readAll turning row callbacks into the same Rows that
 * query returns. The tests of refused writes share NotingGate, which is put on a connection by
 * address and taken off again before the gate goes out of scope.
 */
#include "db/connection.h"
#include "db/db_error.h"
#include "db/row_cells.h"
#include "db/statement_limit.h"
#include "db/transaction.h"
#include "db/values.h"
#include "support/db_fixture.h"

#include <QElapsedTimer>
#include <QThread>

using namespace rztest;

class ConnectionTest : public DbTest
{
};

namespace
{

// The rows of readEach() gathered as query() gives them; `count` gets the row count it told.
db::Rows readAll(db::Connection& a, const QString& sql, const QVariantList& params = {},
                 int* count = nullptr)
{
    db::Rows rows;
    // Both callbacks hold references to locals of readAll, so readEach must be done with them when
    // it returns. If it throws, the rows gathered so far are lost and the exception goes on to the
    // caller, which the tests of refused statements rely on.
    a.readEach(
        sql, params,
        [&](const QStringList& columns, int rowCount) {
            rows.columns = columns;
            // The number can be -1: the test with 300 rows expects that on SQLite and the true
            // number on PostgreSQL.
            if (count) *count = rowCount;
        },
        [&](const QVariantList& values) { rows.values << values; });
    return rows;
}

} // namespace
RZ_INSTANTIATE_DB_TEST(ConnectionTest);

TEST_P(ConnectionTest, BindsValuesVerbatim)
{
    // Holds a single quote, a semicolon, a comment mark, double quotes and a Persian and an Arabic
    // letter. Pasting it into the SQL or replacing letters by look-alikes would make the
    // comparison below fail.
    const QString tricky = QStringLiteral("O'Brien; DROP TABLE al_users; -- \"x\" ی ك");
    a().exec(QStringLiteral("INSERT INTO al_parameters (paramname, paramvalue) VALUES (?, ?)"),
             {QStringLiteral("T1"), tricky});
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT paramvalue FROM al_parameters WHERE paramname = ?"),
                         {QStringLiteral("T1")})
                  .toString(),
              tricky);
    // Would throw if the DROP TABLE inside the text had been run.
    EXPECT_FALSE(a().query(QStringLiteral("SELECT id FROM al_users")).columns.isEmpty());
}

TEST_P(ConnectionTest, DatesRoundTripAndCompareAsValues)
{
    // The 120 milliseconds show whether fractions of a second survive. The second row is bound as
    // a plain QDate and must read back as t2, the midnight that begins that day.
    const QDateTime t1(QDate(2024, 3, 20), QTime(10, 30, 5, 120));
    const QDateTime t2(QDate(2024, 3, 21), QTime(0, 0));
    a().exec(QStringLiteral("INSERT INTO al_logs (type, logdate) VALUES (?, ?)"),
             {QStringLiteral("a"), t1});
    a().exec(QStringLiteral("INSERT INTO al_logs (type, logdate) VALUES (?, ?)"),
             {QStringLiteral("b"), QDate(2024, 3, 21)});
    const db::Rows rows =
        a().query(QStringLiteral("SELECT type, logdate FROM al_logs ORDER BY logdate"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(db::toDateTime(rows[0]["logdate"]), t1);
    EXPECT_EQ(db::toDateTime(rows[1]["logdate"]), t2);
    // A bound date compares with the stored values as a day, not as text.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_logs WHERE logdate >= ?"),
                         {QDate(2024, 3, 21)})
                  .toInt(),
              1);
    // Row b lies exactly on t2, so the strict comparison leaves it out and only row a counts. The
    // >= above takes row b in and also gives 1.
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_logs WHERE logdate < ?"), {t2}).toInt(),
        1);
    // The database's own clock writes the same form.
    a().exec(QStringLiteral("INSERT INTO al_onlineuser (computername) VALUES (?)"),
             {QStringLiteral("pc")});
    // The INSERT names only computername, so today is filled in by the table itself.
    const QDateTime today =
        db::toDateTime(a().scalar(QStringLiteral("SELECT today FROM al_onlineuser")));
    // qAbs allows the two clocks to differ either way by under two minutes. A value written in UTC
    // but read as local time would be off by the zone's whole offset and fail wherever that is not
    // zero.
    EXPECT_LT(qAbs(today.secsTo(QDateTime::currentDateTime())), 120);
}

TEST_P(ConnectionTest, RowsFindColumnsWithoutRegardToCase)
{
    const db::Rows rows = a().query(QStringLiteral("SELECT 5 AS SomeValue"));
    EXPECT_EQ(rows[0]["somevalue"].toInt(), 5);
    EXPECT_EQ(rows[0]["SOMEVALUE"].toInt(), 5);
    // An unknown column throws instead of giving a null, so a misspelt name cannot pass for an
    // empty value.
    EXPECT_THROW(rows[0]["missing"], db::DbError);
}

TEST_P(ConnectionTest, FailedStatementCarriesDatabaseText)
{
    try {
        a().exec(QStringLiteral("INSERT INTO no_such_table (x) VALUES (?)"), {1});
        FAIL() << "no error";
    } catch (const db::DbError& e) {
        // Only the table name is looked for, because the wording around it differs between the
        // databases.
        EXPECT_TRUE(e.text().contains(QStringLiteral("no_such_table")));
    }
}

TEST_P(ConnectionTest, TransactionRollsBackOnException)
{
    try {
        db::Tx tx(a());
        a().exec(QStringLiteral("INSERT INTO p_states (id, name) VALUES (?, ?)"),
                 {1, QStringLiteral("x")});
        // The repeated id 1 makes this statement throw, so commit is not reached and tx is
        // destroyed as the exception unwinds. The first insert has to disappear with it.
        a().exec(QStringLiteral("INSERT INTO p_states (id, name) VALUES (?, ?)"),
                 {1, QStringLiteral("dup")});
        tx.commit();
        FAIL() << "duplicate key accepted";
    } catch (const db::DbError&) {
    }
    // The depth and the table are checked separately. PostgreSQL refuses every query after an
    // error until the transaction is rolled back, so the SELECT below would throw if only the
    // depth had been reset.
    EXPECT_EQ(a().transactionDepth(), 0);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM p_states")).toInt(), 0);
    // The connection is usable afterwards.
    a().exec(QStringLiteral("INSERT INTO p_states (id, name) VALUES (?, ?)"),
             {2, QStringLiteral("y")});
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM p_states")).toInt(), 1);
}

TEST_P(ConnectionTest, NestedTransactionUndoesOnlyInnerWork)
{
    db::Tx outer(a());
    a().exec(QStringLiteral("INSERT INTO p_states (id, name) VALUES (?, ?)"),
             {1, QStringLiteral("kept")});
    try {
        db::Tx inner(a());
        a().exec(QStringLiteral("INSERT INTO p_states (id, name) VALUES (?, ?)"),
                 {2, QStringLiteral("undone")});
        // Collides with the row the outer transaction inserted, which is visible here though not
        // yet committed. Unwinding inner must undo id 2 but leave id 1, and must also clear
        // PostgreSQL's aborted state, or the outer commit could not keep anything.
        a().exec(QStringLiteral("INSERT INTO p_states (id, name) VALUES (?, ?)"),
                 {1, QStringLiteral("dup")});
        inner.commit();
    } catch (const db::DbError&) {
    }
    outer.commit();
    const db::Rows rows = a().query(QStringLiteral("SELECT id FROM p_states ORDER BY id"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["id"].toInt(), 1);
}

TEST_P(ConnectionTest, UncommittedGuardRollsBack)
{
    {
        // The block is left in the normal way, without an exception, so this covers a commit that
        // was simply not called.
        db::Tx tx(a());
        a().exec(QStringLiteral("INSERT INTO p_states (id, name) VALUES (?, ?)"),
                 {1, QStringLiteral("x")});
    }
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM p_states")).toInt(), 0);
}

TEST_P(ConnectionTest, GuardWhoseFirstStatementFailsLeavesNothingOpen)
{
    const QString bad = QStringLiteral("SELECT x FROM no_such_table");
    const QString insert = QStringLiteral("INSERT INTO p_states (id, name) VALUES (?, ?)");
    const QString count = QStringLiteral("SELECT COUNT(*) FROM p_states");
    // The statement given to the constructor fails there, so no guard object comes into being that
    // could clean up later. The depth check below shows that what the constructor began was ended
    // again.
    EXPECT_THROW([&] { db::Tx tx(a(), bad); }(), db::DbError);
    EXPECT_EQ(a().transactionDepth(), 0);
    // Back in autocommit: another connection sees the row at once.
    a().exec(insert, {1, QStringLiteral("x")});
    // A second connection sees only committed rows, so a count of 1 proves that the insert above
    // did not land in a transaction left open.
    auto other = database().connect();
    EXPECT_EQ(other->scalar(count).toInt(), 1);
    {
        db::Tx outer(a());
        a().exec(insert, {2, QStringLiteral("y")});
        EXPECT_THROW([&] { db::Tx tx(a(), bad); }(), db::DbError);
        // With an outer transaction open, the failed guard must give back its own level and no
        // more: 1 remains, and 0 would mean that the outer one was lost.
        EXPECT_EQ(a().transactionDepth(), 1);
        // The outer work goes on.
        a().exec(insert, {3, QStringLiteral("z")});
        // Makes ids 2 and 3 visible to the other connection, which together with id 1 gives the
        // count of 3 below.
        outer.commit();
    }
    EXPECT_EQ(a().transactionDepth(), 0);
    EXPECT_EQ(other->scalar(count).toInt(), 3);
}

TEST_P(ConnectionTest, ProceduresAreCalledByNameWithNamedParameters)
{
    // The last flag of @a makes it required and the fourth field of @total makes it an output. @b
    // carries 10 as the value used when a call leaves it out.
    db::procedures().add({QStringLiteral("Test_Sum"),
                          {{QStringLiteral("@a"), QStringLiteral("int"), 0, false, true},
                           {QStringLiteral("@b"), QStringLiteral("int"), 10},
                           {QStringLiteral("@total"), QStringLiteral("int"), 0, true}},
                          [](db::Connection& c, db::ProcCall& call) {
                              const int total = call[QStringLiteral("@a")].toInt() +
                                                call[QStringLiteral("@b")].toInt();
                              // The total leaves the procedure as an output and again in a result
                              // set, beside a return value of 1, so the caller's three ways of
                              // reading a result can be checked apart.
                              call.setOutput(QStringLiteral("@total"), total);
                              call.result.resultSets
                                  << c.query(QStringLiteral("SELECT ? AS total"), {total});
                              call.result.returnValue = 1;
                          }});
    // Only @A = 5 is given, so @b takes its default and the total is 5 + 10 = 15. The procedure
    // name and the parameter name differ in case from the registered ones, and TOTAL below finds
    // @total without its @ sign.
    db::ProcResult r = a().call(QStringLiteral("test_sum"), {{QStringLiteral("@A"), 5}});
    EXPECT_EQ(r.output(QStringLiteral("@total")).toInt(), 15);
    EXPECT_EQ(r.output(QStringLiteral("TOTAL")).toInt(), 15);
    EXPECT_EQ(r.rows()[0]["total"].toInt(), 15);
    EXPECT_EQ(r.returnValue.toInt(), 1);
    // An undeclared @c is refused even though the required @a is there. The two calls after it
    // fail for a missing @a and for a name that was not registered.
    EXPECT_THROW(a().call(QStringLiteral("Test_Sum"),
                          {{QStringLiteral("@a"), 1}, {QStringLiteral("@c"), 2}}),
                 db::DbError);
    EXPECT_THROW(a().call(QStringLiteral("Test_Sum"), {{QStringLiteral("@b"), 1}}), db::DbError);
    EXPECT_THROW(a().call(QStringLiteral("No_Such_Proc")), db::DbError);
}

TEST_P(ConnectionTest, IdentifiersAreCheckedBeforeQuoting)
{
    // The name is put in lower case before it is quoted. PostgreSQL folds unquoted names that way
    // but takes quoted ones literally, so "al_Users" in quotes would miss a table created without
    // them.
    EXPECT_EQ(a().dialect().quoteIdentifier(QStringLiteral("al_Users")),
              QStringLiteral("\"al_users\""));
    // Among these are a blank, a semicolon, a leading digit, a hyphen and a double quote, the last
    // of which would end the quoted name early.
    for (const char* bad : {"", "a b", "x;drop", "1abc", "a\"b", "a-b"})
        EXPECT_THROW(a().dialect().quoteIdentifier(QString::fromLatin1(bad)), db::DbError) << bad;
}

TEST(ConnectionOpen, UnopenableDatabaseIsReported)
{
    db::Connection c;
    // SQLite creates a missing file but not a missing directory, so this open fails wherever the
    // directory does not exist.
    EXPECT_THROW(
        c.open(db::ConnectionSettings::sqlite(QStringLiteral("/nonexistent-dir/x/y.sqlite"))),
        db::DbError);
    EXPECT_FALSE(c.isOpen());
    // Runs only where a PostgreSQL server is configured. It uses the same connection object again,
    // so a failed open must leave it fit for another attempt.
    if (postgresConfigured()) {
        auto s = db::ConnectionSettings::postgres(
            qEnvironmentVariable("REZ_PG_HOST"), qEnvironmentVariableIntValue("REZ_PG_PORT"),
            QStringLiteral("no_such_database_rz"), QStringLiteral("postgres"));
        EXPECT_THROW(c.open(s), db::DbError);
        EXPECT_FALSE(c.isOpen());
    }
}

TEST(ConnectionOpen, AfterConnectFailureClosesAgain)
{
    db::Connection c;
    // The hook throws once the database itself has been opened. The open must pass the exception
    // on and close again, or the caller would hold a connection whose setup did not finish.
    c.afterConnect = [](db::Connection&) { throw db::DbError(QStringLiteral("refused")); };
    const QString path = testTempDir() + QStringLiteral("/after.sqlite");
    EXPECT_THROW(c.open(db::ConnectionSettings::sqlite(path)), db::DbError);
    EXPECT_FALSE(c.isOpen());
}

TEST_P(ConnectionTest, CachedStatementsSeeNewDataAndSurviveErrorsAndRollbacks)
{
    const QString select =
        QStringLiteral("SELECT paramvalue FROM al_parameters WHERE paramname = ?");
    const QString insert =
        QStringLiteral("INSERT INTO al_parameters (paramname, paramvalue) VALUES (?, ?)");
    EXPECT_TRUE(a().queryCached(select, {QStringLiteral("C1")}).isEmpty());
    EXPECT_EQ(a().execCached(insert, {QStringLiteral("C1"), QStringLiteral("one")}), 1);
    EXPECT_EQ(a().scalarCached(select, {QStringLiteral("C1")}).toString(), QStringLiteral("one"));
    a().exec(QStringLiteral("UPDATE al_parameters SET paramvalue = ? WHERE paramname = ?"),
             {QStringLiteral("two"), QStringLiteral("C1")});
    EXPECT_EQ(a().scalarCached(select, {QStringLiteral("C1")}).toString(), QStringLiteral("two"));
    // Two texts are kept, the SELECT and the INSERT. The UPDATE went through plain exec and is not
    // counted, and its effect shows in the kept SELECT, so what is kept is the statement and not
    // its result.
    const int kept = a().cachedStatementCount();
    EXPECT_EQ(kept, 2);

    {
        db::Tx tx(a());
        a().execCached(insert, {QStringLiteral("C2"), QStringLiteral("x")});
        EXPECT_EQ(a().scalarCached(select, {QStringLiteral("C2")}).toString(), QStringLiteral("x"));
    } // rolled back
    EXPECT_TRUE(a().queryCached(select, {QStringLiteral("C2")}).isEmpty());
    const int keptAfterTx = a().cachedStatementCount(); // SQLite keeps BEGIN and ROLLBACK too
    EXPECT_GE(keptAfterTx, kept);

    // A failing run throws and leaves the statement usable.
    EXPECT_THROW(a().execCached(insert, {QStringLiteral("C1"), QStringLiteral("dup")}),
                 db::DbError);
    // The same text failed just before on the duplicate C1. A statement that had not been reset
    // after the error could not take the new values.
    EXPECT_EQ(a().execCached(insert, {QStringLiteral("C3"), QStringLiteral("three")}), 1);
    EXPECT_THROW(a().queryCached(QStringLiteral("SELECT x FROM no_such_table WHERE y = ?"), {1}),
                 db::DbError);
    // The duplicate insert was kept already and the SELECT from a missing table must not be kept
    // at all, so neither failure may change the number.
    EXPECT_EQ(a().cachedStatementCount(), keptAfterTx);

    // A table changed under a kept statement is read as it is now.
    const QString count = QStringLiteral("SELECT COUNT(*) FROM rz_cache_t WHERE v >= ?");
    a().exec(QStringLiteral("CREATE TABLE rz_cache_t (v INTEGER)"));
    a().exec(QStringLiteral("INSERT INTO rz_cache_t (v) VALUES (5)"));
    EXPECT_EQ(a().scalarCached(count, {1}).toInt(), 1);
    // SQLite refuses to drop a table while a SELECT on the same connection is still being stepped,
    // so this also shows that scalarCached ended its read.
    a().exec(QStringLiteral("DROP TABLE rz_cache_t"));
    a().exec(QStringLiteral("CREATE TABLE rz_cache_t (w INTEGER, v INTEGER)"));
    a().exec(QStringLiteral("INSERT INTO rz_cache_t (w, v) VALUES (1, 7)"));
    a().exec(QStringLiteral("INSERT INTO rz_cache_t (w, v) VALUES (1, 8)"));
    // Both 7 and 8 pass v >= 1. The kept text was first run on a table with v as its only column,
    // and now has to work on one where v comes second.
    EXPECT_EQ(a().scalarCached(count, {1}).toInt(), 2);

    // Kept statements belong to the open database connection, so closing has to drop them all; the
    // object can still be asked for its count.
    a().close();
    EXPECT_EQ(a().cachedStatementCount(), 0);
}

TEST_P(ConnectionTest, StatementPastItsTimeLimitIsStoppedOnSQLite)
{
    if (backend() == rztest::Backend::PostgreSQL)
        GTEST_SKIP() << "PostgreSQL stops statements through its own statement_timeout";
    // The recursion has no end condition and no n is below zero, so the statement runs on without
    // giving a single row. Only the limit can end it, not a reader that stops after some rows.
    const QString endless = QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + "
                                           "1 FROM r) SELECT 1 FROM r WHERE n < 0");
    const QString counted = QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT "
                                           "n + 1 FROM r WHERE n < 300000) SELECT COUNT(*) FROM r");
    {
        db::StatementTimeLimit limit(a(), 300);
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(run);
            QElapsedTimer clock;
            clock.start();
            try {
                // Each run takes another path to the database: a plain query, a read-only query
                // and a statement that fills a table. A limit that one of them ignored would leave
                // the test hanging on that run.
                if (run == 0) a().query(endless);
                if (run == 1) a().queryReadOnly(endless);
                if (run == 2) a().exec(QStringLiteral("CREATE TEMP TABLE t AS ") + endless);
                // Records the failure without leaving the test, so the remaining runs are still
                // tried.
                ADD_FAILURE() << "not stopped";
            } catch (const db::DbError& e) {
                EXPECT_TRUE(db::isStatementTimeLimit(e)) << e.text().toStdString();
            }
            EXPECT_LT(clock.elapsed(), 5000);
        }
        // each statement has the whole limit: short ones further apart than it all run
        for (int i = 0; i < 3; ++i) {
            // Three waits of 200 ms come to 600, past the limit of 300. A clock started when the
            // limit was set, not when each statement begins, would stop one of these short
            // queries.
            QThread::msleep(200);
            EXPECT_EQ(a().scalar(QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL "
                                                "SELECT n + 1 FROM r WHERE n < 5000) SELECT "
                                                "COUNT(*) FROM r"))
                          .toInt(),
                      5000);
        }
    }
    // without the limit a long statement runs to its end
    EXPECT_EQ(a().scalar(counted).toInt(), 300000);
}

TEST_P(ConnectionTest, CachedStatementsBindAndReadValuesAsPlainOnesDo)
{
    a().exec(
        QStringLiteral("CREATE TABLE rz_kinds (k INTEGER, i BIGINT, f DOUBLE PRECISION, t TEXT, "
                       "d TIMESTAMP, b INTEGER)"));
    const QString insert =
        QStringLiteral("INSERT INTO rz_kinds (k, i, f, t, d, b) VALUES (?, ?, ?, ?, ?, ?)");
    // The first row holds the largest 64-bit integer, which a detour through double would change,
    // and a text with quotes, a backslash and a line break. The second binds its nulls in
    // different forms: an untyped QVariant, a null QString and an invalid QDate.
    const QList<QVariantList> rows = {
        {1, Q_INT64_C(9223372036854775807), 2.5, QStringLiteral("متن \"x\" \\ y\nz"),
         QDateTime(QDate(2026, 10, 1), QTime(8, 30, 1, 250)), true},
        {2, QVariant(), QVariant(), QString(), QDate(), false},
        {3, -1, 0.0, QStringLiteral(""), QDate(2027, 1, 2), QVariant()},
    };
    for (const QVariantList& r : rows)
        a().execCached(insert, r);
    // Mixes stored columns with a column name containing a blank, a computed value, a NULL without
    // a type and a parameter inside an expression, as the type of a result may be found
    // differently for each.
    const QString select =
        QStringLiteral("SELECT k, i, f, t AS \"quoted name\", d, b, k * 2 AS twice, NULL AS nil, "
                       "CASE WHEN d = ? THEN 1 ELSE 0 END AS same_day FROM rz_kinds ORDER BY k");
    const db::Rows plain = a().query(select, {QDate(2027, 1, 2)});
    const db::Rows cached = a().queryCached(select, {QDate(2027, 1, 2)});
    const db::Rows direct = readAll(a(), select, {QDate(2027, 1, 2)});
    ASSERT_EQ(plain.size(), 3);
    for (const db::Rows* other : {&cached, &direct}) {
        ASSERT_EQ(other->columns, plain.columns);
        ASSERT_EQ(other->size(), 3);
        for (int r = 0; r < plain.size(); ++r)
            for (int c = 0; c < plain.columns.size(); ++c) {
                const QVariant p = plain.value(r, c), q = other->value(r, c);
                // Type and null state are compared apart from the value, because QVariant finds
                // the int 2 equal to the double 2.0 and a null QString equal to an empty one.
                EXPECT_EQ(q.typeId(), p.typeId()) << r << " " << qPrintable(plain.columns[c]);
                EXPECT_EQ(q.isNull(), p.isNull()) << r << " " << qPrintable(plain.columns[c]);
                EXPECT_EQ(q, p) << r << " " << qPrintable(plain.columns[c]);
            }
    }
    // Row index 2 has the day 2027-01-02, the one bound in the CASE, and same_day is column index
    // 8.
    EXPECT_EQ(cached.value(2, 8).toInt(), 1);
    EXPECT_FALSE(cached.value(2, 3).isNull()); // an empty text is not null
    EXPECT_TRUE(cached.value(1, 3).isNull());
    // On SQLite a wrong number of values is refused; the statement stays usable.
    if (!a().dialect().isPostgres()) {
        EXPECT_THROW(a().queryCached(select, {}), db::DbError);
    }
    EXPECT_EQ(a().queryCached(select, {QDate(2027, 1, 2)}).size(), 3);
}

TEST_P(ConnectionTest, RefusedStatementsInsideATransactionLeaveNoStatementsOnTheServer)
{
    const QString insert =
        QStringLiteral("INSERT INTO al_parameters (paramname, paramvalue) VALUES (?, ?)");
    a().exec(insert, {QStringLiteral("R0"), QStringLiteral("x")});
    // PostgreSQL lists the prepared statements of the current session in pg_prepared_statements.
    // SQLite has no server to ask, so there the connection's own count is used.
    const auto serverStatements = [this] {
        return a().dialect().isPostgres()
                   ? a().scalar(QStringLiteral("SELECT COUNT(*) FROM pg_prepared_statements"))
                         .toInt()
                   : a().cachedStatementCount();
    };
    const int before = serverStatements();
    {
        db::Tx tx(a());
        for (int i = 0; i < 60; ++i) {
            SCOPED_TRACE(i);
            // each kind of statement refused inside a savepoint, as a record of an import is
            db::Tx record(a());
            // The comment at the end makes a different text of the same insert, giving three texts
            // in all. For i = 4 the suffix is 1 and, i being even, exec runs it; over six steps
            // each text goes through both exec and execCached.
            const QString text =
                i % 3 == 0 ? insert : insert + QStringLiteral(" /* %1 */").arg(i % 3);
            if (i % 2)
                EXPECT_THROW(a().execCached(text, {QStringLiteral("R0"), QStringLiteral("y")}),
                             db::DbError);
            else
                EXPECT_THROW(a().exec(text, {QStringLiteral("R0"), QStringLiteral("y")}),
                             db::DbError);
            // PostgreSQL refuses every command after an error until the savepoint is rolled back,
            // so this must come before the UPDATE. The UPDATE then belongs to the outer
            // transaction and must survive when record is destroyed at the end of the step.
            record.rollback();
            a().execCached(QStringLiteral("UPDATE al_parameters SET paramvalue = ? WHERE "
                                          "paramname = ?"),
                           {QString::number(i), QStringLiteral("R0")});
        }
        // and a run of distinct texts, more than the connection keeps, refused in one transaction
        for (int i = 0; i < 300; ++i) {
            // There is no explicit rollback here, so the guard's destructor has to undo each
            // refused insert before the next step can run.
            db::Tx record(a());
            EXPECT_THROW(a().execCached(insert + QStringLiteral(" /* n%1 */").arg(i),
                                        {QStringLiteral("R0"), QStringLiteral("y")}),
                         db::DbError);
        }
        tx.commit();
    }
    a().queryCached(QStringLiteral("SELECT paramvalue FROM al_parameters WHERE paramname = ?"),
                    {QStringLiteral("R0")});
    // The first loop ended with i = 59. Finding that value shows that the updates outlived the
    // rollbacks around them and were committed with the outer transaction.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT paramvalue FROM al_parameters WHERE paramname = "
                                        "'R0'"))
                  .toString(),
              QStringLiteral("59"));
    // what stays is what the connection keeps, no more
    EXPECT_LE(serverStatements(), before + a().cachedStatementCount() + 1);
    // 300 different texts were refused above, so this bound fails if failed statements pile up
    // among the kept ones.
    EXPECT_LE(a().cachedStatementCount(), 128);
}

TEST_P(ConnectionTest, BoundAndUnboundStatementsReadTheSameValues)
{
    // Every kind of value the schema uses, read with and without a bound value.
    const QString columns =
        a().dialect().isPostgres()
            ? QStringLiteral(
                  "CAST(1 AS SMALLINT) AS s, 2 AS i, CAST(9000000000 AS BIGINT) AS b, "
                  "CAST(-5 AS BIGINT) AS nb, CAST(2.5 AS NUMERIC(10,2)) AS n, "
                  "CAST(1.25 AS DOUBLE PRECISION) AS f, CAST(0.5 AS REAL) AS r, TRUE AS t, "
                  "CAST('2024-03-20' AS DATE) AS d, CAST('10:30:05' AS TIME) AS tm, "
                  "CAST('2024-03-20 10:30:05.120' AS TIMESTAMP) AS ts, "
                  "CAST('\\x00ff41' AS BYTEA) AS by, 'متن' AS tx, CAST(NULL AS INTEGER) AS ni, "
                  "CAST(NULL AS TEXT) AS nt, CAST(NULL AS TIMESTAMP) AS nts, "
                  "CAST('abc' AS VARCHAR(10)) AS v, CAST('x' AS CHAR(3)) AS c")
            : QStringLiteral("1 AS s, 2 AS i, 9000000000 AS b, 2.5 AS n, 'متن' AS tx, NULL AS ni, "
                             "x'00ff41' AS by");
    const db::Rows plain = a().query(QStringLiteral("SELECT ") + columns);
    // The condition holds, so it adds a bound value without changing the single row. The later
    // reads compare 2, 3 and 4 instead, which makes each a text of its own that cannot reuse the
    // statement of another.
    const db::Rows bound =
        a().query(QStringLiteral("SELECT ") + columns + QStringLiteral(" WHERE 1 = ?"), {1});
    const db::Rows cached =
        a().queryCached(QStringLiteral("SELECT ") + columns + QStringLiteral(" WHERE 2 = ?"), {2});
    const db::Rows direct = readAll(a(), QStringLiteral("SELECT ") + columns);
    const db::Rows directBound =
        readAll(a(), QStringLiteral("SELECT ") + columns + QStringLiteral(" WHERE 3 = ?"), {3});
    ASSERT_EQ(plain.size(), 1);
    for (const db::Rows* other : {&bound, &cached, &direct, &directBound}) {
        ASSERT_EQ(other->columns, plain.columns);
        ASSERT_EQ(other->size(), 1);
        for (int c = 0; c < plain.columns.size(); ++c) {
            const QVariant p = plain.value(0, c), q = other->value(0, c);
            EXPECT_EQ(q.typeId(), p.typeId()) << qPrintable(plain.columns[c]);
            EXPECT_EQ(q.isNull(), p.isNull()) << qPrintable(plain.columns[c]);
            EXPECT_EQ(q, p) << qPrintable(plain.columns[c]);
        }
    }
    // Read in place, each value of a kind it knows is the value as read.
    int cellRows = 0;
    a().readCells(
        QStringLiteral("SELECT ") + columns + QStringLiteral(" WHERE 4 = ?"), {4},
        [&](const QStringList& names, int) { EXPECT_EQ(names, plain.columns); },
        [&](const db::RowCells& cells) {
            ++cellRows;
            for (int c = 0; c < plain.columns.size(); ++c) {
                const QVariant p = plain.value(0, c);
                const QString name = plain.columns[c];
                EXPECT_EQ(cells.value(c), p) << qPrintable(name);
                // Whatever kind the cell claims, its own accessor must give the same value as the
                // plain query. A wrong kind shows up as a wrong number or text.
                switch (cells.kind(c)) {
                case db::RowCells::Kind::Null:
                    EXPECT_TRUE(p.isNull()) << qPrintable(name);
                    break;
                case db::RowCells::Kind::Integer:
                    EXPECT_EQ(cells.integer(c), p.toLongLong()) << qPrintable(name);
                    break;
                case db::RowCells::Kind::Real:
                    EXPECT_EQ(cells.real(c), p.toDouble()) << qPrintable(name);
                    break;
                case db::RowCells::Kind::Text:
                    EXPECT_EQ(QString::fromUtf8(cells.utf8(c)), p.toString()) << qPrintable(name);
                    break;
                // Only the bytes, boolean, date, time and timestamp columns may end up here. An
                // integer, numeric or text column without a kind of its own fails the test.
                case db::RowCells::Kind::Other:
                    EXPECT_TRUE(name == u"by" || name == u"t" || name == u"d" || name == u"tm" ||
                                name == u"ts")
                        << qPrintable(name);
                    break;
                }
            }
        });
    // The checks above sit inside a callback and would pass unnoticed if it did not run.
    EXPECT_EQ(cellRows, 1);
    // changed rows are counted alike
    a().exec(QStringLiteral("CREATE TABLE rz_counted (v INTEGER)"));
    // Adding 1 where v > 1 turns 1, 2, 3 into 1, 3, 4 and changes two rows. The DELETE of v >= 3
    // then removes those two.
    a().exec(QStringLiteral("INSERT INTO rz_counted (v) VALUES (1), (2), (3)"));
    EXPECT_EQ(a().exec(QStringLiteral("UPDATE rz_counted SET v = v + ? WHERE v > 1"), {1}), 2);
    EXPECT_EQ(a().execCached(QStringLiteral("DELETE FROM rz_counted WHERE v >= ?"), {3}), 2);
}

TEST_P(ConnectionTest, RowsReadOneAtATimeAreThoseOfTheQuery)
{
    // Many rows sharing few date-times, a null among them, inside a transaction.
    db::Tx tx(a());
    a().exec(QStringLiteral("CREATE TABLE rz_each (k INTEGER, d TIMESTAMP, t VARCHAR(20))"));
    // Every seventh k has a typed null for its date; the others share 15 date-times, from five
    // days and three hours. For example, k = 8 gives 4 January at 02:15.
    for (int k = 0; k < 300; ++k)
        a().execCached(QStringLiteral("INSERT INTO rz_each (k, d, t) VALUES (?, ?, ?)"),
                       {k,
                        k % 7 == 0
                            ? QVariant(QMetaType(QMetaType::QDateTime))
                            : QVariant(QDateTime(QDate(2026, 1, 1 + k % 5), QTime(k % 3, 15))),
                        QStringLiteral("ردیف %1").arg(k)});
    const QString select = QStringLiteral("SELECT k, d, t FROM rz_each WHERE k >= ? ORDER BY k");
    const db::Rows plain = a().query(select, {10});
    // Starts at a value that neither backend is expected to report, so a first callback that did
    // not run would show.
    int count = -2;
    const db::Rows direct = readAll(a(), select, {10}, &count);
    // Rows 10 to 299 make 290. SQLite steps through its rows and cannot tell their number
    // beforehand, hence the -1.
    EXPECT_EQ(count, a().dialect().isPostgres() ? 290 : -1);
    ASSERT_EQ(direct.columns, plain.columns);
    ASSERT_EQ(direct.size(), 290);
    ASSERT_EQ(plain.values, direct.values);
    // Checks the dates against the formula that made them. Comparing the two reads alone would
    // miss a mistake they share, such as a date carried over into a row that has a null or another
    // date.
    for (int r = 0; r < direct.size(); ++r) {
        const int k = direct.value(r, 0).toInt();
        if (k % 7 == 0)
            EXPECT_TRUE(direct.value(r, 1).isNull()) << k;
        else
            EXPECT_EQ(db::toDateTime(direct.value(r, 1)),
                      QDateTime(QDate(2026, 1, 1 + k % 5), QTime(k % 3, 15)))
                << k;
    }
    // The table was created in this transaction. Once it is committed, the statements refused
    // below each stand alone and cannot take the table or its rows with them.
    tx.commit();

    // A refused statement, a text of two statements and a failing reader throw; the
    // connection goes on.
    struct Case {
        const char* sql;
        QVariantList params;
    };
    // A missing table, two statements in one text and a placeholder without a value. The count of
    // 300 after each shows that the DELETE in the second text did not run.
    for (const Case& c : {Case{"SELECT nothing FROM rz_none", {}},
                          Case{"SELECT k FROM rz_each; DELETE FROM rz_each", {}},
                          Case{"SELECT k FROM rz_each WHERE k = ?", {}}}) {
        EXPECT_THROW(readAll(a(), QString::fromLatin1(c.sql), c.params), db::DbError) << c.sql;
        EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM rz_each")).toInt(), 300) << c.sql;
    }
    int seen = 0;
    EXPECT_THROW(a().readEach(
                     select, {0}, [](const QStringList&, int) {},
                     [&](const QVariantList&) {
                         // Thrown by the reader, not the database, on the third row. It must come
                         // out of readEach unchanged in type, and seen staying at 3 shows that no
                         // further row was delivered.
                         if (++seen == 3) throw db::DbError(QStringLiteral("stop"));
                     }),
                 db::DbError);
    EXPECT_EQ(seen, 3);
    // The same text was abandoned midway just above and must now start afresh: k from 295 to 299
    // gives 5 rows.
    EXPECT_EQ(readAll(a(), select, {295}).size(), 5);

    // The same text read inside a read of it; then again once its table was made anew.
    QList<int> outer, inner;
    // The outer read yields 298 and 299, and for each of them the inner one finds the single row
    // 299. If both shared one running statement, the inner read would rewind or end the outer.
    a().readEach(
        select, {298}, [](const QStringList&, int) {},
        [&](const QVariantList& values) {
            outer << values.value(0).toInt();
            inner << int(readAll(a(), select, {299}).size());
        });
    EXPECT_EQ(outer, (QList<int>{298, 299}));
    EXPECT_EQ(inner, (QList<int>{1, 1}));
    // The new table puts x in front of k, so a column position remembered from the old table would
    // give 1 where 7 is expected.
    a().exec(QStringLiteral("DROP TABLE rz_each"));
    a().exec(QStringLiteral("CREATE TABLE rz_each (x INTEGER, k INTEGER, d TIMESTAMP, t TEXT)"));
    a().exec(QStringLiteral("INSERT INTO rz_each (x, k, t) VALUES (1, 7, 'n')"));
    const db::Rows anew = readAll(a(), select, {0});
    ASSERT_EQ(anew.size(), 1);
    EXPECT_EQ(anew.value(0, 0).toInt(), 7);
    EXPECT_EQ(anew.value(0, 2).toString(), QStringLiteral("n"));
}

// Statements run each alone: a failing one is undone by itself, the others keep their work,
// whether they went to the database together or one by one.
TEST_P(ConnectionTest, StatementsRunEachAloneKeepTheWorkOfThoseThatDoNotFail)
{
    a().exec(QStringLiteral("INSERT INTO p_states (id, name) VALUES (1, 'a'), (2, 'b'), (3, 'c')"));
    db::Tx tx(a());
    // The missing table and the repeated id 3 fail, which gives the 2 expected here. One failure
    // sits in the middle and one at the end, so the update of id 3 shows that work after a failure
    // still goes on.
    EXPECT_EQ(db::execEachAlone(a(), {QStringLiteral("DELETE FROM p_states WHERE id = 1"),
                                      QStringLiteral("UPDATE p_states SET name = 'x' WHERE id = 2"),
                                      QStringLiteral("DELETE FROM no_such_table"),
                                      QStringLiteral("UPDATE p_states SET name = 'y' WHERE id = 3"),
                                      QStringLiteral("INSERT INTO p_states (id, name) VALUES "
                                                     "(3, 'dup')")}),
              2);
    // Whatever was opened to isolate the statements is closed again, leaving only tx.
    EXPECT_EQ(a().transactionDepth(), 1);
    // The result is 0 when nothing fails. The UPDATE needs the row the INSERT before it creates,
    // so the statements must run in the order given.
    EXPECT_EQ(
        db::execEachAlone(a(), {QStringLiteral("INSERT INTO p_states (id, name) VALUES (4, "
                                               "'d')"),
                                QStringLiteral("UPDATE p_states SET name = 'z' WHERE id = 4")}),
        0);
    tx.commit();
    const db::Rows rows = a().query(QStringLiteral("SELECT id, name FROM p_states ORDER BY id"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]["id"].toInt(), 2);
    EXPECT_EQ(rows[0]["name"].toString(), QStringLiteral("x"));
    EXPECT_EQ(rows[1]["name"].toString(), QStringLiteral("y"));
    EXPECT_EQ(rows[2]["name"].toString(), QStringLiteral("z"));
}

namespace
{
// Notes what it is asked and refuses every write while `refuse` is set.
class NotingGate : public db::WriteGate
{
public:
    QList<Kind> asked;
    bool refuse = false;
    void beforeWrite(Kind kind) override
    {
        // Noted before the refusal, so asked holds the refused writes as well.
        asked << kind;
        if (refuse) throw db::DbError(QStringLiteral("refused"));
    }
    // A clone's gate refuses or not as this one did when the clone was made.
    std::unique_ptr<db::WriteGate> gateForClone(db::Connection& clone) const override;

private:
    // Only declared here, because it derives from NotingGate, which is not complete until its
    // closing brace.
    class OwnedGate;
};
class NotingGate::OwnedGate : public NotingGate
{
public:
    // The gate registers itself with the connection and takes itself off in its destructor, so the
    // connection is not left with a pointer to a dead gate. The connection must outlive it, since
    // the destructor uses m_c.
    explicit OwnedGate(db::Connection& c) : m_c(c) { m_c.addScopedData(this); }
    ~OwnedGate() override { m_c.removeScopedData(this); }

private:
    db::Connection& m_c;
};
std::unique_ptr<db::WriteGate> NotingGate::gateForClone(db::Connection& clone) const
{
    // Only the refuse flag is carried over, and asked starts empty. The gate is already registered
    // on the clone when it is returned, but whoever receives the pointer owns it and decides how
    // long it stays there.
    auto gate = std::make_unique<OwnedGate>(clone);
    gate->refuse = refuse;
    return gate;
}
} // namespace

TEST(WriteKind, OfEachFormOfStatement)
{
    using Kind = db::WriteGate::Kind;
    // The kind depends on the statement, not on the words in it: comments are skipped, and text in
    // quotes does not count as a write. A later statement or a WITH part that writes does count,
    // while creating a temporary table does not.
    const struct {
        const char* sql;
        std::optional<Kind> kind;
    } cases[] = {
        {"SELECT * FROM t", std::nullopt},
        {"  -- a note\n /* x */ insert into t values (1)", Kind::Insert},
        {"REPLACE INTO t VALUES (1)", Kind::Insert},
        {"update t set a = 'delete'", Kind::Update},
        {"DELETE FROM t", Kind::Delete},
        {"TRUNCATE TABLE t", Kind::Delete},
        {"SELECT 'update'; DELETE FROM t", Kind::Delete},
        {"WITH x AS (SELECT 1) UPDATE t SET a = 1", Kind::Update},
        {"WITH x AS (DELETE FROM t RETURNING a) SELECT * FROM x", Kind::Delete},
        {"WITH x AS (SELECT 'insert' AS \"delete\") SELECT * FROM x", std::nullopt},
        {"CREATE TEMP TABLE x (a int)", std::nullopt},
        {"BEGIN", std::nullopt},
    };
    // The forms are tried for both dialects, and the answer must be the same.
    for (const auto& c : cases)
        for (const bool postgres : {false, true})
            EXPECT_EQ(db::writeKindOf(QString::fromUtf8(c.sql), postgres), c.kind) << c.sql;
    // Temporary tables are the session's scratch.
    const QSet<QString> scratch = {QStringLiteral("tmp_12")};
    // TMP_12 in quotes still matches the lower-case entry, and temp.x is spared by its prefix
    // though it is not in the set. Only the target matters: one write to t among scratch writes
    // counts, and so does an update of t that merely reads tmp_12.
    const struct {
        const char* sql;
        std::optional<Kind> kind;
    } scratchCases[] = {
        {"INSERT INTO tmp_12 SELECT * FROM t", std::nullopt},
        {"insert or replace into \"TMP_12\" values (1)", std::nullopt},
        {"UPDATE temp.x SET a = 1", std::nullopt},
        {"DELETE FROM tmp_12; DELETE FROM t", Kind::Delete},
        {"TRUNCATE TABLE tmp_12", std::nullopt},
        {"UPDATE t SET a = (SELECT a FROM tmp_12)", Kind::Update},
    };
    for (const auto& c : scratchCases)
        EXPECT_EQ(db::writeKindOf(QString::fromUtf8(c.sql), false, scratch), c.kind) << c.sql;
}

// The gate is asked before every statement that writes, whichever call runs it, and its
// refusal stops the statement.
TEST_P(ConnectionTest, AWriteGateIsAskedBeforeEveryWriteAndItsRefusalStopsIt)
{
    a().exec(QStringLiteral("CREATE TABLE gated (a integer)"));
    NotingGate gate;
    // The connection gets the address of a local, so the gate has to be taken off before this test
    // ends.
    a().addScopedData(&gate);
    a().exec(QStringLiteral("INSERT INTO gated VALUES (1)"));
    a().execCached(QStringLiteral("UPDATE gated SET a = 2"));
    // No row has a = 5, yet the gate is asked, because the form of the statement decides and not
    // its effect. It also shows that a write sent through a query call is not missed.
    a().queryCached(QStringLiteral("DELETE FROM gated WHERE a = 5 RETURNING a"));
    a().query(QStringLiteral("SELECT * FROM gated"));
    a().scalarCached(QStringLiteral("SELECT COUNT(*) FROM gated"));
    using Kind = db::WriteGate::Kind;
    EXPECT_EQ(gate.asked, (QList<Kind>{Kind::Insert, Kind::Update, Kind::Delete}));

    // A temporary table of its own is written freely.
    a().exec(QStringLiteral("CREATE TEMP TABLE gated_scratch (a integer)"));
    a().exec(QStringLiteral("INSERT INTO gated_scratch VALUES (1)"));
    EXPECT_EQ(gate.asked.size(), 3);

    // From here each way of running a write is refused: without values, through a kept statement
    // and with a bound value.
    gate.refuse = true;
    EXPECT_THROW(a().exec(QStringLiteral("INSERT INTO gated VALUES (3)")), db::DbError);
    EXPECT_THROW(a().execCached(QStringLiteral("DELETE FROM gated")), db::DbError);
    EXPECT_THROW(a().exec(QStringLiteral("INSERT INTO gated VALUES (?)"), {4}), db::DbError);
    a().removeScopedData(&gate);
    // One row with the value 2 is what the permitted INSERT and UPDATE left, so neither refused
    // insert nor the DELETE reached the table.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM gated")).toInt(), 1);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT a FROM gated")).toInt(), 2);
}

// A write the gate refused inside a transaction keeps the transaction from committing, even when
// the caller caught the refusal (inside a savepoint too): the commit undoes everything and throws
// the refusal. The next transaction starts clean.
TEST_P(ConnectionTest, ATransactionWithARefusedWriteDoesNotCommit)
{
    a().exec(QStringLiteral("CREATE TABLE gated (a integer)"));
    NotingGate gate;
    a().addScopedData(&gate);
    const auto count = [&] {
        return a().scalar(QStringLiteral("SELECT COUNT(*) FROM gated")).toInt();
    };
    for (const bool inSavepoint : {false, true}) {
        SCOPED_TRACE(inSavepoint ? "in a savepoint" : "in the transaction");
        db::Tx tx(a());
        a().exec(QStringLiteral("INSERT INTO gated VALUES (1)"));
        gate.refuse = true;
        if (inSavepoint) {
            // The refusal is caught within the savepoint and step is then committed as if nothing
            // had happened. That commit must not make the outer transaction forget it.
            db::Tx step(a());
            try {
                a().exec(QStringLiteral("INSERT INTO gated VALUES (2)"));
            } catch (const db::DbError&) {
            }
            step.commit();
        } else {
            try {
                a().exec(QStringLiteral("INSERT INTO gated VALUES (2)"));
            } catch (const db::DbError&) {
            }
        }
        // The gate gives way again, so the insert of 3 succeeds. A later write that is allowed
        // must not clear the earlier refusal.
        gate.refuse = false;
        a().exec(QStringLiteral("INSERT INTO gated VALUES (3)"));
        try {
            tx.commit();
            ADD_FAILURE() << "committed";
        } catch (const db::DbError& e) {
            // The text is the gate's own, so the commit passes on the original refusal and not a
            // general error.
            EXPECT_EQ(e.text(), QStringLiteral("refused"));
        }
        EXPECT_EQ(a().transactionDepth(), 0);
        // The rows 1 and 3 were both accepted when written, and both have to go. It also leaves
        // the table empty for the second round and for the count of 1 further down.
        EXPECT_EQ(count(), 0);
    }
    {
        db::Tx tx(a());
        a().exec(QStringLiteral("INSERT INTO gated VALUES (4)"));
        tx.commit();
    }
    EXPECT_EQ(count(), 1);

    // A clone carries the gate its gate makes for it.
    gate.refuse = true;
    // The clone is made while refuse is set, so the gate made for it refuses too. Declared after
    // gate, the clone is destroyed before it.
    const std::unique_ptr<db::Connection> clone = a().clone();
    EXPECT_THROW(clone->exec(QStringLiteral("INSERT INTO gated VALUES (5)")), db::DbError);
    a().removeScopedData(&gate);
    // Row 4 is still the only one, so the clone's insert of 5 did not reach the shared table.
    EXPECT_EQ(count(), 1);
}
