#pragma once

#include "core/grouped_rows.h"
#include "db/rows.h"

#include <QColor>

namespace db
{
class Connection;
}

namespace need
{

// The balance grid's columns (titles, shown, sums) and its grouping: section, then unit.
QList<GroupedColumn> balanceColumns();
QStringList balanceGroupFields();

// Starts the balance computation for the criterion date (ComputeBalanceSP, @st_work 1) and
// reads the balance of the region and school year.
db::Rows recomputeBalance(db::Connection& a, int regionId, int yearId, const QString& date);
db::Rows readBalance(db::Connection& a, int regionId, int yearId);

// The personnel who should hold letters, with their letter header of the current year
// (THISYEAR), of the region.
QList<GroupedColumn> personnelColumns();
db::Rows balancePersonnel(db::Connection& a, int regionId);

// The region's units that have need lines, and the letter rows of a unit in the current year.
QList<GroupedColumn> needUnitColumns();
db::Rows needUnits(db::Connection& a, int regionId);
QList<GroupedColumn> unitLetterColumns();
db::Rows unitLetters(db::Connection& a, qint64 orgId);

// The deviation cell's colours: light green with black text from 0 up, dark red with white
// text below 0; none for an empty cell.
struct CellColours {
    QColor background, text;
};
std::optional<CellColours> deviationColours(const QVariant& deviation);

} // namespace need
