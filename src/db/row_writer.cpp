#include "db/row_writer.h"

#include "db/connection.h"
#include "db/db_error.h"

namespace db
{

namespace
{

// Rows written together when the caller leaves the number to the backend.
int defaultRowsPerWrite(const Connection& a)
{
    return a.dialect().isSqlite() ? 100 : 1000;
}

} // namespace

RowWriter::RowWriter(Connection& a, const QString& quotedTable, int rowsPerWrite)
    : m_a(a), m_table(quotedTable),
      m_rowsPerWrite(rowsPerWrite > 0 ? rowsPerWrite : defaultRowsPerWrite(a)),
      m_postgres(a.dialect().isPostgres())
{
}

RowWriter::~RowWriter() = default;

void RowWriter::setStreaming(bool on)
{
    m_stream = on && m_rowsPerWrite > 1 && m_postgres;
}

void RowWriter::add(const QStringList& columns, const QVariantList& values)
{
    if (columns != m_columns) {
        flush();
        m_columns = columns;
        m_insert.clear();
        m_sqlite.reset();
    }
    if (m_rowsPerWrite > 1 && !m_postgres) {
        if (!m_sqlite) m_sqlite.emplace(m_a, m_table, m_columns);
        if (!m_sqlite->insert(values)) ++rejected;
        return;
    }
    if (m_stream) stream(values);
    m_pending.append(values);
    if (m_pending.size() >= m_rowsPerWrite) flush();
}

void RowWriter::flush()
{
    if (m_pending.isEmpty()) return;
    if (!(m_copy ? finishStream()
                 : m_rowsPerWrite > 1 && m_pending.size() > 1 && copy(0, m_pending.size())))
        writeRefused(0, m_pending.size());
    m_pending.clear();
}

void RowWriter::discard()
{
    m_sqlite.reset();
    m_copy.reset();
    m_copyStep.reset();
    m_pending.clear();
}

void RowWriter::stream(const QVariantList& values)
{
    try {
        if (!m_copy) {
            m_copyStep.emplace(m_a);
            m_copy = std::make_unique<CopyIn>(m_a, m_table, m_columns);
            // Rows already waiting go first.
            for (const QVariantList& row : std::as_const(m_pending))
                m_copy->put(row);
        }
        m_copy->put(values);
    } catch (const DbError&) {
        m_copy.reset();
        m_copyStep.reset();
        m_stream = false;
    }
}

bool RowWriter::finishStream()
{
    bool ok = true;
    try {
        m_copy->finish();
        m_copy.reset();
        m_copyStep->commit();
    } catch (const DbError&) {
        ok = false;
    }
    m_copy.reset();
    m_copyStep.reset(); // undoes a refused copy
    return ok;
}

bool RowWriter::copy(qsizetype begin, qsizetype end)
{
    try {
        Tx step(m_a);
        CopyIn copy(m_a, m_table, m_columns);
        for (qsizetype i = begin; i < end; ++i)
            copy.put(m_pending[i]);
        copy.finish();
        step.commit();
        return true;
    } catch (const DbError&) {
        return false;
    }
}

// Pending rows a copy refused: the refused ones are found a half at a time, each half copied
// whole when it can be, down to a few rows written one by one. A row alone needs a savepoint on
// PostgreSQL; rows that copy whole do not.
void RowWriter::writeRefused(qsizetype begin, qsizetype end)
{
    constexpr qsizetype kRowByRow = 8;
    if (m_rowsPerWrite <= 1 || !m_postgres || end - begin <= kRowByRow) {
        for (qsizetype i = begin; i < end; ++i)
            if (!insertOne(m_pending[i])) ++rejected;
        return;
    }
    const qsizetype middle = begin + (end - begin) / 2;
    const bool firstWhole = copy(begin, middle);
    if (!firstWhole) writeRefused(begin, middle);
    // Both halves refused: refusals are many here, the rows go one by one.
    if (!copy(middle, end)) {
        if (firstWhole)
            writeRefused(middle, end);
        else
            for (qsizetype i = middle; i < end; ++i)
                if (!insertOne(m_pending[i])) ++rejected;
    }
}

bool RowWriter::insertOne(const QVariantList& row)
{
    if (m_insert.isEmpty()) {
        QString marks = QStringLiteral("?");
        for (qsizetype c = 1; c < m_columns.size(); ++c)
            marks += QStringLiteral(", ?");
        m_insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(m_table, m_columns.join(u','), marks);
    }
    try {
        // SQLite undoes a failed statement alone; PostgreSQL needs a savepoint for that.
        std::optional<Tx> step;
        if (m_postgres) step.emplace(m_a);
        m_a.execCached(m_insert, row);
        if (step) step->commit();
        return true;
    } catch (const DbError&) {
        return false;
    }
}

} // namespace db
