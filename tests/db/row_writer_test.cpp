/*
 * Sends rows through db::RowWriter inside a transaction, then reads the tables back with plain
 * queries to see what was stored. Rows per write and streaming are varied, and each way of sending
 * must give the same result. The calls follow one path: open a Tx, build the writer on the same
 * connection, add rows, flush what still waits, commit, then look at the rejected count and the
 * table. Passes within a test reuse the same keys, so each one first deletes the rows from kFirst
 * up.
 */
#include "db/connection.h"
#include "db/row_writer.h"
#include "db/transaction.h"
#include "db/values.h"
#include "support/db_fixture.h"

#include <QDate>

using namespace rztest;

namespace
{

// Keys from here up belong to the tests. The deletes and count() keep to this range, so rows with
// smaller ids are neither removed nor counted.
constexpr qint64 kFirst = 5000000;

class RowWriterTest : public DbTest
{
protected:
    QString table() { return a().dialect().quoteIdentifier(QStringLiteral("p_states")); }
    QStringList both() { return {QStringLiteral("id"), QStringLiteral("name")}; }
    qint64 count()
    {
        return a()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM p_states WHERE id >= ?"), {kFirst})
            .toLongLong();
    }
    QString nameOf(qint64 id)
    {
        return a()
            .scalar(QStringLiteral("SELECT name FROM p_states WHERE id = ?"), {id})
            .toString();
    }
};
RZ_INSTANTIATE_DB_TEST(RowWriterTest);

struct WriterCase {
    const char* name;
    int rowsPerWrite;
    bool streaming;
};

// Rows the table refuses (a key already there, a key twice among the new rows) are left out
// alone and counted, whatever way the rows go out; every other row is written with its values.
TEST_P(RowWriterTest, RefusedRowsAreLeftOutAloneAndCounted)
{
    const WriterCase cases[] = {
        {"the backend's own number", 0, false},    {"streamed", 0, true},
        {"one statement a row", 1, false},         {"three rows a write", 3, false},
        {"three rows a write, streamed", 3, true},
    };
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.name);
        a().exec(QStringLiteral("DELETE FROM p_states WHERE id >= ?"), {kFirst});
        // Two keys are taken beforehand, +5 and +40, with a name the loop below does not write, so
        // a replaced row would show.
        a().exec(QStringLiteral("INSERT INTO p_states (id, name) VALUES (?, 'old'), (?, 'old')"),
                 {kFirst + 5, kFirst + 40});
        db::Tx tx(a());
        db::RowWriter writer(a(), table(), c.rowsPerWrite);
        writer.setStreaming(c.streaming);
        for (qint64 id = kFirst; id < kFirst + 100; ++id) {
            writer.add(both(), {id, QStringLiteral("s%1").arg(id - kFirst)});
            // The second +50 follows the first at once. Counted from one they are rows 51 and 52,
            // so when rows are taken in threes they fall into different writes (49 to 51, 52 to
            // 54).
            if (id == kFirst + 50) writer.add(both(), {id, QStringLiteral("again")});
        }
        // Other columns: the rows before go first.
        writer.add({QStringLiteral("name"), QStringLiteral("id")},
                   {QStringLiteral("last"), kFirst + 200});
        writer.flush();
        tx.commit();
        // The three are +5, +40 and the second +50. The loop's 100 keys less the 2 taken give 98
        // new rows; with the 2 old ones and +200 the count is 101.
        EXPECT_EQ(writer.rejected, 3);
        EXPECT_EQ(count(), 101);
        EXPECT_EQ(nameOf(kFirst + 5), QStringLiteral("old"));
        EXPECT_EQ(nameOf(kFirst + 40), QStringLiteral("old"));
        EXPECT_EQ(nameOf(kFirst + 50), QStringLiteral("s50"));
        EXPECT_EQ(nameOf(kFirst + 99), QStringLiteral("s99"));
        EXPECT_EQ(nameOf(kFirst + 200), QStringLiteral("last"));
    }
}

// Rows of a transaction rolled back are dropped with it; the writer then writes afresh.
TEST_P(RowWriterTest, DiscardedRowsAreNotWrittenAndTheWriterGoesOn)
{
    for (const bool streaming : {false, true}) {
        SCOPED_TRACE(streaming ? "streamed" : "not streamed");
        a().exec(QStringLiteral("DELETE FROM p_states WHERE id >= ?"), {kFirst});
        db::RowWriter writer(a(), table(), 10);
        writer.setStreaming(streaming);
        {
            db::Tx tx(a());
            for (qint64 id = kFirst; id < kFirst + 5; ++id)
                writer.add(both(), {id, QStringLiteral("x")});
            // The writer outlives the transaction. Rows left in it would go out with the later
            // flush, meet the same five keys of the second round, and rejected would not be 0.
            writer.discard();
        }
        EXPECT_EQ(count(), 0);
        db::Tx tx(a());
        for (qint64 id = kFirst; id < kFirst + 5; ++id)
            writer.add(both(), {id, QStringLiteral("y")});
        writer.flush();
        tx.commit();
        EXPECT_EQ(count(), 5);
        EXPECT_EQ(writer.rejected, 0);
    }
}

} // namespace

namespace
{

// Texts (with the characters COPY escapes) and days are stored the same whichever way the rows
// go out: as bound values of one statement a row, or in bulk.
TEST_P(RowWriterTest, TextsAndDaysAreStoredAsBoundValuesWouldBe)
{
    const QString master = a().dialect().quoteIdentifier(QStringLiteral("p_master_1"));
    const QStringList columns{QStringLiteral("f_cod"), QStringLiteral("f_nam"),
                              QStringLiteral("f_bdt")};
    // The rows hold values that are easily confused: an empty text and a null text, a typed null
    // date and an invalid QDate, and a text spelled like COPY's null marker.
    const QList<QVariantList> rows = {
        {kFirst, QStringLiteral("احمد رضايي"), QDate(1985, 3, 21)},
        {kFirst + 1, QStringLiteral("tab\there\\back\nline\rend"), QDate(2001, 12, 9)},
        {kFirst + 2, QString(QLatin1String("")), QVariant(QMetaType(QMetaType::QDate))},
        {kFirst + 3, QVariant(QMetaType(QMetaType::QString)), QDate()},
        {kFirst + 4, QStringLiteral("\\N"), QDate(1, 1, 1)},
    };
    QList<db::Rows> stored;
    // One statement a row goes first and gives the reference in stored[0]; the backend's own
    // number gives stored[1].
    for (const int rowsPerWrite : {1, 0}) {
        SCOPED_TRACE(rowsPerWrite);
        a().exec(QStringLiteral("DELETE FROM p_master_1 WHERE f_cod >= ?"), {kFirst});
        db::Tx tx(a());
        db::RowWriter writer(a(), master, rowsPerWrite);
        for (const QVariantList& row : rows)
            writer.add(columns, row);
        writer.flush();
        tx.commit();
        EXPECT_EQ(writer.rejected, 0);
        stored << a().query(QStringLiteral("SELECT f_cod, f_nam, f_bdt FROM p_master_1 WHERE "
                                           "f_cod >= ? ORDER BY f_cod"),
                            {kFirst});
    }
    ASSERT_EQ(stored[0].size(), rows.size());
    ASSERT_EQ(stored[1].size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        for (int c = 0; c < columns.size(); ++c) {
            EXPECT_EQ(stored[1].value(i, c), stored[0].value(i, c));
            // QString compares a null text equal to an empty one, so null has to be compared
            // apart.
            EXPECT_EQ(stored[1].value(i, c).isNull(), stored[0].value(i, c).isNull());
        }
    }
    // Both ways could be wrong alike, so some values are also held against the input itself.
    EXPECT_EQ(stored[1].value(1, 1).toString(), rows[1][1].toString());
    EXPECT_EQ(db::toDate(stored[1].value(0, 2)), QDate(1985, 3, 21));
    EXPECT_TRUE(stored[1].value(3, 1).isNull());
    EXPECT_TRUE(stored[1].value(3, 2).isNull());
}

} // namespace
