#pragma once

#include <QList>
#include <QStringEncoder>
#include <QStringList>
#include <QVariantList>
#include <optional>
#include <vector>

struct pg_conn;
struct sqlite3_stmt;

namespace db
{

namespace pq
{
struct Library;
}

class Connection;

// PostgreSQL only: one COPY ... FROM STDIN (text format) on the connection, inside whatever
// transaction is open; rows are sent as they are put, so the server stores them while the
// caller prepares the next. No other statement may run on the connection until finish().
// A row the table refuses fails the whole copy: finish() throws DbError with the server's
// text, and the open transaction (or savepoint) must then be rolled back. Table and columns
// come quoted.
class CopyIn
{
public:
    CopyIn(Connection& a, const QString& quotedTable, const QStringList& quotedColumns);
    ~CopyIn(); // ends an unfinished copy as failed
    CopyIn(const CopyIn&) = delete;
    CopyIn& operator=(const CopyIn&) = delete;

    void put(const QVariantList& row);
    // Rows already in COPY's text format (see appendRow()), whole lines.
    void putLines(QByteArrayView lines);
    void finish();

    // One row in COPY's text format, its line end included, appended to `out`.
    static void appendRow(QByteArray& out, const QVariantList& row);

private:
    void send();
    pg_conn* m_pg;
    const pq::Library* m_pq;
    QByteArray m_data;
    bool m_open = true;
    bool m_sendFailed = false;
};

// SQLite only: one INSERT of the columns prepared once on the connection's own handle and
// stepped once a row, inside whatever transaction is open. Table and columns come quoted.
class SqliteInsert
{
public:
    SqliteInsert(Connection& a, const QString& quotedTable, const QStringList& quotedColumns);
    ~SqliteInsert();
    SqliteInsert(const SqliteInsert&) = delete;
    SqliteInsert& operator=(const SqliteInsert&) = delete;

    // Writes the row; false when the table refuses it (it alone is left out).
    bool insert(const QVariantList& row);
    // The database's text for the last refused row.
    QString lastError() const;

private:
    int bind(int column, const QVariant& value);
    sqlite3_stmt* m_stmt = nullptr;
    std::vector<QByteArray> m_utf8;
    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
};

// Rows of one table written in bulk inside the open transaction, all or nothing: one COPY on
// PostgreSQL, one prepared insert stepped a row on SQLite. A refused row throws DbError (on
// PostgreSQL at finish() at the latest); the caller's transaction must then be rolled back.
// Table and columns come quoted.
class BulkInsert
{
public:
    BulkInsert(Connection& a, const QString& quotedTable, const QStringList& quotedColumns);
    void put(const QVariantList& row);
    void finish();

private:
    std::optional<CopyIn> m_copy;
    std::optional<SqliteInsert> m_sqlite;
};

} // namespace db
