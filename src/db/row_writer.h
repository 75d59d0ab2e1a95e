#pragma once

#include "db/bulk_copy.h"
#include "db/transaction.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <optional>
#include <vector>

namespace db
{

class Connection;

// New rows of one table written together inside the open transaction, where a row the table
// refuses is left out alone and counted (BulkInsert, by contrast, is all or nothing). On SQLite
// one prepared insert on the connection's own handle, stepped a row. On PostgreSQL the rows
// are held in COPY's text form and written by one COPY of up to `rowsPerWrite` rows in a
// savepoint; a refused copy is written again a half at a time, each half copied whole where it
// can be, down to a few rows copied one by one, so only the rows around a refusal take a
// savepoint of their own. Table and columns come quoted.
class RowWriter
{
public:
    // `rowsPerWrite` 0 takes the backend's own number, 1 writes one INSERT statement a row.
    RowWriter(Connection& a, const QString& quotedTable, int rowsPerWrite = 0);
    ~RowWriter();
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    // PostgreSQL: rows go to the server as they are added, while the caller prepares the next.
    // Then no other statement may run on the connection between two flushes.
    void setStreaming(bool on);

    // A row of the columns; a row of other columns than the last writes the held ones first.
    void add(const QStringList& quotedColumns, const QVariantList& values);
    // Writes the held rows; a statement of the caller that reads the table may follow.
    void flush();
    // Drops the rows not written yet (their transaction is gone).
    void discard();

    // Rows the table refused, left out.
    qint64 rejected = 0;

private:
    qsizetype held() const { return qsizetype(m_ends.size()); }
    qsizetype startOf(qsizetype row) const { return row == 0 ? 0 : m_ends[size_t(row - 1)]; }
    void stream(qsizetype from);
    bool finishStream();
    bool copy(qsizetype begin, qsizetype end);
    void writeRefused(qsizetype begin, qsizetype end);
    bool insertOne(const QVariantList& row);

    Connection& m_a;
    QString m_table;
    int m_rowsPerWrite;
    bool m_postgres;
    bool m_stream = false;
    QStringList m_columns;
    // PostgreSQL: the held rows as COPY lines, and where each ends.
    QByteArray m_lines;
    std::vector<qsizetype> m_ends;
    QString m_insert;
    std::optional<Tx> m_copyStep;
    std::unique_ptr<CopyIn> m_copy;
    std::optional<SqliteInsert> m_sqlite;
};

} // namespace db
