#pragma once

#include <QSqlDatabase>
#include <QStringList>

// What the site keeps for the unit exchange of the regions: the yearly unit properties, the
// annex flag, the statistics columns of the regions' own statistics table, and demo rows that
// let a new user try every exchange of units.
namespace site
{

// Site schema version 13: statements with the %ID% and %DT% marks of the site schema.
QStringList unitExchangeUpgrade();
// The columns a statistics table of a province takes beyond the first site columns, as
// ALTER statements on that table (it is made after the upgrades ran).
QStringList unitDetailColumns(const QString& table);
// Demo rows of the unit exchange (inside the demo data's transaction).
void addUnitExchangeDemoData(QSqlDatabase& db);

} // namespace site
