#include "db/connection.h"
#include "server/common/region_engine.h"
#include "server/schema/schema.h"

namespace server
{

// The region rule's row functions again (PostgreSQL): an update that leaves a row's references as
// they were reads its region once, not for the old and the new row both.
void upgrade372RegionRuleUpdates(db::Connection& a)
{
    if (a.dialect().isPostgres()) execAll(a, regionRuleSchema(a));
}

} // namespace server
