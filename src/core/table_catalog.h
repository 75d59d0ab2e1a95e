#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace db
{
class Connection;
}

// A column of a database table as the database itself declares it.
struct CatalogColumn {
    QString name;         // lower-case
    QString declaredType; // as declared (SQLite) or the information_schema type (PostgreSQL)
    int size = 0;         // of a character type; 0 when none
    bool isKey = false;   // part of the primary key
};

// The columns of a table in their declared order; empty when there is no such table. The name
// must be a plain identifier.
QList<CatalogColumn> tableColumns(db::Connection& a, const QString& table);

// Names of the tables and views of the database's own schema, lower-case and sorted.
QStringList schemaTables(db::Connection& a);
