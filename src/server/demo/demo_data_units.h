#pragma once

#include <QtGlobal>

namespace db
{
class Connection;
}

namespace server
{

// The code lists of the unit register (states, locations, buildings, property lists,
// administrative divisions, ...), when their tables are empty.
void ensureUnitLookups(db::Connection& a);

// For every unit of the region without property lists: its lists, the current year's
// property row, a degree, a location history and an administrative division, and a site
// password. Returns the number of units it completed. Runs in one transaction.
int addUnitDetails(db::Connection& a, int regionCode, quint32 seed = 0);

// The register part of the demo installation: the lookups, the details of the units of the
// regions 1301 and 1302, and in 1301 a unit with annexes, a complex, an agricultural unit, an
// inactive and a dissolved unit, free annexes, a fully described unit, and statistical forms.
void buildUnitDemoData(db::Connection& a);

} // namespace server
