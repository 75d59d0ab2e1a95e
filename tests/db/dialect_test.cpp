/*
 * Runs the SQL fragments that a Dialect hands out against the real backend, so each is judged by
 * its result and not by its spelling. Where the backends differ, the test branches on isSqlite()
 * or backend(). Several tests create rz_probe and leave it there, so they rely on the fixture
 * giving each test a database without that table.
 */
#include "db/connection.h"
#include "db/db_error.h"
#include "db/dialect.h"
#include "db/sql_tokenizer.h"
#include "db/transaction.h"
#include "db/values.h"
#include "support/db_fixture.h"

#include <algorithm>

using namespace rztest;

class DialectTest : public DbTest
{
};

RZ_INSTANTIATE_DB_TEST(DialectTest);

TEST_P(DialectTest, TextsOfEachBackendRunOnIt)
{
    const db::Dialect& d = a().dialect();
    a().exec(QStringLiteral("CREATE TABLE rz_probe (id INTEGER NOT NULL PRIMARY KEY, code "
                            "VARCHAR(10), pic %1, since TIMESTAMP)")
                 .arg(d.blobType()));
    a().exec(QStringLiteral("CREATE INDEX ix_rz_probe_code ON rz_probe (code)"));
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end. Nine counts three escaped bytes, the five characters of " zero" and the literal's
    // closing zero, so a zero stands at both ends.
    const QByteArray bytes("\x00\x01\xff zero", 9);
    a().exec(QStringLiteral("INSERT INTO rz_probe (id, code, pic, since) VALUES (?, ?, ?, ?)"),
             {1, QStringLiteral("a"), bytes, QDateTime(QDate(2024, 2, 29), QTime(10, 0))});
    // Row 2 leaves pic and since null; the null check on the added years below depends on that.
    a().exec(QStringLiteral("INSERT INTO rz_probe (id, code) VALUES (2, 'b')"));

    // binary data comes back whole
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT pic FROM rz_probe WHERE id = 1")).toByteArray(),
              bytes);

    // a typed null stands in a union beside values of its type
    const db::Rows nulls = a().query(QStringLiteral("SELECT code FROM rz_probe WHERE id = 1 UNION "
                                                    "ALL SELECT %1 ORDER BY 1")
                                         .arg(d.typedNull(QStringLiteral("VARCHAR(10)"))));
    ASSERT_EQ(nulls.size(), 2);
    // Either position is accepted because the backends sort nulls differently: SQLite puts them
    // first, PostgreSQL last by default.
    EXPECT_TRUE(nulls.value(0, 0).isNull() || nulls.value(1, 0).isNull());

    // years added to a stored time, compared as values
    const QString later = d.addYears(QStringLiteral("since"), 20);
    // 2024 and 2044 are both leap years, so 29 February survives the addition and no rule for a
    // missing day comes into play.
    EXPECT_EQ(db::toDateTime(
                  a().scalar(QStringLiteral("SELECT %1 FROM rz_probe WHERE id = 1").arg(later))),
              QDateTime(QDate(2044, 2, 29), QTime(10, 0)));
    // Only row 1 counts: 29 February 10:00 is after 28 February 00:00, while row 2 gives null,
    // which no comparison accepts.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM rz_probe WHERE %1 > ?").arg(later),
                         {QDateTime(QDate(2044, 2, 28), QTime(0, 0))})
                  .toInt(),
              1);
    EXPECT_TRUE(
        a().scalar(QStringLiteral("SELECT %1 FROM rz_probe WHERE id = 2").arg(later)).isNull());

    // rows read to be changed, with and without a table alias
    {
        // Row locks last only until their transaction ends, so the locking reads are made inside
        // one.
        db::Tx tx(a());
        EXPECT_EQ(a().query(QStringLiteral("SELECT id FROM rz_probe WHERE id = 1") + d.forUpdate())
                      .size(),
                  1);
        EXPECT_EQ(a().query(QStringLiteral("SELECT p.id FROM rz_probe p WHERE p.id = 2") +
                            d.forUpdate(QStringLiteral("p")))
                      .size(),
                  1);
        tx.commit();
    }

    // a column kept from its index still finds its rows
    EXPECT_EQ(
        a().scalar(
               QStringLiteral("SELECT id FROM rz_probe WHERE %1code = ?").arg(d.unindexedPrefix()),
               {QStringLiteral("b")})
            .toInt(),
        2);

    // the tokenizer's rules: PostgreSQL's dollar quotes are one token, SQLite's are not
    const QList<db::SqlToken> tokens =
        db::tokenizeSql(QStringLiteral("SELECT $x$a;b$x$"), d.tokenDialect());
    // The text holds a semicolon between $x$ marks. Read as a dollar quote, "$x$a;b$x$" is a
    // single token; otherwise the semicolon stands free and would count as the end of a statement.
    const bool oneString = std::any_of(tokens.begin(), tokens.end(), [](const db::SqlToken& t) {
        return t.kind == db::SqlTokenKind::DollarString;
    });
    EXPECT_EQ(oneString, backend() == Backend::PostgreSQL);
}

TEST_P(DialectTest, ColumnTakesItsNewType)
{
    const db::Dialect& d = a().dialect();
    a().exec(QStringLiteral("CREATE TABLE rz_probe (id INTEGER NOT NULL PRIMARY KEY, name "
                            "VARCHAR(5))"));
    a().exec(QStringLiteral("INSERT INTO rz_probe (id, name) VALUES (1, 'abc')"));
    // The change comes as a list of statements, which are run in the order given. Row 1 is stored
    // beforehand so that the change is made on a table with data.
    for (const QString& s : d.changeColumnType(QStringLiteral("rz_probe"), QStringLiteral("name"),
                                               QStringLiteral("VARCHAR(40)")))
        a().exec(s);
    // At 23 characters it is too long for the old VARCHAR(5) and fits the new VARCHAR(40), so it
    // shows which length is in force.
    const QString longer = QStringLiteral("a text longer than five");
    if (d.isSqlite()) {
        // SQLite keeps the declared type; the length check follows it (or the dictionary's).
        EXPECT_THROW(
            a().exec(QStringLiteral("INSERT INTO rz_probe (id, name) VALUES (2, ?)"), {longer}),
            db::DbError);
        return;
    }
    a().exec(QStringLiteral("INSERT INTO rz_probe (id, name) VALUES (2, ?)"), {longer});
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT name FROM rz_probe WHERE id = 2")).toString(),
              longer);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT name FROM rz_probe WHERE id = 1")).toString(),
              QStringLiteral("abc"));
}

TEST_P(DialectTest, OneInsertTakesItsShareOfValues)
{
    const int values = a().dialect().valuesPerInsert();
    // With fewer than two values the division below would give no rows, and the INSERT would have
    // no tuples.
    ASSERT_GE(values, 2);
    a().exec(QStringLiteral("CREATE TABLE rz_probe (a INTEGER, b INTEGER)"));
    // Two values go into each row, so an odd limit leaves one unused: 999 would give 499 rows and
    // 998 values.
    const int rows = values / 2;
    QStringList tuples;
    QVariantList params;
    for (int i = 0; i < rows; ++i) {
        tuples << QStringLiteral("(?, ?)");
        // The values of a row cancel out, such as 3 and -3, so the sum must be 0. The row count is
        // checked as well, since missing pairs would leave the sum unchanged.
        params << i << -i;
    }
    a().exec(QStringLiteral("INSERT INTO rz_probe (a, b) VALUES ") + tuples.join(u','), params);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM rz_probe")).toInt(), rows);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT SUM(a + b) FROM rz_probe")).toInt(), 0);
}

TEST_P(DialectTest, StoredFunctionIsMadeWhereTheProgramDoesNotGiveIt)
{
    const QStringList statements = a().dialect().storedFunction(
        QStringLiteral("CREATE OR REPLACE FUNCTION rz_probe_twice(v INTEGER) RETURNS INTEGER "
                       "LANGUAGE sql IMMUTABLE AS $fn$ SELECT v * 2 $fn$"));
    // An empty list makes this loop do nothing, so the same code serves both backends.
    for (const QString& s : statements)
        a().exec(s);
    if (backend() == Backend::SQLite) {
        // SQLite gets its functions from the program: nothing is run on it.
        EXPECT_TRUE(statements.isEmpty());
        return;
    }
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT rz_probe_twice(21)")).toInt(), 42);
}
