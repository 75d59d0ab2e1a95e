/*
 * Builds the unit register of the demo: code lists, details for the units of a region, and a set
 * of special cases. buildUnitDemoData runs ensureUnitLookups, then addUnitDetails for both
 * regions, and only then alters chosen units, because several of its updates need the rows that
 * addUnitDetails inserts. Code lists, cities and forms are skipped when their tables have rows,
 * and units that already have property lists are passed over. addUnitDetails opens a db::Tx within
 * the one of buildUnitDemoData, so db::Tx must allow nesting.
 */
#include "server/demo/demo_data_units.h"

#include "db/connection.h"
#include "db/parameters.h"
#include "db/transaction.h"
#include "platform/number_string.h"
#include "server/common/school_year.h"

#include <QRandomGenerator>

namespace server
{

namespace
{

struct CodeRow {
    int id;
    const char* name;
};

// Works on whole tables: a single existing row keeps the list as it is, so codes added here later
// don't reach a database that was filled before.
void fillCodes(db::Connection& a, const char* table, std::initializer_list<CodeRow> rows)
{
    const QString t = QLatin1String(table);
    if (a.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + t).toInt() > 0) return;
    for (const CodeRow& r : rows)
        a.exec(QStringLiteral("INSERT INTO %1 (id, name) VALUES (?, ?)").arg(t),
               {r.id, QString::fromUtf8(r.name)});
}

// Runs any statement with bound values, updates included, in spite of its name.
void insert(db::Connection& a, const char* sql, const QVariantList& values)
{
    a.exec(QLatin1String(sql), values);
}

// The order by id matters: buildUnitDemoData picks units by their position in this list, so the
// same units always get the same roles.
QList<qint64> unitsOf(db::Connection& a, int regionCode)
{
    const db::Rows rows = a.query(
        QStringLiteral("SELECT id FROM b_orgs WHERE region_id = ? ORDER BY id"), {regionCode});
    QList<qint64> ids;
    for (int i = 0; i < rows.size(); ++i)
        ids << rows[i].integer(QStringLiteral("id"));
    return ids;
}

int currentYear(db::Connection& a)
{
    // A THISYEAR that isn't a number converts to 0, and then year 1 is used.
    const int y = db::ParameterValue(a, QStringLiteral("THISYEAR")).toInt();
    return y > 0 ? y : 1;
}

} // namespace

// Opens no transaction of its own; both callers in this file hold one. It can be called
// repeatedly, since filled tables are left alone.
void ensureUnitLookups(db::Connection& a)
{
    fillCodes(a, "b_school_states", {{1, "مستقل"}, {2, "ضميمه"}, {3, "ضميمه دارد"}, {4, "وابسته"}});
    fillCodes(a, "b_deploy_types", {{1, "شهري"}, {2, "روستايي"}, {3, "عشايري"}});
    fillCodes(a, "b_ownership_types", {{1, "ملكي"}, {2, "استيجاري"}, {3, "اهدايي"}});
    fillCodes(a, "b_building_types", {{1, "بتني"}, {2, "آجري"}, {3, "پيش ساخته"}});
    fillCodes(a, "kx_al_type_organ", {{1, "آموزشي"}, {2, "اداري"}, {3, "پرورشي"}});
    fillCodes(a, "b_religions", {{1, "اسلام"}, {2, "مسيحي"}, {3, "كليمي"}, {4, "زرتشتي"}});
    fillCodes(a, "b_orgunit_types",
              {{1, "مدرسه"}, {2, "هنرستان"}, {24, "مركز آموزشي ويژه"}, {35, "مجتمع"}});
    fillCodes(a, "b_destroy_reasons",
              {{1, "كمبود دانش آموز"}, {2, "ادغام با واحد ديگر"}, {3, "تخريب ساختمان"}});
    fillCodes(a, "b_covering_orgs", {{1, "آموزش و پرورش"}, {2, "كميته امداد"}, {3, "بهزيستي"}});
    fillCodes(a, "b_village_miss_types", {{1, "درجه يك"}, {2, "درجه دو"}, {3, "درجه سه"}});
    fillCodes(a, "kx_al_sections",
              {{1, "ابتدايي"}, {2, "متوسطه دوره اول"}, {3, "متوسطه دوره دوم"}, {4, "هنرستان"}});
    fillCodes(a, "kx_school_types",
              {{1, "دولتي"}, {2, "هنرستان كشاورزي"}, {3, "غيردولتي"}, {4, "نمونه دولتي"}});
    fillCodes(a, "kx_sex_types", {{1, "پسرانه"}, {2, "دخترانه"}, {3, "مختلط"}});
    fillCodes(a, "kx_nobat_types", {{1, "صبح"}, {2, "عصر"}, {3, "تمام وقت"}});
    fillCodes(a, "b_states", {{1, "استان نمونه"}});
    fillCodes(a, "b_counties", {{1, "شهرستان مركزي"}, {2, "شهرستان شرقي"}});
    fillCodes(a, "b_subcounties", {{1, "بخش مركزي"}, {2, "بخش رودبار"}, {3, "بخش شرقي"}});
    // This one check also covers the three link tables below, which tie cities to subcounties,
    // these to counties and these to the state. Their numbers are the ids of the lists above.
    if (a.scalar(QStringLiteral("SELECT COUNT(*) FROM b_cities")).toInt() == 0) {
        // The last day of 1399, a leap year in the Jalali calendar, so the twelfth month does have
        // a day 30.
        const QDate ended = jalaliDay(1399, 12, 30);
        struct City {
            int id;
            const char* name;
            int subcounty;
            QVariant end;
        };
        // Cities 1 to 4 have no end date. addUnitDetails draws from just these four, so a change
        // of ids or end dates here must be matched there.
        const City cities[] = {{1, "شهر نمونه", 1, QVariant()},
                               {2, "دهستان رودبار", 2, QVariant()},
                               {3, "دهستان كوهسار", 2, QVariant()},
                               {4, "شهر شرقي", 3, QVariant()},
                               {5, "دهستان قديم", 1, ended}};
        for (const City& c : cities) {
            insert(a, "INSERT INTO b_cities (id, name, end_date) VALUES (?, ?, ?)",
                   {c.id, QString::fromUtf8(c.name), c.end});
            insert(a, "INSERT INTO b_subcounties_cities (city_id, subcounty_id) VALUES (?, ?)",
                   {c.id, c.subcounty});
        }
        // Subcounties 1 and 2 belong to county 1, and subcounty 3 to county 2.
        for (const auto& [sub, county] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{3, 2}})
            insert(a, "INSERT INTO b_subcounties_counties (subcounty_id, county_id) VALUES (?, ?)",
                   {sub, county});
        for (int county : {1, 2})
            insert(a, "INSERT INTO b_counties_states (county_id, state_id) VALUES (?, 1)",
                   {county});
    }
}

// Finds the units without a row in kx_org_properties and completes them one by one. The first prop
// call gives a unit such a row, so a second run passes it over and returns 0 if no unit was added
// in between.
int addUnitDetails(db::Connection& a, int regionCode, quint32 seed)
{
    db::Tx tx(a);
    ensureUnitLookups(a);
    // A seed of 0 stands for one derived from the region, such as 1301 * 7 + 1 = 9108. Equal seeds
    // and equal units give equal values, as long as the order and number of draws below stay the
    // same.
    QRandomGenerator rng(seed ? seed : quint32(regionCode) * 7 + 1);
    const int year = currentYear(a);
    const auto bounds = schoolYearBoundsOf(a, year);
    // Without known bounds the year runs from 23 September 2026 to 364 days later, 22 September
    // 2027.
    const QDate yearStart = bounds ? bounds->first : QDate(2026, 9, 23);
    const db::Rows units = a.query(
        QStringLiteral("SELECT id, section_id, sex_id, shift_id FROM b_orgs o WHERE region_id = ? "
                       "AND NOT EXISTS (SELECT 1 FROM kx_org_properties p WHERE p.org_id = o.id) "
                       "ORDER BY id"),
        {regionCode});
    for (int i = 0; i < units.size(); ++i) {
        const qint64 id = units[i].integer(QStringLiteral("id"));
        // Adds one entry to the unit's property lists; a type may occur more than once, as "nobat"
        // does.
        const auto prop = [&](const char* type, qint64 master) {
            insert(a, "INSERT INTO kx_org_properties (org_id, type, master_id) VALUES (?, ?, ?)",
                   {id, QLatin1String(type), master});
        };
        prop("section", units[i].integer(QStringLiteral("section_id"), 1));
        prop("organ", 1);
        prop("sex", units[i].integer(QStringLiteral("sex_id"), 1));
        const qint64 shift = units[i].integer(QStringLiteral("shift_id"), 1);
        prop("nobat", shift);
        // The draw comes before the shift test, so each unit uses up the same number of draws
        // whatever its shift. The test on 2 avoids listing the same shift twice.
        if (rng.bounded(4) == 0 && shift != 2) prop("nobat", 2); // a second shift
        insert(a,
               "INSERT INTO b_org_properties_history (org_id, year_id, c_computers, covered_org) "
               "VALUES (?, ?, ?, 1)",
               {id, year, 2 + rng.bounded(30)});
        // The id is built from the unit's id, which keeps it unique across units: unit 57 gets
        // 571, and buildUnitDemoData uses the ending 2 for an earlier degree.
        insert(a,
               "INSERT INTO b_org_degrees (id, org_id, from_date, to_date, degree) VALUES "
               "(?, ?, ?, ?, ?)",
               {id * 10 + 1, id, yearStart, bounds ? bounds->last : yearStart.addDays(364),
                1 + rng.bounded(4)});
        const int city = 1 + rng.bounded(4);
        insert(a, "INSERT INTO b_org_cities (org_id, cities_id, begin_date) VALUES (?, ?, ?)",
               {id, city, yearStart.addYears(-3)});
        // COALESCE keeps a status the unit already has. The city must be the one just written to
        // b_org_cities, so that the unit and its location history agree.
        insert(a,
               "UPDATE b_orgs SET status_id = COALESCE(status_id, 1), address_type_id = ?, "
               "owner_types_id = 1, building_types_id = 1, type_organ = 1, cities_id = ?, "
               "pass = ? WHERE id = ?",
               {1 + rng.bounded(2), city,
                platform::EncodeNumberString(QString::number(100000 + rng.bounded(900000)), true),
                id});
    }
    tx.commit();
    return units.size();
}

void buildUnitDemoData(db::Connection& a)
{
    db::Tx tx(a);
    ensureUnitLookups(a);
    // Must come before the special cases: the agricultural school's property row and the described
    // unit's city row are updated further down, and an update without a matching row does nothing.
    addUnitDetails(a, 1301);
    addUnitDetails(a, 1302);
    const QList<qint64> u = unitsOf(a, 1301);
    // The cases use positions 0 to 11. With fewer units they are left out as a whole, but the
    // forms at the end are still added.
    if (u.size() >= 12) {
        const int year = currentYear(a);
        // The id is bound last because its placeholder follows those in the assignments, so values
        // must hold one entry for each of these, in order. The text is read as UTF-8 since one
        // assignment contains Persian letters. In the first call the totals have to match their
        // parts: 12 + 4 + 1 + 1 + 1 = 19 rooms and 540 + 80 + 60 + 45 + 70 = 795 for their area.
        const auto set = [&](qint64 id, const char* assignments, const QVariantList& values) {
            a.exec(QStringLiteral("UPDATE b_orgs SET %1 WHERE id = ?")
                       .arg(QString::fromUtf8(assignments)),
                   values + QVariantList{id});
        };
        // A unit with two annexes, described in full, member of a complex.
        set(u[0],
            "status_id = 3, code_tell = '021', phone = 5551234, code_fax = '021', fax = 5551235, "
            "postal_code = 1234567890, found_year = 1370, generate_year = 1372, count_orgs = 2, "
            "c_floors = 2, toilets = 8, count_guard = 1, computer_site = 1, c_booklibrary = 1200, "
            "a_subgrade = 900, a_ground = 2400, a_first_floor = 850, a_greenareas = 300, "
            "c_classrooms = 12, a_classrooms = 540, c_officerooms = 4, a_officerooms = 80, "
            "c_laboratory = 1, a_laboratories = 60, c_libraries = 1, a_libraries = 45, "
            "c_prayrooms = 1, a_prayrooms = 70, c_rooms = 19, a_allrooms = 795, f_war = 0, "
            "bilingual = 1, madares_ghorani = 1, num_mojavez_taasis = '1370/الف/12', org_code = "
            "99001, date_mojavez_taasis = ?",
            {jalaliDay(1370, 5, 12)});
        // In b_org_appends id is the attached unit and org_id the one it's attached to.
        for (qint64 annex : {u[1], u[2]}) {
            set(annex, "status_id = 2", {});
            insert(a, "INSERT INTO b_org_appends (id, org_id) VALUES (?, ?)", {annex, u[0]});
        }
        // A complex covering that unit and its annexes.
        set(u[3], "status_id = 3, org_types_id = 35, name = ?",
            {QStringLiteral("مجتمع آموزشي شهيد باهنر")});
        // Only the main unit is attached to the complex here; its annexes stay attached to the
        // main unit.
        insert(a, "INSERT INTO b_org_appends (id, org_id, is_master) VALUES (?, ?, 1)",
               {u[0], u[3]});
        // This table names all three units directly, the annexes too.
        for (qint64 covered : {u[0], u[1], u[2]})
            insert(a, "INSERT INTO b_mojtama_orgs (id, org_id) VALUES (?, ?)", {covered, u[3]});
        // An agricultural school.
        set(u[4],
            "name = ?, count_sheep = 40, c_sheep = 1, a_sheep = 200, count_cow = 6, c_cow = 1, "
            "a_cow = 150, count_fish = 500, c_fish = 2, a_fish = 120, "
            "count_agricultural_vehicles = 2, agriculture = 12, a_cropland = 30000",
            {QStringLiteral("هنرستان كشاورزي شهيد رجايي")});
        insert(a, "UPDATE kx_org_properties SET master_id = 2 WHERE org_id = ? AND type = 'organ'",
               {u[4]});
        // An inactive unit and a unit dissolved this year.
        set(u[5], "active = 0", {});
        set(u[6], "destroy_types_id = ?, destroy_reason = 1", {year});
        // Annexes of no unit yet, and a unit whose three annexes no complex covers.
        set(u[7], "status_id = 2", {});
        set(u[11], "status_id = 3", {});
        for (qint64 annex : {u[8], u[9], u[10]}) {
            set(annex, "status_id = 2", {});
            insert(a, "INSERT INTO b_org_appends (id, org_id) VALUES (?, ?)", {annex, u[11]});
        }
        // Histories of the described unit.
        const auto bounds = schoolYearBoundsOf(a, year);
        // All dates below are counted from the start of the year, so without bounds the histories
        // are left out.
        if (bounds) {
            const QDate start = bounds->first;
            // Ends the day before the current degree begins, so the two periods meet without gap
            // or overlap: with a start of 23 September 2026 it covers 23 September 2025 to 22
            // September 2026.
            insert(a,
                   "INSERT INTO b_org_degrees (id, org_id, from_date, to_date, degree) VALUES "
                   "(?, ?, ?, ?, 2)",
                   {u[0] * 10 + 2, u[0], start.addYears(-1), start.addDays(-1)});
            insert(a,
                   "INSERT INTO b_org_histories (id, org_id, from_date, to_date, is_marzi, "
                   "exclusion_degree, weather_degree, is_tejari, address_type_id) VALUES "
                   "(?, ?, ?, ?, 0, 2, 1, 1, 1)",
                   {u[0] * 10 + 1, u[0], start.addYears(-2), bounds->last});
            // Closes the row from addUnitDetails, which began three years before the start. This
            // has to run before the next insert, because the condition names only the unit and
            // would close the new row as well.
            insert(a, "UPDATE b_org_cities SET end_date = ?, cities_id = 2 WHERE org_id = ?",
                   {start.addYears(-1).addDays(-1), u[0]});
            insert(a, "INSERT INTO b_org_cities (org_id, cities_id, begin_date) VALUES (?, 1, ?)",
                   {u[0], start.addYears(-1)});
            // Brings the unit in line with its open location row, which is now city 1.
            insert(a, "UPDATE b_orgs SET cities_id = 1 WHERE id = ?", {u[0]});
        }
        insert(a, "UPDATE b_orgs SET address = ? WHERE id = ?",
               {QStringLiteral("خيابان انقلاب، كوچه بهار، پلاك 12"), u[0]});
    }
    // Statistical forms of the first period.
    if (a.scalar(QStringLiteral("SELECT COUNT(*) FROM b_org_detail_forms")).toInt() == 0) {
        // The conditions refer to the unit by the alias O, so a query that takes them in must use
        // that alias for b_orgs.
        const struct {
            int id;
            const char* code;
            const char* name;
            const char* condition;
        } forms[] = {{1, "600-1", "مشخصات عمومي واحد", ""},
                     {2, "600-2", "آمار دانش آموزان دبستان", "O.section_id = 1"},
                     {3, "600-3", "آمار هنرجويان", "O.section_id = 4"}};
        // An empty condition is stored as null. The form goes in before the statistic row that
        // refers to it.
        for (const auto& f : forms) {
            insert(a,
                   "INSERT INTO b_org_detail_forms (id, code, name, condition_sql) VALUES "
                   "(?, ?, ?, ?)",
                   {f.id, QLatin1String(f.code), QString::fromUtf8(f.name),
                    *f.condition ? QVariant(QLatin1String(f.condition)) : QVariant()});
            insert(a,
                   "INSERT INTO b_org_detail_form_statistics (form_id, statistic_id) VALUES (?, 1)",
                   {f.id});
        }
    }
    tx.commit();
}

} // namespace server
