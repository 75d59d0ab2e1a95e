#include "reports/report_result_chunk.h"

#include "db/row_cells.h"

#include <QDate>
#include <QDateTime>
#include <cmath>

namespace reports
{

namespace
{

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

void ReportChunkBuilder::startChunk()
{
    m_chunk = std::make_shared<ReportRowsChunk>();
    m_chunk->rows.begin(m_fields);
    m_rows = 0;
    if (m_lastRows > 0) {
        m_chunk->rows.reserve(m_lastRows);
        // UTF-8 takes at least as many bytes as its UTF-16 units: a little more than the last.
        for (int c = 0; c < int(m_lastTexts.size()); ++c)
            if (m_types[size_t(c)] == platform::FieldType::Text)
                m_chunk->rows.reserveText(c, m_lastTexts[size_t(c)] * 9 / 8 + 64);
    }
}

void ReportChunkBuilder::appendRows(const QList<QVariantList>& rows)
{
    if (rows.isEmpty()) return;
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
    if (!m_chunk) startChunk();
    for (int c = 0; c < int(m_types.size()); ++c)
        appendValue(c, row.value(c));
    ++m_rows;
    m_chunk->rows.open(m_rows);
}

void ReportChunkBuilder::appendValue(int c, const QVariant& v)
{
    platform::ResultSet& store = m_chunk->rows;
    if (v.isNull()) {
        store.appendNull(c);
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
            store.appendDateTime(c, v.typeId() == QMetaType::QDate ? v.toDate().startOfDay()
                                                                   : v.toDateTime());
            return;
        }
        break;
    case platform::FieldType::Text:
        if (kind == platform::FieldType::Text) {
            store.appendText(c, v.toString());
            return;
        }
        break;
    case platform::FieldType::Blob:
        break;
    }
    store.appendNull(c);
    m_chunk->aside.insert(qint64(m_rows) * qint64(m_types.size()) + c, v);
}

void ReportChunkBuilder::appendCells(const db::RowCells& cells)
{
    if (!m_chunk) startChunk();
    platform::ResultSet& store = m_chunk->rows;
    for (int c = 0; c < int(m_types.size()); ++c) {
        const platform::FieldType type = m_types[size_t(c)];
        switch (cells.kind(c)) {
        case db::RowCells::Kind::Null:
            store.appendNull(c);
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
                if (std::isfinite(d) && d != 0) {
                    store.appendFloat(c, d);
                    continue;
                }
            }
            break;
        case db::RowCells::Kind::Text:
            if (type == platform::FieldType::Text) {
                store.appendTextUtf8(c, cells.utf8(c));
                continue;
            }
            break;
        case db::RowCells::Kind::Other:
            break;
        }
        appendValue(c, cells.value(c));
    }
    ++m_rows;
    store.open(m_rows);
}

std::shared_ptr<ReportRowsChunk> ReportChunkBuilder::take()
{
    std::shared_ptr<ReportRowsChunk> chunk = std::move(m_chunk);
    m_chunk.reset();
    if (chunk) {
        m_lastRows = m_rows;
        m_lastTexts.assign(m_types.size(), 0);
        for (int c = 0; c < int(m_types.size()); ++c)
            if (m_types[size_t(c)] == platform::FieldType::Text)
                m_lastTexts[size_t(c)] = chunk->rows.textLength(c);
    }
    m_rows = 0;
    return chunk;
}

} // namespace reports
