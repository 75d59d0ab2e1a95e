/*
 * Provides three procedures around letters and forms, two of which only read. The surplus
 * procedures share the link from b_significations_detail to its head by hid: one copies a region's
 * rows of status 59 into b_significations_surplus, the other turns the personnel of a given status
 * into an IN list returned as text. Each registered lambda just converts the call's parameters and
 * passes the result back as return value, output or result set. The form procedure needs temp_form
 * and temp_b_org_form_completed on the calling connection.
 */
#include "server/exchange/proc_site_features.h"

#include "db/connection.h"
#include "db/procedures.h"
#include "db/transaction.h"

namespace server
{

int insertSurplusLetters(db::Connection& a, int regionId)
{
    db::Tx tx(a);
    // Clearing the region first makes a repeated call replace its rows instead of doubling them.
    // Sharing a transaction with the INSERT keeps others from seeing the region empty in between.
    a.exec(QStringLiteral("DELETE FROM b_significations_surplus WHERE region_id = ?"), {regionId});
    // The two column lists are matched by position, so a column added to one must go to the same
    // place in the other. The id comes from the detail row and hid from its head. The statement's
    // row count becomes the result.
    const int n = int(a.exec(
        QStringLiteral(
            "INSERT INTO b_significations_surplus (id, hid, personnel_id, year_id, region_id, "
            "state_id, letterno, letterdate, mainorg_id, maintrain_field_id, maintrain_group_id, "
            "org_id, post_id, train_field_id, train_group_id, train_type_id, hours, start_date, "
            "end_date, status_in_personeli, status_in_tovra, isconfirmed) "
            "SELECT d.id, h.id, h.personnel_id, h.year_id, h.region_id, h.state_id, h.letterno, "
            "h.letterdate, h.mainorg_id, h.maintrain_field_id, h.maintrain_group_id, d.org_id, "
            "d.post_id, d.train_field_id, d.train_group_id, d.train_type_id, d.hours, "
            "d.start_date, d.end_date, d.status_in_personeli, d.status_in_tovra, d.isconfirmed "
            "FROM b_significations_detail d JOIN b_significations_head h ON h.id = d.hid "
            "WHERE h.region_id = ? AND d.status_in_tovra = 59"),
        {regionId}));
    tx.commit();
    return n;
}

QString surplusPersonnelCondition(db::Connection& a, int statusInTovra, int regionId)
{
    // The region is bound twice: with 0 the first test is true for each row and the region no
    // longer matters; otherwise the second test decides.
    const db::Rows rows = a.query(
        QStringLiteral("SELECT DISTINCT h.personnel_id FROM b_significations_detail d "
                       "JOIN b_significations_head h ON h.id = d.hid WHERE d.status_in_tovra = ? "
                       "AND (? = 0 OR h.region_id = ?) AND h.personnel_id IS NOT NULL "
                       "ORDER BY h.personnel_id"),
        {statusInTovra, regionId, regionId});
    QStringList codes;
    // The codes pass through a number, so the text built from them can hold only digits, a minus
    // sign and commas.
    for (int i = 0; i < rows.size(); ++i)
        codes << QString::number(rows[i][0].toLongLong());
    // Codes 12 and 15 give "IN(12,15)". With no matching letters the text is "IN()".
    return QStringLiteral("IN(") + codes.join(QLatin1Char(',')) + QLatin1Char(')');
}

void registerSiteFeatureProcedures(db::ProcedureRegistry& registry)
{
    // Runs on the session's two temporary tables of the form completion window and changes
    // nothing: the database's filter of applicable forms takes every form as it stands.
    registry.add({QStringLiteral("sp_FilterForm"),
                  {{QStringLiteral("@mode"), QStringLiteral("int"), 1, false, false}},
                  [](db::Connection& a, db::ProcCall& call) {
                      // Two scalar subqueries give a single row with both counts, even when the
                      // tables are empty.
                      call.result.resultSets << a.query(QStringLiteral(
                          "SELECT (SELECT COUNT(*) FROM temp_form) AS units, "
                          "(SELECT COUNT(*) FROM temp_b_org_form_completed) AS forms"));
                  }});
    registry.add({QStringLiteral("SP_Insert_Significations_Surplus"),
                  {{QStringLiteral("@region_id"), QStringLiteral("int"), QVariant(), false, true}},
                  [](db::Connection& a, db::ProcCall& call) {
                      call.result.returnValue =
                          insertSurplusLetters(a, call[QStringLiteral("@region_id")].toInt());
                  }});
    registry.add(
        {QStringLiteral("SP_CreateWhereCondFromSignificationsSurplus"),
         {{QStringLiteral("@status_in_tovra"), QStringLiteral("int"), QVariant(), false, true},
          {QStringLiteral("@WhereCond"), QStringLiteral("text"), QString(), true, false},
          {QStringLiteral("@region_id"), QStringLiteral("int"), 0, false, false}},
         [](db::Connection& a, db::ProcCall& call) {
             // The text goes back through the output parameter, and the return value isn't set
             // here. Leaving @region_id out means its default 0, so letters of all regions count.
             call.setOutput(
                 QStringLiteral("@WhereCond"),
                 surplusPersonnelCondition(a, call[QStringLiteral("@status_in_tovra")].toInt(),
                                           call[QStringLiteral("@region_id")].toInt()));
         }});
}

} // namespace server
