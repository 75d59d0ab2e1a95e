/*
 * Extends the existing statistical forms table and creates the tables around it: form fields,
 * error rules, statistics rows, code lists and capacities. Each structure is written twice, as SQL
 * collected in one statement list and as dictionary entries from formTables, and the two must
 * agree on names and lengths. The statistic columns are the exception, as both sides generate them
 * from kStatColumns. Control runs from the collected SQL through the fixed code rows to the
 * dictionary. b_org_detail_forms, b_org_detail_form_statistics and b_orgs have to exist
 * beforehand.
 */
#include "db/connection.h"
#include "server/schema/dictionary_rows.h"
#include "server/schema/schema.h"
#include "server/schema/stat_columns.h"
#include "server/schema/upgrades.h"

namespace server
{

namespace
{

// This field and the three after it are appended to several entries below, and the SQL spells out
// the same columns by hand in each table. Regions are referred to by code, states by id.
const DictField kRegion{u"region_id", u"منطقه", u"int", 0, u"b_regions.code"};
const DictField kState{u"state_id", u"استان", u"int", 0, u"b_states.id"};
const DictField kLastUser{u"lastuser", u"آخرين كاربر", u"int"};
const DictField kLastChange{u"lastchangedate", u"تاريخ آخرين تغيير", u"datetime"};

// Builds the entry of a plain code list, an int id and a name of up to 200 characters. title names
// the list itself, nameTitle labels its name column, so the courses list carries the plural and
// its column the singular.
DictTable codeList(int id, const char16_t* name, const char16_t* title, const char16_t* nameTitle)
{
    DictTable t{
        id, name, title, {{u"id", u"كد", u"int"}, {u"name", nameTitle, u"string", 200, u"", true}}};
    // Set by member name because the initializer above stops at the fields; b_org_details gets the
    // same flag further down.
    t.isReport = true;
    return t;
}

// Collects the dictionary entries for every table this upgrade creates or extends. They are only
// built here; the upgrade function passes them on once the tables exist.
QList<DictTable> formTables()
{
    QList<DictTable> list;
    // These five lists correspond to the names in codeTables, whose loop creates them with the
    // same two columns. A new plain list needs an entry in both places.
    list << codeList(100, u"al_course_fields", u"رشته هاي تحصيلي آمار", u"رشته")
         << codeList(102, u"al_courses", u"دروس", u"درس")
         << codeList(103, u"b_form_groups", u"گروههاي فرم آماري", u"گروه")
         << codeList(104, u"b_rule_use_types", u"موارد استفاده در قانون ابلاغ", u"مورد استفاده")
         << codeList(105, u"b_sex_form_field_types", u"انواع جنسيت فيلدهاي فرم", u"نوع جنسيت فيلد");
    // Grades start as a plain code list and gain the education section they belong to, which is
    // why al_grades also has its own CREATE statement instead of a place in codeTables.
    DictTable grades = codeList(101, u"al_grades", u"پايه هاي تحصيلي", u"پايه");
    grades.fields << DictField{u"section_id", u"دوره تحصيلي", u"int", 0, u"al_sections.id"};
    list << grades;

    // One statistics row is located by unit, year, statistic type and form, then by the breakdown
    // codes field, base, course and group. In the table only id and org_id are required, so a
    // breakdown that does not apply can stay null.
    DictTable details{1000,
                      u"b_org_details",
                      u"اطلاعات آماري واحدها",
                      {{u"id", u"شماره", u"LongInt", 0, u"", false, true, u"ORGDETAIL"},
                       {u"org_id", u"كد واحد", u"LongInt", 0, u"b_orgs.id"},
                       {u"year_id", u"سال تحصيلي", u"int", 0, u"al_education_years.id"},
                       {u"statistic_id", u"نوع آمار", u"int", 0, u"b_statistic_types.id"},
                       {u"form_id", u"فرم آماري", u"int", 0, u"b_org_detail_forms.id"},
                       {u"field_id", u"رشته", u"int", 0, u"al_course_fields.id"},
                       {u"base_id", u"پايه", u"int", 0, u"al_grades.id"},
                       {u"course_id", u"درس", u"int", 0, u"al_courses.id"},
                       {u"group_id", u"گروه", u"int", 0, u"b_form_groups.id"}}};
    // Adds the value columns in array order, between the breakdown codes and the state and region,
    // the same place where the CREATE statement inserts statColumnsDdl.
    for (const StatColumn& c : kStatColumns)
        details.fields << DictField{c.name, c.title, u"int"};
    details.fields << kState << kRegion << kLastUser << kLastChange;
    details.isReport = true;
    list << details;

    // Describes only the columns added by the ALTER statements; id and name belong to the existing
    // table and are left out. Here field_id, base_id, course_id and group_id are bits that switch
    // a breakdown on, whereas the same names in b_org_details hold codes. Each SQL condition is
    // paired with a title column of the same length.
    list << DictTable{980,
                      u"b_org_detail_forms",
                      u"فرمهاي آماري",
                      {{u"exam_result", u"نتايج", u"bit"},
                       {u"field_id", u"تفكيك رشته", u"bit"},
                       {u"base_id", u"تفكيك پايه", u"bit"},
                       {u"course_id", u"تفكيك درس", u"bit"},
                       {u"group_id", u"تفكيك گروه", u"bit"},
                       {u"field_condition", u"شرط رشته (SQL)", u"string", 500},
                       {u"field_condition_title", u"شرط رشته", u"string", 500},
                       {u"course_condition", u"شرط درس (SQL)", u"string", 500},
                       {u"course_condition_title", u"شرط درس", u"string", 500},
                       {u"base_condition", u"شرط پايه (SQL)", u"string", 500},
                       {u"base_condition_title", u"شرط پايه", u"string", 500},
                       {u"group_condition", u"شرط گروه (SQL)", u"string", 1000},
                       {u"group_condition_title", u"شرط گروه", u"string", 1000},
                       {u"conditiona_title", u"شرط نمايش فرم", u"string", 800},
                       {u"showinform", u"ورود در قالب فرم", u"bit"},
                       {u"colfield", u"ليست ستونها", u"int"},
                       {u"rowfield", u"ليست سطرها", u"int"},
                       {u"description", u"راهنماي تكميل فرم", u"memo"},
                       kState,
                       kRegion,
                       kLastUser,
                       kLastChange}};
    // field_name holds the number of a dictionary field, not its text. checksum keeps the rule as
    // entered and checksum_sql its translation, which has twice the room, 400 characters against
    // 200.
    list << DictTable{
        1001,
        u"b_org_detail_form_fields",
        u"فيلدهاي فرمهاي آماري",
        {{u"id", u"شماره", u"int", 0, u"", false, true, u"ORGDETAILFIELD"},
         {u"b_org_detail_forms_id", u"فرم آماري", u"int", 0, u"b_org_detail_forms.id"},
         {u"seq", u"ترتيب", u"int"},
         {u"field_name", u"فيلد", u"int", 0, u"al_fields.id"},
         {u"groupname", u"گروه فيلد", u"string", 50},
         {u"alter_caption", u"عنوان جايگزين", u"string", 50, u"", true},
         {u"checksum", u"شرط سازگاري", u"string", 200},
         {u"checksum_sql", u"شرط سازگاري (ترجمه)", u"string", 400},
         {u"checksum_message", u"خطاي عدم سازگاري", u"string", 400},
         {u"rule_use_id", u"مورد استفاده در قانون ابلاغ", u"int", 0, u"b_rule_use_types.id"},
         {u"mandatory", u"فيلد اجباري", u"bit"},
         {u"sex_field_type_id", u"نوع جنسيت", u"int", 0, u"b_sex_form_field_types.id"},
         {u"statistic_type_id", u"نوع آمار", u"int", 0, u"b_statistic_types.id"},
         kState,
         kRegion,
         kLastUser,
         kLastChange}};
    // As with the field checks, the rule is stored twice: err_body as entered, up to 2000
    // characters, and err_sql as translated, up to 4000. This table has no state, region or last
    // change columns.
    list << DictTable{
        1002,
        u"b_org_detail_errors",
        u"قوانين خطاي فرمهاي آماري",
        {{u"id", u"شماره", u"int", 0, u"", false, true, u"ORGDETAILSQL"},
         {u"b_org_detail_forms_id", u"فرم آماري", u"int", 0, u"b_org_detail_forms.id"},
         {u"err_text", u"پيغام خطا", u"string", 400, u"", true},
         {u"err_body", u"قانون", u"string", 2000},
         {u"err_sql", u"قانون (ترجمه)", u"string", 4000}}};
    // The properties that tell which schools a capacity norm covers, each one a code from its own
    // list. The SQL keeps them all nullable.
    const QList<DictField> kindOfSchool{
        {u"section_id", u"مقطع", u"int", 0, u"al_sections.id"},
        {u"organ_type_id", u"نوع اداره", u"int", 0, u"b_school_types.id"},
        {u"address_type_id", u"محل", u"int", 0, u"b_deploy_types.id"},
        {u"sex_id", u"جنسيت", u"int", 0, u"b_sex_types.id"},
        {u"status_id", u"وضعيت", u"int", 0, u"b_school_states.id"},
        {u"owner_type_id", u"نوع مالکيت", u"int", 0, u"b_ownership_types.id"},
        {u"minostry_type_id", u"اقليت", u"int", 0, u"b_religions.id"},
        {u"org_type_id", u"نوع واحد سازماني", u"int", 0, u"b_orgunit_types.id"}};
    DictTable norms{1003,
                    u"b_orgscapacitynorms",
                    u"نرمهاي كنترل ظرفيت مدارس",
                    {{u"id", u"شماره", u"int", 0, u"", false, false, u"BCAPACITY"}}};
    // Streaming a QList into another appends its elements, so the order becomes id, the eight
    // school properties, state, region and the two student limits, as in the CREATE statement.
    norms.fields << kindOfSchool << kState << kRegion
                 << DictField{u"minstudent", u"حداقل دانش آموز", u"int"}
                 << DictField{u"maxstudent", u"حداكثر دانش آموز", u"int"};
    list << norms;
    // edu_field_id refers to al_educational_fields, while field_id in b_org_details refers to
    // al_course_fields, so the two codes cannot be compared directly. classarea is a float here
    // and NUMERIC(12,2) in the table, which keeps two decimals on PostgreSQL.
    list << DictTable{1004,
                      u"b_orgsclasscapacity",
                      u"اطلاعات آماري ظرفيت مدارس",
                      {{u"id", u"شماره", u"int", 0, u"", false, true, u"BCLASSCAPACITY"},
                       {u"org_id", u"كد واحد", u"LongInt", 0, u"b_orgs.id"},
                       {u"year_id", u"سال تحصيلي", u"int", 0, u"al_education_years.id"},
                       {u"grade_id", u"كد پايه", u"int", 0, u"al_grades.id"},
                       {u"edu_field_id", u"كد رشته", u"int", 0, u"al_educational_fields.id"},
                       {u"course_id", u"كد درس", u"int", 0, u"al_courses.id"},
                       {u"classcount", u"تعداد كلاس", u"int"},
                       {u"classcapacity", u"ظرفيت كلاس", u"int"},
                       {u"classarea", u"مساحت كلاس", u"float"},
                       kState,
                       kRegion,
                       kLastUser,
                       kLastChange}};
    return list;
}

// Turns kStatColumns into the column list for b_org_details. Two columns named x and y would give
// "x INTEGER, y INTEGER", with no comma at either end because the surrounding statement already
// has one on each side. Changing the array changes what a new database gets, but this CREATE adds
// nothing to a table that already exists.
QString statColumnsDdl()
{
    QStringList cols;
    for (const StatColumn& c : kStatColumns)
        cols << QString::fromUtf16(c.name) + QStringLiteral(" INTEGER");
    return cols.join(QStringLiteral(", "));
}

} // namespace

// The statistical forms: the designer's definitions (fields, error rules, breakdown lists and
// layout), the statistics rows, the breakdown code lists, the capacity norms and class
// capacities, and the server function the sex rules call.
void upgrade110StatisticalForms(db::Connection& a)
{
    // Statements are only gathered in s and run together by execAll, so their order in the list
    // matters: a table has to come before its index.
    QStringList s;
    const char* codeTables[] = {"al_course_fields", "al_courses", "b_form_groups",
                                "b_rule_use_types", "b_sex_form_field_types"};
    for (const char* t : codeTables)
        s << QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(200))")
                 .arg(QLatin1String(t));
    s << QStringLiteral("CREATE TABLE al_grades (id INTEGER NOT NULL PRIMARY KEY, name "
                        "VARCHAR(200), section_id INTEGER)");
    // Must match the dictionary entry of b_org_detail_forms name for name. None of the columns has
    // a default or NOT NULL, so forms already stored simply get null in them.
    const char* formColumns[] = {"exam_result INTEGER",
                                 "field_id INTEGER",
                                 "base_id INTEGER",
                                 "course_id INTEGER",
                                 "group_id INTEGER",
                                 "field_condition VARCHAR(500)",
                                 "field_condition_title VARCHAR(500)",
                                 "course_condition VARCHAR(500)",
                                 "course_condition_title VARCHAR(500)",
                                 "base_condition VARCHAR(500)",
                                 "base_condition_title VARCHAR(500)",
                                 "group_condition VARCHAR(1000)",
                                 "group_condition_title VARCHAR(1000)",
                                 "conditiona_title VARCHAR(800)",
                                 "showinform INTEGER",
                                 "colfield INTEGER",
                                 "rowfield INTEGER",
                                 "description TEXT",
                                 "state_id INTEGER",
                                 "region_id INTEGER",
                                 "lastuser INTEGER",
                                 "lastchangedate TIMESTAMP"};
    // One statement per column, because SQLite adds only a single column in each ALTER TABLE.
    for (const char* c : formColumns)
        s << QStringLiteral("ALTER TABLE b_org_detail_forms ADD COLUMN %1").arg(QLatin1String(c));
    // Databases differ in how a column type is changed, so the dialect provides the SQL for
    // widening the form name to 400 characters.
    s << a.dialect().changeColumnType(QStringLiteral("b_org_detail_forms"), QStringLiteral("name"),
                                      QStringLiteral("VARCHAR(400)"));
    // The unique index lets a form list each statistic type once; creating it fails if the table
    // already holds a duplicate pair. In the tables that follow, the form and unit numbers are
    // required but carry no foreign key, so deleting a form or unit leaves its rows behind. The
    // function at the end reads b_orgs: for a unit with sex_id 2, the call (unit, 2, 15) gives 0,
    // while (unit, 2, 0), (unit, 2, null) and (unit, 1, 15) give 1.
    s << QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS ux_b_org_detail_form_statistics ON "
                        "b_org_detail_form_statistics (form_id, statistic_id)")
      << QStringLiteral(
             "CREATE TABLE b_org_detail_form_fields (id INTEGER NOT NULL PRIMARY KEY, "
             "b_org_detail_forms_id INTEGER NOT NULL, seq INTEGER, field_name INTEGER, "
             "groupname VARCHAR(50), alter_caption VARCHAR(50), checksum VARCHAR(200), "
             "checksum_sql VARCHAR(400), checksum_message VARCHAR(400), rule_use_id INTEGER, "
             "mandatory INTEGER, sex_field_type_id INTEGER, statistic_type_id INTEGER, "
             "state_id INTEGER, region_id INTEGER, lastuser INTEGER, lastchangedate TIMESTAMP)")
      << QStringLiteral("CREATE INDEX ix_b_org_detail_form_fields_form ON "
                        "b_org_detail_form_fields (b_org_detail_forms_id)")
      << QStringLiteral("CREATE TABLE b_org_detail_errors (id INTEGER NOT NULL PRIMARY KEY, "
                        "b_org_detail_forms_id INTEGER NOT NULL, err_text VARCHAR(400), "
                        "err_body VARCHAR(2000), err_sql VARCHAR(4000))")
      << QStringLiteral("CREATE TABLE b_org_details (id BIGINT NOT NULL PRIMARY KEY, "
                        "org_id BIGINT NOT NULL, year_id INTEGER, statistic_id INTEGER, "
                        "form_id INTEGER, field_id INTEGER, base_id INTEGER, course_id INTEGER, "
                        "group_id INTEGER, %1, state_id INTEGER, region_id INTEGER, "
                        "lastuser INTEGER, lastchangedate TIMESTAMP)")
             .arg(statColumnsDdl())
      << QStringLiteral("CREATE INDEX ix_b_org_details_unit ON b_org_details (org_id, year_id, "
                        "form_id, statistic_id)")
      << QStringLiteral(
             "CREATE TABLE b_orgscapacitynorms (id INTEGER NOT NULL PRIMARY KEY, "
             "section_id INTEGER, organ_type_id INTEGER, address_type_id INTEGER, "
             "sex_id INTEGER, status_id INTEGER, owner_type_id INTEGER, minostry_type_id INTEGER, "
             "org_type_id INTEGER, state_id INTEGER, region_id INTEGER, minstudent INTEGER, "
             "maxstudent INTEGER)")
      << QStringLiteral("CREATE TABLE b_orgsclasscapacity (id INTEGER NOT NULL PRIMARY KEY, "
                        "org_id BIGINT NOT NULL, year_id INTEGER NOT NULL, grade_id INTEGER, "
                        "edu_field_id INTEGER, course_id INTEGER, classcount INTEGER, "
                        "classcapacity INTEGER, classarea NUMERIC(12,2), state_id INTEGER, "
                        "region_id INTEGER, lastuser INTEGER, lastchangedate TIMESTAMP)")
      << QStringLiteral("CREATE INDEX ix_b_orgsclasscapacity_unit ON b_orgsclasscapacity "
                        "(org_id, year_id)");
    // 0 when the unit has the sex and the value is filled (the sex rules fire on 0), else 1.
    // SQLite gets the same function from the program on every connection.
    s << a.dialect().storedFunction(QStringLiteral(
        "CREATE OR REPLACE FUNCTION b_check_matchsex(p_org BIGINT, p_sex INTEGER, "
        "p_value NUMERIC) RETURNS INTEGER LANGUAGE sql STABLE AS $fn$ SELECT CASE WHEN "
        "COALESCE(p_value, 0) <> 0 AND EXISTS (SELECT 1 FROM b_orgs WHERE id = p_org AND "
        "sex_id = p_sex) THEN 0 ELSE 1 END $fn$"));
    // Has to run before the inserts below, which fill two of the tables it creates. The other code
    // lists are left without rows here.
    execAll(a, s);
    // The ids are fixed because rule_use_id of a form field stores them: 1 stands for the number
    // of students, 2 for the number of classes.
    a.exec(QStringLiteral("INSERT INTO b_rule_use_types (id, name) VALUES (1, ?), (2, ?)"),
           {QStringLiteral("تعداد دانش آموز"), QStringLiteral("تعداد كلاس")});
    // The codes are 1 girls only, 2 boys only, 3 mixed only, 5 boys and mixed, 6 girls and mixed;
    // 4 is not used. Form fields store them in sex_field_type_id, so they must not be renumbered.
    // The names are bound in the order of the placeholders.
    a.exec(QStringLiteral("INSERT INTO b_sex_form_field_types (id, name) VALUES (1, ?), (2, ?), "
                          "(3, ?), (5, ?), (6, ?)"),
           {QStringLiteral("فقط دخترانه"), QStringLiteral("فقط پسرانه"),
            QStringLiteral("فقط مختلط"), QStringLiteral("پسرانه و مختلط"),
            QStringLiteral("دخترانه و مختلط")});
    describeTables(a, formTables());
}

} // namespace server
