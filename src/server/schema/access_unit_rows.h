#pragma once

#include <QList>

namespace db
{
class Connection;
}

namespace server
{

// The access units the program tests, by code.
QList<int> programAccessUnitCodes();

// Every access unit the program tests has its row in the program's tree of the roles editor
// (system 1, under the unit of the command that opens its form). A unit whose usual id holds
// another element of the office takes a free id; a unit a form registered for itself moves
// into the tree.
void ensureProgramAccessUnits(db::Connection& a);

} // namespace server
