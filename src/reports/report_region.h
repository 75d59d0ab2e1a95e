#pragma once

// The region a report's statements are kept to for a session: every text a report runs or
// stores for the user (grid, drill-down levels and details, quick print, templates, export,
// view) carries the term of that region on each file whose table has a region field.

#include "core/region_scope.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace reports
{

// The region a report keeps to is the session's data region (core/region_scope.h).

// The statement a report runs for a region: its stored text for 0, else the report built again
// with the region's term on each file. Throws server::ReportSqlError.
QString reportQueryFor(db::Connection& a, int reportId, const QString& stored, int regionId);

// The unit that lets a user change, rename, move and delete the stored templates every region
// shares.
constexpr int ReportManagementUnit = 23;

// A typed statement as it runs for a reader other than the administrator: read by the
// statement parser the central site shares (db/statement_parser.h) in the grammar of one
// SELECT over tables and views of the dictionary, with functions of a fixed list; anything
// outside it is refused by a ReportLayoutError that names the word ("کلمه «…» در دستور اين
// گزارش مجاز نيست") or, where no word is to blame, says the statement is not one a report may
// run. It is written again from its tree, each table read through its rows of the region
// (`regionId` 0: every region) without the secrets (server/common/secret_data.h), its values
// bound. The administrator's text runs as typed.
struct TypedStatement {
    QString sql;
    QVariantList values;
    // What SQLite's authorizer lets the statement read while it runs (empty: no guard).
    QSet<QString> tables;    // lower case
    QSet<QString> refused;   // "table.column", lower case
    QSet<QString> functions; // lower case
    bool guarded = false;
    // A typed statement runs under a time limit (ms, 0: none) and a bound on the values it
    // builds (ReportQueryRunner).
    int timeLimitMs = 0;
};
TypedStatement keepSqlToRegion(db::Connection& a, const QString& sql, int regionId,
                               bool administrator = false);

// The users table and the secret columns (server/common/secret_data.h).
bool isSecretTable(const QString& table);
bool isSecretColumn(const QString& table, const QString& column);

// The term that keeps the rows of a dictionary table to a region, over `qualifier` (its quoted
// name or alias), with its value; empty for region 0 or a table without a region field.
struct RegionTerm {
    QString sql;
    QVariantList values;
};
RegionTerm regionTermOf(db::Connection& a, int tableId, const QString& qualifier, int regionId);

// The rows a designer shows of one of its files (a dictionary table or a report file): the
// dictionary's columns under their Persian titles, kept to the session's region as a report
// over the file is. A report file is read through its report built for the region. Throws
// ReportLayoutError (Persian) for a table the session may not read or that is not listed.
struct DesignerRead {
    QString sql;
    QVariantList values;
    QStringList titles; // one for each column, in order
};
DesignerRead tableContentsFor(db::Connection& a, const foundation::Session& s, int tableId);

// The table a pick of files leaves out for the session, bound as the value of
// "lower(table_name) <> ?": the users table, or an empty text for the administrator.
QString hiddenFileFor(const foundation::Session& s);

} // namespace reports
