#include "db/connection.h"
#include "db/parameters.h"
#include "server/demo_data_letters.h"

namespace server
{

// Need lines of the region's first units for their non-teaching posts (persons and hours per
// post), and persons for their teaching need, so that both need forms open with rows.
void addDemoNeedLines(db::Connection& a, int regionCode, int units)
{
    const int year = db::ParameterValue(a, QStringLiteral("THISYEAR")).toInt();
    if (year <= 0) return;
    const db::Rows orgs = a.query(
        QStringLiteral("SELECT id FROM b_orgs WHERE region_id = ? ORDER BY id LIMIT ?"),
        {regionCode, units});
    struct PostNeed {
        int post, persons, hours;
    };
    const PostNeed posts[] = {{3, 1, 44}, {4, 1, 44}, {6, 1, 24}, {8, 2, 88}};
    for (int i = 0; i < orgs.size(); ++i) {
        const qint64 org = orgs.value(i, 0).toLongLong();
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
