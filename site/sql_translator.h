#pragma once

#include <QString>
#include <vector>

// Turns the statement texts the clients send (SQL Server forms) into the site database's
// own dialect. Only the forms below are taken; anything else is refused:
//   select, insert, update, delete (also "delete table where ..."), batches split by ";",
//   IF [NOT] EXISTS (query) statement [ELSE statement], isnull, getdate() [+|- days],
//   convert(datetime, x[, 102]), convert(varchar, getdate(), 111), convert(type, x),
//   cast, len, select top n, N'...' texts, [bracketed] and dbo. names, comments.
namespace site
{

enum class SqlDialect { SQLite, PostgreSQL };

struct SqlStep {
    enum class Kind { Statement, IfExists };
    Kind kind = Kind::Statement;
    QString sql;            // the statement, or the EXISTS test as a query of one Boolean
    bool returnsRows = false;
    std::vector<SqlStep> thenSteps; // IfExists: run when the test holds
    std::vector<SqlStep> elseSteps; // IfExists: run otherwise
};

struct SqlTranslation {
    bool ok = false;
    QString error; // why the text was refused
    std::vector<SqlStep> steps;
};

SqlTranslation translateBatch(const QString& text, SqlDialect dialect);

} // namespace site
