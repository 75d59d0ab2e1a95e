#pragma once

#include <QList>
#include <QStringList>
#include <QVariantList>

namespace db
{

class Connection;

// PostgreSQL only: writes the rows with one COPY ... FROM STDIN (text format) on the
// connection, inside whatever transaction is open. Table and columns come quoted. A row
// the table refuses fails the whole copy: DbError with the server's text, and the open
// transaction (or savepoint) must then be rolled back.
void copyRows(Connection& a, const QString& quotedTable, const QStringList& quotedColumns,
              const QList<QVariantList>& rows, qsizetype first, qsizetype count);

// SQLite only: inserts the rows one statement step each through the connection's own
// handle, inside whatever transaction is open. A row the table refuses is left out alone;
// returns the number left out.
int insertRowsSqlite(Connection& a, const QString& quotedTable, const QStringList& quotedColumns,
                     const QList<QVariantList>& rows, qsizetype first, qsizetype count);

} // namespace db
