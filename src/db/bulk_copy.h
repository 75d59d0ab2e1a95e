#pragma once

#include <QList>
#include <QStringList>
#include <QVariantList>

struct pg_conn;

namespace db
{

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
    void finish();

private:
    void send();
    pg_conn* m_pg;
    QByteArray m_data;
    bool m_open = true;
    bool m_sendFailed = false;
};

// SQLite only: inserts the rows one statement step each through the connection's own
// handle, inside whatever transaction is open. A row the table refuses is left out alone;
// returns the number left out.
int insertRowsSqlite(Connection& a, const QString& quotedTable, const QStringList& quotedColumns,
                     const QList<QVariantList>& rows, qsizetype first, qsizetype count);

} // namespace db
