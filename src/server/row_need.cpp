/*
 * Works out, for each row given, how many hours its unit still needs in the row's teaching group:
 * the need on record, less the hours purchased, less the hours other rows hold, less the row's own
 * hours. computeRowNeeds does this for a whole list, and each figure finds its way back by the
 * row's index, sent to the database as rz_key. The steps build on each other: group and region
 * come first, the need lines then settle unitWide, and the later queries filter by both.
 * computeRowNeed takes the same path for a single row and can add the list of the other rows.
 */
#include "server/row_need.h"

#include "db/connection.h"
#include "server/condition_sql.h"
#include "server/lookup_memo.h"
#include "server/school_year.h"

namespace server
{

namespace
{

// A null hours value counts as 0, so it leaves the total it is added to or taken from unchanged.
double number(const QVariant& v)
{
    return v.isNull() ? 0.0 : v.toDouble();
}

// The row's teaching group (the post's group, else the field's group) and the unit's region.
int findGroupAndRegion(db::Connection& a, const RowNeedInput& row, RowNeed& out, LookupMemo* memo)
{
    // The one-row subquery x keeps a row in the result even when the post, the field and the unit
    // all match nothing; the columns read below are then null.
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
    // Columns 0 and 1 hold the post's group, 2 and 3 the field's. The choice goes by name, so a
    // post group with an empty name gives way to the field's group even when it has an id.
    const int g = r.value(0, 0).toString().isEmpty() ? 2 : 0;
    // With no group id in the chosen pair, groupName and groupId keep the values they came in
    // with.
    if (!r.value(0, g + 1).isNull()) {
        out.groupName = r.value(0, g).toString();
        out.groupId = r.value(0, g + 1).toInt();
    }
    // The region stored for the unit wins; the row's own regionId serves when the unit is not
    // found or has no region.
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
    // Placeholders bind by position, so the year goes first: its mark stands in the join, which
    // precedes the WHERE in the finished statement.
    q.params << row.yearId;
    if (need.lumpSum) {
        q.where = QStringLiteral(
            " WHERE d.status_in_tovra = ? AND d.train_group_id = ? AND h.region_id = ?");
        q.params << row.statusInTovra << need.groupId << region;
    } else {
        q.where = QStringLiteral(" WHERE d.org_id = ? AND d.train_group_id = ?");
        q.params << row.orgId << need.groupId;
    }
    // The four tests together accept a period that shares any day with the row's: it covers it,
    // lies within it, ends in it or starts in it. For a row of days 10 to 20, a period of 5 to 12
    // passes by its end and one of 20 to 30 by its start, while 21 to 30 fails all four.
    q.where += QStringLiteral(" AND COALESCE(d.status_in_tovra, 0) <> ?"
                              " AND ((d.start_date <= ? AND d.end_date >= ?)"
                              " OR (d.start_date >= ? AND d.end_date <= ?)"
                              " OR (d.end_date >= ? AND d.end_date <= ?)"
                              " OR (d.start_date >= ? AND d.start_date <= ?))"
                              " AND d.id <> ?");
    const QDate s = row.startDate, e = row.endDate;
    // Each of the four tests takes the start and then the end, hence the pair four times. The
    // row's own id comes last and keeps the row out of its own list.
    q.params << kStatusLeftOutOfNeed << s << e << s << e << s << e << s << e << row.rowId;
    // The need must come from computeRowNeeds, which clears unitWide once a need line names a
    // post; only then are the other rows narrowed to the same post.
    if (!need.unitWide) {
        q.where += QStringLiteral(" AND d.post_id = ?");
        q.params << row.postId;
    }
    return q;
}

} // namespace

// These statuses are counted across the whole region instead of the unit. The answer steers both
// the assigned sum and, through need.lumpSum, the list of other rows.
bool isLumpSumStatus(int statusInTovra)
{
    return statusInTovra == 10 || statusInTovra == 91 || statusInTovra == 92;
}

// Returns a null date when either parameter is absent or not a whole number; computeRowNeeds then
// leaves purchased hours out altogether.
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
    // The flags start false and turn true only on a successful conversion, so a parameter with no
    // row stops here just like an unreadable one.
    if (!yearOk || !monthOk) return {};
    // A two-digit year is of the 1300s, as the year has always been written; four digits stand.
    if (year >= 0 && year < 100) year += 1300;
    return jalaliDay(year, month, 1);
}

// Results stand in the order of the input, and the same unit may occur in several rows, since each
// row is keyed by its index. The order of the blocks matters: groupId and regions feed all three
// queries, and unitWide is final only after the need lines are read.
QList<RowNeed> computeRowNeeds(db::Connection& a, const QList<RowNeedInput>& rows, LookupMemo* memo)
{
    const bool pg = a.dialect().isPostgres();
    const int n = int(rows.size());
    QList<RowNeed> out(n);
    // An empty list ends here, before a query would be built on a table of no values.
    if (n == 0) return out;
    QList<int> regions(n);
    for (int i = 0; i < n; ++i)
        regions[i] = findGroupAndRegion(a, rows[i], out[i], memo);

    // The need lines of each row's unit and group: the unit's own lines, then the region-level
    // lines (no unit) of the unit's region; lines naming a post count only for that post.
    {
        QVariantList params;
        // The values must follow the column order given to valuesTable below; a column added there
        // needs its value at the same place here.
        for (int i = 0; i < n; ++i)
            params << i << rows[i].orgId << regions[i] << out[i].groupId << rows[i].postId
                   << rows[i].yearId;
        const QString branch =
            QStringLiteral("SELECT n.rz_key, b.hours, b.grp, b.org_id, b.post_id FROM rz_n n "
                           "CROSS JOIN b_need b WHERE b.train_group_id = n.group_id AND b.year_id "
                           "= n.year_id AND ");
        // A region-level line with no region of its own counts for every region. The two branches
        // cannot return the same line, as one needs a unit and the other its absence, and UNION
        // ALL keeps lines with equal hours apart so that both are summed. The COALESCE calls in
        // the ordering fix the place of nulls, which databases otherwise sort differently.
        const db::Rows lines = a.queryCached(
            QStringLiteral("WITH ") +
                valuesTable(pg, QStringLiteral("rz_n"),
                            {{"rz_key", "INTEGER"},
                             {"org_id", "BIGINT"},
                             {"region_id", "INTEGER"},
                             {"group_id", "INTEGER"},
                             {"post_id", "INTEGER"},
                             {"year_id", "INTEGER"}},
                            n) +
                QStringLiteral(" SELECT rz_key, SUM(hours) AS hours, grp, org_id, post_id FROM (") +
                branch +
                QStringLiteral("b.org_id = n.org_id AND (b.post_id IS NULL OR b.post_id = "
                               "n.post_id) UNION ALL ") +
                branch +
                QStringLiteral("b.org_id IS NULL AND (b.region_id IS NULL OR b.region_id = "
                               "n.region_id) AND (b.post_id IS NULL OR b.post_id = n.post_id)) x "
                               "GROUP BY rz_key, grp, org_id, post_id ORDER BY rz_key, "
                               "COALESCE(grp, 0), COALESCE(org_id, 0), COALESCE(post_id, 0)"),
            params);
        for (int k = 0; k < lines.size(); ++k) {
            const db::Row r = lines[k];
            RowNeed& need = out[int(r.integer(QStringLiteral("rz_key")))];
            // One line that names a post is enough to narrow the purchased and assigned hours to
            // the row's post, even if other lines of the same need name none.
            if (!r["post_id"].isNull()) need.unitWide = false;
            NeedLine line;
            line.hours = number(r["hours"]);
            line.grp = r["grp"];
            line.regionLevel = r["org_id"].isNull();
            need.needLines << line;
            need.need += line.hours;
        }
    }

    // Purchased hours in force on the first day of the payroll month: the first line of each
    // row's unit and group (and post, when the need names posts).
    const QDate payroll = payrollMonthStart(a, memo);
    if (payroll.isValid()) {
        QVariantList params;
        for (int i = 0; i < n; ++i)
            params << i << rows[i].yearId << rows[i].orgId << out[i].groupId << rows[i].postId
                   << (out[i].unitWide ? 1 : 0);
        // The date is bound twice, for the end and the start test, and after all the table's
        // values because its marks come later in the statement.
        params << payroll << payroll;
        const db::Rows bought = a.queryCached(
            QStringLiteral("WITH ") +
                valuesTable(pg, QStringLiteral("rz_n"),
                            {{"rz_key", "INTEGER"},
                             {"year_id", "INTEGER"},
                             {"org_id", "BIGINT"},
                             {"group_id", "INTEGER"},
                             {"post_id", "INTEGER"},
                             {"unit_wide", "INTEGER"}},
                            n) +
                QStringLiteral(
                    " SELECT n.rz_key, o.hours FROM rz_n n CROSS JOIN b_outsources o WHERE "
                    "o.year_id = n.year_id AND o.org_id = n.org_id AND o.train_group_id = "
                    "n.group_id AND o.end_date >= ? AND o.start_date <= ? AND (n.unit_wide = 1 "
                    "OR o.post_id = n.post_id) ORDER BY n.rz_key, o.id"),
            params);
        for (int k = 0; k < bought.size(); ++k) {
            RowNeed& need = out[bought.value(k, 0).toInt()];
            // The lines arrive by ascending id within a row, so the lowest id counts and the rest
            // are passed over. With a need of 40 and lines of 12 and 8 hours, the need becomes 28,
            // not 20. A first line of 0 hours also counts as found.
            if (need.purchased) continue;
            need.purchased = number(bought.value(k, 1));
            need.need -= *need.purchased;
        }
    }

    // Hours of the other rows of the unit (for lump-sum statuses, of the unit's region) in the
    // group whose period overlaps the row's. A status-17 row adds nothing; a row without field
    // and hours stands for a full 36.
    {
        QVariantList params;
        for (int i = 0; i < n; ++i) {
            RowNeed& need = out[i];
            need.statusInTovra = rows[i].statusInTovra;
            // The flag is set before the parameters are filled because it picks the branch of the
            // query below, and computeRowNeed later reads it for the list.
            need.lumpSum = isLumpSumStatus(rows[i].statusInTovra);
            params << i << rows[i].rowId << rows[i].orgId << need.groupId << rows[i].postId
                   << (need.unitWide ? 1 : 0) << (need.lumpSum ? 1 : 0) << rows[i].statusInTovra
                   << regions[i] << rows[i].yearId << rows[i].startDate << rows[i].endDate;
        }
        // The same overlap and post rules stand in otherRowsSql; a change to one alone makes the
        // listed rows disagree with the assigned sum.
        const QString where =
            QStringLiteral(" AND COALESCE(d.status_in_tovra, 0) <> 17"
                           " AND ((d.start_date <= n.s AND d.end_date >= n.e)"
                           " OR (d.start_date >= n.s AND d.end_date <= n.e)"
                           " OR (d.end_date >= n.s AND d.end_date <= n.e)"
                           " OR (d.start_date >= n.s AND d.start_date <= n.e))"
                           " AND d.id <> n.row_id AND (n.unit_wide = 1 OR d.post_id = n.post_id)");
        // A null counts as 0 here. No field and no hours gives 36, no field with 10 hours gives
        // 10, and a field with no hours gives 0.
        const QString hours = QStringLiteral(
            "SELECT n.rz_key, CASE WHEN COALESCE(d.status_in_tovra, 0) = 17 THEN 0 "
            "WHEN COALESCE(d.train_field_id, 0) = 0 AND COALESCE(d.hours, 0) = 0 THEN 36 "
            "ELSE COALESCE(d.hours, 0) END AS hours FROM rz_n n ");
        // Each key feeds one branch only: lump 0 matches by unit, lump 1 by status and region.
        // UNION ALL is needed here, since two other rows of 12 hours each must add up to 24 and a
        // plain UNION would merge them into one.
        const db::Rows assigned = a.queryCached(
            QStringLiteral("WITH ") +
                valuesTable(pg, QStringLiteral("rz_n"),
                            {{"rz_key", "INTEGER"},
                             {"row_id", "BIGINT"},
                             {"org_id", "BIGINT"},
                             {"group_id", "INTEGER"},
                             {"post_id", "INTEGER"},
                             {"unit_wide", "INTEGER"},
                             {"lump", "INTEGER"},
                             {"status", "INTEGER"},
                             {"region_id", "INTEGER"},
                             {"year_id", "INTEGER"},
                             {"s", "TIMESTAMP"},
                             {"e", "TIMESTAMP"}},
                            n) +
                QStringLiteral(" SELECT rz_key, SUM(hours) FROM (") + hours +
                QStringLiteral(
                    "CROSS JOIN b_significations_detail d CROSS JOIN b_significations_head h "
                    "WHERE d.org_id = n.org_id AND d.train_group_id = n.group_id AND h.id = d.hid "
                    "AND h.year_id = n.year_id AND n.lump = 0") +
                where + QStringLiteral(" UNION ALL ") + hours +
                QStringLiteral("CROSS JOIN b_significations_detail d CROSS JOIN "
                               "b_significations_head h WHERE d.status_in_tovra = n.status AND "
                               "d.train_group_id = n.group_id AND h.id = d.hid AND h.year_id = "
                               "n.year_id AND h.region_id = n.region_id AND n.lump = 1") +
                where + QStringLiteral(") x GROUP BY rz_key"),
            params);
        // A row with no overlapping rows has no line in this result, so its assigned keeps its
        // initial value.
        for (int k = 0; k < assigned.size(); ++k)
            out[assigned.value(k, 0).toInt()].assigned = number(assigned.value(k, 1));
    }
    // The row's own hours come from the input, not from the table, where its id was excluded;
    // edited hours therefore count at once. With 40 needed, 12 purchased, 16 assigned and 6 in the
    // row, need is already 28 and 6 remain.
    for (int i = 0; i < n; ++i)
        out[i].remaining = out[i].need - out[i].assigned - rows[i].hours;
    return out;
}

RowNeed computeRowNeed(db::Connection& a, const RowNeedInput& row, bool withOtherRows,
                       LookupMemo* memo)
{
    RowNeed out = computeRowNeeds(a, {row}, memo).first();
    if (withOtherRows) {
        // The region is not kept in RowNeed, so it is looked up again; the call also writes the
        // same group fields of out once more.
        const OtherRowsSql q = otherRowsSql(out, row, findGroupAndRegion(a, row, out, memo));
        // The personnel join is a left join, so a row whose person is not found is still listed,
        // and the COALESCE calls keep one null name part from making the whole name null. The text
        // added here has no placeholders, so q.params still fits.
        out.otherRows = a.query(
            QStringLiteral("SELECT h.personnel_id, "
                           "COALESCE(p.f_nam, '') || ' ' || COALESCE(p.f_fam, '') AS p_name, d.*") +
                q.join + QStringLiteral(" LEFT JOIN p_master_1 p ON p.f_cod = h.personnel_id") +
                q.where + QStringLiteral(" ORDER BY d.id"),
            q.params);
    }
    return out;
}

} // namespace server
