/*
 * Checks that a DeferredCheckpoints object raises SQLite's wal_autocheckpoint while it lives and
 * restores the earlier value when destroyed. The test runs once with a transaction inside the
 * object's scope and once with the object inside an open transaction.
 */
#include "db/connection.h"
#include "db/deferred_checkpoints.h"
#include "db/transaction.h"
#include "support/db_fixture.h"

using namespace rztest;

class DeferredCheckpointsTest : public DbTest
{
protected:
    int pages() { return a().scalar(QStringLiteral("PRAGMA wal_autocheckpoint")).toInt(); }
};

RZ_INSTANTIATE_DB_TEST(DeferredCheckpointsTest);

TEST_P(DeferredCheckpointsTest, LogGrowsFartherWhileAliveAndTheSettingComesBack)
{
    if (!a().dialect().isSqlite()) {
        // Nothing to do on PostgreSQL, and nothing is done.
        db::DeferredCheckpoints deferred(a());
        EXPECT_EQ(a().scalar(QStringLiteral("SELECT 1")).toInt(), 1);
        return;
    }
    const int before = pages();
    ASSERT_GT(before, 0);
    // Strictly below kPages, or the check inside the scope could not tell a raised setting from an
    // untouched one.
    ASSERT_LT(before, db::DeferredCheckpoints::kPages);
    {
        db::DeferredCheckpoints deferred(a());
        EXPECT_EQ(pages(), db::DeferredCheckpoints::kPages);
        // Declared after deferred, so it is destroyed first: the commit happens while the raised
        // setting is still in force.
        db::Tx tx(a());
        a().exec(QStringLiteral("INSERT INTO al_parameters (paramname, paramvalue) VALUES (?, ?)"),
                 {QStringLiteral("RZ_DEFERRED"), QStringLiteral("v")});
        tx.commit();
    }
    EXPECT_EQ(pages(), before);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT paramvalue FROM al_parameters WHERE paramname = ?"),
                         {QStringLiteral("RZ_DEFERRED")})
                  .toString(),
              QStringLiteral("v"));
    // Ended inside a transaction, it gives the setting back and leaves the copy to a commit.
    {
        db::Tx tx(a());
        {
            db::DeferredCheckpoints deferred(a());
            EXPECT_EQ(pages(), db::DeferredCheckpoints::kPages);
        }
        EXPECT_EQ(pages(), before);
        tx.commit();
    }
}
