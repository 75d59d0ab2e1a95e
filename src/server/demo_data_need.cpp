/*
 * Adds demonstration need, caregiver and purchased-hours rows for one region in the school year
 * held by the THISYEAR parameter. addDemoNeedLines writes post needs for the first units and gives
 * teaching needs their persons by rounding hours up to full loads: 25 hours give (25 + 23) / 24 =
 * 2. addDemoSecondStage picks an existing b_need row for its purchased hours, so need lines have
 * to be present before it is called. Both take units in id order, which makes the choice
 * repeatable.
 */
#include "db/connection.h"
#include "db/parameters.h"
#include "server/demo_data_letters.h"
#include "server/need_second.h"
#include "server/school_year.h"

#include <QDateTime>

namespace server
{

// Need lines of the region's first units for their non-teaching posts (persons and hours per
// post), and persons for their teaching need, so that both need forms open with rows.
void addDemoNeedLines(db::Connection& a, int regionCode, int units)
{
    const int year = db::ParameterValue(a, QStringLiteral("THISYEAR")).toInt();
    // A missing or unreadable parameter converts to 0, and rows under year 0 would belong to no
    // school year, so nothing is written.
    if (year <= 0) return;
    const db::Rows orgs = a.query(
        QStringLiteral("SELECT id FROM b_orgs WHERE region_id = ? ORDER BY id LIMIT ?"),
        {regionCode, units});
    struct PostNeed {
        int post, persons, hours;
    };
    // Post id, persons, and the hours of all those persons together: post 8 has 2 persons with 88
    // hours, 44 each.
    const PostNeed posts[] = {{3, 1, 44}, {4, 1, 44}, {6, 1, 24}, {8, 2, 88}};
    for (int i = 0; i < orgs.size(); ++i) {
        const qint64 org = orgs.value(i, 0).toLongLong();
        // The INSERT selects from al_organ_posts, so the training group comes from the post itself
        // and a post id that isn't there adds no row. The i % 3 varies the hours between units:
        // for post 3 the units get 44, 45, 46, then 44 again, with the persons unchanged.
        for (const PostNeed& p : posts)
            a.exec(QStringLiteral("INSERT INTO b_need (region_id, org_id, post_id, train_group_id, "
                                  "year_id, grp, hours, cnt, trace) SELECT ?, ?, p.id, "
                                  "p.train_group_id, ?, 1, ?, ?, ? FROM al_organ_posts p "
                                  "WHERE p.id = ?"),
                   {regionCode, org, year, p.hours + i % 3, p.persons,
                    QStringLiteral("نياز پست بر اساس درجه بندي واحد"), p.post});
    }
    // Teaching need lines get their persons: a full load is 24 hours.
    a.exec(QStringLiteral("UPDATE b_need SET cnt = (CAST(hours AS INTEGER) + 23) / 24, "
                          "trace = 'نياز ساعات تدريس بر اساس آمار واحد' WHERE region_id = ? AND "
                          "year_id = ? AND post_id IS NULL AND cnt IS NULL"),
           {regionCode, year});
}

} // namespace server

namespace server
{

// Caregiver relations and two caregivers of the region, purchased hours of a teaching group
// and optional needs of its first units.
void addDemoSecondStage(db::Connection& a, int regionCode)
{
    const int year = db::ParameterValue(a, QStringLiteral("THISYEAR")).toInt();
    if (year <= 0) return;
    // These ids are the values written to f_nbe further down, so the two places have to change
    // together.
    const struct {
        int id;
        const char16_t* name;
    } relations[] = {{5, u"همسر و مراقب جانباز"}, {6, u"فرزند و مراقب جانباز"}};
    for (const auto& r : relations) {
        if (a.query(QStringLiteral("SELECT 1 FROM al_isargari WHERE id = ?"), {r.id}).isEmpty())
            a.exec(QStringLiteral("INSERT INTO al_isargari (id, name) VALUES (?, ?)"),
                   {r.id, QString::fromUtf16(r.name)});
        // Runs for existing relations as well as for those just inserted, so a relation that was
        // already there gets the flag too.
        a.exec(QStringLiteral("UPDATE al_isargari SET moragheb = 1 WHERE id = ?"), {r.id});
    }
    const db::Rows persons = a.query(
        QStringLiteral("SELECT f_cod FROM p_master_1 WHERE f_mna = ? ORDER BY f_cod LIMIT 2"),
        {regionCode});
    // 5 + i gives the first person relation 5 and the second relation 6; the LIMIT 2 above keeps i
    // within the two relations.
    for (int i = 0; i < persons.size(); ++i)
        a.exec(QStringLiteral("UPDATE p_master_1 SET f_nbe = ? WHERE f_cod = ?"),
               {5 + i, persons.value(i, 0)});
    // Comes after the relations and persons are set and before the UPDATE below, which only
    // changes b_moragheb rows that exist by then and adds none.
    updateCaregivers(a);
    if (!persons.isEmpty())
        a.exec(QStringLiteral("UPDATE b_moragheb SET hours = 3, mojavez_no = '1405/712', "
                              "mojavez_date = ? WHERE personnel_id = ?"),
               {QDateTime(QDate(2026, 10, 5), QTime(0, 0)), persons.value(0, 0)});

    const db::Rows orgs = a.query(
        QStringLiteral("SELECT id FROM b_orgs WHERE region_id = ? ORDER BY id LIMIT 2"),
        {regionCode});
    const std::optional<SchoolYearBounds> bounds = schoolYearBoundsOf(a, year);
    // The left join keeps need lines without a post, and the NULL test on the post's group also
    // lets through posts that have no group. Lines of a post with its own training group are left
    // out.
    const db::Rows group = a.query(QStringLiteral(
        "SELECT n.org_id, n.train_group_id, n.id FROM b_need n LEFT JOIN al_organ_posts p ON p.id = "
        "n.post_id WHERE n.region_id = ? AND n.year_id = ? AND n.org_id IS NOT NULL AND "
        "p.train_group_id IS NULL ORDER BY n.org_id, n.train_group_id LIMIT 1"),
        {regionCode, year});
    // Without the year's bounds there are no start and end dates to store, so the need isn't
    // raised either; both changes happen or neither does.
    if (!group.isEmpty() && bounds) {
        // The purchased hours come on top of the need, so the demo letters keep their room.
        a.exec(QStringLiteral("UPDATE b_need SET hours = hours + 6 WHERE id = ?"), {group.value(0, 2)});
        a.exec(QStringLiteral("INSERT INTO b_outsources (region_id, year_id, org_id, "
                              "train_group_id, hours, cnt, start_date, end_date) VALUES (?, ?, ?, "
                              "?, 6, 1, ?, ?)"),
               {regionCode, year, group.value(0, 0), group.value(0, 1),
                QDateTime(bounds->first, QTime(0, 0)), QDateTime(bounds->last, QTime(0, 0))});
    }
    // Independent of the purchased hours above: the units get their norm row even when no need
    // line was found.
    for (int i = 0; i < orgs.size(); ++i)
        a.exec(QStringLiteral("INSERT INTO b_org_norm (org_id, year_id, org_norm_type_id) "
                              "VALUES (?, ?, 1)"),
               {orgs.value(i, 0), year});
}

} // namespace server
