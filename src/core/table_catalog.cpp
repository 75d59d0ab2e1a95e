#include "core/table_catalog.h"

#include "core/data_field.h"
#include "db/connection.h"

QList<CatalogColumn> tableColumns(db::Connection& a, const QString& table)
{
    a.dialect().quoteIdentifier(table); // refuses anything but a plain name
    QList<CatalogColumn> columns;
    if (a.dialect().isSqlite()) {
        const db::Rows rows =
            a.query(QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?) ORDER BY cid"),
                    {table.toLower()});
        for (int i = 0; i < rows.size(); ++i) {
            CatalogColumn c;
            c.name = rows[i].text(QStringLiteral("name")).toLower();
            c.declaredType = rows[i].text(QStringLiteral("type"));
            c.size = fieldSizeForDeclaredType(c.declaredType);
            c.isKey = rows[i].integer(QStringLiteral("pk")) > 0;
            columns << c;
        }
        return columns;
    }
    const db::Rows rows = a.query(
        QStringLiteral(
            "SELECT c.column_name, c.data_type, c.character_maximum_length, "
            "(SELECT COUNT(*) FROM information_schema.table_constraints t "
            " JOIN information_schema.key_column_usage k ON k.constraint_name = t.constraint_name "
            " AND k.table_schema = t.table_schema AND k.table_name = t.table_name "
            " WHERE t.constraint_type = 'PRIMARY KEY' AND t.table_schema = c.table_schema "
            " AND t.table_name = c.table_name AND k.column_name = c.column_name) AS pk "
            "FROM information_schema.columns c "
            // A session temporary table of a window counts too.
            "WHERE c.table_schema IN (current_schema(), "
            "CAST(CAST(pg_my_temp_schema() AS regnamespace) AS TEXT)) AND c.table_name = ? "
            "ORDER BY c.ordinal_position"),
        {table.toLower()});
    for (int i = 0; i < rows.size(); ++i) {
        CatalogColumn c;
        c.name = rows[i].text(QStringLiteral("column_name")).toLower();
        c.declaredType = rows[i].text(QStringLiteral("data_type"));
        c.size = int(rows[i].integer(QStringLiteral("character_maximum_length")));
        c.isKey = rows[i].integer(QStringLiteral("pk")) > 0;
        columns << c;
    }
    return columns;
}

QStringList schemaTables(db::Connection& a)
{
    const db::Rows rows =
        a.dialect().isSqlite()
            ? a.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', "
                                     "'view') AND name NOT LIKE 'sqlite%'"))
            : a.query(QStringLiteral("SELECT table_name AS name FROM information_schema.tables "
                                     "WHERE table_schema = current_schema()"));
    QStringList names;
    for (int i = 0; i < rows.size(); ++i)
        names << rows[i].text(QStringLiteral("name")).toLower();
    names.sort();
    return names;
}
