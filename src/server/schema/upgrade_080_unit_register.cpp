/*
 * Builds the tables around an organisational unit and their dictionary entries in one step. The
 * array kCodeLists drives both halves for the simple code lists: upgrade080UnitRegister turns each
 * row into a CREATE TABLE, and registerTables turns the same row into a dictionary table. The
 * remaining tables are written out twice, as SQL and as DictTable entries, so a column change has
 * to be made in both places. The statements are collected first and run together, and the
 * dictionary is written last.
 */
#include "db/connection.h"
#include "server/schema/dictionary_rows.h"
#include "server/schema/schema.h"
#include "server/schema/upgrades.h"

namespace server
{

namespace
{

// Shared by the tables that hold rows belonging to a unit, so their org_id columns have the same
// title, type and reference to b_orgs.id. The tables that pair two units spell out their own
// columns because the titles differ.
const DictField kOrgRef{u"org_id", u"كد واحد", u"LongInt", 0, u"b_orgs.id"};

// Gives a code list its dictionary shape: id and name, plus active when asked for. The flag must
// agree with the SQL built from the same kCodeLists row, or the dictionary would list a column the
// table lacks, or miss one it has.
DictTable codeTable(int id, const char16_t* name, const char16_t* title, const char16_t* nameTitle,
                    bool withActive = false)
{
    DictTable t{
        id, name, title, {{u"id", u"كد", u"int"}, {u"name", nameTitle, u"string", 200, u"", true}}};
    if (withActive) t.fields.append({u"active", u"فعال", u"bit"});
    // Matches describeCodeList in the employee types step, which stores isreport as 1 for its code
    // lists.
    t.isReport = true;
    return t;
}

// Code lists the register looks up, with the dictionary ids their pickers carry.
const struct {
    // Has to differ from the other ids in this array and from those given in registerTables, such
    // as 39, 75 and 970 to 981.
    int id;
    // Used both in the CREATE TABLE text and as the dictionary name. Other entries refer to it as
    // text, for example "b_states.id", so a rename has to follow those references too.
    const char16_t* table;
    const char16_t* title;
    const char16_t* nameTitle;
    // When true, the list gets an active column in the table and in the dictionary; rows inserted
    // without a value for it count as active, because the column defaults to 1.
    bool active;
} kCodeLists[] = {
    {83, u"b_village_miss_types", u"درجات محروميت روستا", u"درجه محروميت", false},
    {82, u"b_covering_orgs", u"سازمانهاي تحت پوشش", u"سازمان پوشش دهنده", false},
    {84, u"b_destroy_reasons", u"علل انحلال", u"علت انحلال", false},
    {22, u"b_deploy_types", u"انواع محل استقرار", u"محل استقرار", false},
    {23, u"b_school_states", u"وضعيتهاي واحد", u"وضعيت", false},
    {24, u"b_ownership_types", u"انواع مالكيت", u"نوع مالكيت", false},
    {25, u"b_building_types", u"انواع ساختمان", u"نوع ساختمان", false},
    {85, u"kx_al_type_organ", u"انواع واحد", u"نوع واحد", true},
    {20, u"b_religions", u"اقليتهاي ديني", u"اقليت ديني", false},
    {7, u"b_orgunit_types", u"انواع واحد سازماني", u"نوع واحد سازماني", true},
    {86, u"kx_al_sections", u"دوره هاي تحصيلي واحدها", u"دوره تحصيلي", true},
    {87, u"kx_school_types", u"انواع مركز", u"نوع مركز", true},
    {88, u"kx_sex_types", u"جنسيتهاي واحدها", u"جنسيت", true},
    {89, u"kx_nobat_types", u"نوبتهاي واحدها", u"نوبت", true},
    {76, u"b_states", u"استانهاي تقسيمات كشوري", u"استان", false},
    {77, u"b_counties", u"شهرستانها", u"شهرستان", false},
    {78, u"b_subcounties", u"بخشها", u"بخش", false},
};

// Order of the result: the code lists, then the register's own tables, and last the b_orgs entry.
// That table is not created in this step; its entry names ten existing code columns, nine pointing
// at code lists from kCodeLists and cities_id pointing at b_cities.
QList<DictTable> registerTables()
{
    QList<DictTable> list;
    for (const auto& c : kCodeLists)
        list << codeTable(c.id, c.table, c.title, c.nameTitle, c.active);
    // Both id and org_id are unit codes: id is the annex and org_id the main unit. The key covers
    // the pair, so a unit can be annexed to several main units, but just once to each.
    list << DictTable{970,
                      u"b_org_appends",
                      u"ضميمه هاي واحدها",
                      {{u"id", u"كد واحد ضميمه", u"LongInt", 0, u"b_orgs.id"},
                       {u"org_id", u"كد واحد اصلي", u"LongInt", 0, u"b_orgs.id"},
                       {u"is_master", u"محل استقرار مجتمع", u"bit"}}};
    // The same pairing for complexes: id is the covered unit, org_id the complex.
    list << DictTable{971,
                      u"b_mojtama_orgs",
                      u"واحدهاي تحت پوشش مجتمع",
                      {{u"id", u"كد واحد", u"LongInt", 0, u"b_orgs.id"},
                       {u"org_id", u"كد مجتمع", u"LongInt", 0, u"b_orgs.id"}}};
    // One table holds several kinds of property, told apart by type. For unit 5, the rows (5, "x",
    // 1), (5, "x", 2) and (5, "y", 1) can stand side by side, while a second (5, "x", 1) breaks
    // the primary key. No reference is given for master_id, as its meaning depends on type.
    list << DictTable{972,
                      u"kx_org_properties",
                      u"ويژگيهاي واحدها",
                      {kOrgRef,
                       {u"type", u"نوع ويژگي", u"string", 20},
                       {u"master_id", u"كد ويژگي", u"int"},
                       {u"description", u"توضيحات", u"string", 200}}};
    // One row per unit and school year, enforced by the key (org_id, year_id). The figures may be
    // NULL in the table, which keeps "not entered" distinct from 0. Column names are repeated
    // letter for letter in the SQL, c_bedroom_studetns included.
    list << DictTable{973,
                      u"b_org_properties_history",
                      u"ساير مشخصات سالانه واحدها",
                      {kOrgRef,
                       {u"year_id", u"سال تحصيلي", u"int", 0, u"al_education_years.id"},
                       {u"c_computers", u"ت.رايانه", u"int"},
                       {u"shahed", u"شاهد", u"int"},
                       {u"c_books", u"تعداد كتاب", u"int"},
                       {u"c_minority_students", u"دانش آموزان اقليت", u"int"},
                       {u"c_foreign_students", u"دانش آموزان اتباع", u"int"},
                       {u"c_particular_students", u"دانش آموزان خاص", u"int"},
                       {u"c_bedroom_studetns", u"دانش آموزان خوابگاهي", u"int"},
                       {u"c_lazem_students", u"دانش آموزان لازم التعليم", u"int"},
                       {u"covered_org", u"سازمان پوشش دهنده", u"int", 0, u"b_covering_orgs.id"},
                       {u"sabtenamrayegan", u"ثبت نام رايگان", u"int"},
                       {u"shahriye", u"شهريه", u"bit"}}};
    // The id is a plain BIGINT key that the database is not told to generate; the dictionary names
    // ORGDEGREES for it, as it names ORGHISTORIES for b_org_histories.
    list << DictTable{974,
                      u"b_org_degrees",
                      u"تاريخچه درجه واحدها",
                      {{u"id", u"شماره", u"LongInt", 0, u"", false, true, u"ORGDEGREES"},
                       kOrgRef,
                       {u"from_date", u"از تاريخ", u"datetime"},
                       {u"to_date", u"تا تاريخ", u"datetime"},
                       {u"degree", u"درجه واحد", u"int"}}};
    // Here address_type_id looks up b_deploy_types, the same list as the column of that name in
    // the b_orgs entry, so one set of codes serves the unit and its history.
    list << DictTable{975,
                      u"b_org_histories",
                      u"تاريخچه محل واحدها",
                      {{u"id", u"شماره", u"LongInt", 0, u"", false, true, u"ORGHISTORIES"},
                       kOrgRef,
                       {u"from_date", u"از تاريخ", u"datetime"},
                       {u"to_date", u"تا تاريخ", u"datetime"},
                       {u"is_marzi", u"نقطه مرزي", u"bit"},
                       {u"exclusion_degree", u"درجه محروميت از تسهيلات", u"int"},
                       {u"weather_degree", u"درجه بدي آب و هوا", u"int"},
                       {u"is_tejari", u"منطقه تجاري", u"bit"},
                       {u"address_type_id", u"محل استقرار", u"int", 0, u"b_deploy_types.id"}}};
    // Records which city or rural district a unit belonged to and from when. The table requires
    // begin_date but lets end_date be NULL, so a period can be left open.
    list << DictTable{976,
                      u"b_org_cities",
                      u"تقسيمات كشوري واحدها",
                      {{u"id", u"شماره", u"LongInt"},
                       kOrgRef,
                       {u"cities_id", u"شهر/دهستان", u"LongInt", 0, u"b_cities.id"},
                       {u"begin_date", u"از تاريخ", u"datetime"},
                       {u"end_date", u"تا تاريخ", u"datetime"}}};
    // A city has a begin and end date of its own, separate from the dates in b_org_cities that
    // bound a unit's link to it.
    list << DictTable{75,
                      u"b_cities",
                      u"شهرها و دهستانها",
                      {{u"id", u"كد", u"LongInt"},
                       {u"name", u"شهر/دهستان", u"string", 200, u"", true},
                       {u"begin_date", u"از تاريخ", u"datetime"},
                       {u"end_date", u"تا تاريخ", u"datetime"}},
                      true,
                      true};
    // First of three link tables that form the chain of divisions. To find the state of a city, go
    // from b_subcounties_cities to its subcounty, from b_subcounties_counties to the county, and
    // from here to the state. Each table is keyed by its pair of ids, so the keys alone do not
    // limit a child to one parent.
    list << DictTable{977,
                      u"b_counties_states",
                      u"شهرستانهاي استانها",
                      {{u"county_id", u"شهرستان", u"int", 0, u"b_counties.id"},
                       {u"state_id", u"استان", u"int", 0, u"b_states.id"}}};
    list << DictTable{978,
                      u"b_subcounties_counties",
                      u"بخشهاي شهرستانها",
                      {{u"subcounty_id", u"بخش", u"int", 0, u"b_subcounties.id"},
                       {u"county_id", u"شهرستان", u"int", 0, u"b_counties.id"}}};
    list << DictTable{979,
                      u"b_subcounties_cities",
                      u"شهرهاي بخشها",
                      {{u"city_id", u"شهر/دهستان", u"LongInt", 0, u"b_cities.id"},
                       {u"subcounty_id", u"بخش", u"int", 0, u"b_subcounties.id"}}};
    // Described here whether the table was created by this step or was already there.
    list << DictTable{980,
                      u"b_org_detail_forms",
                      u"فرمهاي آماري",
                      {{u"id", u"كد", u"int"},
                       {u"code", u"كد فرم", u"string", 50},
                       {u"name", u"نام فرم", u"string", 200, u"", true},
                       {u"condition_sql", u"شرط (SQL)", u"string", 4000},
                       {u"condition_text", u"شرط", u"string", 4000}}};
    list << DictTable{981,
                      u"b_org_detail_form_statistics",
                      u"دوره هاي آماري فرمها",
                      {{u"form_id", u"فرم", u"int", 0, u"b_org_detail_forms.id"},
                       {u"statistic_id", u"دوره آماري", u"int", 0, u"b_statistic_types.id"}}};
    // The unit's own code columns now have their lists.
    list << DictTable{
        39,
        u"b_orgs",
        u"واحدهاي سازماني",
        {{u"status_id", u"وضعيت", u"int", 0, u"b_school_states.id"},
         {u"address_type_id", u"محل استقرار", u"int", 0, u"b_deploy_types.id"},
         {u"owner_types_id", u"نوع مالكيت", u"int", 0, u"b_ownership_types.id"},
         {u"building_types_id", u"نوع ساختمان", u"int", 0, u"b_building_types.id"},
         {u"type_organ", u"نوع واحد", u"int", 0, u"kx_al_type_organ.id"},
         {u"org_types_id", u"نوع واحد سازماني", u"int", 0, u"b_orgunit_types.id"},
         {u"destroy_reason", u"علت انحلال", u"int", 0, u"b_destroy_reasons.id"},
         {u"minority_id", u"اقليت ديني", u"int", 0, u"b_religions.id"},
         {u"village_exlusion_degree", u"درجه محروميت روستا", u"int", 0, u"b_village_miss_types.id"},
         {u"cities_id", u"شهر", u"LongInt", 0, u"b_cities.id"}}};
    return list;
}

} // namespace

// What hangs off a unit in the register: the code lists of its description, annexes and
// complexes, property lists, yearly properties, degree and location histories, the
// administrative divisions and the unit's division history, and the statistical forms the
// register lists.
void upgrade080UnitRegister(db::Connection& a)
{
    // The text for an identity key column differs between databases, so the dialect supplies it.
    // It is used for b_org_cities.
    const QString identity = a.dialect().identityKey();
    QStringList statements;
    // The %2 part is filled for lists with an active flag and empty otherwise: b_states ends after
    // "name VARCHAR(200) NOT NULL", while kx_sex_types goes on with ", active INTEGER NOT NULL
    // DEFAULT 1".
    for (const auto& c : kCodeLists)
        statements << QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, "
                                     "name VARCHAR(200) NOT NULL%2)")
                          .arg(QString::fromUtf16(c.table),
                               c.active ? QStringLiteral(", active INTEGER NOT NULL DEFAULT 1")
                                        : QString());
    // Each CREATE INDEX has to follow the table it covers. The index on b_org_appends is needed
    // for lookups by main unit, since its primary key starts with id. These statements declare no
    // foreign keys, so links to b_orgs and the code lists live in the dictionary alone. The
    // .arg(identity) call binds to the b_org_cities literal directly before it, not to the whole
    // chain. With IF NOT EXISTS, form tables that are already present keep their columns and rows.
    statements
        << QStringLiteral("CREATE TABLE b_org_appends (id BIGINT NOT NULL, org_id BIGINT NOT NULL, "
                          "is_master INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (id, org_id))")
        << QStringLiteral("CREATE INDEX ix_b_org_appends_org ON b_org_appends (org_id)")
        << QStringLiteral("CREATE TABLE b_mojtama_orgs (id BIGINT NOT NULL, org_id BIGINT "
                          "NOT NULL, PRIMARY KEY (id, org_id))")
        << QStringLiteral(
               "CREATE TABLE kx_org_properties (org_id BIGINT NOT NULL, type VARCHAR(20) "
               "NOT NULL, master_id INTEGER NOT NULL, description VARCHAR(200), "
               "PRIMARY KEY (org_id, type, master_id))")
        << QStringLiteral(
               "CREATE TABLE b_org_properties_history (org_id BIGINT NOT NULL, "
               "year_id INTEGER NOT NULL, c_computers INTEGER, shahed INTEGER, "
               "c_books INTEGER, c_minority_students INTEGER, c_foreign_students INTEGER, "
               "c_particular_students INTEGER, c_bedroom_studetns INTEGER, "
               "c_lazem_students INTEGER, covered_org INTEGER, sabtenamrayegan INTEGER, "
               "shahriye INTEGER, PRIMARY KEY (org_id, year_id))")
        << QStringLiteral("CREATE TABLE b_org_degrees (id BIGINT NOT NULL PRIMARY KEY, "
                          "org_id BIGINT NOT NULL, from_date TIMESTAMP, to_date TIMESTAMP, "
                          "degree INTEGER)")
        << QStringLiteral("CREATE INDEX ix_b_org_degrees_org ON b_org_degrees (org_id)")
        << QStringLiteral("CREATE TABLE b_org_histories (id BIGINT NOT NULL PRIMARY KEY, "
                          "org_id BIGINT NOT NULL, from_date TIMESTAMP, to_date TIMESTAMP, "
                          "is_marzi INTEGER, exclusion_degree INTEGER, weather_degree INTEGER, "
                          "is_tejari INTEGER, address_type_id INTEGER)")
        << QStringLiteral("CREATE INDEX ix_b_org_histories_org ON b_org_histories (org_id)")
        << QStringLiteral("CREATE TABLE b_cities (id BIGINT NOT NULL PRIMARY KEY, "
                          "name VARCHAR(200) NOT NULL, begin_date TIMESTAMP, "
                          "end_date TIMESTAMP)")
        << QStringLiteral("CREATE TABLE b_counties_states (county_id INTEGER NOT NULL, "
                          "state_id INTEGER NOT NULL, PRIMARY KEY (county_id, state_id))")
        << QStringLiteral("CREATE TABLE b_subcounties_counties (subcounty_id INTEGER NOT NULL, "
                          "county_id INTEGER NOT NULL, PRIMARY KEY (subcounty_id, county_id))")
        << QStringLiteral("CREATE TABLE b_subcounties_cities (city_id BIGINT NOT NULL, "
                          "subcounty_id INTEGER NOT NULL, PRIMARY KEY (city_id, subcounty_id))")
        << QStringLiteral("CREATE TABLE b_org_cities (id %1, org_id BIGINT NOT NULL, "
                          "cities_id BIGINT NOT NULL, begin_date TIMESTAMP NOT NULL, "
                          "end_date TIMESTAMP)")
               .arg(identity)
        << QStringLiteral("CREATE INDEX ix_b_org_cities_org ON b_org_cities (org_id)")
        // The statistical forms belong to the form designer; the register only lists them.
        << QStringLiteral("CREATE TABLE IF NOT EXISTS b_org_detail_forms (id INTEGER NOT "
                          "NULL PRIMARY KEY, code VARCHAR(50), name VARCHAR(200), "
                          "condition_sql VARCHAR(4000), condition_text VARCHAR(4000))")
        << QStringLiteral("CREATE TABLE IF NOT EXISTS b_org_detail_form_statistics ("
                          "form_id INTEGER NOT NULL, statistic_id INTEGER NOT NULL)");
    execAll(a, statements);
    // Comes after execAll so that the entries are written once the tables exist.
    describeTables(a, registerTables());
}

} // namespace server
