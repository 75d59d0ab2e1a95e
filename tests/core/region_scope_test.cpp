/*
 * Checks how a region number becomes a row filter and how a session becomes a region number, using
 * the demo database. The first test puts two answers of one RegionRows object side by side:
 * holds(), which judges a single value of the region field, and condition() with values(), which
 * filter the same table in SQL. The second changes the fields of a Session step by step and asks
 * dataRegionOf again. In both, region 0 means no limit.
 */
#include "core/region_scope.h"
#include "core/session.h"
#include "db/connection.h"
#include "support/db_fixture.h"

#include <gtest/gtest.h>

namespace
{

class RegionScopeTest : public rztest::DemoDbTest
{
protected:
    int count(const QString& sql, const QVariantList& values = {})
    {
        return a().scalar(sql, values).toInt();
    }
};
RZ_INSTANTIATE_DB_TEST(RegionScopeTest);

} // namespace

// A table keeps its region in its own column, or in the row its column refers to; a table
// without a region field, or region 0, keeps every row.
TEST_P(RegionScopeTest, RowsOfARegionAreFoundThroughTheRegionField)
{
    const qint64 unit1302 =
        a().scalar(QStringLiteral("SELECT MIN(id) FROM b_orgs WHERE region_id = 1302"))
            .toLongLong();
    const qint64 unit1301 =
        a().scalar(QStringLiteral("SELECT MIN(id) FROM b_orgs WHERE region_id = 1301"))
            .toLongLong();
    // A table of units' rows, described in the dictionary with its unit column.
    a().exec(QStringLiteral("CREATE TABLE t_unit_rows (id INTEGER PRIMARY KEY, org_id INTEGER)"));
    // Dictionary ids are given by hand as one past the highest, so the new rows cannot collide
    // with those already there.
    const int table = a().scalar(QStringLiteral("SELECT MAX(id) + 1 FROM al_tables")).toInt();
    const int field = a().scalar(QStringLiteral("SELECT MAX(id) + 1 FROM al_fields")).toInt();
    a().exec(QStringLiteral("INSERT INTO al_tables (id, table_name, region_field) VALUES (?, "
                            "'t_unit_rows', 'org_id')"),
             {table});
    // The masterfield links org_id to the id field of b_orgs. t_unit_rows has no region column of
    // its own, so this link is what leads from a unit to its region.
    a().exec(QStringLiteral("INSERT INTO al_fields (id, table_id, field_name, masterfield) SELECT "
                            "?, ?, 'org_id', f.id FROM al_fields f JOIN al_tables t ON t.id = "
                            "f.table_id WHERE lower(t.table_name) = 'b_orgs' AND "
                            "lower(f.field_name) = 'id'"),
             {field, table});
    a().exec(
        QStringLiteral("INSERT INTO t_unit_rows (id, org_id) VALUES (1, ?), (2, ?), (3, NULL)"),
        {unit1302, unit1301});

    struct Case {
        const char* table;
        int region;
        bool limited;
        // Values of the region field inside and outside the region. For t_unit_rows these are unit
        // ids, not region numbers; out stays null where nothing is limited.
        QVariant in, out;
        int rows; // rows the condition keeps
    };
    const Case cases[] = {
        {"p_master_1", 1302, true, 1302, 1301,
         count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_mna = 1302"))},
        {"b_orgs", 1302, true, QStringLiteral("1302"), 1301,
         count(QStringLiteral("SELECT COUNT(*) FROM b_orgs WHERE region_id = 1302"))},
        {"t_unit_rows", 1302, true, unit1302, unit1301, 1},
        {"t_unit_rows", 0, false, unit1301, QVariant(), 3},
        {"al_tables", 1302, false, 1301, QVariant(),
         count(QStringLiteral("SELECT COUNT(*) FROM al_tables"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1 %2").arg(QLatin1String(c.table)).arg(c.region).toStdString());
        const foundation::RegionRows rows(a(), QLatin1String(c.table), c.region);
        EXPECT_EQ(rows.limited(), c.limited);
        EXPECT_TRUE(rows.holds(c.in));
        if (c.limited) {
            EXPECT_FALSE(rows.holds(c.out));
            // Once limited, a null belongs to no region. This agrees with the SQL side, where row
            // 3 of t_unit_rows, with its NULL org_id, is not among the rows kept for 1302.
            EXPECT_FALSE(rows.holds(QVariant()));
        }
        const QString where = rows.condition();
        EXPECT_EQ(where.isEmpty(), !c.limited);
        // The condition comes without a leading AND, so it is added here, and values() fills its
        // placeholders.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 t WHERE 1 = 1%2")
                            .arg(QLatin1String(c.table),
                                 where.isEmpty() ? QString() : QStringLiteral(" AND ") + where),
                        rows.values()),
                  c.rows);
    }
}

// The administrator and a province-wide session read every region; a region's user its own.
TEST_P(RegionScopeTest, TheSessionsRegion)
{
    foundation::Session s;
    s.a = &a();
    s.RegionId = 1301;
    s.UserId = 3;
    EXPECT_EQ(foundation::dataRegionOf(a(), s), 1301);
    // The text outweighs RegionId, which is still 1301.
    s.RegionIdText = QStringLiteral("0");
    EXPECT_EQ(foundation::dataRegionOf(a(), s), 0);
    s.RegionIdText = QStringLiteral("1301");
    // The text says 1301 again, so only the administrator flag can bring the result to 0.
    s.IsAdmin = true;
    EXPECT_EQ(foundation::dataRegionOf(a(), s), 0);
}
