/*
 * Presents a flat row source as a tree of groups, data rows and optional group footers. A rebuild
 * maps columns to the source, filters the rows into an ordered list, sorts that list by group
 * texts and cuts it into nodes; group and footer nodes keep only a range of the list, from which
 * their summaries are computed. Model indexes carry a node's position in the node list, so
 * whatever rebuilds that list must run between the begin and end of a model reset. Rows appended
 * to an ungrouped, unfiltered list skip the rebuild and extend the nodes and the overall footer's
 * running sums.
 */
#include "core/grouped_rows.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QFont>
#include <algorithm>
#include <cmath>

GroupedRowsModel::GroupedRowsModel(QObject* parent) : QAbstractItemModel(parent)
{
    // Node 0 is the invisible root. It must exist from the start, because rowCount() and index()
    // read it for an invalid parent.
    m_nodes.push_back(Node());
}

void GroupedRowsModel::setColumns(const QList<GroupedColumn>& columns)
{
    beginResetModel();
    m_columns = columns;
    // Filters are keyed by column number, which means nothing once the columns change.
    m_filters.clear();
    rebuild();
    endResetModel();
}

void GroupedRowsModel::setColumnVisible(int column, bool visible)
{
    if (column < 0 || column >= m_columns.size()) return;
    // No rebuild is needed: visibility has no part in the tree and only decides which column
    // carries the group captions.
    m_columns[column].visible = visible;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void GroupedRowsModel::setRows(db::Rows rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    rebuild();
    endResetModel();
}

void GroupedRowsModel::clear()
{
    setRows(db::Rows());
}

void GroupedRowsModel::setGroupFields(const QStringList& fields)
{
    beginResetModel();
    m_groupFields.clear();
    // Unknown fields and repeats in any letter case are dropped, so each remaining level stands
    // for a different known column.
    for (const QString& f : fields)
        if (columnOf(f) >= 0 && !m_groupFields.contains(f, Qt::CaseInsensitive)) m_groupFields << f;
    rebuild();
    endResetModel();
}

void GroupedRowsModel::setColumnFilter(int column, const QSet<QString>& values)
{
    beginResetModel();
    // An empty set lifts the filter rather than hiding all rows. The values are compared with what
    // text() gives, the same form distinctTexts() returns.
    if (values.isEmpty())
        m_filters.remove(column);
    else
        m_filters.insert(column, values);
    rebuild();
    endResetModel();
}

QStringList GroupedRowsModel::distinctTexts(int column) const
{
    QSet<QString> seen;
    // Goes over the source rows and not the filtered ones, so a value hidden by a filter can still
    // be offered and chosen again.
    const int rows = sourceRowCount();
    for (int r = 0; r < rows; ++r)
        seen.insert(text(r, column));
    QStringList out(seen.cbegin(), seen.cend());
    std::sort(out.begin(), out.end());
    return out;
}

int GroupedRowsModel::columnOf(const QString& field) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).field.compare(field, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant GroupedRowsModel::value(int dataRow, int column) const
{
    // m_source holds the source position of each model column, -1 when the source lacks it; such a
    // column reads as null.
    if (column < 0 || column >= m_source.size() || m_source.at(column) < 0) return {};
    return sourceValue(dataRow, m_source.at(column));
}

QString GroupedRowsModel::text(int dataRow, int column) const
{
    const QVariant v = value(dataRow, column);
    if (v.isNull()) return {};
    // Whole numbers lose their fraction and others show two places: 12.0 gives "12", 12.5 gives
    // "12.50". These texts also serve as filter values and group keys, so changing the format
    // changes which rows fall together.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        const double d = v.toDouble();
        return QString::number(d, 'f', std::fmod(d, 1.0) == 0 ? 0 : 2);
    }
    // The time is cut off, so rows of one day share a group and a filter value whatever their
    // hour.
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date().toString(Qt::ISODate);
    return v.toString();
}

QString GroupedRowsModel::sumText(double sum)
{
    // Rounds to a whole number and shows zero as blank: 1234.6 gives "1235", 0.4 gives an empty
    // text.
    const qint64 whole = qRound64(sum);
    return whole == 0 ? QString() : QString::number(whole);
}

QString GroupedRowsModel::hashText(double value, int decimals)
{
    QString t = QString::number(value, 'f', decimals);
    // Zeros are trimmed only behind a decimal point, so 12.50 becomes "12.5" while 100 with no
    // decimals keeps its zeros.
    if (t.contains(u'.')) {
        while (t.endsWith(u'0'))
            t.chop(1);
        if (t.endsWith(u'.')) t.chop(1);
    }
    // A small negative value can round to "-0.00" and be trimmed to "-0"; it is then blank like
    // any other zero.
    if (t == QLatin1String("-0")) t = QStringLiteral("0");
    return t == QLatin1String("0") ? QString() : t;
}

void GroupedRowsModel::setGroupFooters(bool on)
{
    // A reset makes views drop their selection and expanded groups, so an unchanged setting must
    // not cause one.
    if (on == m_groupFooters) return;
    beginResetModel();
    m_groupFooters = on;
    rebuild();
    endResetModel();
}

void GroupedRowsModel::sourceReset()
{
    beginResetModel();
    rebuild();
    endResetModel();
}

void GroupedRowsModel::sourceRowsAppended(int from)
{
    const int rows = sourceRowCount();
    if (from >= rows) return;
    // Appending in place is right only while the list is the source order from 0 to from - 1. With
    // groups or filters a new row may belong in the middle or nowhere, so the tree is built anew.
    if (!m_groupFields.isEmpty() || !m_filters.isEmpty() || from != int(m_order.size())) {
        sourceReset();
        return;
    }
    // Room grows by half at least, so that appending a chunk at a time moves the nodes seldom.
    const size_t added = size_t(rows - from);
    // With 1000 nodes in a full list and 256 to add, room is made for 1500 instead of 1256.
    if (m_nodes.capacity() < m_nodes.size() + added)
        m_nodes.reserve(std::max(m_nodes.size() + added, m_nodes.capacity() * 3 / 2));
    // Taken after the reserve above, since growing m_nodes moves the root and would leave this
    // reference dangling.
    std::vector<int>& children = m_nodes[0].children;
    if (children.capacity() < children.size() + added)
        children.reserve(std::max(children.size() + added, children.capacity() * 3 / 2));
    if (m_order.capacity() < m_order.size() + added)
        m_order.reserve(std::max(m_order.size() + added, m_order.capacity() * 3 / 2));
    const int first = int(children.size());
    // The last argument is inclusive: growing from 100 to 150 rows announces 100 to 149. Qt
    // requires this call before the lists change.
    beginInsertRows(QModelIndex(), first, first + rows - from - 1);
    for (int r = from; r < rows; ++r) {
        m_order.push_back(r);
        Node n;
        n.parent = 0;
        n.row = int(m_nodes[0].children.size());
        n.kind = DataRow;
        n.dataRow = r;
        m_nodes.push_back(std::move(n));
        m_nodes[0].children.push_back(int(m_nodes.size()) - 1);
    }
    m_nodes[0].count = int(m_order.size());
    endInsertRows();
}

// The steps depend on each other: text() needs m_source, the filters and keys need text(), and
// buildLevel() needs m_order sorted by the keys. Running footer sums go first because they hold
// for the old order only.
void GroupedRowsModel::rebuild()
{
    m_footerSums.clear();
    m_source.clear();
    const QStringList names = sourceColumns();
    for (const GroupedColumn& c : m_columns) {
        int at = -1;
        // The search runs to the end, so the last of several source columns with one name is
        // taken.
        for (int i = 0; i < names.size(); ++i)
            if (names.at(i).compare(c.field, Qt::CaseInsensitive) == 0) at = i;
        m_source << at;
    }
    const int rows = sourceRowCount();
    m_order.clear();
    m_order.reserve(size_t(rows));
    for (int r = 0; r < rows; ++r) {
        bool keep = true;
        // A row must pass the filters of all filtered columns; the first refusal ends the check.
        for (auto it = m_filters.cbegin(); keep && it != m_filters.cend(); ++it)
            keep = it.value().contains(text(r, it.key()));
        if (keep) m_order.push_back(r);
    }
    // Each row's group texts once; group values sorted, the rows' own order kept within.
    const int levels = int(m_groupFields.size());
    // One flat list with a slot for each source row and level: with two levels, row 3 at level 1
    // uses slot 7. Rows that were filtered out keep empty keys.
    m_keys.assign(size_t(rows) * size_t(levels), QString());
    for (int level = 0; level < levels; ++level) {
        const int c = columnOf(m_groupFields.at(level));
        // A column may name a second one that tells equal captions apart. Its text follows a
        // separator character, so two groups both shown as "North" but with keys 1 and 2 stay
        // separate and still sort by caption first.
        const int k =
            c >= 0 && !m_columns.at(c).groupKey.isEmpty() ? columnOf(m_columns.at(c).groupKey) : -1;
        for (int r : m_order)
            m_keys[size_t(r) * size_t(levels) + size_t(level)] =
                k < 0 ? text(r, c) : text(r, c) + QChar(0x1F) + text(r, k);
    }
    // The first level that differs decides. Sorting brings equal keys together, which buildLevel()
    // relies on to cut groups as unbroken runs.
    std::stable_sort(m_order.begin(), m_order.end(), [&](int x, int y) {
        for (int level = 0; level < levels; ++level) {
            const int cmp = QString::compare(key(x, level), key(y, level));
            if (cmp != 0) return cmp < 0;
        }
        return false;
    });
    m_nodes.clear();
    m_nodes.push_back(Node());
    m_nodes[0].count = int(m_order.size());
    buildLevel(0, 0, 0, int(m_order.size()));
}

// Fills one parent from the half-open range of m_order and calls itself for each group found. With
// keys A, A, B on a single level it makes group A (first 0, count 2) and group B (first 2, count
// 1), each holding its data rows.
void GroupedRowsModel::buildLevel(int parentNode, int level, int from, int to)
{
    // Nodes are addressed by number, since push_back() may move the whole list and spoil a
    // reference. The row number is the parent's child count before the new child is added.
    const auto add = [&](Node n) {
        n.parent = parentNode;
        n.row = int(m_nodes[size_t(parentNode)].children.size());
        m_nodes.push_back(std::move(n));
        const int id = int(m_nodes.size()) - 1;
        m_nodes[size_t(parentNode)].children.push_back(id);
        return id;
    };
    if (level >= m_groupFields.size()) {
        for (int i = from; i < to; ++i) {
            Node n;
            n.kind = DataRow;
            n.dataRow = m_order[size_t(i)];
            add(std::move(n));
        }
    } else {
        const int column = columnOf(m_groupFields.at(level));
        int start = from;
        while (start < to) {
            const QString& value = key(m_order[size_t(start)], level);
            int end = start + 1;
            while (end < to && key(m_order[size_t(end)], level) == value)
                ++end;
            Node g;
            g.kind = GroupRow;
            g.groupColumn = column;
            g.key = value;
            g.first = start;
            g.count = end - start;
            const int id = add(std::move(g));
            buildLevel(id, level + 1, start, end);
            start = end;
        }
    }
    // The footer goes in last, so it stands below the group's rows or subgroups. The root gets
    // none; its totals come from footerText().
    if (parentNode != 0 && m_groupFooters) {
        Node f;
        f.kind = FooterRow;
        f.first = from;
        f.count = to - from;
        add(std::move(f));
    }
}

bool GroupedRowsModel::numberOf(int dataRow, int column, double* number) const
{
    if (column < 0 || column >= m_source.size() || m_source.at(column) < 0) return false;
    switch (sourceNumber(dataRow, m_source.at(column), number)) {
    case SourceNumber::Number:
        return true;
    case SourceNumber::Null:
        return false;
    case SourceNumber::Other:
        break;
    }
    // For other kinds the variant decides: a text "12.5" counts as 12.5, while "abc" sets the
    // number to 0 and returns false.
    const QVariant v = sourceValue(dataRow, m_source.at(column));
    bool ok = false;
    *number = v.toDouble(&ok);
    return ok && !v.isNull();
}

// Takes positions in m_order, not source rows, and ignores whether numberOf() found a number. The
// fresh zero for each row keeps one row's value from carrying into the next.
double GroupedRowsModel::sumOf(int column, int from, int to) const
{
    double sum = 0;
    for (int i = from; i < to; ++i) {
        // A null or a text that is no number adds what its toDouble() gives, as it always did.
        double d = 0;
        numberOf(m_order[size_t(i)], column, &d);
        sum += d;
    }
    return sum;
}

QString GroupedRowsModel::summaryValue(int column, int from, int to) const
{
    const GroupedColumn& c = m_columns.at(column);
    // Negative decimals mean a rounded whole number; zero or more go through hashText() with that
    // many places.
    const auto shown = [&](double v) {
        return c.decimals >= 0 ? hashText(v, c.decimals) : sumText(v);
    };
    switch (c.summary) {
    case ColumnSummary::Sum:
        return shown(sumOf(column, from, to));
    case ColumnSummary::Count:
        // Counts rows, nulls included. A count of 0 shows as "0" with negative decimals and as
        // blank otherwise.
        return c.decimals >= 0 ? hashText(to - from, c.decimals) : QString::number(to - from);
    case ColumnSummary::Min:
    case ColumnSummary::Max:
    case ColumnSummary::Avg: {
        double result = 0;
        int n = 0;
        for (int i = from; i < to; ++i) {
            double d = 0;
            if (!numberOf(m_order[size_t(i)], column, &d)) continue;
            // The first number found seeds the result; starting from 0 would make 0 the minimum of
            // 5 and 3. Rows without a number are left out of n, so the average of 4, null and 8 is
            // 12 / 2 = 6.
            if (n == 0)
                result = d;
            else if (c.summary == ColumnSummary::Min)
                result = std::min(result, d);
            else if (c.summary == ColumnSummary::Max)
                result = std::max(result, d);
            else
                result += d;
            ++n;
        }
        // No numbers in the range gives an empty text and keeps the average from dividing by zero.
        if (n == 0) return {};
        return shown(c.summary == ColumnSummary::Avg ? result / n : result);
    }
    case ColumnSummary::None:
        break;
    }
    return {};
}

QString GroupedRowsModel::summaryText(int column, int from, int to) const
{
    const GroupedColumn& c = m_columns.at(column);
    if (c.summary == ColumnSummary::None) return {};
    // The prefix stays even when the value itself is blank.
    return c.footerPrefix + summaryValue(column, from, to);
}

QString GroupedRowsModel::footerText(int column) const
{
    if (column < 0 || column >= m_columns.size()) return {};
    const GroupedColumn& c = m_columns.at(column);
    // A count needs only the size of the list, so it skips the running sums.
    if (c.summary == ColumnSummary::None || c.summary == ColumnSummary::Count)
        return summaryText(column, 0, int(m_order.size()));
    // Rows appended in place extend the summary so far, in the same order as a full pass.
    if (m_footerSums.size() != size_t(m_columns.size()))
        m_footerSums.assign(size_t(m_columns.size()), FooterSummary());
    FooterSummary& f = m_footerSums[size_t(column)];
    const int rows = int(m_order.size());
    // upTo is the first position not yet added in. After 256 rows were summed and 256 more
    // appended, only positions 256 to 511 are read. This holds because appending leaves earlier
    // positions alone and rebuild() clears the sums.
    for (; f.upTo < rows; ++f.upTo) {
        double d = 0;
        const bool number = numberOf(m_order[size_t(f.upTo)], column, &d);
        // Sums add the value before the number check, as sumOf() does, so the overall footer and
        // the group summaries follow one rule.
        if (c.summary == ColumnSummary::Sum) {
            f.result += d;
            continue;
        }
        if (!number) continue;
        if (f.n == 0)
            f.result = d;
        else if (c.summary == ColumnSummary::Min)
            f.result = std::min(f.result, d);
        else if (c.summary == ColumnSummary::Max)
            f.result = std::max(f.result, d);
        else
            f.result += d;
        ++f.n;
    }
    const auto shown = [&](double v) {
        return c.decimals >= 0 ? hashText(v, c.decimals) : sumText(v);
    };
    if (c.summary == ColumnSummary::Sum) return c.footerPrefix + shown(f.result);
    if (f.n == 0) return c.footerPrefix;
    return c.footerPrefix + shown(c.summary == ColumnSummary::Avg ? f.result / f.n : f.result);
}

// Gives source row numbers in display order, after filtering and group sorting.
QList<int> GroupedRowsModel::shownRows() const
{
    QList<int> out;
    out.reserve(qsizetype(m_order.size()));
    for (int r : m_order)
        out << r;
    return out;
}

QModelIndex GroupedRowsModel::index(int row, int column, const QModelIndex& parent) const
{
    // An invalid parent stands for the root, node 0; the id stored in an index is the node's
    // position in m_nodes.
    const int p = parent.isValid() ? int(parent.internalId()) : 0;
    if (p < 0 || size_t(p) >= m_nodes.size()) return {};
    const Node& n = m_nodes[size_t(p)];
    if (row < 0 || size_t(row) >= n.children.size() || column < 0 || column >= m_columns.size())
        return {};
    return createIndex(row, column, quintptr(n.children[size_t(row)]));
}

QModelIndex GroupedRowsModel::parent(const QModelIndex& child) const
{
    if (!child.isValid()) return {};
    const int p = m_nodes[size_t(child.internalId())].parent;
    // A parent of 0 is the root, which has no index of its own, so top-level rows report an
    // invalid parent.
    if (p <= 0) return {};
    return createIndex(m_nodes[size_t(p)].row, 0, quintptr(p));
}

int GroupedRowsModel::rowCount(const QModelIndex& parent) const
{
    // Children hang under column 0 only, matching the column that parent() reports.
    if (parent.isValid() && parent.column() != 0) return 0;
    const int p = parent.isValid() ? int(parent.internalId()) : 0;
    return int(m_nodes[size_t(p)].children.size());
}

int GroupedRowsModel::columnCount(const QModelIndex&) const
{
    return int(m_columns.size());
}

QVariant GroupedRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    const Node& n = m_nodes[size_t(index.internalId())];
    if (role == KindRole) return int(n.kind);
    if (role == DataRowRole) return n.dataRow;
    const int column = index.column();
    switch (n.kind) {
    case DataRow:
        if (role == Qt::DisplayRole) return text(n.dataRow, column);
        if (role == Qt::TextAlignmentRole) {
            const QVariant v = value(n.dataRow, column);
            const bool number = v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong ||
                                v.typeId() == QMetaType::Double;
            return int((number ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
        }
        // The style callback is optional and is asked for data rows alone; groups and footers have
        // fixed looks.
        if (cellStyle && (role == Qt::BackgroundRole || role == Qt::ForegroundRole))
            return cellStyle(*this, n.dataRow, column, role);
        return {};
    case GroupRow: {
        // The caption stands in the first shown column.
        int first = 0;
        // Stops at the last column, so a caption still has a place when no column is visible.
        while (first < m_columns.size() - 1 && !m_columns.at(first).visible)
            ++first;
        if (column != first) return {};
        if (role == Qt::DisplayRole) {
            // With a second key column, n.key also holds the separator and that key, so the
            // caption reads the text from the group's first row; all its rows share it.
            const QString shown = m_columns.at(n.groupColumn).groupKey.isEmpty()
                                      ? n.key
                                      : text(m_order[size_t(n.first)], n.groupColumn);
            QString caption = QStringLiteral("%1 : %2 (%3)")
                                  .arg(m_columns.at(n.groupColumn).title, shown)
                                  .arg(n.count);
            // Summaries join the caption only for columns with a group prefix: "City : North (12)"
            // is followed by prefix, value and suffix of each such column.
            for (int c = 0; c < m_columns.size(); ++c)
                if (m_columns.at(c).summary != ColumnSummary::None &&
                    !m_columns.at(c).groupPrefix.isEmpty())
                    caption += m_columns.at(c).groupPrefix +
                               summaryValue(c, n.first, n.first + n.count) +
                               m_columns.at(c).groupSuffix;
            return caption;
        }
        if (role == Qt::FontRole) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    }
    case FooterRow:
        if (role == Qt::DisplayRole) return summaryText(column, n.first, n.first + n.count);
        if (role == Qt::BackgroundRole) return QColor(235, 235, 235);
        return {};
    }
    return {};
}

Qt::ItemFlags GroupedRowsModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractItemModel::flags(index);
    // Rows and footers never hold rows: the tree need not look under them (expandAll).
    if (index.isValid() && m_nodes[size_t(index.internalId())].kind != GroupRow)
        f |= Qt::ItemNeverHasChildren;
    return f;
}

QVariant GroupedRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size()) return {};
    if (role == Qt::DisplayRole) return m_columns.at(section).title;
    return {};
}
