/*
 * Checks how a text too long for its column is refused. db::textTargetsOf, which tells what
 * placeholder goes straight into what column, is tested alone on SQL text. The other test writes
 * through several calls of the connection and expects a DbError with the text-too-long code and a
 * message naming the column and its length. It makes its own table, then drops it and makes it
 * again with another length to show that the limit follows the table.
 */
#include "db/connection.h"
#include "db/db_error.h"
#include "db/sql_tokenizer.h"
#include "db/text_lengths.h"
#include "db/transaction.h"
#include "support/db_fixture.h"

using namespace rztest;

// Which bound value goes into which column, for the statements the program writes with.
TEST(TextTargets, ValuesBoundStraightToColumnsAreFound)
{
    using T = QList<QPair<int, QString>>;
    // The number is the placeholder's place in the whole statement, from 0, counting those not
    // reported. SET a = ?, b = COALESCE(b, ?), c = ? gives 0 for a and 2 for c, because the one
    // between is a function's argument and not the column's value. In a CASE the THEN and ELSE
    // values are reported, a WHEN comparison is not. When nothing is found, the table name is
    // empty too.
    struct Case {
        const char* sql;
        const char* table;
        T columns;
    } const cases[] = {
        {"INSERT INTO t (a, b, c) VALUES (?, ?, ?)", "t", T{{0, "a"}, {1, "b"}, {2, "c"}}},
        {"insert into \"T\" (\"A\", b) values (?, lower(?)) RETURNING *", "t", T{{0, "a"}}},
        {"INSERT INTO t (a, b) VALUES (?, 0), (?, ?)", "t", T{{0, "a"}, {1, "a"}, {2, "b"}}},
        {"INSERT INTO main.t (a) VALUES (?) ON CONFLICT (a) DO UPDATE SET a = ?", "t", T{{0, "a"}}},
        {"UPDATE t SET a = ?, b = COALESCE(b, ?), c = ? WHERE id = ?", "t", T{{0, "a"}, {2, "c"}}},
        {"UPDATE t SET isconfirmed = 0, letterno = CASE WHEN TRIM(letterno) <> '' THEN letterno "
         "ELSE ? END, d = COALESCE(d, ?) WHERE id = ?",
         "t", T{{0, "letterno"}}},
        {"UPDATE t SET a = CASE WHEN b = ? THEN ? ELSE ? END WHERE id = ?", "t",
         T{{1, "a"}, {2, "a"}}},
        {"UPDATE t AS x SET a = (SELECT ? FROM u) FROM u WHERE x.id = ?", "", T{}},
        {"INSERT INTO t (a) SELECT ? FROM u", "", T{}},
        {"SELECT ? FROM t", "", T{}},
        {"UPDATE t SET a = $1", "", T{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const db::TextTargets t =
            db::textTargetsOf(QString::fromUtf8(c.sql), db::SqlDialect::Postgres);
        EXPECT_EQ(t.table, QLatin1String(c.table));
        EXPECT_EQ(t.columns, c.columns);
    }
}

class TextLengthTest : public DbTest
{
};
RZ_INSTANTIATE_DB_TEST(TextLengthTest);

// A text longer than its column is refused before the database sees it, the same on both
// backends (SQLite would keep it, PostgreSQL would refuse without naming the column); a text
// that fits, counted in characters, is written whole.
TEST_P(TextLengthTest, ATextLongerThanItsColumnIsRefusedOnEveryWritePath)
{
    a().exec(QStringLiteral("CREATE TABLE rz_len (id INTEGER NOT NULL PRIMARY KEY, code "
                            "VARCHAR(5), note TEXT)"));
    // Five characters fill VARCHAR(5) exactly, though they take ten bytes in UTF-8; tooLong has
    // one more.
    const QString fits = QStringLiteral("ابپتث");
    const QString tooLong = QStringLiteral("ابپتثج");
    a().exec(QStringLiteral("INSERT INTO rz_len (id, code, note) VALUES (?, ?, ?)"),
             {1, fits, QString(10000, u'x')});
    // Gives true only when a DbError came, after checking its code and message. An exception of
    // another type passes through and fails the test.
    const auto refused = [&](const std::function<void()>& write) {
        try {
            write();
        } catch (const db::DbError& e) {
            EXPECT_EQ(e.nativeCode(), QLatin1String(db::kTextTooLongCode));
            EXPECT_EQ(e.text(), db::textTooLongMessage(QStringLiteral("code"), 5));
            return true;
        }
        return false;
    };
    EXPECT_TRUE(refused([&] {
        a().exec(QStringLiteral("INSERT INTO rz_len (id, code) VALUES (?, ?)"), {2, tooLong});
    }));
    EXPECT_TRUE(refused([&] {
        a().execCached(QStringLiteral("UPDATE rz_len SET code = ? WHERE id = ?"), {tooLong, 1});
    }));
    EXPECT_TRUE(refused([&] {
        a().query(QStringLiteral("INSERT INTO rz_len (id, code) VALUES (?, ?) RETURNING id"),
                  {3, tooLong});
    }));
    // The throw comes before commit(), so the transaction ends uncommitted while the exception
    // unwinds.
    EXPECT_TRUE(refused([&] {
        db::Tx tx(a());
        a().scalarCached(QStringLiteral("INSERT INTO rz_len (id, code) VALUES (?, ?) RETURNING id"),
                         {4, tooLong});
        tx.commit();
    }));
    // a text with a blank past the length is refused too (PostgreSQL would drop the blank)
    EXPECT_TRUE(refused([&] {
        a().exec(QStringLiteral("UPDATE rz_len SET code = ? WHERE id = ?"), {fits + u' ', 1});
    }));
    // One row, with its first code: the refused inserts and updates left no trace.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM rz_len")).toInt(), 1);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT code FROM rz_len")).toString(), fits);
    // the table changed: the new length holds
    a().exec(QStringLiteral("DROP TABLE rz_len"));
    a().exec(QStringLiteral("CREATE TABLE rz_len (id INTEGER NOT NULL PRIMARY KEY, code "
                            "VARCHAR(8))"));
    // The same SQL text with the same value was refused above. A remembered length of 5 would
    // refuse it again, while its 6 characters fit into 8.
    a().exec(QStringLiteral("INSERT INTO rz_len (id, code) VALUES (?, ?)"), {1, tooLong});
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT code FROM rz_len")).toString(), tooLong);
}
