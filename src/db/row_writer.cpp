#include "db/row_writer.h"

#include "db/connection.h"
#include "db/db_error.h"

namespace db
{

namespace
{

// Rows written together when the caller leaves the number to the backend: on PostgreSQL the
// rows of one COPY between two waits for the server.
int defaultRowsPerWrite(const Connection& a)
{
    return a.dialect().isSqlite() ? 100 : 20000;
}

// PostgreSQL: held rows are written once their lines reach this size, whatever their number.
constexpr qsizetype kHeldBytes = 4 * 1024 * 1024;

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
    if (m_rowsPerWrite <= 1) {
        if (!insertOne(values)) ++rejected;
        return;
    }
    if (!m_postgres) {
        if (!m_sqlite) m_sqlite.emplace(m_a, m_table, m_columns);
        if (!m_sqlite->insert(values)) ++rejected;
        return;
    }
    const qsizetype from = m_lines.size();
    CopyIn::appendRow(m_lines, values);
    m_ends.push_back(m_lines.size());
    if (m_stream) stream(from);
    if (held() >= m_rowsPerWrite || m_lines.size() >= kHeldBytes) flush();
}

void RowWriter::flush()
{
    if (m_ends.empty()) return;
    if (!(m_copy ? finishStream() : copy(0, held()))) writeRefused(0, held());
    m_lines.resize(0); // the buffer is kept for the next rows
    m_ends.clear();
}

void RowWriter::discard()
{
    m_sqlite.reset();
    m_copy.reset();
    m_copyStep.reset();
    m_lines.resize(0);
    m_ends.clear();
}

// Sends the lines from `from` on, opening the copy (with the rows held before) when none is.
void RowWriter::stream(qsizetype from)
{
    try {
        if (!m_copy) {
            m_copyStep.emplace(m_a);
            m_copy = std::make_unique<CopyIn>(m_a, m_table, m_columns);
            from = 0;
        }
        m_copy->putLines(QByteArrayView(m_lines).sliced(from));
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

// The held rows begin..end in one COPY in a savepoint; false (and nothing written) when the
// table refuses one.
bool RowWriter::copy(qsizetype begin, qsizetype end)
{
    try {
        Tx step(m_a);
        CopyIn copy(m_a, m_table, m_columns);
        const qsizetype at = startOf(begin);
        copy.putLines(QByteArrayView(m_lines).sliced(at, m_ends[size_t(end - 1)] - at));
        copy.finish();
        step.commit();
        return true;
    } catch (const DbError&) {
        return false;
    }
}

// Held rows a copy refused: the refused ones are found a half at a time, each half copied
// whole when it can be, down to a few rows copied one by one, each in its own savepoint.
void RowWriter::writeRefused(qsizetype begin, qsizetype end)
{
    constexpr qsizetype kRowByRow = 8;
    const auto oneByOne = [this](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            if (!copy(i, i + 1)) ++rejected;
    };
    if (end - begin <= kRowByRow) {
        oneByOne(begin, end);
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
            oneByOne(middle, end);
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
