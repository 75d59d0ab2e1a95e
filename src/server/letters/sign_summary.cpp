/*
 * Derives the summary a letter header carries from its rows. Stored rows pass through SignRowFacts
 * into summarizeSignRows, which works on the list alone and touches no database. FindSignHInfo
 * puts an edited row into that list and writes nothing, so it previews a save; UpdateSignHInfo
 * stores the same calculation. UpdateSignHInfo opens no transaction itself, so a caller that
 * changes rows and summary together has to hold one around both.
 */
#include "server/letters/sign_summary.h"

#include "db/connection.h"
#include "db/values.h"

#include <limits>

namespace server
{

namespace
{

// Both ends are inclusive: a row that starts and ends on the day is in force on it.
bool inForce(const SignRowFacts& r, const QDate& day)
{
    return r.startDate.isValid() && r.startDate <= day &&
           (!r.endDate.isValid() || r.endDate >= day);
}

// Order of the main row: more hours, earlier start, saved before unsaved, smaller id.
bool before(const SignRowFacts& x, const SignRowFacts& y)
{
    if (x.hours != y.hours) return x.hours > y.hours;
    if (x.startDate != y.startDate) return x.startDate < y.startDate;
    // An unsaved id of 0 would sort first, so it is turned into the largest value and loses to a
    // stored row.
    const auto key = [](qint64 id) { return id > 0 ? id : std::numeric_limits<qint64>::max(); };
    return key(x.id) < key(y.id);
}

} // namespace

SignSummary summarizeSignRows(const QList<SignRowFacts>& rows)
{
    SignSummary s;
    // End dates play no part here. With 10 hours from 1 October and 20 hours from 1 November the
    // criterion is 1 October, so the hours are 10 and the larger row is left out.
    for (const SignRowFacts& r : rows)
        if (r.startDate.isValid() && (!s.criterionDate.isValid() || r.startDate < s.criterionDate))
            s.criterionDate = r.startDate;
    if (!s.criterionDate.isValid()) return s;
    const SignRowFacts* main = nullptr;
    for (const SignRowFacts& r : rows) {
        if (!inForce(r, s.criterionDate)) continue;
        s.hours += r.hours;
        if (!main || before(r, *main)) main = &r;
    }
    // No main row is found when the earliest row ends before it starts and no other row covers
    // that day.
    if (main) {
        s.hasMain = true;
        s.mainOrgId = main->orgId;
        s.mainTrainFieldId = main->trainFieldId;
        s.mainTrainTypeId = main->trainTypeId;
        s.mainTrainGroupId = main->trainGroupId;
        s.postId = main->postId;
        s.postDate = main->startDate;
    }
    return s;
}

SignRowFacts signRowFactsOf(const db::Row& r)
{
    SignRowFacts f;
    f.id = r.integer(QStringLiteral("id"));
    f.orgId = r.integer(QStringLiteral("org_id"));
    f.postId = int(r.integer(QStringLiteral("post_id")));
    f.trainFieldId = int(r.integer(QStringLiteral("train_field_id")));
    f.trainGroupId = int(r.integer(QStringLiteral("train_group_id")));
    f.trainTypeId = int(r.integer(QStringLiteral("train_type_id")));
    f.hours = int(r.integer(QStringLiteral("hours")));
    f.startDate = db::toDate(r[QStringLiteral("start_date")]);
    f.endDate = db::toDate(r[QStringLiteral("end_date")]);
    return f;
}

QList<SignRowFacts> loadSignRows(db::Connection& a, qint64 hid)
{
    const db::Rows rows = a.query(
        QStringLiteral("SELECT id, org_id, post_id, train_field_id, train_group_id, train_type_id, "
                       "hours, start_date, end_date FROM b_significations_detail WHERE hid = ? "
                       "ORDER BY id"),
        {hid});
    QList<SignRowFacts> out;
    out.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        out << signRowFactsOf(rows[i]);
    return out;
}

SignSummary FindSignHInfo(db::Connection& a, qint64 hid, const SignRowFacts& row)
{
    QList<SignRowFacts> rows = loadSignRows(a, hid);
    bool replaced = false;
    for (SignRowFacts& r : rows)
        if (row.id > 0 && r.id == row.id) {
            r = row;
            replaced = true;
        }
    if (!replaced) rows << row;
    return summarizeSignRows(rows);
}

SignSummary UpdateSignHInfo(db::Connection& a, qint64 hid)
{
    const SignSummary s = summarizeSignRows(loadSignRows(a, hid));
    // Codes of 0 are stored as null, and without a main row its columns are cleared.
    const auto orNull = [&](qint64 v) { return s.hasMain && v != 0 ? QVariant(v) : QVariant(); };
    a.exec(QStringLiteral("UPDATE b_significations_head SET hours = ?, mainorg_id = ?, "
                          "maintrain_field_id = ?, maintrain_type_id = ?, maintrain_group_id = ?, "
                          "post_id = ?, post_date = ? WHERE id = ?"),
           {s.hours, orNull(s.mainOrgId), orNull(s.mainTrainFieldId), orNull(s.mainTrainTypeId),
            orNull(s.mainTrainGroupId), orNull(s.postId),
            s.hasMain ? QVariant(s.postDate) : QVariant(), hid});
    return s;
}

} // namespace server
