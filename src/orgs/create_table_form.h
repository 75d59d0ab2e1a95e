#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

class DataGrid;
class DataNavigator;
class QLineEdit;
class QPushButton;

namespace db
{
class Connection;
}

namespace foundation
{
struct Session;
}

namespace orgs
{

class TableBuilderData;

// "ساخت جدول": designs of tables and their fields, and the import of a database table's
// structure into the data dictionary.
class TFrmCreateTable : public QWidget
{
    Q_OBJECT

public:
    // Offers table names in the program's list chooser; returns the chosen one, or an empty
    // text when the chooser was cancelled.
    using TablePicker = std::function<QString(const QStringList& names)>;

    TFrmCreateTable(db::Connection& a, const foundation::Session& s, TablePicker pickTable,
                    QWidget* parent = nullptr);

    void OpenTableDesigner(int tableId);
    // "ورود": describes a table of the database that the dictionary lacks.
    void importStructure();

    TableBuilderData& data() { return *m_data; }
    DataGrid* GridTables = nullptr;
    DataGrid* GridFields = nullptr;
    DataNavigator* navigator = nullptr;
    QPushButton* btnImport = nullptr;
    QLineEdit* edTableFilter[3] = {};
    QLineEdit* edFieldFilter[3] = {};

private:
    bool guarded(const std::function<void()>& action);

    db::Connection& m_a;
    TablePicker m_pickTable;
    TableBuilderData* m_data;
};

} // namespace orgs
