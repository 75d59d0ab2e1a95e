/*
 * Lists units with their student, class and staff counts for one year and statistic period, and
 * registers the listing as a procedure. A year or period that is not given comes from the system
 * parameters, and a region that is not given means no region filter.
 */
#include "server/orgs/proc_org_statistics.h"

#include "db/connection.h"
#include "db/parameters.h"
#include "db/procedures.h"

namespace server
{

namespace
{
// Zero and text that is not a number count as not given, as do null and blank values.
bool empty(const QVariant& v)
{
    return v.isNull() || v.toString().trimmed().isEmpty() || v.toInt() == 0;
}
} // namespace

db::Rows listStudentClassCount(db::Connection& a, const QVariant& regionId, const QVariant& yearId,
                               const QVariant& statisticId)
{
    const int year =
        empty(yearId) ? db::ParameterValue(a, QStringLiteral("THISYEAR")).toInt() : yearId.toInt();
    const int period = empty(statisticId)
                           ? db::ParameterValue(a, QStringLiteral("THISYEARSTATISTIC")).toInt()
                           : statisticId.toInt();
    // the rows of a unit in the year and period: students are the row's sum, else its total,
    // else boys and girls; classes the row's sum of classes, else its classes
    const QString rows = QStringLiteral(
        "FROM b_org_details d WHERE d.org_id = o.id AND d.year_id = ? AND d.statistic_id = ?");
    // The counts are subqueries, not joins, so staff rows cannot multiply student sums. The first
    // filled value wins per row, even a 0: rows with sum 30, with no sum but total 25, and with
    // just 10 boys add up to 65. Staff are distinct persons, so two letters for one person count
    // once.
    QString sql =
        QStringLiteral(
            "SELECT o.id AS org_id, o.name AS org_name, o.section_id, s.name AS section_name, "
            "x.name AS sex_name, o.shift_id, "
            "COALESCE((SELECT SUM(COALESCE(d.sumstudent_count, d.student_count, "
            "COALESCE(d.boystudent_count, 0) + COALESCE(d.girlstudent_count, 0))) %1), 0) AS "
            "studentcount, "
            "COALESCE((SELECT SUM(COALESCE(d.sumclass_count, d.class_count, 0)) %1), 0) AS "
            "classcount, "
            "(SELECT COUNT(DISTINCT h.personnel_id) FROM b_significations_detail sd INNER JOIN "
            "b_significations_head h ON h.id = sd.hid WHERE sd.org_id = o.id AND h.year_id = ?) AS "
            "staffcount, "
            "(SELECT t.name FROM b_statistic_types t WHERE t.id = ?) AS statistic_name "
            "FROM b_orgs o LEFT JOIN al_sections s ON s.id = o.section_id "
            "LEFT JOIN b_sex_types x ON x.id = o.sex_id "
            "WHERE COALESCE(o.destroy_types_id, 1000) > ? AND COALESCE(o.tajzie, 0) = 0")
            .arg(rows);
    // Follows the placeholders in text order. The last year is compared with destroy_types_id: a
    // unit holding 12 is listed for year 11 but not for 12, and an empty one counts as 1000.
    QVariantList params{year, period, year, period, year, period, year};
    if (!empty(regionId)) {
        // Appended after the fixed conditions, so its value comes last in the list.
        sql += QStringLiteral(" AND o.region_id = ?");
        params << regionId.toInt();
    }
    sql += QStringLiteral(" ORDER BY o.section_id, o.sex_id, o.id");
    db::Rows out = a.query(sql, params);
    // the names callers read
    const QStringList names{QStringLiteral("org_id"),       QStringLiteral("org_name"),
                            QStringLiteral("section_id"),   QStringLiteral("section_name"),
                            QStringLiteral("sex_name"),     QStringLiteral("shift_id"),
                            QStringLiteral("studentCount"), QStringLiteral("classCount"),
                            QStringLiteral("StaffCount"),   QStringLiteral("statistic_name")};
    // Names are assigned by position, so they must follow the SELECT list in order and number.
    // PostgreSQL folds unquoted aliases to lower case, which would lose the capitals in
    // studentCount.
    out.columns = names;
    return out;
}

void registerOrgStatisticProcedures(db::ProcedureRegistry& registry)
{
    registry.add({QStringLiteral("ListStudentClassCount"),
                  {{QStringLiteral("@region_id"), QStringLiteral("int"), QVariant()},
                   {QStringLiteral("@year_id"), QStringLiteral("int"), QVariant()},
                   {QStringLiteral("@statistic_id"), QStringLiteral("int"), QVariant()}},
                  [](db::Connection& a, db::ProcCall& call) {
                      call.result.resultSets << listStudentClassCount(
                          a, call[QStringLiteral("@region_id")], call[QStringLiteral("@year_id")],
                          call[QStringLiteral("@statistic_id")]);
                  }});
}

} // namespace server
