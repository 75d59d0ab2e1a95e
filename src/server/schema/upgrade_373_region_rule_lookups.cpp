#include "db/connection.h"
#include "server/common/region_engine.h"
#include "server/schema/schema.h"

namespace server
{

// The region rule's row functions again (PostgreSQL): a row whose references plainly name the
// session's region passes without a query, and a reference's region is read by a plain select.
void upgrade373RegionRuleLookups(db::Connection& a)
{
    if (a.dialect().isPostgres()) execAll(a, regionRuleSchema(a));
}

} // namespace server
