#pragma once

#include <QList>
#include <QString>

namespace db
{

class Connection;

struct ColumnType {
    QString name;         // lower case
    QString declaredType; // as declared on SQLite; the type's name without its size on PostgreSQL
};

// The columns of a table of the connection's schema (or of the session's temporary tables) in
// their order, read from the database's own catalogue in one statement; none when there is no
// such table. `table` must be a plain name.
QList<ColumnType> columnTypes(Connection& a, const QString& table);

} // namespace db
