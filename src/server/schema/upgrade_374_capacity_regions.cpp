#include "db/connection.h"
#include "server/schema/schema.h"

namespace server
{

// Class capacity rows were saved without their region: each takes its unit's, so the region's
// users, whom the region rule judges by that column, may change them again.
void upgrade374CapacityRegions(db::Connection& a)
{
    a.exec(QStringLiteral("UPDATE b_orgsclasscapacity SET region_id = (SELECT O.region_id FROM "
                          "b_orgs O WHERE O.id = b_orgsclasscapacity.org_id) WHERE region_id IS "
                          "NULL"));
}

} // namespace server
