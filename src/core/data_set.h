#pragma once

#include "core/data_field.h"
#include "core/data_set_filter.h"
#include "core/table_catalog.h"
#include "db/rows.h"
#include "platform/result_set.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

namespace db
{
class Connection;
class RowCells;
} // namespace db

enum class DataSetState { Inactive, Browse, Edit, Insert };

// A stable mark of one row; survives filtering, sorting, inserts and deletes. 0 is none.
using Bookmark = quint64;

class DataSet;
class TableClass;

// A read-only view of one loaded row (for filters and lookups).
class Record
{
public:
    Record(const DataSet& set, int bufferRow) : m_set(&set), m_row(bufferRow) {}
    QVariant value(int field) const;
    QVariant value(const QString& field) const;
    QString text(int field) const;
    const DataSet& dataSet() const { return *m_set; }

private:
    const DataSet* m_set;
    int m_row;
};

// Rows of a query or a table on a connection, with a current row and the browse, edit and
// insert states of the program's data forms. Rows are read in full when the set opens; views
// fetch them in chunks (DataSetModel). Filtering and sorting run over the loaded rows.
//
// Posting writes the current row to the update table with bound values, keyed by its key
// columns: empty columns with a dictionary sequence get GetNextSeqId, the audit columns
// lastuser and lastchangedate are filled when the table has them, and the row is read back,
// so afterPost sees generated ids. Every event may throw Abort (or any exception): the action
// stops, the set stays in its state and nothing is written.
//
// The set is its own data source: tag() is the dictionary id of its table (0 when not
// described), and its titles, kinds and sequences come from the dictionary when it is set.
class DataSet : public QObject
{
    Q_OBJECT

public:
    explicit DataSet(db::Connection& a, QObject* parent = nullptr);
    DataSet(db::Connection& a, const QString& sql, const QVariantList& params = {}, int tag = 0,
            QObject* parent = nullptr);
    ~DataSet() override;

    // ---- set-up (before open) ----
    void setSql(const QString& sql, const QVariantList& params = {});
    // Rows that come from elsewhere than the set's SQL (a procedure's result); read at each
    // open instead of the SQL. An empty function goes back to the SQL.
    void setRowSource(std::function<db::Rows()> source) { m_rowSource = std::move(source); }
    // Selects every row of the table, which becomes the update table.
    void setTable(const QString& table, int tag = 0);
    // The table that post() writes and its key columns (empty: the table's primary key, else
    // "id"). Without an update table the set is read-only.
    void setUpdateTable(const QString& table, const QStringList& keyFields = {});
    void setTag(int tag) { m_tag = tag; }
    // The session user written into lastuser.
    void setUserId(const QVariant& userId) { m_userId = userId; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // Rows kept only in the set (a window's own list): posting and deleting write nothing.
    void setLocal(bool local) { m_local = local; }
    bool isLocal() const { return m_local; }
    // A kind that overrides the dictionary and the catalogue (for computed query columns).
    void setFieldKind(const QString& field, FieldKind kind);
    // Adds a column that shows the text of another set's row found by key.
    void addLookupField(const QString& name, const QString& title, const LookupSpec& lookup);

    QString sql() const { return m_sql; }
    QString updateTable() const { return m_updateTable; }
    QStringList keyFields() const { return m_keyFields; }
    int tag() const { return m_tag; }
    QVariant userId() const { return m_userId; }
    bool isReadOnly() const;
    db::Connection& connection() const { return *m_a; }

    // ---- opening ----
    void open();
    void close();
    // Reads the rows again and returns to the row with the same key (or bookmark position).
    void refresh();
    // Drops the rows in hand and keeps the columns, without reading (the rows of a master row
    // not stored yet, which has none).
    void clearRows();
    bool isActive() const { return m_state != DataSetState::Inactive; }

    // ---- fields ----
    int fieldCount() const { return int(m_fields.size()); }
    const Field& field(int index) const { return m_fields.at(index); }
    Field& field(int index) { return m_fields[index]; }
    // -1 when there is no such field (compared without regard to case).
    int fieldIndex(const QString& name) const;
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }
    // Throws Abort ("field not found") for an unknown name.
    const Field& fieldByName(const QString& name) const;

    // ---- navigation over the visible rows ----
    int recordCount() const { return int(m_view.size()); }
    bool isEmpty() const { return m_view.isEmpty(); }
    // 0-based position of the current row among the visible rows; -1 when empty.
    int recNo() const { return m_cur; }
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    void first();
    void last();
    void next();
    void prior();
    // Moves to a visible row; false when out of range. Posts or cancels a pending edit first.
    bool moveTo(int row);
    // Goes to the first visible row whose field equals the value; false (and no move) when none.
    bool locate(const QString& field, const QVariant& value);

    Bookmark bookmark() const;
    Bookmark bookmarkAt(int row) const;
    bool gotoBookmark(Bookmark bookmark);
    // Visible row of a bookmark; -1 when it is hidden or gone.
    int rowOfBookmark(Bookmark bookmark) const;

    // ---- values ----
    QVariant value(const QString& field) const;
    QVariant operator[](const QString& field) const { return value(field); }
    QString text(const QString& field) const;
    // The value the current row held when editing began (the present value while browsing).
    QVariant oldValue(const QString& field) const;
    bool isNull(const QString& field) const { return value(field).isNull(); }
    // Assigns a value of the current row; a browsing set goes into edit first.
    void set(const QString& field, const QVariant& value);
    void set(int field, const QVariant& value);
    // Assigns a typed text ("yyyy/MM/dd" for dates); throws Abort when the text is no value of
    // the field's kind.
    void setText(const QString& field, const QString& text);
    QVariant value(int row, int field) const;
    Record record(int row) const { return Record(*this, m_view.at(row)); }
    // Raw access by loaded row, regardless of filter (for Record).
    QVariant bufferValue(int bufferRow, int field) const;

    // ---- states ----
    DataSetState state() const { return m_state; }
    bool isEditing() const
    {
        return m_state == DataSetState::Edit || m_state == DataSetState::Insert;
    }
    bool modified() const { return m_modified; }
    void insert();
    void append();
    void edit();
    void post();
    void cancel();
    // Deletes the current row (a row being inserted is only cancelled).
    void remove();
    // Deletes the rows in one transaction: all of them or, when one fails, none (the rows are
    // read again and the failure is thrown on). Before- and after-delete handlers run inside
    // the transaction and must not wait for the user.
    void removeRows(const QList<Bookmark>& rows);
    // Posts a modified row, cancels an unmodified one.
    void checkBrowseMode();

    // ---- filtering and sorting of the loaded rows ----
    // Applies the conditions and filterRecord while filtered() is on.
    void setFilter(const FilterConditions& conditions);
    const FilterConditions& filter() const { return m_filter; }
    void setFiltered(bool filtered);
    bool filtered() const { return m_filtered; }
    // Applies the filter again (after filterRecord or the criteria it reads have changed).
    void refilter();
    void setSort(const QString& field, Qt::SortOrder order = Qt::AscendingOrder);
    void clearSort();
    QString sortField() const { return m_sortField; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // ---- events ----
    std::function<void(DataSet&)> beforeInsert, afterInsert, beforeEdit, beforePost, afterPost,
        beforeDelete, afterDelete, afterScroll;
    // Wraps the write of a posted row (`write`), so that a handler can write beside it in one
    // transaction of its own; runs after beforePost.
    std::function<void(DataSet&, const std::function<void()>& write)> aroundWrite;
    // Record filter: false hides the row while filtered() is on.
    std::function<bool(const Record&)> filterRecord;

    // Runs before a row is posted or left, so that bound controls write what the user typed;
    // a hook may throw Abort to stop the post. Dropped when the owner is destroyed.
    void addUpdateHook(QObject* owner, std::function<void()> hook);

    // Grows whenever rows or values change (lookups cache against it).
    quint64 version() const { return m_version; }

signals:
    // Rows read, filtered, sorted or the set closed: views reset.
    void rowsReset();
    void rowInserted(int row);
    void rowRemoved(int row);
    void rowChanged(int row);
    void currentChanged(int row);
    void stateChanged(DataSetState state);

private:
    void readRows();
    void beginRows(const QStringList& columns, int rowCount, const TableClass* dictionary);
    void appendRead(int column, const QVariant& value);
    void appendCell(int column, const db::RowCells& cells);
    void appendNormalized(int column, const QVariant& value);
    void buildFields(const QStringList& columns, const TableClass* dictionary);
    void applyCatalog();
    void applyDictionary(const TableClass* dictionary);
    void requireActive() const;
    void requireRow() const;
    int currentBufferRow() const;
    void setCurrent(int row, bool scrolled = true);
    void setState(DataSetState state);
    void startInsert(int viewPosition);
    void writeRow();
    void fillSequences(QVariantList& row);
    // Every value of a loaded row, as read.
    QVariantList rowValues(int bufferRow) const;
    // The row's own values, made from the stored ones when it has none yet.
    QVariantList& ownRow(int bufferRow);
    int bufferRowCount() const { return m_store.rowCount(); }
    bool isGone(int bufferRow) const { return m_gone[bufferRow] != 0; }
    Bookmark bookmarkOf(int bufferRow) const { return m_bookmarkBase + quint64(bufferRow) + 1; }
    QVariant lookupValue(int bufferRow, const Field& f) const;
    bool accepts(int bufferRow) const;
    void rebuildView(Bookmark keep);
    void sortView();
    void removeBufferRow(int bufferRow);
    void deleteStoredRow(int bufferRow);
    void touch() { ++m_version; }
    void runUpdateHooks();

    db::Connection* m_a;
    QString m_sql;
    QVariantList m_params;
    std::function<db::Rows()> m_rowSource;
    QString m_updateTable;
    QStringList m_keyFields;
    QStringList m_explicitKeys;
    int m_tag = 0;
    bool m_local = false;
    QVariant m_userId;
    bool m_readOnly = false;
    QList<QPair<QString, FieldKind>> m_kindOverrides;
    QList<Field> m_lookupFields;
    QList<CatalogColumn> m_catalog;
    QString m_catalogTable; // the table m_catalog was read for

    QList<Field> m_fields;
    QHash<QString, int> m_fieldIndex;
    // The rows as read, in typed columns (one per stored field; lookup fields have none).
    // A row that was inserted or changed keeps its own values beside them; a removed row
    // stays in the store, marked gone. A bookmark is the row's place in the store above a base
    // that moves on at every read.
    platform::ResultSet m_store;
    std::vector<QMetaType::Type> m_storedTypes; // the type each stored column keeps
    QList<QVariant> m_nullValues;               // each field's null
    QHash<qint64, QVariant> m_odd;              // read values the field's kind does not take
    QHash<int, QVariantList> m_own;
    std::vector<quint8> m_gone;
    QList<int> m_view;
    int m_cur = -1;
    bool m_bof = true;
    bool m_eof = true;
    Bookmark m_bookmarkBase = 0;
    // Date texts of the current read and their values (making a local date-time is dear).
    QHash<QString, QDateTime> m_readDates;
    int m_readRow = 0; // the row being read

    DataSetState m_state = DataSetState::Inactive;
    bool m_modified = false;
    QList<bool> m_fieldModified;
    QVariantList m_original;
    int m_insertBufferRow = -1;

    FilterConditions m_filter;
    bool m_filtered = false;
    QString m_sortField;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    quint64 m_version = 0;

    struct LookupCache {
        quint64 version = ~quint64(0);
        QHash<QString, QVariant> map;
    };
    mutable QHash<QString, LookupCache> m_lookupCache;
    QList<QPair<QObject*, std::function<void()>>> m_updateHooks;
};
