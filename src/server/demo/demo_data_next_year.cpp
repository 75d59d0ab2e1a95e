/*
 * Fills region 1301 with demo rows for year 6, working straight on the tables through the
 * connection. Broad updates of employment types and persons come first, then an exemption taken
 * from an existing letter, then three letter rows on the region's first two units. The region's
 * units and letters must therefore be in place beforehand, or the later steps are skipped.
 */
#include "server/demo/demo_data_next_year.h"

#include "db/connection.h"

namespace server
{

void buildNextYearDemoData(db::Connection& a)
{
    // Serving staff and staff on secondment need letters.
    a.exec(QStringLiteral("UPDATE p_employee_types SET darsad_eblagh = 100 WHERE id IN (1, 3)"));
    // Only empty values are filled, so a status already set survives.
    a.exec(QStringLiteral("UPDATE p_master_1 SET f_vah = 1 WHERE f_vah IS NULL"));
    a.exec(QStringLiteral("UPDATE p_master_1 SET f_pma = 1 WHERE f_pma IS NULL AND f_mna = 1301"));
    const db::Rows person = a.query(QStringLiteral(
        "SELECT h.personnel_id FROM b_significations_head h WHERE h.region_id = 1301 "
        "AND h.year_id = 6 ORDER BY h.id LIMIT 1"));
    if (!person.isEmpty())
        a.exec(QStringLiteral("INSERT INTO b_haghtad_allowed (personnel_id, region_id, year_id) "
                              "VALUES (?, 1301, 6)"),
               {person.first()});

    const db::Rows units =
        a.query(QStringLiteral("SELECT id FROM b_orgs WHERE region_id = 1301 ORDER BY id LIMIT 2"));
    // Returning here keeps the updates and the exemption above; only the letter rows are left out.
    if (units.size() < 2) return;
    const QVariant first = units.value(0, 0), second = units.value(1, 0);
    // Person 1001 is split over two units, 18 + 6 = 24 hours, while 1002 has all 24 in the first.
    // Values follow the column order of the insert below.
    const QList<QVariantList> rows = {
        {1, 1301, 6, 1001, first, 201, 1, "14050701", "14060631", 2, 18, 1, 1, 1, 1, 1},
        {3, 1301, 6, 1001, second, 201, 1, "14050701", "14060631", 2, 6, 2, 1, 1, 1, 1},
        {5, 1301, 6, 1002, first, 101, 1, "14050701", "14060631", 1, 24, 1, 2, 1, 1, 1}};
    for (const QVariantList& r : rows)
        a.exec(QStringLiteral("INSERT INTO b_significations (id, region_id, year_id, "
                              "personnel_id, org_id, train_field_id, train_type_id, start_date, "
                              "end_date, train_group_id, hours, status_in_hokm, post_id, user_id, "
                              "status_in_personeli, status_in_tovra, audit, change_date) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, "
                              "'14050615')"),
               r);
}

} // namespace server
