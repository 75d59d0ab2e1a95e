#include "db/column_types.h"

#include "db/connection.h"

namespace db
{

QList<ColumnType> columnTypes(Connection& a, const QString& table)
{
    a.dialect().quoteIdentifier(table); // refuses anything but a plain name
    // PostgreSQL: to_regclass() finds the table as a statement would, a temporary one first.
    const Rows rows = a.queryCached(
        a.dialect().isSqlite()
            ? QStringLiteral("SELECT name, type FROM pragma_table_info(?) ORDER BY cid")
            : QStringLiteral("SELECT attname, format_type(atttypid, NULL) FROM pg_attribute "
                             "WHERE attrelid = to_regclass(?) AND attnum > 0 AND NOT "
                             "attisdropped ORDER BY attnum"),
        {table.toLower()});
    QList<ColumnType> columns;
    for (int i = 0; i < rows.size(); ++i)
        columns.append({rows.value(i, 0).toString().toLower(), rows.value(i, 1).toString()});
    return columns;
}

} // namespace db
