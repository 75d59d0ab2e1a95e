#pragma once

#include <QString>

class DataGrid;
class DataSet;
class QDialog;
class QObject;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

namespace db
{
class Connection;
}

// The frame the import and export wizards share: pages in a stacked widget, each under a bold
// caption, the first two listing the tables that have a map and the maps of the chosen table,
// and the buttons "قبلي", "بعدي" and "انصراف" at the bottom.
namespace exchange
{

enum class MapDirection { Import = 1, Export = 2 };

// A new page; `layout` receives the page's layout, below its caption.
QWidget* addWizardPage(QStackedWidget* pages, const QString& caption, QVBoxLayout*& layout);
// A page with a read-only grid of the rows, whole rows selected.
DataGrid* addListPage(QStackedWidget* pages, const QString& caption, DataSet* rows);
// The table page and the map page, in that order.
void addTableAndMapPages(QStackedWidget* pages, DataSet* tables, DataSet* maps,
                         DataGrid*& gridTables, DataGrid*& gridMaps);
// The two lists' rows for one direction, with their shown columns: the tables that have a map
// of it (an import's only from active schemas), and the maps of the chosen table (bound value:
// the table's id) with their schema's name and the names of their master fields; an import's
// maps also carry the table's name, the schema's file name and its record length (`sum_len`).
void makeTableAndMapSets(db::Connection& a, QObject* owner, MapDirection direction,
                         DataSet*& tables, DataSet*& maps);
// Reads the maps of the table now current (none when the list is empty).
void openMapsOfCurrentTable(DataSet* tables, DataSet* maps);
// The file page's row: the file name (left to right) and its "انتخاب فايل" button.
void addFileRow(QWidget* page, QVBoxLayout* layout, QLineEdit*& fileName, QPushButton*& choose);
// The bottom row of buttons, added to the dialog's layout.
void addWizardButtons(QDialog* dialog, QVBoxLayout* layout, QPushButton*& back, QPushButton*& next,
                      QPushButton*& cancel);

} // namespace exchange
