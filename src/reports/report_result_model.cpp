/*
 * Stores report rows in typed columns and serves them to the grouped rows model it derives from.
 * Rows given as values pass through the chunk builder and then take the same path as chunks read
 * by the worker, ending in appendChunk(). Storing and showing are separate: m_shown marks how many
 * stored rows the base class may see, and showAppended() moves it forward. Values that did not fit
 * their column's kind are null in the store and kept in m_aside under row * columns + column.
 */
#include "reports/report_result_model.h"

#include "core/data_set_model.h"
#include "db/values.h"

#include <QDate>
#include <QDateTime>
#include <cmath>

namespace reports
{

ReportResultModel::ReportResultModel(QObject* parent) : GroupedRowsModel(parent) {}

// Every count is cleared before sourceReset(), so the base class finds no rows when it asks again.
// The date columns are kept, since the form sets them before the columns arrive.
void ReportResultModel::startRows(const QStringList& columns)
{
    m_names = columns;
    m_store = platform::ResultSet();
    m_typed = false;
    m_shown = 0;
    m_aside.clear();
    m_builder.reset(columns);
    sourceReset();
}

void ReportResultModel::appendRows(const QList<QVariantList>& rows, bool show)
{
    if (rows.isEmpty()) return;
    m_builder.appendRows(rows);
    if (const std::shared_ptr<ReportRowsChunk> chunk = m_builder.take()) appendChunk(*chunk, show);
}

void ReportResultModel::appendChunk(const ReportRowsChunk& chunk, bool show)
{
    // An empty chunk is dropped before it can fix the column kinds; the first chunk with rows does
    // that for the whole result.
    if (chunk.rows.rowCount() == 0) return;
    if (!m_typed) {
        m_store.begin(chunk.rows.fields());
        m_typed = true;
    }
    // Taken before the store grows, to move the chunk's keys past the rows already held. With 4
    // columns and 100 rows, key 9 (row 2, column 1) becomes 409, which is row 102, column 1.
    const qint64 from = qint64(m_store.rowCount()) * m_store.fieldCount();
    for (auto it = chunk.aside.cbegin(); it != chunk.aside.cend(); ++it)
        m_aside.insert(from + it.key(), it.value());
    const int rows = chunk.rows.rowCount();
    for (int c = 0; c < m_store.fieldCount(); ++c) {
        if (chunk.utf8.empty() || m_store.fields().at(c).type != platform::FieldType::Text) {
            m_store.appendColumn(c, chunk.rows);
            continue;
        }
        // Texts read as UTF-8 are decoded here, beside the reading rather than in its way.
        const ReportRowsChunk::Utf8Texts& t = chunk.utf8[size_t(c)];
        // Each text runs from the previous end to its own: ends 3, 3, 8 give bytes 0 to 3, an
        // empty text, and bytes 3 to 8. The null flags tell a null from an empty text.
        qint64 start = 0;
        for (int r = 0; r < rows; ++r) {
            const qint64 end = t.ends[size_t(r)];
            if (t.nulls[size_t(r)])
                m_store.appendNull(c);
            else
                m_store.appendTextUtf8(c, QByteArrayView(t.bytes.constData() + start, end - start));
            start = end;
        }
    }
    // The row count moves only after every column has received its values.
    m_store.open(m_store.rowCount() + rows);
    if (show) showAppended();
}

void ReportResultModel::showAppended()
{
    // m_shown must be raised before the call, because sourceRowCount() returns it; the old value
    // tells the base class where the new rows begin.
    const int from = m_shown;
    m_shown = m_store.rowCount();
    sourceRowsAppended(from);
}

QVariant ReportResultModel::sourceValue(int row, int column) const
{
    // The limit is m_shown and not the store's row count, so rows still waiting for showAppended()
    // cannot be read early.
    if (row < 0 || row >= m_shown || column < 0 || column >= m_store.fieldCount()) return {};
    if (m_store.isNull(row, column)) {
        if (m_aside.isEmpty()) return {};
        return m_aside.value(qint64(row) * m_store.fieldCount() + column);
    }
    return m_store.value(row, column);
}

GroupedRowsModel::SourceNumber ReportResultModel::sourceNumber(int row, int column,
                                                               double* number) const
{
    if (row < 0 || row >= m_shown || column < 0 || column >= m_store.fieldCount())
        return SourceNumber::Null;
    const platform::FieldType type = m_store.fields().at(column).type;
    if (type != platform::FieldType::Integer && type != platform::FieldType::Float)
        return SourceNumber::Other;
    // A null in the store may stand for a value kept aside. Once anything is aside, such a cell is
    // reported as Other rather than Null, and `number` is left untouched.
    if (m_store.isNull(row, column))
        return m_aside.isEmpty() ? SourceNumber::Null : SourceNumber::Other;
    *number = type == platform::FieldType::Integer ? double(m_store.integer(row, column))
                                                   : m_store.real(row, column);
    return SourceNumber::Number;
}

QVariant ReportResultModel::data(const QModelIndex& index, int role) const
{
    if ((role != Qt::DisplayRole && role != Qt::TextAlignmentRole) || !index.isValid() ||
        GroupedRowsModel::data(index, KindRole).toInt() != DataRow)
        return GroupedRowsModel::data(index, role);
    const int row = GroupedRowsModel::data(index, DataRowRole).toInt();
    const QVariant v = value(row, index.column());
    const int type = v.typeId();
    // A value counts as a date by its own type or, when it is not null, by its column being named
    // in m_dateColumns, which covers dates that come as text.
    const bool date = type == QMetaType::QDate || type == QMetaType::QDateTime ||
                      (!v.isNull() && index.column() < columns().size() &&
                       m_dateColumns.contains(columns().at(index.column()).field.toLower()));
    if (role == Qt::TextAlignmentRole) {
        // As the other grids: in a right-to-left grid a number ends at the left edge.
        const bool number = type == QMetaType::Int || type == QMetaType::LongLong ||
                            type == QMetaType::UInt || type == QMetaType::ULongLong ||
                            type == QMetaType::Double;
        return int((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    if (!date) return GroupedRowsModel::data(index, role);
    const QDateTime when = db::toDateTime(v);
    // Text in a date column that cannot be read as a date is shown as the base class would show
    // it.
    if (!when.isValid()) return GroupedRowsModel::data(index, role);
    Field f;
    f.kind = FieldKind::DateTime;
    return DataSetModel::cellText(f, when);
}

qsizetype ReportResultModel::memoryUsed() const
{
    // An estimate: each value kept aside counts as two QVariants, without any text it holds
    // elsewhere.
    return m_store.memoryUsed() + m_aside.size() * qsizetype(sizeof(QVariant) * 2);
}

} // namespace reports
