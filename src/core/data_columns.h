#pragma once

#include <QList>
#include <QPair>
#include <QString>

class DataSet;

namespace foundation
{

// Shows only the named fields of a set, with their titles (an empty title keeps the field's);
// again whenever the set reads its rows, since reading rebuilds the fields. Call before the
// grid is given the set, so that it lays out the result.
void keepColumns(DataSet* d, const QList<QPair<QString, QString>>& shown);

// Gives the named fields of a set their grid widths in pixels, again whenever the set reads its
// rows. Call before the grid is given the set.
void keepColumnWidths(DataSet* d, const QList<QPair<QString, int>>& widths);

} // namespace foundation
