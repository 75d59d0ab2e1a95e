/*
 * Presents a DataSet to Qt's item views as a table that grows in chunks. The shared state is
 * m_fetched, the number of leading visible rows announced to the view: rowCount reports it,
 * fetchMore and ensureFetched raise it, and the handlers of the set's signals keep it in step with
 * inserts, removals and resets. Cell values are not held here; data reads them from the set and
 * setData writes them back, turning exceptions into actionFailed. Check marks are held as
 * bookmarks, header titles and colours by column index.
 */
#include "core/data_set_model.h"

#include "core/data_errors.h"
#include "platform/jalali.h"

#include <algorithm>

DataSetModel::DataSetModel(DataSet* dataSet, QObject* parent)
    : QAbstractTableModel(parent), m_set(dataSet)
{
    connect(m_set, &DataSet::rowsReset, this, &DataSetModel::onReset);
    connect(m_set, &DataSet::rowInserted, this, &DataSetModel::onInserted);
    connect(m_set, &DataSet::rowRemoved, this, &DataSetModel::onRemoved);
    connect(m_set, &DataSet::rowChanged, this, &DataSetModel::onChanged);
    connect(m_set, &DataSet::currentChanged, this, [this](int row) { ensureFetched(row); });
    connect(m_set, &QObject::destroyed, this, [this] {
        beginResetModel();
        m_fetched = 0;
        endResetModel();
    });
    // The set may already be open, in which case its reset signal came before the connections
    // above.
    m_fetched = qMin(kChunk, m_set->recordCount());
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_fetched;
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_set ? 0 : m_set->fieldCount();
}

QString DataSetModel::cellText(const Field& field, const QVariant& value)
{
    if (value.isNull()) return QString();
    switch (field.kind) {
    case FieldKind::DateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid()) return QString();
        const QString day = DateTimeToJalali(dt.date());
        // A time of exactly midnight is taken as a date without a time, so only the day is shown.
        return dt.time() == QTime(0, 0) ? day
                                        : day + u' ' + dt.time().toString(QStringLiteral("HH:mm"));
    }
    // No text, because the value is drawn as a check box through Qt::CheckStateRole.
    case FieldKind::Boolean:
        return QString();
    case FieldKind::Memo: {
        const QString text = value.toString();
        const int eol = text.indexOf(u'\n');
        // Only the first line fits a cell: "a\nb" shows as "a …", and the full text stays
        // available through Qt::EditRole.
        return eol < 0 ? text : text.left(eol).trimmed() + QStringLiteral(" …");
    }
    default:
        return fieldDisplayText(field.kind, value);
    }
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    if (!m_set || !index.isValid() || index.row() >= m_set->recordCount()) return QVariant();
    const Field& f = m_set->field(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return cellText(f, m_set->value(index.row(), index.column()));
    case Qt::EditRole:
    case ValueRole:
        return m_set->value(index.row(), index.column());
    case FieldKindRole:
        return int(f.kind);
    case FieldSizeRole:
        return f.size;
    case Qt::CheckStateRole:
        if (f.kind != FieldKind::Boolean) return QVariant();
        return m_set->value(index.row(), index.column()).toBool() ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        return int(f.isNumeric() ? Qt::AlignRight | Qt::AlignVCenter
                                 : Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!m_set || !index.isValid() || isReadOnly()) return false;
    if (role != Qt::EditRole && role != Qt::CheckStateRole) return false;
    QVariant v = value;
    // The view sends a check state as a number; it becomes a bool here so that the comparison and
    // the stored value are of the field's kind.
    if (role == Qt::CheckStateRole) v = value.toInt() == Qt::Checked;
    try {
        // Moving can post a pending edit, which may throw, so it belongs inside the try.
        if (!m_set->moveTo(index.row())) return false;
        const QVariant old = m_set->value(index.row(), index.column());
        // An unchanged value must not reach set(), which would put a browsing set into edit. The
        // null flags are compared too, so that clearing a value still counts as a change where a
        // null and a blank or zero compare equal.
        if (old == v && old.isNull() == v.isNull()) return true;
        m_set->set(index.column(), v);
        return true;
    } catch (...) {
        // Exceptions stop here because the caller is normally a Qt view, which does not handle
        // them; the user hears of the failure through the signal.
        const DataActionFailure f =
            describeDataFailure(m_set->connection(), std::current_exception());
        emit actionFailed(f.message, f.details);
        return false;
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!m_set) return QVariant();
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= m_set->fieldCount()) return QVariant();
        if (role == Qt::DisplayRole) return m_titles.value(section, m_set->field(section).title);
        if (role == Qt::ForegroundRole && m_titleColors.contains(section))
            return m_titleColors.value(section);
        return QVariant();
    }
    if (role == Qt::DisplayRole) {
        const QString number = QString::number(section + 1);
        return m_checkable && isChecked(section) ? QStringLiteral("✓ ") + number : number;
    }
    return QVariant();
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || !m_set) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const Field& f = m_set->field(index.column());
    // A column the grids do not show is not typed into either.
    if (isReadOnly() || f.readOnly || !f.visible || f.isLookup() || f.kind == FieldKind::Blob)
        return flags;
    // A boolean is toggled by its check box, so it gets no text editor.
    if (f.kind == FieldKind::Boolean) return flags | Qt::ItemIsUserCheckable;
    return flags | Qt::ItemIsEditable;
}

bool DataSetModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_set && m_fetched < m_set->recordCount();
}

void DataSetModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || !m_set) return;
    // Chunks grow with what the view already holds, so scrolling through a large set takes a
    // few steps rather than one per page.
    const int chunk = qBound(kChunk, m_fetched, 64 * kChunk);
    // The last chunk is cut to the rows that remain. Until the cap of 64 chunks is reached, each
    // full step doubles the rows held: one chunk, then two, then four.
    const int n = qMin(chunk, m_set->recordCount() - m_fetched);
    if (n <= 0) return;
    beginInsertRows(QModelIndex(), m_fetched, m_fetched + n - 1);
    m_fetched += n;
    endInsertRows();
}

// Makes a row known to the view before it is needed as the current one, rounding up to a whole
// chunk. If a chunk were 100 rows, row 250 would raise the count to 300, or to recordCount() when
// that is less. A row of -1, meaning no current row, does nothing.
void DataSetModel::ensureFetched(int row)
{
    if (!m_set || row < m_fetched) return;
    const int target = qMin(m_set->recordCount(), (row / kChunk + 1) * kChunk);
    if (target <= m_fetched) return;
    beginInsertRows(QModelIndex(), m_fetched, target - 1);
    m_fetched = target;
    endInsertRows();
}

void DataSetModel::onReset()
{
    beginResetModel();
    m_fetched = qMin(kChunk, m_set->recordCount());
    // Sorting and filtering leave bookmarks as they are, so marks outlast those resets and are
    // dropped here only when the set is closed.
    if (!m_set->isActive()) m_checked.clear();
    endResetModel();
    // Must follow endResetModel, since this can begin a row insertion and the two notifications
    // may not be nested.
    ensureFetched(m_set->recNo());
}

void DataSetModel::onInserted(int row)
{
    // A row directly after the fetched ones is still announced, so an appended row shows at once
    // when everything was fetched. One further down is left to a later fetch.
    if (row > m_fetched) return;
    beginInsertRows(QModelIndex(), row, row);
    ++m_fetched;
    endInsertRows();
}

void DataSetModel::onRemoved(int row)
{
    if (row >= m_fetched) {
        // The view never knew this row, so no removal is announced; the count is only kept from
        // exceeding the set's.
        m_fetched = qMin(m_fetched, m_set->recordCount());
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    --m_fetched;
    endRemoveRows();
}

void DataSetModel::onChanged(int row)
{
    if (row < 0 || row >= m_fetched) return;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, row, row);
}

void DataSetModel::setCheckable(bool checkable)
{
    m_checkable = checkable;
    if (!checkable) m_checked.clear();
    if (m_fetched > 0) emit headerDataChanged(Qt::Vertical, 0, m_fetched - 1);
}

bool DataSetModel::isChecked(int row) const
{
    // Looked up by bookmark rather than position, so a mark stays with its row when sorting moves
    // it.
    return m_checked.contains(m_set->bookmarkAt(row));
}

void DataSetModel::setChecked(int row, bool checked)
{
    if (!m_set) return;
    const Bookmark b = m_set->bookmarkAt(row);
    // Bookmark 0 means no row, and storing it would mark nothing real.
    if (!m_checkable || b == 0) return;
    if (checked)
        m_checked.insert(b);
    else
        m_checked.remove(b);
    if (row < m_fetched) emit headerDataChanged(Qt::Vertical, row, row);
}

void DataSetModel::clearChecked()
{
    m_checked.clear();
    if (m_fetched > 0) emit headerDataChanged(Qt::Vertical, 0, m_fetched - 1);
}

QList<Bookmark> DataSetModel::checkedBookmarks() const
{
    QList<Bookmark> list(m_checked.begin(), m_checked.end());
    // The hash order is arbitrary. Sorting gives the order of the rows in the set's store,
    // whatever the view's sort, and marked rows hidden by a filter are included.
    std::sort(list.begin(), list.end());
    return list;
}

void DataSetModel::setHeaderTitle(int column, const QString& title)
{
    // Takes precedence over the field's own title and, being kept by column index, stays in place
    // when the set resets.
    m_titles.insert(column, title);
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void DataSetModel::setHeaderColor(int column, const QColor& color)
{
    m_titleColors.insert(column, color);
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void DataSetModel::clearHeaderColors()
{
    m_titleColors.clear();
    // Without columns the range would end at -1, so nothing is announced.
    if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}
