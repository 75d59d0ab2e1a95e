#pragma once

#include <QList>
#include <QPair>

class DataSet;

namespace orgs
{

// Shows only the listed columns of an open set, with their Persian titles (UTF-8).
void showOnlyColumns(DataSet& set, const QList<QPair<const char*, const char*>>& columns);

} // namespace orgs
