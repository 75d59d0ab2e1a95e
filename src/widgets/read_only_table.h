#pragma once

#include <QtContainerFwd>

class QTableWidget;
class QWidget;

// A table of rows chosen whole, one at a time, not edited in place, without row numbers; the
// last column takes the rest of the width.
QTableWidget* makeReadOnlyTable(QWidget* parent, const QStringList& titles, const char* name);

// The titles wrap onto two lines and the column `stretched` takes the rest of the width, so that
// every other column can be as narrow as what it holds (see fitColumnsToContents).
void wrapTitles(QTableWidget* grid, int stretched);
// Each column but `stretched` as wide as its title on at most two lines or its widest cell,
// whichever is wider; called again after a fill.
void fitColumnsToContents(QTableWidget* grid, int stretched);
// The narrowest width that shows every column but `stretched` whole and `stretched` at least
// `stretchedWidth` wide, with the table's frame and its vertical scroll bar.
int widthForColumns(const QTableWidget* grid, int stretched, int stretchedWidth);
