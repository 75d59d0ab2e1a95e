#pragma once

// The region a report's statements are kept to for a session: every text a report runs or
// stores for the user (grid, drill-down levels and details, quick print, templates, export,
// view) carries the term of that region on each file whose table has a region field.

#include "core/region_scope.h"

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

// A typed statement kept to a region. Read by the shared tokenizer, it may hold only what is
// known: tables and views of the dictionary (no text, schema or function in a table's place),
// functions of a fixed list, and words of the query language. Each table that has a region
// field is read through a WITH of the region's rows of the same name, without the secret
// columns. Anything else (a WITH of its own, TABLE, a catalogue name, the users table, a
// secret column, a second statement) is refused by a ReportLayoutError that names the word.
QString keepSqlToRegion(db::Connection& a, const QString& sql, int regionId);

// The users table and the secret columns (password hashes, unit passwords) are read by the
// administrator alone; names compared without regard to case.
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
