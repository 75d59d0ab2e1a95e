/*
 * Goes through the statement twice, first its files and then its columns, and writes on the
 * caller's connection. Errors are not caught here, so they reach the code that holds the
 * transaction.
 */
#include "reports/report_lookup_rows.h"

#include "db/connection.h"
#include "server/reports/report_sql.h"

namespace reports
{

void writeLookupRows(db::Connection& a, int reportId, const server::ReportStatement& statement)
{
    // Counts only the files that are not lookups, and each lookup row gets this same count: with 3
    // files and 2 lookups, both rows store 3.
    int files = 0;
    for (const server::ReportFile& f : statement.files)
        if (!f.lookup) ++files;
    for (const server::ReportFile& f : statement.files)
        if (f.lookup)
            a.execCached(QStringLiteral("INSERT INTO P_RPG_AlTables (RPG_ID, w, Tableid, "
                                        "AliasName, ListNo, P_RPG_Tables_id) VALUES (?, 2, ?, ?, "
                                        "?, NULL)"),
                         {reportId, f.tableId, f.storedAlias, files});
    using Kind = server::ReportExpr::Kind;
    for (const server::ReportColumn& c : statement.columns) {
        if ((c.expr.kind != Kind::Description && c.expr.kind != Kind::CodeAndDescription) ||
            c.expr.description.isEmpty() || c.sid == 0)
            continue;
        // Only the first describing part is stored; its file index is checked before it is used on
        // the list.
        const int place = c.expr.description.first().file;
        if (place < 0 || place >= statement.files.size()) continue;
        a.execCached(QStringLiteral("UPDATE P_RPG_Fields SET TableName_2 = ?, F_name_2 = ? WHERE "
                                    "sid = ? AND RPG_ID = ?"),
                     {statement.files[place].storedAlias, c.expr.description.first().field, c.sid,
                      reportId});
    }
}

} // namespace reports
