/*
 * Answers the questions that accompany a unit's need: hours by teaching group, persons by post,
 * the uniqueness of purchased-hours rows and the upkeep of the caregiver table. The two list
 * functions read b_need together with the tables around it and build a db::Rows whose cells stand
 * in the order of its column names. updateCaregivers and ensureOutsourceKey change the database,
 * the former in a transaction. registerNeedSecondProcedures makes the two lists and the caregiver
 * update callable as stored procedures, while the key functions are called directly.
 */
#include "server/need/need_second.h"

#include "db/catalogue.h"
#include "db/connection.h"
#include "db/procedures.h"
#include "db/transaction.h"
#include "server/common/proc_args.h"

#include <QMap>
#include <climits>
#include <cmath>

namespace server
{

namespace
{

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. Null gives 0.
int whole(const QVariant& v)
{
    return int(std::lround(v.toDouble()));
}

} // namespace

bool ensureOutsourceKey(db::Connection& a)
{
    if (db::indexExists(a, QStringLiteral("pk_b_outsources"))) return true;
    // GROUP BY puts null key parts together, so two rows that both lack, say, the group also count
    // as duplicates here.
    const bool duplicates =
        !a.query(QStringLiteral("SELECT 1 FROM b_outsources GROUP BY year_id, org_id, "
                                "train_group_id HAVING COUNT(*) > 1 LIMIT 1"))
             .isEmpty();
    if (duplicates) return false;
    // Creating a unique index fails while duplicates exist, which is why they are looked for
    // first.
    a.exec(QStringLiteral("CREATE UNIQUE INDEX pk_b_outsources ON b_outsources (year_id, "
                          "org_id, train_group_id)"));
    return true;
}

// The comparison with id must not receive null: "id <> NULL" is not true for any row, and each key
// would seem free. A new row therefore passes -1, which presumes that no stored row has that id.
bool outsourceKeyTaken(db::Connection& a, const QVariant& exceptId, const QVariant& yearId,
                       const QVariant& orgId, const QVariant& groupId)
{
    return !a.query(QStringLiteral("SELECT 1 FROM b_outsources WHERE year_id = ? AND org_id = ? "
                                   "AND train_group_id = ? AND id <> ? LIMIT 1"),
                    {yearId, orgId, groupId, exceptId.isNull() ? QVariant(qint64(-1)) : exceptId})
                .isEmpty();
}

// Gathers need, own hours and purchased hours in one map by group and letter group, then writes
// one line for each key. A key found only among the hours or purchases still gets a line, with
// need 0 and a negative rest if it has hours.
db::Rows trainGroupsForSigns(db::Connection& a, qint64 orgId, int yearId)
{
    struct Figures {
        double need = 0, bound = 0, unbound = 0, bought = 0;
    };
    // The sorted order matters: it gives the order of the output and lets the purchased hours find
    // the lowest letter group of a group.
    QMap<QPair<int, int>, Figures> keys; // (group, letter group)
    // The LEFT JOIN with the test for a null post group also keeps need lines that name no post.
    const db::Rows lines = a.query(
        QStringLiteral("SELECT n.train_group_id, COALESCE(n.grp, 0), SUM(COALESCE(n.hours, 0)) "
                       "FROM b_need n LEFT JOIN al_organ_posts p ON p.id = n.post_id WHERE "
                       "n.org_id = ? AND n.year_id = ? AND n.train_group_id IS NOT NULL AND "
                       "p.train_group_id IS NULL GROUP BY n.train_group_id, COALESCE(n.grp, 0)"),
        {orgId, yearId});
    // The query gives one row for each key, so a plain assignment is enough here.
    for (const QVariantList& v : lines.values)
        keys[{v.at(0).toInt(), v.at(1).toInt()}].need = v.at(2).toDouble();
    // Every row of the year on such posts, confirmed or not; status 17 adds nothing.
    const db::Rows rows = a.query(
        QStringLiteral("SELECT d.train_group_id, CASE WHEN COALESCE(d.grp, 0) <> 0 THEN d.grp "
                       "ELSE COALESCE((SELECT MIN(COALESCE(nl.grp, 0)) FROM b_need nl WHERE "
                       "nl.org_id = d.org_id AND nl.train_group_id = d.train_group_id AND "
                       "nl.year_id = h.year_id), 0) END AS grp, "
                       "SUM(CASE WHEN d.train_type_id = 1 THEN COALESCE(d.hours, 0) ELSE 0 END), "
                       "SUM(CASE WHEN d.train_type_id = 1 THEN 0 ELSE COALESCE(d.hours, 0) END) "
                       "FROM b_significations_detail d INNER JOIN b_significations_head h ON "
                       "h.id = d.hid LEFT JOIN al_organ_posts p ON p.id = d.post_id WHERE "
                       "d.org_id = ? AND h.year_id = ? AND d.train_group_id IS NOT NULL AND "
                       "p.train_group_id IS NULL AND COALESCE(d.status_in_tovra, 0) <> 17 "
                       "GROUP BY d.train_group_id, d.grp, d.org_id, h.year_id"),
        {orgId, yearId});
    for (const QVariantList& v : rows.values) {
        // Adding is needed because several result rows can fall on one key. Rows with letter group
        // null or 0 take the smallest letter group of the need: if that is 3, they join the rows
        // that are stored with 3.
        Figures& f = keys[{v.at(0).toInt(), v.at(1).toInt()}];
        f.bound += v.at(2).toDouble();
        f.unbound += v.at(3).toDouble();
    }
    // Purchased hours of a group count on its first letter group.
    const db::Rows bought = a.query(
        QStringLiteral("SELECT s.train_group_id, SUM(COALESCE(s.hours, 0)) FROM b_outsources s "
                       "LEFT JOIN al_organ_posts p ON p.id = s.post_id WHERE s.org_id = ? AND "
                       "s.year_id = ? AND s.train_group_id IS NOT NULL AND p.train_group_id IS "
                       "NULL GROUP BY s.train_group_id"),
        {orgId, yearId});
    for (const QVariantList& v : bought.values) {
        const int group = v.at(0).toInt();
        // Finds the group's smallest letter group, since INT_MIN sorts before the others. With
        // keys (4,1), (4,2) and (5,0), the hours of group 4 go to (4,1). A group without a key
        // gets one with letter group 0, so its purchases are not lost.
        auto it = keys.lowerBound({group, INT_MIN});
        if (it == keys.end() || it.key().first != group) it = keys.insert({group, 0}, Figures());
        it->bought += v.at(1).toDouble();
    }
    const db::Rows names = a.query(QStringLiteral("SELECT id, name FROM al_train_groups"));
    QHash<int, QString> groupName;
    for (const QVariantList& v : names.values)
        groupName.insert(v.at(0).toInt(), v.at(1).toString());

    db::Rows out;
    // The cells appended below follow this order; a column added here needs its value at the same
    // position there.
    out.columns = {QStringLiteral("TrainGroupId"),
                   QStringLiteral("TrainGroupName"),
                   QStringLiteral("ReqHrsCount"),
                   QStringLiteral("CurHrsCountBound"),
                   QStringLiteral("CurHrsCountUnBound"),
                   QStringLiteral("CurOutsource"),
                   QStringLiteral("RejectEmpty"),
                   QStringLiteral("grp"),
                   QStringLiteral("trace")};
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        const Figures& f = it.value();
        // Each figure is rounded before the subtraction so that the trace adds up as it is read.
        // Need 30.5, bound 12.4 and unbound 6 become 31 - 12 - 6 = 13, although the exact rest is
        // 12.1.
        const int need = whole(f.need), bound = whole(f.bound), unbound = whole(f.unbound),
                  purchased = whole(f.bought);
        // Stays negative when more hours are given or bought than needed.
        const int rest = need - bound - unbound - purchased;
        const QString trace =
            QStringLiteral("نياز %1 - موظف %2 - غير موظف %3 - خريد خدمت %4 = مانده %5")
                .arg(need)
                .arg(bound)
                .arg(unbound)
                .arg(purchased)
                .arg(rest);
        out.values << QVariantList{it.key().first, groupName.value(it.key().first),
                                   need,           bound,
                                   unbound,        purchased,
                                   rest,           it.key().second,
                                   trace};
    }
    return out;
}

// Any `didactic` other than 0 selects the posts without their own group. For those the smallest
// group among the need lines is shown, so a post needed by several groups still gives one line.
db::Rows postsForSigns(db::Connection& a, qint64 orgId, int yearId, int didactic)
{
    const db::Rows r = a.query(
        QStringLiteral("SELECT n.post_id, p.name, COALESCE(p.train_group_id, "
                       "MIN(n.train_group_id)), SUM(COALESCE(n.cnt, 0)), "
                       "SUM(COALESCE(n.hours, 0)) FROM b_need n INNER JOIN al_organ_posts p ON "
                       "p.id = n.post_id WHERE n.org_id = ? AND n.year_id = ? AND "
                       "p.train_group_id IS %1 NULL GROUP BY n.post_id, p.name, "
                       "p.train_group_id ORDER BY n.post_id")
            .arg(didactic == 0 ? QStringLiteral("NOT") : QString()),
        {orgId, yearId});
    db::Rows out;
    out.columns = {QStringLiteral("PostId"), QStringLiteral("PostName"),
                   QStringLiteral("traingroupId"), QStringLiteral("ReqPostCount")};
    for (const QVariantList& v : r.values) {
        const int persons = whole(v.at(3));
        // Hours without persons count as one person: 0 persons and 24 hours give 1. With neither,
        // the post is still listed, with 0.
        const int count = persons > 0 ? persons : (v.at(4).toDouble() > 0 ? 1 : 0);
        out.values << QVariantList{v.at(0).toInt(), v.at(1), v.at(2), count};
    }
    return out;
}

void updateCaregivers(db::Connection& a, int regionId)
{
    // The placeholder takes the column that holds the person's code, here that of the b_moragheb
    // row being tested for deletion.
    const QString caregiver = QStringLiteral(
        "SELECT 1 FROM p_master_1 pm INNER JOIN al_isargari i ON i.id = pm.f_nbe WHERE "
        "COALESCE(i.moragheb, 0) = 1 AND pm.f_cod = %1");
    // A region's run adds and removes the rows of its own persons only.
    const QString ofRegion = regionId == 0 ? QString() : QStringLiteral(" AND pm.f_mna = ?");
    // For a single region this also leaves alone the rows whose person is not in p_master_1; only
    // a run for region 0 can remove those.
    const QString rowOfRegion =
        regionId == 0 ? QString()
                      : QStringLiteral(" AND personnel_id IN (SELECT f_cod FROM p_master_1 "
                                       "WHERE f_mna = ?)");
    // Each of the two statements has one placeholder for the region, or none for region 0, so the
    // same list serves both.
    const QVariantList values = regionId == 0 ? QVariantList{} : QVariantList{regionId};
    db::Tx tx(a);
    // NOT EXISTS keeps a person who already has a row from getting a second one, and leaves the
    // hours and permit data of that row untouched.
    a.exec(QStringLiteral("INSERT INTO b_moragheb (personnel_id) SELECT pm.f_cod FROM p_master_1 "
                          "pm INNER JOIN al_isargari i ON i.id = pm.f_nbe WHERE "
                          "COALESCE(i.moragheb, 0) = 1 AND NOT EXISTS (SELECT 1 FROM b_moragheb "
                          "m WHERE m.personnel_id = pm.f_cod)") +
               ofRegion,
           values);
    // Rows inserted just above pass the caregiver test and so survive this deletion, though they
    // hold no data yet.
    a.exec(QStringLiteral("DELETE FROM b_moragheb WHERE COALESCE(hours, 0) = 0 AND "
                          "COALESCE(mojavez_no, '') = '' AND mojavez_date IS NULL AND NOT "
                          "EXISTS (%1)")
                   .arg(caregiver.arg(QStringLiteral("b_moragheb.personnel_id"))) +
               rowOfRegion,
           values);
    tx.commit();
}

void registerNeedSecondProcedures(db::ProcedureRegistry& registry)
{
    // @statistic_id is accepted: need lines are kept per year, not per statistics period.
    registry.add(
        {QStringLiteral("GetTrainGroupForSignsSP"),
         {in("@Org_id", "bigint", 0), in("@Year_Id", "int", 0), in("@statistic_id", "int", 0)},
         [](db::Connection& a, db::ProcCall& call) {
             // The list is handed back as a result set of the call; sp_moragheb below changes rows
             // and adds none.
             call.result.resultSets
                 << trainGroupsForSigns(a, call[QStringLiteral("@Org_id")].toLongLong(),
                                        call[QStringLiteral("@Year_Id")].toInt());
         }});
    registry.add({QStringLiteral("GetPostForSigns"),
                  {in("@org_id", "bigint", 0), in("@year_id", "int", 0),
                   in("@statistic_id", "int", 0), in("@Didactic", "int", 0)},
                  [](db::Connection& a, db::ProcCall& call) {
                      call.result.resultSets
                          << postsForSigns(a, call[QStringLiteral("@org_id")].toLongLong(),
                                           call[QStringLiteral("@year_id")].toInt(),
                                           call[QStringLiteral("@Didactic")].toInt());
                  }});
    registry.add({QStringLiteral("sp_moragheb"),
                  {in("@region_id", "int", 0)},
                  [](db::Connection& a, db::ProcCall& call) {
                      updateCaregivers(a, call[QStringLiteral("@region_id")].toInt());
                  }});
}

} // namespace server
