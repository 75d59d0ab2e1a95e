#include "db/connection.h"
#include "server/common/region_reach.h"
#include "server/schema/dictionary_rows.h"
#include "server/schema/schema.h"

namespace server
{

// The column of each dictionary table that says its rows' region (see region_reach.h), so that
// a region user's reports keep to the region on every table they read.
void upgrade350RegionFields(db::Connection& a)
{
    execAll(a, {QStringLiteral("ALTER TABLE al_tables ADD COLUMN region_field VARCHAR(128)")});
    describeTables(
        a,
        {{901, u"al_tables", u"جداول سيستم", {{u"region_field", u"ستون منطقه", u"string", 128}}}});
    QList<int> ids;
    const db::Rows rows = a.query(QStringLiteral("SELECT id FROM al_tables ORDER BY id"));
    for (int i = 0; i < rows.size(); ++i)
        ids << int(rows[i].integer(QStringLiteral("id")));
    fillRegionFields(a, ids);
}

} // namespace server
