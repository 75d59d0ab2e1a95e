#pragma once

// The SQL console's work apart from its window: the object lists, the texts it prepares for an
// object, and running typed SQL on the session connection.

#include "db/rows.h"

#include <QString>
#include <QStringList>

namespace db
{
class Connection;
class Dialect;
struct Procedure;
} // namespace db

namespace orgs
{

enum class ConsoleObject { Table, View, Function, Procedure };

// Names of the objects of a kind, sorted: tables and views from the database's catalogue,
// functions and procedures from the program's server procedures.
QStringList consoleObjects(db::Connection& a, ConsoleObject kind);

// The query of a table or view: "select * from " + name.
QString selectTemplate(const QString& name);

// The call text of a function or procedure with its declarations and settings.
QString callTemplate(const db::Procedure& procedure);

// The text a double click shows: a view's definition in the backend's replace form, the
// signature of a function or procedure; empty for a table or an unknown name.
QString objectText(db::Connection& a, ConsoleObject kind, const QString& name);

// The statements of a script, split at the semicolons that end them (not those in quotes,
// comments, PostgreSQL dollar quotes or SQLite trigger bodies); statements of nothing but
// blanks and comments are left out.
QStringList splitStatements(const QString& script, const db::Dialect& dialect);

// What one statement gave.
struct StatementResult {
    QString statement;
    bool hasRows = false; // it returned a result set
    qint64 affected = -1; // changed rows of an INSERT, UPDATE or DELETE; -1 otherwise
};

// "با موفقيت اجرا شد", or the count and " رديف تغيير كرد".
QString affectedText(qint64 affected);

struct ScriptResult {
    QList<StatementResult> statements;
    db::Rows rows; // the result set of the last statement that returned one
    bool hasRows = false;
    // One line per statement.
    QString report() const;
};

// Runs the statements of the text in one transaction: all of them, or (when one fails) none,
// and the failure is thrown on as a DbError once the transaction is rolled back. Statements
// that begin or end transactions themselves are refused (Abort) before anything runs.
ScriptResult runScript(db::Connection& a, const QString& text);

} // namespace orgs
