#include "db/connection.h"
#include "server/common/region_engine.h"
#include "server/schema/schema.h"

namespace server
{

// The region rule in the database itself (region_engine.h): on PostgreSQL the row and truncate
// triggers of every regional table (SQLite's are made on each session's connection). An annex
// is listed by the unit it belongs to, not by its own unit id.
void upgrade370RegionEngine(db::Connection& a)
{
    a.exec(QStringLiteral("UPDATE al_tables SET region_field = 'org_id' WHERE "
                          "lower(table_name) = 'b_org_appends'"));
    if (a.dialect().isPostgres()) execAll(a, regionRuleSchema(a));
}

} // namespace server
