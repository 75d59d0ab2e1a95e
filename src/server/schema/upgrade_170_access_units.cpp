#include "server/schema/access_unit_rows.h"
#include "server/schema/upgrades.h"

namespace server
{

// Every access unit the program tests has its row, so that a role can grant it.
void upgrade170AccessUnits(db::Connection& a)
{
    ensureProgramAccessUnits(a);
}

} // namespace server
