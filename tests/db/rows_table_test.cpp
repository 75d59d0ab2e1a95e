/*
 * Hands a flat list of values to the database as one table and checks that reading it gives what
 * binding the values one by one would give. The values lie row after row, and the number of
 * columns cuts the list into rows. db::jsonTable and db::jsonRows make the SQL and its parameter
 * separately, while db::rowsTable returns both: sql to put after WITH and params to bind with it.
 * Where SQLite and PostgreSQL differ, the tests branch on the dialect.
 */
#include "db/connection.h"
#include "db/db_error.h"
#include "db/rows_table.h"
#include "db/values.h"
#include "support/db_fixture.h"

using namespace rztest;

class JsonRowsTest : public DbTest
{
};
RZ_INSTANTIATE_DB_TEST(JsonRowsTest);

TEST_P(JsonRowsTest, RowsComeBackAsTheyWereBound)
{
    // Quotes, the backslash, the newline and the tab must be escaped in JSON; the apostrophe would
    // end a text pasted into SQL.
    const QString awkward = QStringLiteral("نام \"دوم\" \\ يك\nخط\t'x'");
    // Twelve values at six columns make two rows. Row 0 has k 1, the largest 64-bit number, which
    // a double cannot hold exactly, and a null n. Row 1 has k 2, an empty text and a 0 for n, so
    // null and zero can be told apart.
    const QVariantList values = {
        1,
        Q_INT64_C(9223372036854775807),
        awkward,
        QDate(2026, 10, 1),
        QVariant(),
        2.5,
        2,
        Q_INT64_C(-1),
        QStringLiteral(""),
        QDateTime(QDate(2027, 1, 2), QTime(8, 30, 5, 250)),
        0,
        1e-7,
    };
    // The rows are bound before the date, since the WITH clause holds the first placeholder and
    // the CASE the second.
    const db::Rows rows = a().query(
        QStringLiteral("WITH ") +
            db::jsonTable(a().dialect(), QStringLiteral("rz_t"),
                          {{"k", "INTEGER"},
                           {"big", "BIGINT"},
                           {"t", "TEXT"},
                           {"d", "TIMESTAMP"},
                           {"n", "INTEGER"},
                           {"f", "DOUBLE PRECISION"}}) +
            QStringLiteral(" SELECT k, big, t, d, n, f, CASE WHEN d = ? THEN 1 ELSE 0 END, "
                           "CASE WHEN n IS NULL THEN 1 ELSE 0 END FROM rz_t ORDER BY k"),
        {db::jsonRows(a().dialect(), values, 6), QDate(2026, 10, 1)});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.value(0, 1).toLongLong(), Q_INT64_C(9223372036854775807));
    EXPECT_EQ(rows.value(0, 2).toString(), awkward);
    EXPECT_EQ(db::toDate(rows.value(0, 3)), QDate(2026, 10, 1));
    EXPECT_EQ(rows.value(0, 6).toInt(), 1); // compares as the bound date does
    EXPECT_EQ(rows.value(0, 7).toInt(), 1);
    EXPECT_DOUBLE_EQ(rows.value(0, 5).toDouble(), 2.5);
    EXPECT_EQ(rows.value(1, 1).toLongLong(), -1);
    EXPECT_TRUE(rows.value(1, 2).toString().isEmpty());
    EXPECT_FALSE(rows.value(1, 2).isNull()); // an empty text is not null
    EXPECT_EQ(db::toDateTime(rows.value(1, 3)), QDateTime(QDate(2027, 1, 2), QTime(8, 30, 5, 250)));
    EXPECT_EQ(rows.value(1, 4).toInt(), 0);
    EXPECT_EQ(rows.value(1, 7).toInt(), 0);
    EXPECT_DOUBLE_EQ(rows.value(1, 5).toDouble(), 1e-7);
}

TEST_P(JsonRowsTest, RowsTableHoldsWhatBoundValuesHold)
{
    const bool pg = a().dialect().isPostgres();
    const QString awkward = QStringLiteral("نام \"دوم\" \\ يك\nخط\t'x' ");
    const QList<std::pair<const char*, const char*>> columns = {
        {"k", "INTEGER"},   {"big", "BIGINT"}, {"t", "TEXT"},
        {"d", "TIMESTAMP"}, {"n", "INTEGER"},  {"f", "DOUBLE PRECISION"}};
    constexpr int kRows = 600; // more than one chunk of the batch check
    QVariantList values;
    // Cycles of 3, 4, 5 and 7 rows share no factor, so each mix of their cases comes up within 420
    // rows. Row 6, for example, has a null big and n, the awkward text ending in 6, the day
    // 2026-10-07 and 0.75.
    for (int k = 0; k < kRows; ++k) {
        const QVariant text = k % 4 == 0   ? QVariant(QString())
                              : k % 4 == 1 ? QVariant(QStringLiteral(""))
                                           : QVariant(awkward + QString::number(k));
        const QVariant when =
            k % 5 == 0 ? QVariant(QDate())
            : k % 5 == 1
                ? QVariant(QDate(2026, 10, 1).addDays(k))
                : QVariant(QDateTime(QDate(2026, 10, 1).addDays(k), QTime(k % 24, 30, 5, 250)));
        // a flag is bound as a number; PostgreSQL's JSON rows take numbers only
        const QVariant n = k % 3 == 0          ? QVariant()
                           : !pg && k % 3 == 1 ? QVariant(k % 2 == 0)
                                               : QVariant(k - 300);
        values << k << (k % 3 ? QVariant(Q_INT64_C(9223372036854775807) - k) : QVariant()) << text
               << when << n << (k % 7 ? QVariant(k / 8.0) : QVariant());
    }
    const db::RowsTable table =
        db::rowsTable(a().dialect(), QStringLiteral("rz_t"), columns, values);
    // There is no ORDER BY. Row r of the result is compared with row r of the list below, so the
    // order itself is under test.
    const db::Rows got = a().queryCached(QStringLiteral("WITH ") + table.sql +
                                             QStringLiteral(" SELECT k, big, t, d, n, f FROM rz_t"),
                                         table.params);
    ASSERT_EQ(got.size(), kRows);
    QStringList places;
    // A bare ? in a select list tells PostgreSQL nothing of the column's type, so the cast names
    // it; on SQLite the value keeps the type it was bound with.
    for (const auto& c : columns)
        places << (pg ? QStringLiteral("CAST(? AS %1)").arg(QLatin1String(c.second))
                      : QStringLiteral("?"));
    const QString one = QStringLiteral("SELECT ") + places.join(QStringLiteral(", "));
    for (int r = 0; r < kRows; ++r) {
        // in the order handed over
        const db::Rows bound = a().queryCached(one, values.mid(r * 6, 6));
        for (int c = 0; c < 6; ++c) {
            const QVariant want = bound.value(0, c), have = got.value(r, c);
            // QVariant compares numbers of different types by value, and a null text equal to an
            // empty one, so type and null are checked apart from the value.
            EXPECT_EQ(have.typeId(), want.typeId()) << r << " " << c;
            EXPECT_EQ(have.isNull(), want.isNull()) << r << " " << c;
            EXPECT_EQ(have, want) << r << " " << c;
        }
    }

    // Joined to itself, each row finds its own.
    EXPECT_EQ(a().queryCached(QStringLiteral("WITH ") + table.sql +
                                  QStringLiteral(" SELECT COUNT(*) FROM rz_t x "
                                                 "INNER JOIN rz_t y ON y.k = x.k"),
                              table.params)
                  .value(0, 0)
                  .toInt(),
              kRows);
    // An empty list must still give a WITH clause that runs, with no rows in it.
    const db::RowsTable none = db::rowsTable(a().dialect(), QStringLiteral("rz_t"), columns, {});
    EXPECT_EQ(a().queryCached(QStringLiteral("WITH ") + none.sql +
                                  QStringLiteral(" SELECT COUNT(*) FROM rz_t"),
                              none.params)
                  .value(0, 0)
                  .toInt(),
              0);
    // Only kept statements take the rows on SQLite; others refuse them.
    if (!pg) {
        EXPECT_THROW(a().query(QStringLiteral("WITH ") + table.sql +
                                   QStringLiteral(" SELECT COUNT(*) FROM rz_t"),
                               table.params),
                     db::DbError);
    }
}

TEST_P(JsonRowsTest, SqliteRowsAreFoundByTheirPlace)
{
    if (a().dialect().isPostgres()) GTEST_SKIP() << "rz_rows is SQLite's";
    constexpr int kRows = 5;
    QVariantList values;
    for (int k = 0; k < kRows; ++k)
        values << k * 10 << QStringLiteral("r%1").arg(k);
    const db::RowsTable table = db::rowsTable(a().dialect(), QStringLiteral("rz_t"),
                                              {{"k", "INTEGER"}, {"t", "TEXT"}}, values);
    // The rows travel as a single parameter, so it can be bound to rz_rows directly, without the
    // WITH text, and twice in one statement.
    const QVariant rows = table.params.value(0);
    // Read twice and joined by place, each row meets itself only.
    const db::Rows joined = a().queryCached(
        QStringLiteral("SELECT x.c0, y.c1 FROM rz_rows(?) x INNER JOIN rz_rows(?) y "
                       "ON y.rowid = x.rowid ORDER BY x.rowid"),
        {rows, rows});
    ASSERT_EQ(joined.size(), kRows);
    for (int k = 0; k < kRows; ++k) {
        EXPECT_EQ(joined.value(k, 0).toInt(), k * 10);
        EXPECT_EQ(joined.value(k, 1).toString(), QStringLiteral("r%1").arg(k));
    }
    // A place compares as rowid = value does.
    const struct {
        // Places count from 0, so place 2 holds k 20 and kRows is the first place past the end. A
        // whole 4.0 and the text "3" find their rows; 2.5, "x" and null find none.
        QVariant place;
        int found; // the row's k, -1 for none
    } cases[] = {{2, 20},         {0, 0},      {4.0, 40}, {QStringLiteral("3"), 30},
                 {2.5, -1},       {kRows, -1}, {-1, -1},  {QStringLiteral("x"), -1},
                 {QVariant(), -1}};
    for (const auto& c : cases) {
        const db::Rows got = a().queryCached(
            QStringLiteral("SELECT c0 FROM rz_rows(?) WHERE rowid = ?"), {rows, c.place});
        if (c.found < 0) {
            EXPECT_TRUE(got.isEmpty()) << c.place.toString().toStdString();
        } else {
            ASSERT_EQ(got.size(), 1) << c.place.toString().toStdString();
            EXPECT_EQ(got.value(0, 0).toInt(), c.found);
        }
    }
}
