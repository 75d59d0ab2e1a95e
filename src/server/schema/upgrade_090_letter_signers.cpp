/*
 * Creates the tables that decide who signs a letter and who receives a copy, plus a view of each
 * person's highest degree, then enters the same structures in the data dictionary. A row of
 * p_versionevents is the master; the signer and version tables hang from it by master_id and point
 * on to an official or a copy recipient, each link carrying a region. The SQL and the dictionary
 * list are written separately, so a column change must be made in both. The view also needs
 * al_educational_fields, which is not created here.
 */
#include "db/connection.h"
#include "server/schema/dictionary_rows.h"
#include "server/schema/schema.h"
#include "server/schema/upgrades.h"

namespace server
{

namespace
{

// Shared by the officials and by both link tables. It refers to b_regions by code, not by id, so
// the stored value has to be a region code.
const DictField kRegion{u"region_id", u"منطقه", u"int", 0, u"b_regions.code"};

// Names, lengths and order mirror the CREATE statements below: VARCHAR(200) appears as string with
// 200, BIGINT as LongInt, INTEGER as int and TIMESTAMP as datetime.
QList<DictTable> signerTables()
{
    // The references between these tables exist only in this list; the SQL declares no foreign
    // keys, so the database accepts a master_id or responsible_id that matches no row.
    // p_master_1_mad has no id of its own: the person code and inx together form its key.
    // v_p_mad_field is the view, listed by its output names, so renaming the alias madrak or
    // field_name in the SQL means renaming it here too.
    return {
        {960,
         u"p_rule_version_responsibles",
         u"مقامهاي امضا کننده",
         {{u"id", u"كد", u"LongInt", 0, u"", false, false, u"RESPONSIBLENAME"},
          {u"responsible_name", u"نام و نام خانوادگي", u"string", 200, u"", true},
          {u"post_name", u"پست", u"string", 200},
          kRegion}},
        {961,
         u"p_rule_versions",
         u"رونوشت گيرندگان",
         {{u"id", u"كد", u"int", 0, u"", false, false, u"RULEVERSIONS"},
          {u"name", u"رونوشت", u"string", 200, u"", true}}},
        {962,
         u"p_versionevents",
         u"رويدادهاي حكم",
         {{u"id", u"كد", u"LongInt", 0, u"", false, false, u"VERSIONEVENTS"},
          {u"eventcode", u"رويداد", u"int", 0, u"al_tables.id"},
          {u"eventid_1", u"کد رويداد", u"int"},
          {u"estekhdamtype", u"نوع استخدام", u"int", 0, u"b_employee_types.id"}}},
        {963,
         u"p_versionevents_signer",
         u"امضا کنندگان رويداد",
         {{u"id", u"كد", u"LongInt", 0, u"", false, false, u"VERSIONEVENTSSIGNER"},
          {u"master_id", u"رويداد", u"LongInt", 0, u"p_versionevents.id"},
          {u"responsible_id", u"مقام امضا کننده", u"LongInt", 0, u"p_rule_version_responsibles.id"},
          kRegion}},
        {964,
         u"p_versionevents_version",
         u"رونوشتهاي رويداد",
         {{u"id", u"كد", u"LongInt", 0, u"", false, false, u"VERSIONEVENTSVERSION"},
          {u"master_id", u"رويداد", u"LongInt", 0, u"p_versionevents.id"},
          {u"version_id", u"رونوشت", u"int", 0, u"p_rule_versions.id"},
          kRegion}},
        {965,
         u"al_educational_degrees",
         u"مدارك تحصيلي",
         {{u"id", u"كد", u"int"}, {u"name", u"مدرک تحصيلي", u"string", 200, u"", true}}},
        {967,
         u"p_master_1_mad",
         u"مدارك تحصيلي پرسنل",
         {{u"f_p_master_1_code", u"كد پرسنلي", u"LongInt", 0, u"p_master_1.f_cod"},
          {u"inx", u"رديف", u"int"},
          {u"f_mad", u"مدرک تحصيلي", u"int", 0, u"al_educational_degrees.id"},
          {u"f_cor", u"رشته تحصيلي", u"int", 0, u"al_educational_fields.id"},
          {u"f_kar", u"گرايش", u"int"},
          {u"f_sak", u"تاريخ اخذ مدرک", u"datetime"},
          {u"f_mak", u"محل اخذ مدرک", u"int"}},
         true,
         false,
         true},
        {968,
         u"v_p_mad_field",
         u"بالاترين مدرک پرسنل",
         {{u"f_p_master_1_code", u"كد پرسنلي", u"LongInt", 0, u"p_master_1.f_cod"},
          {u"madrak", u"مدرک تحصيلي", u"string", 200, u"", true},
          {u"field_name", u"رشته تحصيلي", u"string", 200},
          {u"f_mad", u"كد مدرک", u"int"},
          {u"f_cor", u"كد رشته", u"int"}},
         false,
         true,
         true},
    };
}

} // namespace

// The officials who sign letters and the copy recipients printed on them, per decree event,
// employment type and region; the persons' degrees that letters print.
void upgrade090LetterSigners(db::Connection& a)
{
    // Each index follows its table, and the view comes last because it reads the degree tables. IF
    // NOT EXISTS leaves an existing degree table as it is, with whatever columns it has. In the
    // view, a person with (inx, f_mad) rows (1, 3), (2, 5) and (3, 5) keeps only the third: the
    // first loses to a higher code, the second to a higher inx. A null degree counts as 0, and as
    // inx is unique per person, exactly one row remains. The left joins keep that row when a code
    // has no name.
    execAll(
        a,
        {
            QStringLiteral("CREATE TABLE p_rule_version_responsibles (id BIGINT NOT NULL PRIMARY "
                           "KEY, responsible_name VARCHAR(200), post_name VARCHAR(200), "
                           "region_id INTEGER)"),
            QStringLiteral("CREATE INDEX ix_p_rule_version_responsibles ON "
                           "p_rule_version_responsibles (region_id)"),
            QStringLiteral("CREATE TABLE p_rule_versions (id INTEGER NOT NULL PRIMARY KEY, "
                           "name VARCHAR(200))"),
            QStringLiteral("CREATE TABLE p_versionevents (id BIGINT NOT NULL PRIMARY KEY, "
                           "eventcode INTEGER, eventid_1 INTEGER, estekhdamtype INTEGER)"),
            QStringLiteral("CREATE INDEX ix_p_versionevents ON p_versionevents "
                           "(eventcode, estekhdamtype)"),
            QStringLiteral("CREATE TABLE p_versionevents_signer (id BIGINT NOT NULL PRIMARY KEY, "
                           "master_id BIGINT, responsible_id BIGINT, region_id INTEGER)"),
            QStringLiteral("CREATE INDEX ix_p_versionevents_signer ON p_versionevents_signer "
                           "(master_id, region_id)"),
            QStringLiteral("CREATE TABLE p_versionevents_version (id BIGINT NOT NULL PRIMARY KEY, "
                           "master_id BIGINT, version_id INTEGER, region_id INTEGER)"),
            QStringLiteral("CREATE INDEX ix_p_versionevents_version ON p_versionevents_version "
                           "(master_id, region_id)"),
            // Degrees of persons (fields of study come with the payroll code tables); the personnel
            // import fills the same tables.
            QStringLiteral("CREATE TABLE IF NOT EXISTS al_educational_degrees (id INTEGER NOT "
                           "NULL PRIMARY KEY, name VARCHAR(200))"),
            QStringLiteral("CREATE TABLE IF NOT EXISTS p_master_1_mad (f_p_master_1_code BIGINT "
                           "NOT NULL, inx INTEGER NOT NULL, f_mad INTEGER, f_cor INTEGER, "
                           "f_kar INTEGER, f_sak TIMESTAMP, f_mak INTEGER, "
                           "PRIMARY KEY (f_p_master_1_code, inx))"),
            // A person's highest degree (the highest code; the latest entry of equal ones).
            QStringLiteral(
                "CREATE VIEW v_p_mad_field AS SELECT m.f_p_master_1_code, d.name AS madrak, "
                "f.name AS field_name, m.f_mad, m.f_cor FROM p_master_1_mad m "
                "LEFT JOIN al_educational_degrees d ON d.id = m.f_mad "
                "LEFT JOIN al_educational_fields f ON f.id = m.f_cor "
                "WHERE NOT EXISTS (SELECT 1 FROM p_master_1_mad o "
                "WHERE o.f_p_master_1_code = m.f_p_master_1_code AND "
                "(COALESCE(o.f_mad, 0) > COALESCE(m.f_mad, 0) OR "
                "(COALESCE(o.f_mad, 0) = COALESCE(m.f_mad, 0) AND o.inx > m.inx)))"),
        });
    // Comes after the SQL, so the dictionary rows describe tables and a view that already exist.
    describeTables(a, signerTables());
}

} // namespace server
