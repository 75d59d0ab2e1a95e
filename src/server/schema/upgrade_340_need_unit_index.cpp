#include "db/connection.h"
#include "server/schema/schema.h"
#include "server/schema/upgrades.h"

namespace server
{

// A unit's need lines of a year by index: the need forms read them per unit at every fill.
void upgrade340NeedUnitIndex(db::Connection& a)
{
    execAll(a, {QStringLiteral("CREATE INDEX ix_b_need_org ON b_need (org_id, year_id)")});
}

} // namespace server
