#pragma once

#include "db/rows.h"
#include "orgs/sql_console_logic.h"

#include <QWidget>
#include <functional>

class DataGrid;
class DataSet;
class QAction;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QTabWidget;

namespace db
{
class Connection;
}

namespace orgs
{

// "SQL Form": the maintenance console. Lists the database's tables and views and the
// program's server functions and procedures, prepares their texts, and runs the editor's text
// (or its selection) as a query into "Result" or as a script with a report per statement. The
// "Log" keeps what ran for as long as the window is open.
class TSQLFrm : public QWidget
{
    Q_OBJECT

public:
    explicit TSQLFrm(db::Connection& a, QWidget* parent = nullptr);

    QListWidget* list(ConsoleObject kind) const { return m_lists[int(kind)]; }
    QTabWidget* ObjectTabs = nullptr;
    QPlainTextEdit* Editor = nullptr;
    QTabWidget* ResultTabs = nullptr;
    DataGrid* ResultGrid = nullptr;
    DataSet* Query = nullptr;
    QPlainTextEdit* Log = nullptr;
    QAction* ActRun = nullptr;
    QAction* ActExecute = nullptr;

    // The selected text, or the whole text when nothing is selected.
    QString textToRun() const;
    // "Run(f5)": the text as a query whose rows the result grid shows.
    void Run();
    // "Execute(F6)": the text as a script; the report of each statement is shown after it ran.
    void Execute();

    void objectClicked(ConsoleObject kind, const QString& name);
    void objectDoubleClicked(ConsoleObject kind, const QString& name);

private:
    bool guarded(const std::function<void()>& action);

    db::Connection& m_a;
    QListWidget* m_lists[4] = {};
    db::Rows m_rows;
};

} // namespace orgs
