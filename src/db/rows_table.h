#pragma once

#include "db/dialect.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <utility>

namespace db
{

// "name(c1, c2, ...) AS (VALUES (?, ?, ...), ...)" for `rows` rows of bound values, to
// put after WITH; on PostgreSQL each value is cast to its column's SQL type (the pairs are
// name and type).
QString valuesTable(const Dialect& dialect, const QString& name,
                    const QList<std::pair<const char*, const char*>>& columns, int rows);

// "name(c1, c2, ...) AS (SELECT ... )" over the rows of one bound value, jsonRows() of them,
// to put after WITH: the same typed columns as valuesTable() gives, with one parameter
// whatever the number of rows, so the statement's text stays the same.
QString jsonTable(const Dialect& dialect, const QString& name,
                  const QList<std::pair<const char*, const char*>>& columns);
// The parameter of jsonTable(): `values` holds the rows one after another, `columns` values
// each; dates and times as the backend stores them.
QVariant jsonRows(const Dialect& dialect, const QVariantList& values, int columns);

// Rows of bound values as a table to put after WITH, with the statement's parameters for it:
// on PostgreSQL jsonTable() and its one parameter, on SQLite the rows handed over whole as
// rz_rows(?) (cheaper than reading them from JSON, and than parsing and binding a VALUES list).
// Only kept statements (queryCached, queryReadOnly, execCached) and readCells() take them on
// SQLite.
struct RowsTable {
    QString sql;
    QVariantList params;
};
RowsTable rowsTable(const Dialect& dialect, const QString& name,
                    const QList<std::pair<const char*, const char*>>& columns,
                    const QVariantList& values);

} // namespace db
