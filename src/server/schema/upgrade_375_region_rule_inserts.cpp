#include "db/connection.h"
#include "server/common/region_engine.h"
#include "server/schema/schema.h"

namespace server
{

// The region rule's insert triggers after the row (PostgreSQL): a BEFORE row trigger made COPY
// write one row at a time.
void upgrade375RegionRuleInserts(db::Connection& a)
{
    if (a.dialect().isPostgres()) execAll(a, regionRuleSchema(a));
}

} // namespace server
