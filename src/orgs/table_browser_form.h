#pragma once

#include "orgs/table_browser_logic.h"
#include "widgets/base_form.h"

#include <functional>

class DataGrid;
class DataNavigator;
class QAction;
class QLineEdit;
class QPushButton;

namespace orgs
{

// The generic table browser: browses and edits any table of the data dictionary. Only the
// admin may change rows; for everyone else the data set itself refuses.
class TshowTables : public foundation::TBaseForm
{
    Q_OBJECT

public:
    TshowTables(db::Connection& a, const foundation::Session& s, QWidget* parent = nullptr);

    // Builds the editor and opens the rows; a failure is shown and leaves the grid empty.
    // False when the table could not be opened.
    bool OpenTable(const QString& tableName, const QString& tableAlias, const QString& whereText,
                   const QString& unused = QString());

    TableBrowserData& data() { return *m_data; }
    DataGrid* Grid = nullptr;
    DataNavigator* navigator = nullptr;
    QLineEdit* EdValue = nullptr;
    QLineEdit* EdSerachField = nullptr;
    QAction* ActSearch = nullptr;
    QPushButton* btnSearch = nullptr;
    QPushButton* btnImport = nullptr;
    int SearchColumn = -1;

    void setSearchColumn(int column);
    void search();
    void ImportCsvFile();
    // The import of a chosen file; the questions are asked before anything is written.
    void importFile(const QString& fileName);

private:
    void EdValueChange(const QString& text);
    void focusNewRow();
    void shapeGrid();
    bool guarded(const std::function<void()>& action);

    TableBrowserData* m_data;
};

// "جداول سيستم": the system tables; a double click opens the table in the browser.
class TFrmtables : public QWidget
{
    Q_OBJECT

public:
    TFrmtables(db::Connection& a, const foundation::Session& s, QWidget* parent = nullptr);

    DataSet* QTables = nullptr;
    DataGrid* Grid = nullptr;
    QPushButton* btnReload = nullptr;

    void LoadSystemTables();
    // The browser of the current row, shown modally.
    void openCurrent();

private:
    db::Connection& m_a;
    const foundation::Session& m_s;
};

} // namespace orgs
