#pragma once

#include "core/grouped_rows.h"
#include "platform/result_set.h"
#include "reports/report_result_chunk.h"

#include <QHash>
#include <QSet>

namespace reports
{

// The rows of a report result for the grouped grid: kept in typed columns (numbers as numbers,
// a column's texts in one buffer), no item per cell. A column's kind is taken from its first
// value that is not null; a value that does not fit it is kept aside as it came.
class ReportResultModel : public GroupedRowsModel
{
    Q_OBJECT

public:
    explicit ReportResultModel(QObject* parent = nullptr);

    // Starts an empty result with these columns.
    void startRows(const QStringList& columns);
    // Appends rows to the store; `show` false keeps them from the tree until showAppended().
    void appendRows(const QList<QVariantList>& rows, bool show = true);
    // Appends rows read into typed columns (by the runner's worker), as appendRows() does.
    void appendChunk(const ReportRowsChunk& chunk, bool show = true);
    // Puts the rows appended since the last call into the tree.
    void showAppended();
    // Rows in the store, shown or not.
    int storedRows() const { return m_store.rowCount(); }
    const QStringList& resultColumns() const { return m_names; }
    // Bytes the stored values take.
    qsizetype memoryUsed() const;
    // Result columns (lower case) whose values are dates, also where they come as text.
    void setDateColumns(const QSet<QString>& columns) { m_dateColumns = columns; }

    // Dates are shown Jalali; numbers stand at the cell's end, texts at its start.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

protected:
    int sourceRowCount() const override { return m_shown; }
    QStringList sourceColumns() const override { return m_names; }
    QVariant sourceValue(int row, int column) const override;
    SourceNumber sourceNumber(int row, int column, double* number) const override;

private:
    QStringList m_names;
    platform::ResultSet m_store;
    ReportChunkBuilder m_builder; // rows given as values
    bool m_typed = false;
    int m_shown = 0;
    QHash<qint64, QVariant> m_aside; // row * columns + column
    QSet<QString> m_dateColumns;
};

} // namespace reports
