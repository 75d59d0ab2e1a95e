#pragma once

#include <QVariant>
#include <QVariantList>
#include <memory>

class QSqlDatabase;
struct sqlite3;
struct sqlite3_stmt;

namespace db
{

// SQLite's own handle of a connection that Qt's driver opened; throws DbError for another.
sqlite3* sqliteHandleOf(const QSqlDatabase& database);

// Binds a value as Qt's SQLite driver binds it (after toDbValue): whole numbers as integers,
// fractions as reals, byte arrays as blobs, null values and null texts as NULL, the rest as
// text; a value of sqliteRowsValue() as the rows it holds. Returns SQLite's result code.
int bindSqliteValue(sqlite3_stmt* stmt, int index, const QVariant& value);

// Rows of values given to an SQLite statement as one parameter: "rz_rows(?)" is a table whose
// columns c0, c1, ... (up to kSqliteRowsColumns) hold the values of each row, as bound values
// would be; its rowid is the row's place from 0, and a row asked for by its rowid is found
// without a scan. The connection's kept statements (queryCached, queryReadOnly, execCached)
// and readCells() take such a parameter.
struct SqliteRows {
    int width = 0;
    QVariantList values; // the rows one after another, `width` values each
};
constexpr int kSqliteRowsColumns = 64;
QVariant sqliteRowsValue(SqliteRows rows);
bool isSqliteRowsValue(const QVariant& value);

// Makes rz_rows known to a connection (every SQLite connection the program opens has it).
void installSqliteRows(sqlite3* handle);

} // namespace db
