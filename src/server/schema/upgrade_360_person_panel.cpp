/*
 * Gives two person views over p_master_1 the same eleven joined values and passes the matching
 * field lists to describeTables. The SQL from personFacts ends both view definitions, while
 * factFields names the same aliases for the dictionary, so a value added to one of them has to be
 * added to the other. The column f_nbe_dsd must exist before the views are created, because the
 * shared SQL selects it.
 */
#include "db/connection.h"
#include "server/schema/dictionary_rows.h"
#include "server/schema/schema.h"
#include "server/schema/upgrades.h"

namespace server
{

namespace
{

// The day a person completes twenty years of service: twenty years after the start of the
// person's first service record.
QString twentyYearsDay(const db::Connection& a)
{
    // The MIN is an aggregate, so this expression only works in a query grouped by person, as the
    // subquery in personFacts is. A person whose earliest f_g is 2001-09-23 gets 2021-09-23.
    return a.dialect().addYears(QStringLiteral("MIN(f_g)"), 20);
}

// What the letter form's person panel and the year letter table read of a person, joined once.
QString personFacts(const db::Connection& a)
{
    // This text holds the end of the select list and the whole FROM clause, so a caller's SELECT
    // must stop at a comma and add nothing after it. The LEFT JOINs keep a person who lacks a
    // lookup row, with null in its place. The service records are grouped by f_num before the
    // join; joined directly, they would repeat the person once per record.
    return QStringLiteral(
               "js.name AS job_state_name, mf.field_name AS field_name, mf.madrak AS degree_name, "
               "p.f_sdc AS job_years_count, tw.twentyyears_date AS twentyyears_date, "
               "et.name AS emp_name, isa.name AS isargari_name, p.f_jan AS janbazi, "
               "p.f_nbe_dsd AS f_nbe_dsd, sp.name AS suggested_post_name, "
               "ss.name AS suggested_section_name "
               "FROM p_master_1 p "
               "LEFT JOIN p_employee_types js ON js.id = p.f_vsh "
               "LEFT JOIN v_p_mad_field mf ON mf.f_p_master_1_code = p.f_cod "
               "LEFT JOIN (SELECT f_num, %1 AS twentyyears_date FROM p_event_org_histories "
               "GROUP BY f_num) tw ON tw.f_num = p.f_cod "
               "LEFT JOIN b_employee_types et ON et.id = p.f_emt "
               "LEFT JOIN al_isargari isa ON isa.id = p.f_isa "
               "LEFT JOIN al_organ_posts sp ON sp.id = p.f_ppo "
               "LEFT JOIN al_sections ss ON ss.id = p.f_brk")
        .arg(twentyYearsDay(a));
}

// The names must equal the aliases in personFacts, since they describe those view columns.
const QList<DictField>& factFields()
{
    static const QList<DictField> fields = {
        {u"job_state_name", u"وضعيت استخدام", u"string", 200},
        {u"field_name", u"رشته تحصيلي", u"string", 200},
        {u"degree_name", u"مدرک تحصيلي", u"string", 200},
        {u"job_years_count", u"سنوات خدمت", u"int"},
        {u"twentyyears_date", u"تاريخ 20 سال خدمت", u"datetime"},
        {u"emp_name", u"نوع استخدام", u"string", 200},
        {u"isargari_name", u"ايثار گري", u"string", 200},
        {u"janbazi", u"درصد جانبازي", u"int"},
        {u"f_nbe_dsd", u"درصد جانبازي همسر", u"int"},
        {u"suggested_post_name", u"پست پيشنهادي", u"string", 200},
        {u"suggested_section_name", u"مقطع پيشنهادي", u"string", 200}};
    return fields;
}

} // namespace

// The person list of the letter form and the persons of the year letter table carry every value
// their panels show.
void upgrade360PersonPanel(db::Connection& a)
{
    // The condition 1 = 0 fetches no rows but still yields the column names, on either backend.
    const QStringList have =
        a.query(QStringLiteral("SELECT * FROM p_master_1 WHERE 1 = 0")).columns;
    // Checking first lets the step pass on a database that already has the column, where ADD
    // COLUMN would fail.
    if (!have.contains(QStringLiteral("f_nbe_dsd"), Qt::CaseInsensitive))
        a.exec(QStringLiteral("ALTER TABLE p_master_1 ADD COLUMN f_nbe_dsd INTEGER"));
    // Each view is dropped before it is created, so an older definition gives way to the one with
    // the added columns.
    execAll(a, {QStringLiteral("DROP VIEW IF EXISTS b_personnels_v"),
                QStringLiteral("CREATE VIEW b_personnels_v AS SELECT p.f_cod AS code, p.f_nam AS "
                               "name, p.f_fam AS lastname, p.f_fat AS father_name, "
                               "COALESCE(p.f_nam, '') || ' ' || COALESCE(p.f_fam, '') AS fullname, "
                               "p.f_mna AS region_id, p.f_shm AS national_code, p.f_bdt AS "
                               "birth_date, ") +
                    personFacts(a),
                QStringLiteral("DROP VIEW IF EXISTS b_v_personnels"),
                QStringLiteral("CREATE VIEW b_v_personnels AS SELECT p.f_cod AS code, p.f_nam AS "
                               "name, p.f_fam AS lastname, p.f_fat AS father_name, p.f_mna AS "
                               "region_id, p.f_bdt AS birth_date, ") +
                    personFacts(a)});
    describeTables(a, {{301,
                        u"p_master_1",
                        u"مشخصات پرسنل",
                        {{u"f_nbe_dsd", u"درصد جانبازي همسر", u"int"}},
                        true,
                        true,
                        true},
                       {60, u"b_personnels_v", u"پرسنل منطقه", factFields(), false, true, true}});
    // the year letter table's person view (a free id is taken when another table holds this one)
    QList<DictField> persons = {{u"code", u"كد پرسنلي", u"LongInt", 0, u"p_master_1.f_cod"},
                                {u"name", u"نام", u"string", 100, u"", true},
                                {u"lastname", u"نام خانوادگي", u"string", 100, u"", true},
                                {u"father_name", u"نام پدر", u"string", 100},
                                {u"region_id", u"منطقه", u"int", 0, u"b_regions.code"},
                                {u"birth_date", u"تاريخ تولد", u"datetime"}};
    // The six fields above and the eleven shared ones make seventeen, one for each column that
    // b_v_personnels selects.
    persons += factFields();
    describeTables(a,
                   {{1100, u"b_v_personnels", u"پرسنل ابلاغ سالانه", persons, false, true, true}});
}

} // namespace server
