/*
 * Works out how much of a unit's need for a teaching group is covered over a period, in three
 * steps: find the group, read its need, sum the assigned hours. Each early return leaves available
 * false.
 */
#include "letters/need_meter.h"

#include "db/connection.h"
#include "db/db_error.h"

#include <QDateTime>

namespace letters
{

NeedMeter rowNeedMeter(db::Connection& a, const QVariant& orgId, const QVariant& postId,
                       const QVariant& fieldId, const QDate& start, const QDate& end)
{
    NeedMeter m;
    const qint64 org = orgId.toLongLong();
    if (org <= 0) return m;
    db::Rows g =
        a.query(QStringLiteral("SELECT t.name, t.id FROM al_train_groups t, al_organ_posts p "
                               "WHERE t.id = p.train_group_id AND p.id = ?"),
                {postId.toLongLong()});
    // The post decides the group; the field is used only when the post gives no row or an empty
    // name.
    if (g.isEmpty() || g[0].text(QStringLiteral("name")).isEmpty())
        g = a.query(QStringLiteral("SELECT t.name, t.id FROM al_train_fields f, al_train_groups t "
                                   "WHERE t.id = f.train_group_id AND f.id = ?"),
                    {fieldId.toLongLong()});
    if (g.isEmpty()) return m;
    m.text = QStringLiteral("گروه تدريس : ") + g[0].text(QStringLiteral("name"));
    try {
        const db::Rows need = a.query(
            QStringLiteral("SELECT SUM(hours), grp FROM b_need WHERE COALESCE(org_id, ?) = ? "
                           "AND train_group_id = ? GROUP BY grp"),
            {org, org, g[0][QStringLiteral("id")]});
        m.need = need.isEmpty() ? 0 : need.first().toDouble();
        if (m.need <= 0) return m;
        const QDateTime s(start, QTime(0, 0)), e(end, QTime(0, 0));
        // Counts rows that overlap the period even partly: for days 10 to 20, a row over 5 to 15
        // matches by its end date. No matching row gives a null sum, read as 0.
        m.assigned =
            a.scalar(
                 QStringLiteral("SELECT SUM(hours) FROM b_significations_detail WHERE org_id = ? "
                                "AND post_id = ? AND ((start_date <= ? AND end_date >= ?) OR "
                                "(start_date >= ? AND end_date <= ?) OR (end_date BETWEEN ? AND ?) "
                                "OR (start_date BETWEEN ? AND ?))"),
                 {org, postId.toLongLong(), s, e, s, e, s, e, s, e})
                .toDouble();
    } catch (const db::DbError&) {
        // Text and need may already be filled here, so callers must test available first.
        return m;
    }
    m.available = true;
    return m;
}

} // namespace letters
