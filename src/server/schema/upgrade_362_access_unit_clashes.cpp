#include "server/schema/access_unit_rows.h"

namespace server
{

// The access units again: those a database lacked because their id held another element, and
// the rights of the signers' form.
void upgrade362AccessUnitClashes(db::Connection& a)
{
    ensureProgramAccessUnits(a);
}

} // namespace server
