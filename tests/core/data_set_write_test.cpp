/*
 * Checks which old value a DataSet reports around an edit, and that aroundWrite can join the row's
 * write with other statements in one transaction. The tests edit al_users through a set and
 * compare it with what the table holds.
 */
#include "core/abort.h"
#include "core/data_set.h"
#include "db/connection.h"
#include "db/transaction.h"
#include "support/db_fixture.h"

using namespace rztest;

class DataSetWriteTest : public DemoDbTest
{
protected:
    std::unique_ptr<DataSet> users()
    {
        auto ds = std::make_unique<DataSet>(a());
        ds->setTable(QStringLiteral("al_users"), 909);
        ds->setUserId(1);
        ds->open();
        return ds;
    }
    // Reads the table, so an edit not yet posted does not show.
    QString storedName(int id)
    {
        return a()
            .scalar(QStringLiteral("SELECT name FROM al_users WHERE id = ?"), {id})
            .toString();
    }
};
RZ_INSTANTIATE_DB_TEST(DataSetWriteTest);

TEST_P(DataSetWriteTest, OldValueIsTheValueWhenEditingBegan)
{
    auto ds = users();
    const QString before = ds->text(QStringLiteral("name"));
    EXPECT_EQ(ds->oldValue(QStringLiteral("name")).toString(), before);
    ds->set(QStringLiteral("name"), QStringLiteral("نام تازه"));
    EXPECT_EQ(ds->oldValue(QStringLiteral("name")).toString(), before);
    EXPECT_EQ(ds->value(QStringLiteral("name")).toString(), QStringLiteral("نام تازه"));
    ds->post();
    // The post makes the written name the new starting point.
    EXPECT_EQ(ds->oldValue(QStringLiteral("name")).toString(), QStringLiteral("نام تازه"));
    ds->insert();
    // A new row has no earlier value, so the old one is null.
    EXPECT_TRUE(ds->oldValue(QStringLiteral("name")).isNull());
    ds->cancel();
}

TEST_P(DataSetWriteTest, AroundWriteSharesOneTransactionWithTheRow)
{
    auto ds = users();
    const int id = ds->value(QStringLiteral("id")).toInt();
    const QString before = storedName(id);
    // The other demo user, so the two updates touch different rows.
    const int other = id == 1 ? 3 : 1;
    bool fail = true;
    ds->aroundWrite = [&](DataSet&, const std::function<void()>& write) {
        db::Tx tx(a());
        a().exec(QStringLiteral("UPDATE al_users SET name = 'x' WHERE id = ?"), {other});
        write();
        // Leaving before commit makes tx undo both updates as it is destroyed.
        if (fail) throw Abort(QStringLiteral("رد شد"));
        tx.commit();
    };
    ds->set(QStringLiteral("name"), QStringLiteral("نام تازه"));
    EXPECT_THROW(ds->post(), Abort);
    // neither the row nor the write beside it reached the database
    EXPECT_EQ(storedName(id), before);
    EXPECT_NE(storedName(other), QStringLiteral("x"));
    EXPECT_TRUE(ds->isEditing());
    // The lambda captured fail by reference, so the same pending edit now commits.
    fail = false;
    ds->post();
    EXPECT_EQ(storedName(id), QStringLiteral("نام تازه"));
    EXPECT_EQ(storedName(other), QStringLiteral("x"));
    EXPECT_EQ(a().transactionDepth(), 0);
}
