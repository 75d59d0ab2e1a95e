/*
 * Packs a flat list of values into one bound JSON parameter and reads it back as a typed table
 * through a WITH clause. Two rows of six values hold the cases that a trip through text could
 * spoil: the largest 64-bit integer, quotes and line breaks, a date, milliseconds, a null, an
 * empty text and a very small double. The pg flag tells both helpers which database's SQL and
 * encoding to produce.
 */
#include "db/connection.h"
#include "db/values.h"
#include "server/condition_sql.h"
#include "support/db_fixture.h"

using namespace rztest;

class JsonRowsTest : public DbTest
{
};
RZ_INSTANTIATE_DB_TEST(JsonRowsTest);

TEST_P(JsonRowsTest, RowsComeBackAsTheyWereBound)
{
    const bool pg = a().dialect().isPostgres();
    const QString awkward = QStringLiteral("نام \"دوم\" \\ يك\nخط\t'x'");
    // Read in groups of six, matching the width passed to jsonRows and the six columns of
    // jsonTable: the first row is 1 to 2.5, the second 2 to 1e-7.
    const QVariantList values = {
        1,          Q_INT64_C(9223372036854775807),
        awkward,    QDate(2026, 10, 1),
        QVariant(), 2.5,
        2,          Q_INT64_C(-1),
        QString(),  QDateTime(QDate(2027, 1, 2), QTime(8, 30, 5, 250)),
        0,          1e-7,
    };
    const db::Rows rows = a().query(
        QStringLiteral("WITH ") +
            server::jsonTable(pg, QStringLiteral("rz_t"),
                              {{"k", "INTEGER"},
                               {"big", "BIGINT"},
                               {"t", "TEXT"},
                               {"d", "TIMESTAMP"},
                               {"n", "INTEGER"},
                               {"f", "DOUBLE PRECISION"}}) +
            QStringLiteral(" SELECT k, big, t, d, n, f, CASE WHEN d = ? THEN 1 ELSE 0 END, "
                           "CASE WHEN n IS NULL THEN 1 ELSE 0 END FROM rz_t ORDER BY k"),
        {server::jsonRows(pg, values, 6), QDate(2026, 10, 1)});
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
