/*
 * Supplies the queries and column lists behind the balance report's grids, as free functions that
 * keep no state between calls. Each reader returns its rows whole and belongs with a column list
 * whose field names have to match the names the query gives its columns. The balance takes its
 * school year from the caller, while the personnel and unit letter readers look up the current
 * year in the parameters at each call. Nothing is caught here, so a database error travels up to
 * the caller.
 */
#include "need/balance_report.h"

#include "db/connection.h"
#include "db/parameters.h"
#include "db/procedures.h"

namespace need
{

namespace
{
// A shown column without a summary is the default; a column that needs a summary has to pass true
// for visible first. The field name is read as Latin-1, which the ASCII names below satisfy.
GroupedColumn col(const char* field, const char16_t* title, bool visible = true,
                  ColumnSummary summary = ColumnSummary::None)
{
    return {QLatin1String(field), QString::fromUtf16(title), visible, summary};
}

int thisYear(db::Connection& a)
{
    // Text that is not a number becomes 0, and the year joins below then look for year 0 instead
    // of failing.
    return db::GetParameterValue(a, QStringLiteral("THISYEAR")).trimmed().toInt();
}
} // namespace

// The form looks up rejectempty and trace by these names, for the deviation colours and the trace
// memo, so a rename here needs the same rename there. The section and unit name are hidden as
// columns but serve as the group fields.
QList<GroupedColumn> balanceColumns()
{
    const ColumnSummary sum = ColumnSummary::Sum;
    // the first column carries the group lines' captions: a shown one
    return {col("orgid", u"كد واحد"),
            col("orgname", u"نام واحد", false),
            col("section_name", u"دوره تحصيلي", false),
            col("traingroupid", u"کد گروه تدريس"),
            col("traingroupname", u"گروه تدريس"),
            col("postid", u"کد پست"),
            col("trace", u"محاسبات"),
            col("postname", u"عنوان پست"),
            col("reqhrscount", u"نياز", true, sum),
            col("curhrscountbound", u"موظف", true, sum),
            col("curhrscountunbound", u"غير موظف", true, sum),
            col("curoutsource", u"خريد خدمت"),
            col("sumcurhrscount", u"جمع", true, sum),
            col("rejectempty", u"انحراف", true, sum),
            col("grp", u"گروه ابلاغ"),
            col("reqpostcount", u"تعداد پرسنل نياز"),
            col("state_name", u"استان", false),
            col("region_name", u"منطقه", false)};
}

QStringList balanceGroupFields()
{
    return {QStringLiteral("section_name"), QStringLiteral("orgname")};
}

db::Rows readBalance(db::Connection& a, int regionId, int yearId)
{
    // COALESCE lets a row without a region or year match a call with 0; for other ids such a row
    // stays out. Sorting by section and then by orgid keeps a unit's lines together within its
    // section.
    return a.query(QStringLiteral("SELECT * FROM v_b_balance WHERE COALESCE(region_id, 0) = ? AND "
                                  "COALESCE(year_id, 0) = ? ORDER BY section_name, orgid, "
                                  "traingroupid, postid, grp"),
                   {regionId, yearId});
}

db::Rows recomputeBalance(db::Connection& a, int regionId, int yearId, const QString& date)
{
    // The school year is not among the arguments: yearId only selects the rows read back. The date
    // goes in trimmed and cut to 20 characters, so a date such as 1403/07/01, with 10, passes
    // whole.
    a.call(QStringLiteral("ComputeBalanceSP"), {{"@deleteinsert", 0},
                                                {"@st_work", 1},
                                                {"@PAYROLLMONTH_Input", date.trimmed().left(20)},
                                                {"@ThisRegion_Multi", regionId}});
    // The read has to follow the call to show what the procedure left; an exception from the call
    // skips it.
    return readBalance(a, regionId, yearId);
}

QList<GroupedColumn> personnelColumns()
{
    return {col("f_cod", u"کد پرسنلي", true, ColumnSummary::Count),
            col("f_nam", u"نام"),
            col("f_fam", u"نام خانوادگي"),
            col("emp_type", u"نوع استخدام"),
            col("emp_state", u"وضعيت استخدام"),
            col("org_id", u"کد واحد", true, ColumnSummary::Count),
            col("org_name", u"نام واحد", false),
            col("section_name", u"دوره تحصيلي", false),
            col("school_type", u"نوع اداره"),
            col("unit_type", u"نوع واحد سازماني"),
            col("field_name", u"نام رشته تدريس"),
            col("group_name", u"گروه تدريس"),
            col("post_id", u"کد پست"),
            col("post_name", u"نام پست"),
            col("hours", u"ساعت", true, ColumnSummary::Sum),
            col("isconfirmed", u"تاييد شده")};
}

// The year test sits in the join of the letter header, not in WHERE. A person without a header
// this year therefore still comes out, with unit, post and hours empty; in WHERE the test would
// drop exactly those people. Two headers in one year give the person two rows.
db::Rows balancePersonnel(db::Connection& a, int regionId)
{
    // The values bind in text order, so the year of the join comes before the region. An empty
    // f_emt counts as 0 and passes NOT IN, where a bare NULL would drop the person.
    return a.query(
        QStringLiteral(
            "SELECT p.f_cod, p.f_nam, p.f_fam, bt.name AS emp_type, et.name AS emp_state, "
            "h.mainorg_id AS org_id, o.name AS org_name, s.name AS section_name, "
            "st.name AS school_type, ut.name AS unit_type, f.name AS field_name, "
            "g.name AS group_name, h.post_id, op.name AS post_name, h.hours, h.isconfirmed, "
            "h.post_date, h.letterno FROM p_master_1 p "
            "INNER JOIN p_employee_types et ON et.id = p.f_vsh "
            "LEFT JOIN b_employee_types bt ON bt.id = p.f_emt "
            "LEFT JOIN b_significations_head h ON h.personnel_id = p.f_cod AND h.year_id = ? "
            "LEFT JOIN b_orgs o ON o.id = h.mainorg_id "
            "LEFT JOIN al_sections s ON s.id = o.section_id "
            "LEFT JOIN b_school_types st ON st.id = o.organ_type_id "
            "LEFT JOIN b_orgunit_types ut ON ut.id = o.org_types_id "
            "LEFT JOIN al_organ_posts op ON op.id = h.post_id "
            "LEFT JOIN al_train_groups g ON g.id = h.maintrain_group_id "
            "LEFT JOIN al_train_fields f ON f.id = h.maintrain_field_id "
            "WHERE COALESCE(et.darsad_eblagh, 0) > 0 AND COALESCE(p.f_emt, 0) NOT IN (9, 20) AND "
            "p.f_vah = 1 AND p.f_mna = ? ORDER BY s.name, o.name, p.f_cod"),
        {thisYear(a), regionId});
}

// The id has to stay first: the form reads the unit from column 0, both to load its letters and to
// notice a change of unit.
QList<GroupedColumn> needUnitColumns()
{
    return {col("id", u"کد واحد", true, ColumnSummary::Count), col("name", u"نام واحد"),
            col("section_name", u"دوره تحصيلي", false), col("school_type", u"نوع اداره"),
            col("unit_type", u"نوع واحد سازماني")};
}

db::Rows needUnits(db::Connection& a, int regionId)
{
    // IN tests for a need line without joining it, so a unit with five need lines is not repeated
    // five times. The left joins keep units whose section or types are not set.
    return a.query(QStringLiteral("SELECT o.id, o.name, s.name AS section_name, st.name AS "
                                  "school_type, ut.name AS unit_type FROM b_orgs o "
                                  "LEFT JOIN al_sections s ON s.id = o.section_id "
                                  "LEFT JOIN b_school_types st ON st.id = o.organ_type_id "
                                  "LEFT JOIN b_orgunit_types ut ON ut.id = o.org_types_id "
                                  "WHERE o.region_id = ? AND o.id IN (SELECT org_id FROM b_need "
                                  "WHERE org_id IS NOT NULL) ORDER BY s.name, o.id"),
                   {regionId});
}

QList<GroupedColumn> unitLetterColumns()
{
    return {col("f_cod", u"کد پرسنلي", true, ColumnSummary::Count),
            col("f_nam", u"نام"),
            col("f_fam", u"نام خانوادگي"),
            col("emp_type", u"نوع استخدام"),
            col("emp_state", u"وضعيت استخدام"),
            col("field_name", u"نام رشته تدريس"),
            col("group_name", u"گروه تدريس"),
            col("post_id", u"کد پست"),
            col("post_name", u"نام پست"),
            col("hours", u"ساعت", true, ColumnSummary::Sum),
            col("isconfirmed", u"تاييد شده")};
}

db::Rows unitLetters(db::Connection& a, qint64 orgId)
{
    // The unit is matched on the letter row, not on the header's mainorg_id, so a person whose
    // main unit is another one still shows here with the hours of this row. The inner join on the
    // header is what limits the rows to the current year.
    return a.query(
        QStringLiteral("SELECT p.f_cod, p.f_nam, p.f_fam, bt.name AS emp_type, et.name AS "
                       "emp_state, f.name AS field_name, g.name AS group_name, d.post_id, "
                       "op.name AS post_name, d.hours, d.isconfirmed FROM "
                       "b_significations_detail d INNER JOIN b_significations_head h ON h.id = "
                       "d.hid AND h.year_id = ? INNER JOIN p_master_1 p ON p.f_cod = "
                       "h.personnel_id LEFT JOIN b_employee_types bt ON bt.id = p.f_emt "
                       "LEFT JOIN p_employee_types et ON et.id = p.f_vsh "
                       "LEFT JOIN al_train_fields f ON f.id = d.train_field_id "
                       "LEFT JOIN al_train_groups g ON g.id = d.train_group_id "
                       "LEFT JOIN al_organ_posts op ON op.id = d.post_id "
                       "WHERE d.org_id = ? ORDER BY p.f_fam, d.id"),
        {thisYear(a), orgId});
}

std::optional<CellColours> deviationColours(const QVariant& deviation)
{
    if (deviation.isNull() || deviation.toString().trimmed().isEmpty()) return std::nullopt;
    // 0 and 3.5 end here, while -0.5 goes on to the dark red pair.
    if (deviation.toDouble() >= 0) return CellColours{QColor(192, 220, 192), Qt::black};
    return CellColours{QColor(128, 0, 0), Qt::white};
}

} // namespace need
