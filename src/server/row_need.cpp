#include "server/row_need.h"

#include "db/connection.h"
#include "db/parameters.h"
#include "server/school_year.h"

namespace server
{

namespace
{

double number(const QVariant& v)
{
    return v.isNull() ? 0.0 : v.toDouble();
}

// The row's teaching group: the post's group, else the field's group.
void findGroup(db::Connection& a, const RowNeedInput& row, RowNeed& out)
{
    db::Rows g =
        a.query(QStringLiteral("SELECT t.name, t.id FROM al_train_groups t, al_organ_posts p "
                               "WHERE t.id = p.train_group_id AND p.id = ?"),
                {row.postId});
    if (g.isEmpty() || g.value(0, 0).toString().isEmpty())
        g = a.query(QStringLiteral("SELECT t.name, t.id FROM al_train_fields f, al_train_groups t "
                                   "WHERE t.id = f.train_group_id AND f.id = ?"),
                    {row.trainFieldId});
    if (!g.isEmpty()) {
        out.groupName = g.value(0, 0).toString();
        out.groupId = g.value(0, 1).toInt();
    }
}

int unitRegion(db::Connection& a, const RowNeedInput& row)
{
    const QVariant r =
        a.scalar(QStringLiteral("SELECT region_id FROM b_orgs WHERE id = ?"), {row.orgId});
    return r.isNull() ? row.regionId : r.toInt();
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

QDate payrollMonthStart(db::Connection& a)
{
    bool yearOk = false, monthOk = false;
    int year = db::ParameterValue(a, QStringLiteral("PAYROLLYEAR")).trimmed().toInt(&yearOk);
    const int month =
        db::ParameterValue(a, QStringLiteral("PAYROLLMONTH")).trimmed().toInt(&monthOk);
    if (!yearOk || !monthOk) return {};
    // A two-digit year is of the 1300s, as the year has always been written; four digits stand.
    if (year >= 0 && year < 100) year += 1300;
    return jalaliDay(year, month, 1);
}

RowNeed computeRowNeed(db::Connection& a, const RowNeedInput& row, bool withOtherRows)
{
    RowNeed out;
    findGroup(a, row, out);
    const int region = unitRegion(a, row);

    const db::Rows lines = a.query(
        QStringLiteral(
            "SELECT SUM(hours) AS hours, grp, org_id, post_id FROM b_need "
            "WHERE (org_id = ? OR (org_id IS NULL AND (region_id IS NULL OR region_id = ?))) "
            "AND train_group_id = ? AND (post_id IS NULL OR post_id = ?) AND year_id = ? "
            "GROUP BY grp, org_id, post_id ORDER BY grp, org_id, post_id"),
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

    const QDate payroll = payrollMonthStart(a);
    if (payroll.isValid()) {
        QString sql =
            QStringLiteral("SELECT hours FROM b_outsources WHERE year_id = ? AND org_id = ? "
                           "AND train_group_id = ? AND end_date >= ? AND start_date <= ?");
        QVariantList params{row.yearId, row.orgId, out.groupId, payroll, payroll};
        if (!out.unitWide) {
            sql += QStringLiteral(" AND post_id = ?");
            params << row.postId;
        }
        const db::Rows bought = a.query(sql + QStringLiteral(" ORDER BY id"), params);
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
    out.assigned = number(
        a.scalar(QStringLiteral(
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
