#pragma once

#include "platform/result_set.h"
#include "statement_render.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct pg_conn;

// A statement run with its bound values straight through the database's client library; a
// query's rows are written as a data packet without a QVariant per value.
namespace site
{

// The statements one connection has prepared, by their text (on PostgreSQL with the types their
// values are bound as), so that the rows of a batch, which differ only in their values, are
// prepared once. At most kMost are kept; beyond that a statement is prepared for its one run.
class StatementCache
{
public:
    static constexpr int kMost = 256;
    StatementCache() = default;
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;
    ~StatementCache();
    // Forgets every statement without freeing it on the server (a PostgreSQL connection that
    // was reset has lost them).
    void forget();

    struct Postgres {
        QByteArray name;
        bool described = false;
        QList<platform::ResultField> fields; // empty: the statement returns no rows
    };

private:
    friend struct CacheAccess;
    QHash<QByteArray, sqlite3_stmt*> lite_;
    QHash<QByteArray, Postgres> pg_;
    int next_ = 0;
};

enum class PacketRows {
    Written, // *packet holds the rows
    NoRows,  // the statement returns no rows; it ran, changing *changed rows
    Failed,  // *error holds the database's text
};

// SQLite: a column of a table has its declared type; an expression column takes the type
// all its values share (a date-time being text in the stored form), text when all are null.
PacketRows sqliteRun(sqlite3* handle, const BoundSql& sql, QByteArray* packet, qint64* changed,
                     QString* error, StatementCache* cache = nullptr);

// PostgreSQL: integers bound as bigint, decimals as numeric, texts untyped (they take the type
// their place asks for, as a literal would). Columns of other than the common types come as text.
PacketRows postgresRun(pg_conn* conn, const BoundSql& sql, QByteArray* packet, qint64* changed,
                       QString* error, StatementCache* cache = nullptr);

// A query of one value: *isOne when its first row's first value is 1; false when it failed.
bool sqliteTest(sqlite3* handle, const BoundSql& sql, bool* isOne, QString* error,
                StatementCache* cache = nullptr);
bool postgresTest(pg_conn* conn, const BoundSql& sql, bool* isOne, QString* error,
                  StatementCache* cache = nullptr);

} // namespace site
