/*
 * Compares two temporary copies of a region's unit statistics and withdraws the confirmation of
 * letters for units whose figures differ. The copies must exist and be filled on the same
 * connection before Usp_ImportOrgDetail runs; ensureOrgDetailTables creates them and
 * orgDetailCopyColumns gives the order of the columns. runImport first lists the affected letters
 * in a third temporary table, then uses that list to reset the flags on detail rows and heads. The
 * listing has to precede the resets, because it selects by the flags they clear.
 */
#include "server/exchange/proc_import_org_detail.h"

#include "db/connection.h"
#include "db/parameters.h"
#include "db/procedures.h"
#include "db/transaction.h"

namespace server
{

namespace
{

// These columns identify a statistics line in the comparison. Adding one here changes the created
// tables, the grouping and the column order together.
const QStringList kKeys = {QStringLiteral("org_id"),   QStringLiteral("state_id"),
                           QStringLiteral("form_id"),  QStringLiteral("field_id"),
                           QStringLiteral("group_id"), QStringLiteral("base_id"),
                           QStringLiteral("course_id")};
const QStringList kFigures = {
    QStringLiteral("class_count"),       QStringLiteral("boyclass_count"),
    QStringLiteral("girlclass_count"),   QStringLiteral("coeducationalclass_count"),
    QStringLiteral("sumclass_count"),    QStringLiteral("boystudent_count"),
    QStringLiteral("girlstudent_count"), QStringLiteral("sumstudent_count"),
    QStringLiteral("student_count")};
const QString kAbout = QStringLiteral("تغيير آمار واحد سازماني");

// The figures of one copy summed per key, for the region's units.
QString grouped(const QString& table)
{
    // A NULL figure counts as 0. Otherwise a key with only NULLs would sum to NULL and differ from
    // a copy holding 0 for the same key.
    QStringList sums;
    for (const QString& f : kFigures)
        sums << QStringLiteral("SUM(COALESCE(%1, 0))").arg(f);
    const QString keys = kKeys.join(QStringLiteral(", "));
    // The text holds one region placeholder, so each use of it in a larger statement needs one
    // more region value.
    return QStringLiteral(
               "SELECT %1, %2 FROM %3 WHERE org_id IN (SELECT id FROM b_orgs WHERE region_id = ?) "
               "GROUP BY %1")
        .arg(keys, sums.join(QStringLiteral(", ")), table);
}

int runImport(db::Connection& a, qint64 regionId)
{
    ensureOrgDetailTables(a);
    const qint64 year = db::ParameterValue(a, QStringLiteral("THISYEAR")).toLongLong();
    const qint64 state = db::ParameterValue(a, QStringLiteral("THISSTATE")).toLongLong();
    db::Tx tx(a);
    // The list outlives a call, as the table belongs to the connection. Rows left from an earlier
    // run would otherwise reset letters whose units no longer differ.
    a.exec(QStringLiteral("DELETE FROM %1 WHERE region_id = ? AND year_id = ?")
               .arg(kSignHeadDecompletedTable),
           {regionId, year});
    // Units whose figures differ between the copies: a key in one copy only, or other sums.
    const QString site = grouped(kOrgDetailsSiteTable);
    const QString local = grouped(kOrgDetailsLocalTable);
    // EXCEPT works one way only, so it is done in both directions: a key found just in the local
    // copy shows up in the second half. If a unit's class_count is 12 on one side and 11 on the
    // other, both halves return it and UNION keeps it once. NULL keys compare as equal here.
    const QString changed =
        QStringLiteral(
            "SELECT org_id FROM (%1 EXCEPT %2) x UNION SELECT org_id FROM (%2 EXCEPT %1) y")
            .arg(site, local);
    // Each of the two grouped queries appears twice in the text, which makes four region
    // placeholders.
    const QVariantList changedValues = {regionId, regionId, regionId, regionId};
    // Values are bound in textual order: state and text from the select list, then region and
    // year, then the four of the subquery. DISTINCT folds several detail rows of one letter for
    // the same unit, while a letter touching two changed units is listed twice. A confirmed head
    // is enough to list its rows, even if the detail itself isn't confirmed.
    a.exec(QStringLiteral(
               "INSERT INTO %1 (id, year_id, region_id, state_id, personnel_id, org_id, about) "
               "SELECT DISTINCT h.id, h.year_id, h.region_id, CAST(? AS INTEGER), h.personnel_id, "
               "d.org_id, "
               "CAST(? AS VARCHAR(50)) "
               "FROM b_significations_head h JOIN b_significations_detail d ON d.hid = h.id "
               "WHERE h.region_id = ? AND h.year_id = ? "
               "AND (COALESCE(h.isconfirmed, 0) = 1 OR COALESCE(d.isconfirmed, 0) = 1) "
               "AND d.org_id IN (%2)")
               .arg(kSignHeadDecompletedTable, changed),
           QVariantList{state, kAbout, regionId, year} + changedValues);
    // Letter and unit are matched separately, not as a pair. A detail row that meets both tests
    // without being listed had neither its own nor its head's flag set, so no confirmation is lost
    // through this.
    a.exec(QStringLiteral(
               "UPDATE b_significations_detail SET isconfirmed = 0 WHERE hid IN (SELECT id FROM %1 "
               "WHERE region_id = ? AND year_id = ?) AND org_id IN (SELECT org_id FROM %1 WHERE "
               "region_id = ? AND year_id = ?)")
               .arg(kSignHeadDecompletedTable),
           {regionId, year, regionId, year});
    // One changed unit is enough to withdraw the whole head; detail rows of its unchanged units
    // keep their own flag.
    a.exec(QStringLiteral(
               "UPDATE b_significations_head SET isconfirmed = 0 WHERE id IN (SELECT id FROM %1 "
               "WHERE region_id = ? AND year_id = ?)")
               .arg(kSignHeadDecompletedTable),
           {regionId, year});
    tx.commit();
    return 0;
}

} // namespace

const QStringList& orgDetailCopyColumns()
{
    // Joined on first use rather than at start-up, and kept so that the returned reference stays
    // valid.
    static const QStringList all = kKeys + kFigures;
    return all;
}

void ensureOrgDetailTables(db::Connection& a)
{
    QStringList columns;
    for (const QString& k : kKeys)
        columns << k + (k == QLatin1String("org_id") ? QStringLiteral(" BIGINT")
                                                     : QStringLiteral(" INTEGER"));
    for (const QString& f : kFigures)
        columns << f + QStringLiteral(" INTEGER");
    // These two columns are outside orgDetailCopyColumns and the comparison ignores them, so they
    // can't make a unit count as changed.
    columns << QStringLiteral("checksum_master BIGINT") << QStringLiteral("checksum_detail BIGINT");
    // IF NOT EXISTS makes repeated calls harmless to filled copies: rows already there stay.
    for (const QString& t : {kOrgDetailsSiteTable, kOrgDetailsLocalTable}) {
        a.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS %1 (%2)")
                   .arg(t, columns.join(QStringLiteral(", "))));
        a.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_%1 ON %1 (org_id)").arg(t));
    }
    a.exec(QStringLiteral(
               "CREATE TEMP TABLE IF NOT EXISTS %1 (id BIGINT, year_id INTEGER, region_id INTEGER, "
               "state_id INTEGER, personnel_id BIGINT, org_id BIGINT, about VARCHAR(50))")
               .arg(kSignHeadDecompletedTable));
}

void registerImportOrgDetailProcedures(db::ProcedureRegistry& registry)
{
    registry.add({QStringLiteral("Usp_ImportOrgDetail"),
                  {{QStringLiteral("@region_id"), QStringLiteral("int"), QVariant(), false, true}},
                  [](db::Connection& a, db::ProcCall& call) {
                      call.result.returnValue =
                          runImport(a, call[QStringLiteral("@region_id")].toLongLong());
                  }});
}

} // namespace server
