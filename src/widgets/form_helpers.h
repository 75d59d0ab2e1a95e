#pragma once

#include <QList>
#include <QPair>
#include <QStringList>

class DataGrid;
class DataSet;

namespace letters
{

// Moves the grid's columns of the fields to the front, in the order given.
void orderGridColumns(DataGrid* grid, const QStringList& fields);

// A column that shows `result` of the source's row whose "id" equals the set's `key`.
void addIdLookup(DataSet& set, const char* name, const char16_t* title, const char* key,
                 const DataSet& source, const char* result);

// The check boxes of a multi-select grid: tick every row; the values of a field in the ticked rows.
void tickAllRows(DataGrid* grid);
QList<qint64> tickedValues(DataGrid* grid, const QString& field);

} // namespace letters
