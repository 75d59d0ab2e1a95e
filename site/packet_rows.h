#pragma once

#include "statement_render.h"

#include <QByteArray>
#include <QString>

struct sqlite3;
struct pg_conn;

// A statement run with its bound values straight through the database's client library; a
// query's rows are written as a data packet without a QVariant per value.
namespace site
{

enum class PacketRows {
    Written, // *packet holds the rows
    NoRows,  // the statement returns no rows; it ran, changing *changed rows
    Failed,  // *error holds the database's text
};

// SQLite: a column of a table has its declared type; an expression column takes the type
// all its values share (a date-time being text in the stored form), text when all are null.
PacketRows sqliteRun(sqlite3* handle, const BoundSql& sql, QByteArray* packet, qint64* changed,
                     QString* error);

// PostgreSQL: integers bound as bigint, decimals as numeric, texts untyped (they take the type
// their place asks for, as a literal would). Columns of other than the common types come as text.
PacketRows postgresRun(pg_conn* conn, const BoundSql& sql, QByteArray* packet, qint64* changed,
                       QString* error);

// A query of one value: *isOne when its first row's first value is 1; false when it failed.
bool sqliteTest(sqlite3* handle, const BoundSql& sql, bool* isOne, QString* error);
bool postgresTest(pg_conn* conn, const BoundSql& sql, bool* isOne, QString* error);

} // namespace site
