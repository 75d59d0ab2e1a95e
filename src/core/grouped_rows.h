#pragma once

#include "db/rows.h"

#include <QAbstractItemModel>
#include <QSet>
#include <functional>
#include <vector>

// What a column sums up in the footers.
enum class ColumnSummary { None, Sum, Count, Min, Max, Avg };

struct GroupedColumn {
    QString field;
    QString title;
    bool visible = true;
    ColumnSummary summary = ColumnSummary::None;
    // With `decimals` at 0 or more the summaries are written "#...#.##" with that many optional
    // decimals (0 blank) after `footerPrefix`, and the group line carries the group's summary
    // as groupPrefix + value + groupSuffix; otherwise the sums are whole numbers, 0 blank.
    int decimals = -1;
    QString footerPrefix{};
    QString groupPrefix{};
    QString groupSuffix{};
    // Grouped by this column: the field whose values tell its groups apart (a code behind a
    // name); empty for its own text. The group line shows the column's own text.
    QString groupKey{};
};

// Rows of a result grouped by columns, as a tree: a group row per distinct value of each
// grouping column (in the rows' order of first appearance after sorting by the group values),
// the rows of the group, and a footer row with the group's sums and counts; the grid footer
// holds those of all shown rows. Each result row is held once; a column filter keeps the rows
// whose text is among the chosen values. Sums are shown "#########": a whole number, 0 blank.
class GroupedRowsModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Kind { DataRow = 0, GroupRow = 1, FooterRow = 2 };
    static constexpr int KindRole = Qt::UserRole + 1;
    static constexpr int DataRowRole = Qt::UserRole + 2;

    explicit GroupedRowsModel(QObject* parent = nullptr);

    // Columns are matched to the rows' columns by name, without regard to case.
    void setColumns(const QList<GroupedColumn>& columns);
    const QList<GroupedColumn>& columns() const { return m_columns; }
    void setColumnVisible(int column, bool visible);
    void setRows(db::Rows rows);
    const db::Rows& rows() const { return m_rows; }
    void clear();

    void setGroupFields(const QStringList& fields);
    QStringList groupFields() const { return m_groupFields; }

    // Keeps the rows whose text in the column is one of `values`; an empty set clears it.
    void setColumnFilter(int column, const QSet<QString>& values);
    QSet<QString> columnFilter(int column) const { return m_filters.value(column); }
    // The distinct texts of a column over all rows, sorted.
    QStringList distinctTexts(int column) const;

    // The grid footer's text of a column.
    QString footerText(int column) const;
    // The shown result rows in the tree's order.
    QList<int> shownRows() const;
    int columnOf(const QString& field) const;
    QVariant value(int dataRow, int column) const;
    QString text(int dataRow, int column) const;
    static QString sumText(double sum);

    // Whether each group ends in a footer line of its sums (the default).
    void setGroupFooters(bool on);
    // "#...#.##": rounded to `decimals` places, trailing zeros and a bare point dropped, 0 blank.
    static QString hashText(double value, int decimals);

    // Background and text colours of a data row's cell (return an invalid QVariant for none).
    std::function<QVariant(const GroupedRowsModel& model, int dataRow, int column, int role)>
        cellStyle;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

protected:
    // Where the rows come from; by default the rows given to setRows.
    virtual int sourceRowCount() const { return m_rows.size(); }
    virtual QStringList sourceColumns() const { return m_rows.columns; }
    virtual QVariant sourceValue(int row, int column) const { return m_rows.value(row, column); }
    // A source value as the summaries read it, without a QVariant where the source can: a
    // number (in *number), a null, or Other (the summaries read sourceValue()).
    enum class SourceNumber { Number, Null, Other };
    virtual SourceNumber sourceNumber(int, int, double*) const { return SourceNumber::Other; }
    // The source grew by rows from `from` on: without groups and filters they are appended to
    // the tree in place (the view keeps its place), otherwise the tree is made again.
    void sourceRowsAppended(int from);
    // The source changed as a whole.
    void sourceReset();

private:
    struct Node {
        int parent = -1;
        int row = 0; // place among the parent's children
        Kind kind = DataRow;
        int dataRow = -1;
        int groupColumn = -1;
        QString key;
        std::vector<int> children;
        int first = 0, count = 0; // the group's span of m_order
    };
    void rebuild();
    void buildLevel(int parentNode, int level, int from, int to);
    double sumOf(int column, int from, int to) const;
    // The value as a number for the summaries (what toDouble() gives): false for a null or a
    // value that is no number.
    bool numberOf(int dataRow, int column, double* number) const;
    QString summaryValue(int column, int from, int to) const;
    QString summaryText(int column, int from, int to) const;
    const QString& key(int dataRow, int level) const
    {
        return m_keys[size_t(dataRow) * size_t(m_groupFields.size()) + size_t(level)];
    }

    QList<GroupedColumn> m_columns;
    QList<int> m_source; // the rows' column of each model column (-1: none)
    db::Rows m_rows;
    QStringList m_groupFields;
    QHash<int, QSet<QString>> m_filters;
    std::vector<Node> m_nodes;   // m_nodes[0] is the root
    std::vector<int> m_order;    // shown result rows, grouped
    std::vector<QString> m_keys; // group texts per row and level
    bool m_groupFooters = true;
    // The grid footer's summaries over m_order's first `upTo` rows; rows appended in place
    // extend them, anything else starts them again.
    struct FooterSummary {
        int upTo = 0;
        double result = 0;
        int n = 0;
    };
    mutable std::vector<FooterSummary> m_footerSums;
};
