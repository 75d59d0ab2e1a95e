#pragma once

#include <QVariant>

class QSqlDatabase;
struct sqlite3;
struct sqlite3_stmt;

namespace db
{

// SQLite's own handle of a connection that Qt's driver opened; throws DbError for another.
sqlite3* sqliteHandleOf(const QSqlDatabase& database);

// Binds a value as Qt's SQLite driver binds it (after toDbValue): whole numbers as integers,
// fractions as reals, byte arrays as blobs, null values and null texts as NULL, the rest as
// text. Returns SQLite's result code.
int bindSqliteValue(sqlite3_stmt* stmt, int index, const QVariant& value);

} // namespace db
