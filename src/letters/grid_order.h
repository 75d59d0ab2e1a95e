#pragma once

#include <QStringList>

class DataGrid;

namespace letters
{

// Moves the grid's columns of the fields to the front, in the order given.
void orderGridColumns(DataGrid* grid, const QStringList& fields);

} // namespace letters
