#pragma once

#include "platform/result_set.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <vector>

namespace db
{
class RowCells;
}

namespace reports
{

// Rows of a report result in typed columns, as the runner's worker reads them: the result grid
// takes them whole. A column's kind is taken from its first value that is not null in the first
// rows; a value that does not fit it is kept aside as it came.
struct ReportRowsChunk {
    // A text column's values as UTF-8, one after another; decoded where the grid takes them.
    struct Utf8Texts {
        QByteArray bytes;
        std::vector<qint64> ends;
        std::vector<quint8> nulls;
    };
    platform::ResultSet rows;
    // Per column, when the chunk was read from cells: the text columns' values are here (not in
    // `rows`), so that the reading thread only copies their bytes. Empty otherwise.
    std::vector<Utf8Texts> utf8;
    QHash<qint64, QVariant> aside; // row * columns + column
};

// Fills chunks of typed rows: the first rows as values (they choose the columns' kinds), the
// rest straight from the database's cells.
class ReportChunkBuilder
{
public:
    // A new result of these columns; its kinds come with the first rows.
    void reset(const QStringList& columns);
    bool hasKinds() const { return m_typed; }
    // The first rows choose each column's kind (its first value that is not null), then are
    // appended; later calls only append.
    void appendRows(const QList<QVariantList>& rows);
    void appendRow(const QVariantList& row);
    // A row read in place; the kinds must be chosen.
    void appendCells(const db::RowCells& cells);
    int rowCount() const { return m_rows; }
    // The rows since the last take; the next chunk begins empty with the same columns.
    std::shared_ptr<ReportRowsChunk> take();

private:
    void startChunk(bool utf8);
    void appendValue(int column, const QVariant& v);
    void appendNull(int column);

    QStringList m_names;
    QList<platform::ResultField> m_fields;
    std::vector<platform::FieldType> m_types;
    std::shared_ptr<ReportRowsChunk> m_chunk;
    bool m_typed = false;
    int m_rows = 0;
    // What the last chunk held: the next one takes room for as much at once.
    int m_lastRows = 0;
    std::vector<qsizetype> m_lastTexts;
};

} // namespace reports
