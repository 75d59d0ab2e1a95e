#pragma once

#include "core/shown_columns.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class DataGrid;
class DataSet;
class QPlainTextEdit;
class QWidget;

namespace letters
{

// A column a grid shows, with its title.
using GridColumn = ShownColumn;

// Shows only the listed columns of the grid's data set, titled and in the listed order
// (lookup columns, which the set keeps last, take their place among the others). Kept when
// the set is read again. Call once per grid and set.
void showGridColumns(DataGrid* grid, const QList<GridColumn>& columns);

// A lookup column whose code is picked in the search dialog over its list.
struct LookupPick {
    QString column{}; // the lookup column of the grid
    DataSet* list = nullptr;
    QString keyField{};  // the code column of the grid's set
    QString listKey{};   // the code column of the list
    QStringList names{}; // list columns shown in the dialog (empty: the dictionary's)
    QStringList captions{};
    // Stores the picked key instead of the default (the row into edit, the code set).
    std::function<void(const QString& key)> apply{};
};

// Double click, F11, F2, Alt+Down and typing on one of the lookup columns open the search
// dialog over its list;
// a picked code goes into the current row (which goes into edit, or is appended when the
// set is empty). `allowed` tells whether the user may change rows now.
void installLookupPicks(DataGrid* grid, const QList<LookupPick>& picks,
                        std::function<bool()> allowed);

// The columns the search dialog shows for a letter code list: posts with their regional
// flag, teaching fields with their section, any other list by code and the title.
void setCodeListColumns(LookupPick& pick, const QString& table, const QString& title);

// A memo of Persian text, right to left and aligned right whatever it begins with.
void setPersianMemo(QPlainTextEdit* memo);

// The search dialog over a list; the picked key, empty or "0" for none.
QString pickFromList(QWidget* parent, const LookupPick& pick);

} // namespace letters
