#pragma once

#include <QSqlDatabase>

// The program's demo office at the demo site: the units of the program's demo database (the
// same codes, names and sections), their statistics and committee permits of the year and
// period the site's unit details and permits are read in (1390-1391, period 11). Beside the
// site's own demo data, once; a second call does nothing. Throws std::runtime_error on failure.
namespace site
{

void addProgramDemoUnits(QSqlDatabase& db);

} // namespace site
