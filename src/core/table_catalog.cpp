#include "core/table_catalog.h"

#include "db/catalogue.h"
#include "db/connection.h"

QList<CatalogColumn> tableColumns(db::Connection& a, const QString& table)
{
    a.dialect().quoteIdentifier(table); // refuses anything but a plain name
    QList<CatalogColumn> columns;
    // A session temporary table of a window counts too.
    for (const db::CatalogueColumn& d : db::catalogueColumns(a, table, true)) {
        CatalogColumn c;
        c.name = d.name.toLower();
        c.declaredType = d.typeName;
        c.size = d.length;
        c.isKey = d.key;
        columns << c;
    }
    return columns;
}

QStringList schemaTables(db::Connection& a)
{
    QStringList names;
    for (const QString& name : db::relationNames(a, db::Relations::TablesAndViews))
        names << name.toLower();
    names.sort();
    return names;
}
