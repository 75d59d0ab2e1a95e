/*
 * Gathers query rows into chunks stored by column, each column holding one kind of value. The
 * kinds are settled by the first batch given to appendRows() and hold until reset(), so such a
 * batch has to come before appendCells(), which settles none itself. A value that does not fit its
 * column leaves a null there and is kept whole in the chunk's aside map. take() hands over the
 * current chunk and remembers its size, from which the next one reserves its room.
 */
#include "reports/report_result_chunk.h"

#include "db/row_cells.h"

#include <QDate>
#include <QDateTime>
#include <cmath>

namespace reports
{

namespace
{

// A null value and any type not listed count as Text. A column with only nulls in the first batch
// is therefore a Text column, and numbers that come later go aside.
platform::FieldType kindOf(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return platform::FieldType::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return platform::FieldType::Float;
    case QMetaType::Bool:
        return platform::FieldType::Boolean;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return platform::FieldType::DateTime;
    default:
        return platform::FieldType::Text;
    }
}

} // namespace

void ReportChunkBuilder::reset(const QStringList& columns)
{
    m_names = columns;
    m_fields.clear();
    m_types.clear();
    m_chunk.reset();
    m_typed = false;
    m_rows = 0;
    m_lastRows = 0;
    m_lastTexts.clear();
}

// The row that starts a chunk decides how it holds text: appendRow() passes false and
// appendCells() true. A utf8 list that is not empty marks the second way for the whole chunk, and
// the append methods test it before they store a text.
void ReportChunkBuilder::startChunk(bool utf8)
{
    m_chunk = std::make_shared<ReportRowsChunk>();
    m_chunk->rows.begin(m_fields);
    m_rows = 0;
    if (utf8) m_chunk->utf8.resize(m_types.size());
    // The first chunk after a reset has no earlier size to go by.
    if (m_lastRows <= 0) return;
    m_chunk->rows.reserve(m_lastRows);
    for (int c = 0; c < int(m_lastTexts.size()); ++c) {
        if (m_types[size_t(c)] != platform::FieldType::Text) continue;
        if (utf8) {
            ReportRowsChunk::Utf8Texts& t = m_chunk->utf8[size_t(c)];
            // The last sizes are counted in UTF-16 units, and two bytes for each suits Persian
            // letters, which take two bytes in UTF-8. A last size of 1000 reserves 2064 bytes
            // here, against 1189 in the other branch.
            t.bytes.reserve(m_lastTexts[size_t(c)] * 2 + 64);
            t.ends.reserve(size_t(m_lastRows));
            t.nulls.reserve(size_t(m_lastRows));
        } else {
            // UTF-8 takes at least as many bytes as its UTF-16 units: a little more than the
            // last.
            m_chunk->rows.reserveText(c, m_lastTexts[size_t(c)] * 9 / 8 + 64);
        }
    }
}

void ReportChunkBuilder::appendNull(int c)
{
    if (!m_chunk->utf8.empty() && m_types[size_t(c)] == platform::FieldType::Text) {
        ReportRowsChunk::Utf8Texts& t = m_chunk->utf8[size_t(c)];
        t.nulls.push_back(1);
        // Repeating the current end gives the null an empty span and keeps one entry for each row.
        // After a text ending at 5, a null adds another 5.
        t.ends.push_back(t.bytes.size());
        return;
    }
    m_chunk->rows.appendNull(c);
}

void ReportChunkBuilder::appendRows(const QList<QVariantList>& rows)
{
    if (rows.isEmpty()) return;
    // Done once, over the whole batch and not just its first row, so a column that starts with
    // nulls still finds its kind. For the rows (null, "a") and (7, "b") the kinds are Integer and
    // Text.
    if (!m_typed) {
        // Each column takes the kind of its first value that is not null in these rows.
        QVariantList first(m_names.size());
        for (const QVariantList& row : rows)
            for (int c = 0; c < m_names.size(); ++c)
                if (first[c].isNull() && !row.value(c).isNull()) first[c] = row.value(c);
        for (int c = 0; c < m_names.size(); ++c) {
            m_fields.append({m_names.at(c), kindOf(first.at(c))});
            m_types.push_back(m_fields.last().type);
        }
        m_typed = true;
    }
    for (const QVariantList& row : rows)
        appendRow(row);
}

void ReportChunkBuilder::appendRow(const QVariantList& row)
{
    if (!m_chunk) startChunk(false);
    for (int c = 0; c < int(m_types.size()); ++c)
        appendValue(c, row.value(c));
    ++m_rows;
    m_chunk->rows.open(m_rows);
}

// Stores a value only where its column can hold it without changing its meaning: whole numbers fit
// a Float column and booleans an Integer one, while a fraction in an Integer column goes aside and
// is not cut. Each branch that stores returns; a break leads to the aside map at the end.
void ReportChunkBuilder::appendValue(int c, const QVariant& v)
{
    platform::ResultSet& store = m_chunk->rows;
    if (v.isNull()) {
        appendNull(c);
        return;
    }
    const platform::FieldType kind = kindOf(v);
    switch (m_types[size_t(c)]) {
    case platform::FieldType::Integer:
        if (kind == platform::FieldType::Integer || kind == platform::FieldType::Boolean) {
            store.appendInteger(c, v.toLongLong());
            return;
        }
        break;
    case platform::FieldType::Float:
        if (kind == platform::FieldType::Integer || kind == platform::FieldType::Float) {
            store.appendFloat(c, v.toDouble());
            return;
        }
        break;
    case platform::FieldType::Boolean:
        if (kind == platform::FieldType::Boolean) {
            store.appendBoolean(c, v.toBool());
            return;
        }
        break;
    case platform::FieldType::DateTime:
        if (kind == platform::FieldType::DateTime) {
            // A bare date is stored as the start of its day, since the column holds date and time.
            store.appendDateTime(c, v.typeId() == QMetaType::QDate ? v.toDate().startOfDay()
                                                                   : v.toDateTime());
            return;
        }
        break;
    case platform::FieldType::Text:
        if (kind == platform::FieldType::Text) {
            if (m_chunk->utf8.empty()) {
                store.appendText(c, v.toString());
            } else {
                ReportRowsChunk::Utf8Texts& t = m_chunk->utf8[size_t(c)];
                t.bytes.append(v.toString().toUtf8());
                t.ends.push_back(t.bytes.size());
                t.nulls.push_back(0);
            }
            return;
        }
        break;
    case platform::FieldType::Blob:
        break;
    }
    // The null keeps all columns equally long, and the value goes under its cell number, row *
    // columns + column. Since m_rows is not yet raised for this row, column 3 of row 2 in a table
    // of 5 columns gets 2 * 5 + 3 = 13.
    appendNull(c);
    m_chunk->aside.insert(qint64(m_rows) * qint64(m_types.size()) + c, v);
}

// The faster way in for rows read straight from the database, which avoids a QVariant for the
// common kinds. In the switch, continue means the cell is stored, while break passes it to
// appendValue(), which converts it or puts it aside.
void ReportChunkBuilder::appendCells(const db::RowCells& cells)
{
    if (!m_chunk) startChunk(true);
    platform::ResultSet& store = m_chunk->rows;
    ReportRowsChunk::Utf8Texts* utf8 = m_chunk->utf8.empty() ? nullptr : m_chunk->utf8.data();
    for (int c = 0; c < int(m_types.size()); ++c) {
        const platform::FieldType type = m_types[size_t(c)];
        switch (cells.kind(c)) {
        case db::RowCells::Kind::Null:
            appendNull(c);
            continue;
        case db::RowCells::Kind::Integer:
            if (type == platform::FieldType::Integer) {
                store.appendInteger(c, cells.integer(c));
                continue;
            }
            if (type == platform::FieldType::Float) {
                store.appendFloat(c, double(cells.integer(c)));
                continue;
            }
            break;
        case db::RowCells::Kind::Real:
            if (type == platform::FieldType::Float) {
                // A zero or a value out of range as the text's own reading has it.
                const double d = cells.real(c);
                // Zero, infinity and NaN are not stored from the raw number but go through
                // cells.value() below.
                if (std::isfinite(d) && d != 0) {
                    store.appendFloat(c, d);
                    continue;
                }
            }
            break;
        case db::RowCells::Kind::Text:
            if (type == platform::FieldType::Text) {
                if (utf8) {
                    ReportRowsChunk::Utf8Texts& t = utf8[c];
                    const QByteArrayView text = cells.utf8(c);
                    t.bytes.append(text.data(), text.size());
                    t.ends.push_back(t.bytes.size());
                    t.nulls.push_back(0);
                } else {
                    store.appendTextUtf8(c, cells.utf8(c));
                }
                continue;
            }
            break;
        case db::RowCells::Kind::Other:
            break;
        }
        appendValue(c, cells.value(c));
    }
    // Raised only after every column has its entry, because appendValue() uses the old count as
    // this row's index.
    ++m_rows;
    store.open(m_rows);
}

// Gives null when no row was added since the last call, and the remembered sizes then stay as they
// were.
std::shared_ptr<ReportRowsChunk> ReportChunkBuilder::take()
{
    std::shared_ptr<ReportRowsChunk> chunk = std::move(m_chunk);
    m_chunk.reset();
    if (chunk) {
        m_lastRows = m_rows;
        m_lastTexts.assign(m_types.size(), 0);
        // Both ways of holding text are brought to about the same measure: bytes are halved into
        // units, which startChunk() doubles again. 3000 bytes are remembered as 1500 and reserve
        // 3064 next time.
        for (int c = 0; c < int(m_types.size()); ++c)
            if (m_types[size_t(c)] == platform::FieldType::Text)
                m_lastTexts[size_t(c)] = chunk->utf8.empty()
                                             ? chunk->rows.textLength(c)
                                             : chunk->utf8[size_t(c)].bytes.size() / 2;
    }
    // Rows are counted from zero in each chunk, and so are the cell numbers of its aside map.
    m_rows = 0;
    return chunk;
}

} // namespace reports
