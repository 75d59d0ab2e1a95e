/*
 * Tests three ways to keep a connection from writing: a ReadOnlyRun over several queries, a single
 * readOnlyQuery, and a connection made read-only until it is reopened. The same list of writes is
 * tried against the first two, and rows whose names start with RZ_RO show whether anything
 * changed. Another test checks that the time limit stops a statement and does not outlast the
 * call.
 */
#include "db/connection.h"
#include "db/db_error.h"
#include "db/read_only.h"
#include "db/statement_limit.h"
#include "db/transaction.h"
#include "support/db_fixture.h"

#include <QElapsedTimer>

using namespace rztest;

class ReadOnlyTest : public DbTest
{
protected:
    int parameterCount()
    {
        return a()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM al_parameters WHERE paramname "
                                   "LIKE 'RZ_RO%'"))
            .toInt();
    }
    void addParameter(const QString& name)
    {
        a().exec(QStringLiteral("INSERT INTO al_parameters (paramname, paramvalue) VALUES (?, ?)"),
                 {name, QStringLiteral("v")});
    }
};

RZ_INSTANTIATE_DB_TEST(ReadOnlyTest);

namespace
{

// The inserted name also starts with RZ_RO, so a write that got through would change
// parameterCount(). The last text hides its write behind a harmless SELECT.
const char* const kWrites[] = {
    "INSERT INTO al_parameters (paramname, paramvalue) VALUES ('RZ_RO9', 'w')",
    "DELETE FROM al_parameters WHERE paramname LIKE ?",
    "UPDATE al_parameters SET paramvalue = 'w' WHERE paramname LIKE ?",
    "CREATE TABLE rz_ro_probe (v INTEGER)",
    "SELECT 1; DELETE FROM al_parameters",
};

} // namespace

TEST_P(ReadOnlyTest, RunRefusesEveryWriteAndStaysUsable)
{
    addParameter(QStringLiteral("RZ_RO1"));
    {
        // The inner scope matters: the run has to end before the DELETE below may write on the
        // same connection.
        db::ReadOnlyRun run(a(), 5000);
        for (const char* sql : kWrites) {
            EXPECT_THROW(run.query(QString::fromLatin1(sql), {QStringLiteral("RZ_RO%")}),
                         db::DbError)
                << sql;
            // Refused again: a statement kept from the first try is not taken as checked.
            EXPECT_THROW(run.exists(QString::fromLatin1(sql), {QStringLiteral("RZ_RO%")}),
                         db::DbError)
                << sql;
        }
        // After ten refusals the run must still answer a plain read.
        EXPECT_TRUE(run.exists(QStringLiteral("SELECT 1 FROM al_parameters WHERE paramname = ?"),
                               {QStringLiteral("RZ_RO1")}));
    }
    EXPECT_EQ(parameterCount(), 1);
    // The connection writes again once the run ended.
    a().exec(QStringLiteral("DELETE FROM al_parameters WHERE paramname LIKE ?"),
             {QStringLiteral("RZ_RO%")});
    EXPECT_EQ(parameterCount(), 0);
}

TEST_P(ReadOnlyTest, OneQueryReadsTheCallersOpenWorkAndLeavesItOpen)
{
    // The row added next is not committed yet, so only a read on this same connection and
    // transaction can find it.
    db::Tx tx(a());
    addParameter(QStringLiteral("RZ_RO2"));
    // On PostgreSQL a failed statement blocks the rest of its transaction unless it is rolled back
    // to a savepoint. Each refusal must therefore be contained, or the read and the insert below
    // would fail.
    for (const char* sql : kWrites)
        EXPECT_THROW(
            db::readOnlyQuery(a(), QString::fromLatin1(sql), {QStringLiteral("RZ_RO%")}, 5000),
            db::DbError)
            << sql;
    const db::Rows rows = db::readOnlyQuery(
        a(), QStringLiteral("SELECT paramvalue FROM al_parameters WHERE paramname = ?"),
        {QStringLiteral("RZ_RO2")}, 5000);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.value(0, 0).toString(), QStringLiteral("v"));
    // The caller's transaction goes on and can still write and commit.
    addParameter(QStringLiteral("RZ_RO3"));
    tx.commit();
    // RZ_RO2 and RZ_RO3 remain. A leaked insert would give 3, and a leaked delete would have
    // removed RZ_RO2 and left 1.
    EXPECT_EQ(parameterCount(), 2);
}

TEST_P(ReadOnlyTest, LongStatementIsStoppedAtTheLimit)
{
    // The recursion has no end and n is never negative, so no row ever comes back. The limit has
    // to interrupt the engine at work and cannot wait for a first row.
    const QString endless = QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + "
                                           "1 FROM r) SELECT 1 FROM r WHERE n < 0");
    QElapsedTimer clock;
    clock.start();
    try {
        db::readOnlyQuery(a(), endless, {}, 300);
        ADD_FAILURE() << "not stopped";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(db::isStatementTimeLimit(e)) << e.text().toStdString();
    }
    // Far above the limit of 300, so a slow machine does not fail the test, yet it still bounds
    // how late the stop may come.
    EXPECT_LT(clock.elapsed(), 5000);
    // The limit ends with the run.
    EXPECT_EQ(a().scalar(QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 "
                                        "FROM r WHERE n < 200000) SELECT COUNT(*) FROM r"))
                  .toInt(),
              200000);
}

TEST_P(ReadOnlyTest, ConnectionMadeReadOnlyRefusesWritesUntilItIsOpenedAgain)
{
    // A connection of its own, so the fixture's shared one stays writable.
    std::unique_ptr<db::Connection> c = database().connect();
    EXPECT_FALSE(db::connectionOnlyReads(*c));
    db::makeConnectionReadOnly(*c);
    EXPECT_TRUE(db::connectionOnlyReads(*c));
    EXPECT_THROW(c->exec(QStringLiteral("INSERT INTO al_parameters (paramname, paramvalue) "
                                        "VALUES ('RZ_RO4', 'w')")),
                 db::DbError);
    // Reads still work in this state, and the count confirms that the refused insert left nothing
    // behind.
    EXPECT_EQ(c->scalar(QStringLiteral("SELECT COUNT(*) FROM al_parameters WHERE paramname = "
                                       "'RZ_RO4'"))
                  .toInt(),
              0);
    // The same object is closed and opened again, which shows that the read-only state belongs to
    // the open session and not to the object.
    c->close();
    c->open(database().settings());
    EXPECT_FALSE(db::connectionOnlyReads(*c));
}
