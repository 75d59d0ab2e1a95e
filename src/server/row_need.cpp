#include "server/row_need.h"

#include "db/connection.h"
#include "server/lookup_memo.h"
#include "server/school_year.h"

namespace server
{

namespace
{

double number(const QVariant& v)
{
    return v.isNull() ? 0.0 : v.toDouble();
}

// The row's teaching group (the post's group, else the field's group) and the unit's region.
int findGroupAndRegion(db::Connection& a, const RowNeedInput& row, RowNeed& out, LookupMemo* memo)
{
    const db::Rows r =
        lookup(a, memo,
               QStringLiteral(
                   "SELECT tp.name, tp.id, tf.name, tf.id, o.region_id FROM (SELECT 1 AS one) x "
                   "LEFT JOIN al_organ_posts p ON p.id = ? "
                   "LEFT JOIN al_train_groups tp ON tp.id = p.train_group_id "
                   "LEFT JOIN al_train_fields f ON f.id = ? "
                   "LEFT JOIN al_train_groups tf ON tf.id = f.train_group_id "
                   "LEFT JOIN b_orgs o ON o.id = ?"),
               {row.postId, row.trainFieldId, row.orgId});
    const int g = r.value(0, 0).toString().isEmpty() ? 2 : 0;
    if (!r.value(0, g + 1).isNull()) {
        out.groupName = r.value(0, g).toString();
        out.groupId = r.value(0, g + 1).toInt();
    }
    return r.value(0, 4).isNull() ? row.regionId : r.value(0, 4).toInt();
}

// The other rows of the unit (or, for lump-sum statuses, of the region) in the teaching
// group whose period overlaps the row's: the joins, then the condition.
struct OtherRowsSql {
    QString join =
        QStringLiteral(" FROM b_significations_detail d INNER JOIN b_significations_head h "
                       "ON d.hid = h.id AND h.year_id = ?");
    QString where;
    QVariantList params;
};

OtherRowsSql otherRowsSql(const RowNeed& need, const RowNeedInput& row, int region)
{
    OtherRowsSql q;
    q.params << row.yearId;
    if (need.lumpSum) {
        q.where = QStringLiteral(
            " WHERE d.status_in_tovra = ? AND d.train_group_id = ? AND h.region_id = ?");
        q.params << row.statusInTovra << need.groupId << region;
    } else {
        q.where = QStringLiteral(" WHERE d.org_id = ? AND d.train_group_id = ?");
        q.params << row.orgId << need.groupId;
    }
    q.where += QStringLiteral(" AND COALESCE(d.status_in_tovra, 0) <> ?"
                              " AND ((d.start_date <= ? AND d.end_date >= ?)"
                              " OR (d.start_date >= ? AND d.end_date <= ?)"
                              " OR (d.end_date >= ? AND d.end_date <= ?)"
                              " OR (d.start_date >= ? AND d.start_date <= ?))"
                              " AND d.id <> ?");
    const QDate s = row.startDate, e = row.endDate;
    q.params << kStatusLeftOutOfNeed << s << e << s << e << s << e << s << e << row.rowId;
    if (!need.unitWide) {
        q.where += QStringLiteral(" AND d.post_id = ?");
        q.params << row.postId;
    }
    return q;
}

} // namespace

bool isLumpSumStatus(int statusInTovra)
{
    return statusInTovra == 10 || statusInTovra == 91 || statusInTovra == 92;
}

QDate payrollMonthStart(db::Connection& a, LookupMemo* memo)
{
    const db::Rows rows =
        lookup(a, memo,
               QStringLiteral("SELECT paramname, paramvalue FROM al_parameters "
                              "WHERE paramname IN ('PAYROLLYEAR', 'PAYROLLMONTH')"));
    bool yearOk = false, monthOk = false;
    int year = 0, month = 0;
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.value(i, 0).toString() == QLatin1String("PAYROLLYEAR"))
            year = rows.value(i, 1).toString().trimmed().toInt(&yearOk);
        else
            month = rows.value(i, 1).toString().trimmed().toInt(&monthOk);
    }
    if (!yearOk || !monthOk) return {};
    // A two-digit year is of the 1300s, as the year has always been written; four digits stand.
    if (year >= 0 && year < 100) year += 1300;
    return jalaliDay(year, month, 1);
}

RowNeed computeRowNeed(db::Connection& a, const RowNeedInput& row, bool withOtherRows,
                       LookupMemo* memo)
{
    RowNeed out;
    const int region = findGroupAndRegion(a, row, out, memo);

    const db::Rows lines = a.queryCached(
        QStringLiteral(
            "SELECT SUM(hours) AS hours, grp, org_id, post_id FROM b_need "
            "WHERE (org_id = ? OR (org_id IS NULL AND (region_id IS NULL OR region_id = ?))) "
            "AND train_group_id = ? AND (post_id IS NULL OR post_id = ?) AND year_id = ? "
            "GROUP BY grp, org_id, post_id "
            "ORDER BY COALESCE(grp, 0), COALESCE(org_id, 0), COALESCE(post_id, 0)"),
        {row.orgId, region, out.groupId, row.postId, row.yearId});
    double need = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const db::Row r = lines[i];
        if (!r["post_id"].isNull()) out.unitWide = false;
        NeedLine line;
        line.hours = number(r["hours"]);
        line.grp = r["grp"];
        line.regionLevel = r["org_id"].isNull();
        out.needLines << line;
        need += line.hours;
    }

    const QDate payroll = payrollMonthStart(a, memo);
    if (payroll.isValid()) {
        QString sql =
            QStringLiteral("SELECT hours FROM b_outsources WHERE year_id = ? AND org_id = ? "
                           "AND train_group_id = ? AND end_date >= ? AND start_date <= ?");
        QVariantList params{row.yearId, row.orgId, out.groupId, payroll, payroll};
        if (!out.unitWide) {
            sql += QStringLiteral(" AND post_id = ?");
            params << row.postId;
        }
        const db::Rows bought = a.queryCached(sql + QStringLiteral(" ORDER BY id"), params);
        if (!bought.isEmpty()) {
            out.purchased = number(bought.first());
            need -= *out.purchased;
        }
    }
    out.need = need;

    out.statusInTovra = row.statusInTovra;
    out.lumpSum = isLumpSumStatus(row.statusInTovra);
    const OtherRowsSql q = otherRowsSql(out, row, region);
    // A status-17 row adds nothing; a row without field and hours stands for a full 36.
    out.assigned = number(a.scalarCached(
        QStringLiteral(
            "SELECT SUM(CASE WHEN COALESCE(d.status_in_tovra, 0) = 17 THEN 0 "
            "WHEN COALESCE(d.train_field_id, 0) = 0 AND COALESCE(d.hours, 0) = 0 THEN 36 "
            "ELSE COALESCE(d.hours, 0) END)") +
            q.join + q.where,
        q.params));
    if (withOtherRows)
        out.otherRows = a.query(
            QStringLiteral("SELECT h.personnel_id, "
                           "COALESCE(p.f_nam, '') || ' ' || COALESCE(p.f_fam, '') AS p_name, d.*") +
                q.join + QStringLiteral(" LEFT JOIN p_master_1 p ON p.f_cod = h.personnel_id") +
                q.where + QStringLiteral(" ORDER BY d.id"),
            q.params);
    out.remaining = out.need - out.assigned - row.hours;
    return out;
}

} // namespace server
