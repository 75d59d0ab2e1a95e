#pragma once

#include <QtContainerFwd>

class QTableWidget;
class QWidget;

// A table of rows chosen whole, one at a time, not edited in place, without row numbers; the
// last column takes the rest of the width.
QTableWidget* makeReadOnlyTable(QWidget* parent, const QStringList& titles, const char* name);
