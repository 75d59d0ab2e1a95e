/*
 * Holds the rows of a query in memory so that a caller can walk, filter, sort and edit them, and
 * writes changes back by SQL. readRows fills a column store whose row numbers stay fixed until the
 * next read or clearRows; m_view lists the row numbers that pass the filter, in sort order, and
 * m_cur is a position in m_view. An edited row gets a full copy in m_own that hides its stored
 * cells. open comes before navigation and editing, and leaving a row goes through checkBrowseMode,
 * which posts or drops what is pending. post calls writeRow, which takes back the row the database
 * returns.
 */
#include "core/data_set.h"

#include "core/abort.h"
#include "core/data_dictionary.h"
#include "core/session_guard.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/id_sequences.h"
#include "db/row_cells.h"
#include "db/transaction.h"

#include <QCollator>
#include <QDateTime>
#include <QLocale>
#include <QSqlQuery>
#include <algorithm>
#include <optional>

namespace
{

// In lower case because writeRow looks both names up in the catalogue with an exact comparison.
const QString kLastUser = QStringLiteral("lastuser");
const QString kLastChangeDate = QStringLiteral("lastchangedate");

QString lookupKeyText(const QVariant& v)
{
    // Keys compare as text so that 5, 5.0 and "5" find the same row.
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        // A whole double is written through qint64, so 5.0 gives "5", while 5.5 fails the test and
        // keeps its own text.
        if (d == qint64(d)) return QString::number(qint64(d));
    }
    return v.toString();
}

// A refusal, naming the data set (its object name) when it has one.
QString withSource(const QString& text, const QString& source)
{
    return source.isEmpty() ? text : text + QStringLiteral(" (") + source + u')';
}

// A column as users know it: its Persian title when it has one.
QString shownName(const Field& f)
{
    return f.title.trimmed().isEmpty() ? f.name : f.title;
}

QString readOnlyRefusal()
{
    return QStringLiteral("اين اطلاعات فقط قابل مشاهده است و نمي توان آن را تغيير داد");
}

} // namespace

// ---- Record ----

QVariant Record::value(int field) const
{
    // m_row is a buffer row, not a position in the view, so a filter can read a record while the
    // view is still being built.
    return m_set->bufferValue(m_row, field);
}

QVariant Record::value(const QString& field) const
{
    // An unknown column gives null here, where DataSet::value throws.
    const int f = m_set->fieldIndex(field);
    return f < 0 ? QVariant() : value(f);
}

QString Record::text(int field) const
{
    return fieldDisplayText(m_set->field(field).kind, value(field));
}

// ---- set-up ----

DataSet::DataSet(db::Connection& a, QObject* parent) : QObject(parent), m_a(&a) {}

// Keeps the statement without running it; the first query happens in open().
DataSet::DataSet(db::Connection& a, const QString& sql, const QVariantList& params, int tag,
                 QObject* parent)
    : QObject(parent), m_a(&a), m_sql(sql), m_params(params), m_tag(tag)
{
}

DataSet::~DataSet() = default;

// An active set keeps the rows it has until open() or refresh() runs the new statement.
void DataSet::setSql(const QString& sql, const QVariantList& params)
{
    m_sql = sql;
    m_params = params;
}

// Sets both the statement and the update table, so the set can be edited. A tag of 0 leaves the
// earlier dictionary tag in place.
void DataSet::setTable(const QString& table, int tag)
{
    m_sql = QStringLiteral("SELECT * FROM ") + m_a->dialect().quoteIdentifier(table);
    m_params.clear();
    if (tag) m_tag = tag;
    setUpdateTable(table);
}

// Columns and keys of the table are looked up at the next open(). Key fields given here take the
// place of those the catalogue reports; an empty table name makes the set read-only unless it is
// local.
void DataSet::setUpdateTable(const QString& table, const QStringList& keyFields)
{
    if (!table.isEmpty()) m_a->dialect().quoteIdentifier(table);
    m_updateTable = table.toLower();
    m_explicitKeys = keyFields;
}

// Applied in buildFields after the catalogue and the dictionary, so it overrides both from the
// next read on. Of two overrides for one column the later wins.
void DataSet::setFieldKind(const QString& field, FieldKind kind)
{
    m_kindOverrides.append({field, kind});
}

// The column appears at the next read, behind the stored columns. The source set is kept as a
// plain pointer and followed whenever a value is read, so it must live as long as this set is
// read.
void DataSet::addLookupField(const QString& name, const QString& title, const LookupSpec& lookup)
{
    Field f;
    f.name = name;
    f.title = title.isEmpty() ? name : title;
    f.readOnly = true;
    f.lookup = lookup;
    m_lookupFields.append(f);
}

// A set with no update table has nowhere to write, so it can be edited only when it is local and
// its posts stay in the buffer.
bool DataSet::isReadOnly() const
{
    return m_readOnly || (m_updateTable.isEmpty() && !m_local);
}

// ---- opening ----

void DataSet::open()
{
    // close() drops a pending edit without posting it; a caller that wants the edit kept must post
    // first.
    if (isActive()) close();
    // A reopen over the same table keeps the columns it read: the catalogue query is the
    // dearest statement of an open on PostgreSQL.
    if (m_updateTable.isEmpty() || m_updateTable != m_catalogTable) {
        // Read before the rows, because buildFields needs the declared types as soon as the column
        // names arrive.
        m_catalog =
            m_updateTable.isEmpty() ? QList<CatalogColumn>() : tableColumns(*m_a, m_updateTable);
        m_catalogTable = m_updateTable;
    }
    readRows();
    // The callbacks and signals below come last, when the position and the state already describe
    // the new rows, so a handler can use the set.
    m_cur = m_view.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.isEmpty();
    setState(DataSetState::Browse);
    touch();
    emit rowsReset();
    emit currentChanged(m_cur);
    if (afterScroll) afterScroll(*this);
}

namespace
{

// The column type of the store for a kind. Both integer kinds share one type, and Text and Memo
// leave the switch to share the text type.
platform::FieldType storedType(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Integer:
    case FieldKind::LongInt:
        return platform::FieldType::Integer;
    case FieldKind::Float:
        return platform::FieldType::Float;
    case FieldKind::Boolean:
        return platform::FieldType::Boolean;
    case FieldKind::DateTime:
        return platform::FieldType::DateTime;
    case FieldKind::Blob:
        return platform::FieldType::Blob;
    case FieldKind::Text:
    case FieldKind::Memo:
        break;
    }
    return platform::FieldType::Text;
}

// The number an integer value holds, read in place (the general conversion costs more than the
// rest of storing it).
qint64 integerIn(const QVariant& value)
{
    // Each cast below is valid only because the type id has just been matched; a new case must
    // name the exact type behind its id.
    const void* data = value.constData();
    switch (value.typeId()) {
    case QMetaType::LongLong:
        return *static_cast<const qlonglong*>(data);
    case QMetaType::Int:
        return *static_cast<const int*>(data);
    case QMetaType::UInt:
        return *static_cast<const uint*>(data);
    case QMetaType::Short:
        return *static_cast<const short*>(data);
    case QMetaType::UShort:
        return *static_cast<const ushort*>(data);
    default:
        return value.toLongLong();
    }
}

// One number for a cell of m_odd: the row sits above the low 16 bits, which hold the column. Row
// 3, column 2 gives 3 * 65536 + 2 = 196610. Columns must stay below 65536 or they would run into
// the row.
qint64 cellKey(int row, int column)
{
    return (qint64(row) << 16) | column;
}

} // namespace

namespace
{
enum class StandingFor { Read, Insert, Edit, Delete };

// The session's standing, when the set's connection keeps one (core/session_guard.h): before a
// read, and before a write with the unit of that write.
void checkStanding(const DataSet& set, StandingFor what)
{
    // A connection that keeps no guard is not checked at all.
    const auto* guard = set.connection().scopedData<foundation::SessionGuard>();
    if (!guard) return;
    if (what == StandingFor::Read) {
        guard->checkRead();
        return;
    }
    // The units of the window the set serves, declared on the set or the window above it; a
    // set kept elsewhere writes under the window the user's action went to.
    std::optional<foundation::WriteUnits> units = foundation::writeUnitsOf(&set);
    // The set's own units come first; the units of the user's action serve only when none are
    // declared. With neither, checkWrite gets unit 0.
    if (!units) units = foundation::SessionGuard::actionUnits();
    int unit = 0;
    if (units)
        unit = what == StandingFor::Insert ? units->insert
               : what == StandingFor::Edit ? units->edit
                                           : units->remove;
    guard->checkWrite(unit);
}
} // namespace

// Reads all rows from m_rowSource or the statement into the store, then builds the view. It sends
// no signals and leaves the state alone; open() and refresh() do the rest. A failure is passed on
// to the caller.
void DataSet::readRows()
{
    checkStanding(*this, StandingFor::Read);
    // The rows in hand stay until the new ones begin to arrive.
    int rows = 0;
    // Set once beginRows is about to throw the old rows away. A failure before that, such as a
    // refused statement, leaves the earlier rows and position usable.
    bool begun = false;
    // The dictionary is read before the rows: nothing else may run on the connection while
    // they stream in.
    std::optional<TableClass> dictionary;
    if (m_tag != 0) dictionary = TableClass::byId(*m_a, m_tag);
    const TableClass* described = dictionary ? &*dictionary : nullptr;
    try {
        if (m_rowSource) {
            const db::Rows source = m_rowSource();
            begun = true;
            beginRows(source.columns, source.size(), described);
            const int stored = int(source.columns.size());
            for (const QVariantList& values : source.values) {
                // appendNormalized files odd values under this row number, so it must be set
                // before the cells of the row are appended.
                m_readRow = rows;
                for (int c = 0; c < stored; ++c)
                    appendRead(c, values.value(c));
                ++rows;
            }
        } else {
            int stored = 0;
            // Straight through the database's own library: Qt's driver costs more than the rest.
            m_a->readCells(
                m_sql, m_params,
                [&](const QStringList& columns, int rowCount) {
                    begun = true;
                    beginRows(columns, rowCount, described);
                    stored = int(columns.size());
                },
                [&](const db::RowCells& cells) {
                    m_readRow = rows;
                    for (int c = 0; c < stored; ++c)
                        appendCell(c, cells);
                    ++rows;
                });
        }
    } catch (...) {
        // Past this point the old rows are gone and the new ones incomplete, so the buffers that
        // describe rows are emptied together; otherwise m_view could point at rows the store no
        // longer has.
        if (begun) {
            // Half read: nothing of it is shown.
            m_store.close();
            m_gone.clear();
            m_own.clear();
            m_odd.clear();
            m_view.clear();
            m_cur = -1;
        }
        throw;
    }
    // The count is that of the rows received, not the one announced to beginRows, which serves
    // only to reserve space.
    m_store.open(rows);
    m_gone.assign(size_t(rows), 0);
    m_readDates.clear();
    // Filter and sort are applied here, so rows read again come up in the order already chosen. No
    // bookmark is kept, because those of the earlier read have just expired.
    rebuildView(0);
}

// Prepares the store for a new read: drops the old rows, builds the fields and opens one store
// column for each result column. Lookup columns get none, as their values are computed.
void DataSet::beginRows(const QStringList& columns, int rowCount, const TableClass* dictionary)
{
    m_store.close();
    m_own.clear();
    m_odd.clear();
    m_gone.clear();
    m_view.clear();
    m_readDates.clear();
    // Bookmarks of an earlier read find nothing in this one.
    m_bookmarkBase += quint64(1) << 32;
    buildFields(columns, dictionary);
    QList<platform::ResultField> stored;
    m_storedTypes.clear();
    // The first columns.size() fields are the result columns in order, so one index serves the
    // field, the store column and m_storedTypes.
    for (int i = 0; i < columns.size(); ++i) {
        stored.append({m_fields[i].name, storedType(m_fields[i].kind)});
        // The null that normalizeFieldValue makes for a kind carries the type its values have,
        // which is how the expected type is found without a second table.
        m_storedTypes.push_back(
            QMetaType::Type(normalizeFieldValue(m_fields[i].kind, QVariant()).typeId()));
    }
    // Kept ready because bufferValue returns one of these for each null cell it reads.
    m_nullValues.clear();
    for (const Field& f : std::as_const(m_fields))
        m_nullValues.append(f.isLookup() ? QVariant() : normalizeFieldValue(f.kind, QVariant()));
    m_store.begin(stored);
    if (rowCount > 0) m_store.reserve(rowCount);
}

// Stores one value given as a variant. Matching types go straight in, integers and date texts take
// short cuts, and the rest is converted by normalizeFieldValue first.
void DataSet::appendRead(int column, const QVariant& value)
{
    if (value.isNull()) {
        m_store.appendNull(column);
        return;
    }
    const QMetaType::Type type = m_storedTypes[column];
    if (value.typeId() == type) {
        appendNormalized(column, value);
        return;
    }
    // Smaller integer types are widened here, so an int 7 in an integer column is stored as the
    // 64-bit 7 without a general conversion.
    if (type == QMetaType::LongLong || type == QMetaType::Bool) {
        switch (value.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
            // A flag stored as a number is set when the number is not 0.
            if (type == QMetaType::Bool)
                m_store.appendBoolean(column, integerIn(value) != 0);
            else
                m_store.appendInteger(column, integerIn(value));
            return;
        default:
            break;
        }
    } else if (type == QMetaType::QDateTime && value.typeId() == QMetaType::QString) {
        // Dates come as text from SQLite; a column holds few distinct ones.
        const QString& textValue = *static_cast<const QString*>(value.constData());
        auto found = m_readDates.constFind(textValue);
        if (found == m_readDates.cend()) {
            // Keeps the cache bounded when a column turns out to have many distinct dates;
            // emptying it only costs parsing them again.
            if (m_readDates.size() >= 4096) m_readDates.clear();
            found = m_readDates.insert(
                textValue, normalizeFieldValue(m_fields[column].kind, value).toDateTime());
        }
        // A text that gave no valid date is cached too, so it is parsed once and becomes null
        // wherever it occurs.
        if (found->isValid())
            m_store.appendDateTime(column, *found);
        else
            m_store.appendNull(column);
        return;
    }
    appendNormalized(column, normalizeFieldValue(m_fields[column].kind, value));
}

// Stores one cell of the streamed result. It must append exactly one entry to the column on each
// path, or the columns would no longer line up by row.
void DataSet::appendCell(int column, const db::RowCells& cells)
{
    // The common kinds go into the store in place, without a value made for them.
    using Kind = db::RowCells::Kind;
    const QMetaType::Type type = m_storedTypes[column];
    switch (cells.kind(column)) {
    case Kind::Null:
        m_store.appendNull(column);
        return;
    case Kind::Integer:
        if (type == QMetaType::LongLong) {
            m_store.appendInteger(column, cells.integer(column));
            return;
        }
        if (type == QMetaType::Double) {
            // An integer may arrive in a float column, so 7 is stored as 7.0.
            m_store.appendFloat(column, double(cells.integer(column)));
            return;
        }
        if (type == QMetaType::Bool) {
            // A flag stored as a number is set when the number is not 0.
            m_store.appendBoolean(column, cells.integer(column) != 0);
            return;
        }
        break;
    case Kind::Real:
        if (type == QMetaType::Double) {
            m_store.appendFloat(column, cells.real(column));
            return;
        }
        break;
    case Kind::Text:
        if (type == QMetaType::QString) {
            m_store.appendTextUtf8(column, cells.utf8(column));
            return;
        }
        break;
    case Kind::Other:
        break;
    }
    // Pairs without a short cut, such as a number in a text column or a text in a date column, go
    // through a variant and the normal conversion.
    appendRead(column, cells.value(column));
}

void DataSet::appendNormalized(int column, const QVariant& value)
{
    if (value.isNull()) {
        m_store.appendNull(column);
        return;
    }
    // The casts in the switch below rely on this test: past it the value has the column's own
    // type.
    if (value.typeId() != m_storedTypes[column]) {
        // A value the kind does not take (a text in a number column) is kept as it is.
        m_odd.insert(cellKey(m_readRow, column), value);
        // The null keeps the column's row count right; bufferValue finds the null and then looks
        // in m_odd for the real value.
        m_store.appendNull(column);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::LongLong:
        m_store.appendInteger(column, *static_cast<const qlonglong*>(value.constData()));
        break;
    case QMetaType::Double:
        m_store.appendFloat(column, *static_cast<const double*>(value.constData()));
        break;
    case QMetaType::Bool:
        m_store.appendBoolean(column, *static_cast<const bool*>(value.constData()));
        break;
    case QMetaType::QDateTime:
        m_store.appendDateTime(column, *static_cast<const QDateTime*>(value.constData()));
        break;
    case QMetaType::QByteArray:
        m_store.appendBlob(column, value.toByteArray());
        break;
    default:
        m_store.appendText(column, *static_cast<const QString*>(value.constData()));
        break;
    }
}

// Builds the columns in layers, each overriding the one before: plain text fields, the catalogue,
// the dictionary, then setFieldKind. The order matters because the last layer to set a kind
// decides how the values are stored.
void DataSet::buildFields(const QStringList& columns, const TableClass* dictionary)
{
    m_fields.clear();
    m_fieldIndex.clear();
    for (const QString& c : columns) {
        Field f;
        f.name = c;
        f.title = c;
        m_fields.append(f);
    }
    applyCatalog();
    applyDictionary(dictionary);
    for (const auto& [name, kind] : m_kindOverrides)
        for (Field& f : m_fields)
            if (f.name.compare(name, Qt::CaseInsensitive) == 0) f.kind = kind;
    // Appended after the stored columns; put among them they would shift the indexes that the
    // store shares with m_fields.
    for (const Field& f : m_lookupFields)
        m_fields.append(f);
    // Names are indexed in lower case, which makes fieldIndex blind to case. When two columns
    // share a name, the later one is found by name.
    for (int i = 0; i < m_fields.size(); ++i)
        m_fieldIndex.insert(m_fields[i].name.toLower(), i);
    m_fieldModified = QList<bool>(m_fields.size(), false);
}

// Marks the columns that belong to the update table and settles the key. The first source that
// yields names is used: the explicit keys, the key columns of the catalogue, then a column called
// "id".
void DataSet::applyCatalog()
{
    m_keyFields.clear();
    for (Field& f : m_fields) {
        for (const CatalogColumn& c : m_catalog) {
            if (c.name.compare(f.name, Qt::CaseInsensitive) != 0) continue;
            f.kind = fieldKindForDeclaredType(c.declaredType);
            f.size = c.size;
            f.inTable = true;
            break;
        }
    }
    if (m_catalog.isEmpty()) return;
    QStringList keys = m_explicitKeys;
    if (keys.isEmpty())
        for (const CatalogColumn& c : m_catalog)
            if (c.isKey) keys << c.name;
    if (keys.isEmpty())
        for (const CatalogColumn& c : m_catalog)
            if (c.name == QLatin1String("id")) keys << c.name;
    for (const QString& k : keys) {
        for (Field& f : m_fields)
            if (f.name.compare(k, Qt::CaseInsensitive) == 0) f.isKey = true;
        // A key column is listed even when the query did not select it. Writing then fails with an
        // error in writeRow or deleteStoredRow instead of running with part of the key.
        m_keyFields << k.toLower();
    }
}

// Columns the dictionary does not describe keep what the catalogue gave them.
void DataSet::applyDictionary(const TableClass* dictionary)
{
    if (!dictionary) return;
    for (Field& f : m_fields) {
        const FieldClass* d = dictionary->Fields.find(f.name);
        if (!d) continue;
        const Field described = CreateFieldForType(*d);
        f.title = described.title;
        f.kind = described.kind;
        // The dictionary may leave the size at 0; the catalogue's size then stands.
        if (described.size > 0) f.size = described.size;
        f.visible = described.visible;
        f.sequenceName = described.sequenceName;
    }
}

// Empties the buffers without posting or cancelling, so a pending edit is lost. The field list
// stays, and its names can still be looked up.
void DataSet::close()
{
    if (!isActive()) return;
    m_store.close();
    m_own.clear();
    m_odd.clear();
    m_gone.clear();
    m_view.clear();
    m_cur = -1;
    m_bof = m_eof = true;
    m_modified = false;
    m_insertBufferRow = -1;
    m_lookupCache.clear();
    setState(DataSetState::Inactive);
    touch();
    emit rowsReset();
}

// Reads the rows again and tries to stand on the same record. A pending edit is posted or dropped
// first, so the key is taken from the row as it was saved.
void DataSet::refresh()
{
    requireActive();
    checkBrowseMode();
    // The current row's key, when every key column is selected.
    QVariantList key;
    const int b = currentBufferRow();
    for (const QString& k : std::as_const(m_keyFields)) {
        const int f = fieldIndex(k);
        if (b < 0 || f < 0) {
            // Part of a key could match the wrong row, so one missing column gives up the search
            // by key and the old position is used.
            key.clear();
            break;
        }
        key << bufferValue(b, f);
    }
    // Taken before readRows, which sets m_cur to the start of the new view.
    const int oldPos = m_cur;
    // The rows are read again; the columns stay as the form shows them.
    const QList<Field> shown = m_fields;
    readRows();
    for (Field& f : m_fields)
        for (const Field& old : shown)
            if (old.name.compare(f.name, Qt::CaseInsensitive) == 0) {
                // These are the settings a form may have changed since the open; the kind, size
                // and key flags come from the new read.
                f.title = old.title;
                f.visible = old.visible;
                f.readOnly = old.readOnly;
                f.displayWidth = old.displayWidth;
                break;
            }
    int pos = -1;
    for (int i = 0; i < m_view.size() && pos < 0 && !key.isEmpty(); ++i) {
        bool same = key.size() == m_keyFields.size();
        for (int k = 0; k < m_keyFields.size() && same; ++k) {
            const int f = fieldIndex(m_keyFields[k]);
            same = f >= 0 && bufferValue(m_view[i], f) == key[k];
        }
        if (same) pos = i;
    }
    // The record is gone or has no usable key, so the old position is held within the new view:
    // position 9 with 6 rows left becomes 5.
    if (pos < 0 && !m_view.isEmpty()) pos = qBound(0, oldPos, int(m_view.size()) - 1);
    m_cur = pos;
    m_bof = m_eof = m_view.isEmpty();
    touch();
    emit rowsReset();
    emit currentChanged(m_cur);
    if (afterScroll) afterScroll(*this);
}

// Empties the buffer and stays open with the same columns. No statement is sent, so rows in the
// database are untouched.
void DataSet::clearRows()
{
    requireActive();
    checkBrowseMode();
    QList<platform::ResultField> stored;
    // m_storedTypes has one entry for each stored column, so this loop stops before the lookup
    // columns.
    for (size_t i = 0; i < m_storedTypes.size(); ++i)
        stored.append({m_fields[int(i)].name, storedType(m_fields[int(i)].kind)});
    m_store.close();
    m_own.clear();
    m_odd.clear();
    m_view.clear();
    m_readDates.clear();
    // Moves the base on so that bookmarks taken before the clearing find nothing, as after a new
    // read.
    m_bookmarkBase += quint64(1) << 32;
    m_store.begin(stored);
    m_store.open(0);
    m_gone.clear();
    rebuildView(0);
    m_cur = -1;
    m_bof = m_eof = true;
    touch();
    emit rowsReset();
    emit currentChanged(m_cur);
    if (afterScroll) afterScroll(*this);
}

// ---- fields ----

int DataSet::fieldIndex(const QString& name) const
{
    // Gives -1 for an unknown column; callers choose between ignoring that and throwing through
    // fieldByName.
    return m_fieldIndex.value(name.toLower(), -1);
}

const Field& DataSet::fieldByName(const QString& name) const
{
    const int f = fieldIndex(name);
    if (f < 0)
        throw Abort(
            withSource(QStringLiteral("ستون «%1» در اطلاعات وجود ندارد").arg(name), objectName()));
    return m_fields[f];
}

// ---- navigation ----

void DataSet::requireActive() const
{
    if (!isActive())
        throw Abort(
            withSource(QStringLiteral("اطلاعات باز نشده است و اين عمل ممكن نيست"), objectName()));
}

void DataSet::requireRow() const
{
    requireActive();
    if (m_cur < 0)
        throw Abort(
            withSource(QStringLiteral("ركوردي وجود ندارد و اين عمل ممكن نيست"), objectName()));
}

// Turns the position in the view into a row of the buffer: with m_view = [4, 0, 2] and m_cur = 1
// the result is 0. It is -1 when no row is current.
int DataSet::currentBufferRow() const
{
    return m_cur >= 0 ? m_view.at(m_cur) : -1;
}

// currentChanged goes out only when the position number differs. When another row has taken the
// same position, a caller first sets m_cur to -2 to have it sent. With scrolled false, afterScroll
// is not called.
void DataSet::setCurrent(int row, bool scrolled)
{
    const bool moved = row != m_cur;
    m_cur = row;
    if (moved) emit currentChanged(m_cur);
    if (scrolled && afterScroll) afterScroll(*this);
}

void DataSet::first()
{
    requireActive();
    checkBrowseMode();
    m_bof = true;
    m_eof = m_view.isEmpty();
    setCurrent(m_view.isEmpty() ? -1 : 0);
}

void DataSet::last()
{
    requireActive();
    checkBrowseMode();
    m_eof = true;
    m_bof = m_view.isEmpty();
    setCurrent(int(m_view.size()) - 1);
}

void DataSet::next()
{
    requireActive();
    // Must be read before checkBrowseMode, which cancels an untouched new row and resets the
    // state.
    const bool dropsNewRow = m_state == DataSetState::Insert && !m_modified;
    checkBrowseMode();
    m_bof = false;
    // With rows A, B, C and a new row N at position 1, cancelling N leaves B at position 1.
    // Stepping on from there would skip B.
    if (dropsNewRow && m_cur >= 0 && m_cur < m_view.size()) {
        // The row after the dropped one has moved up into the current position.
        m_eof = false;
        if (afterScroll) afterScroll(*this);
        return;
    }
    // At the last row the position stays where it is and only m_eof changes, so a loop that calls
    // next() until the end stops without leaving the rows.
    if (m_cur + 1 >= m_view.size()) {
        m_eof = true;
        return;
    }
    m_eof = false;
    setCurrent(m_cur + 1);
}

void DataSet::prior()
{
    requireActive();
    checkBrowseMode();
    m_eof = false;
    if (m_cur <= 0) {
        m_bof = true;
        return;
    }
    m_bof = false;
    setCurrent(m_cur - 1);
}

// Moves to a position in the view; false when it is out of range or the row vanished meanwhile.
// Asking for the current row returns true at once and leaves a pending edit open.
bool DataSet::moveTo(int row)
{
    requireActive();
    if (row < 0 || row >= m_view.size()) return false;
    if (row == m_cur) return true;
    // Remembers the row itself, because its number may change: with A, N, B, C, row 3 is C, and
    // once N is cancelled C is row 2.
    const Bookmark target = bookmarkAt(row);
    checkBrowseMode(); // may cancel a pending new row and shift the rows after it
    row = rowOfBookmark(target);
    if (row < 0) return false;
    m_bof = m_eof = false;
    setCurrent(row);
    return true;
}

// Searches the view from its start, so rows hidden by the filter are not found. A null looks for
// the first null in the column. Without a match the position and a pending edit stay as they are.
bool DataSet::locate(const QString& field, const QVariant& value)
{
    requireActive();
    const int f = fieldIndex(field);
    if (f < 0) return false;
    const FieldKind kind = m_fields[f].kind;
    const QVariant wanted = normalizeFieldValue(kind, value);
    for (int i = 0; i < m_view.size(); ++i) {
        const QVariant v = bufferValue(m_view[i], f);
        if (v.isNull() != wanted.isNull()) continue;
        if (v.isNull() || compareFieldValues(kind, v, wanted) == 0) return moveTo(i);
    }
    return false;
}

Bookmark DataSet::bookmark() const
{
    const int b = currentBufferRow();
    return b < 0 ? 0 : bookmarkOf(b);
}

Bookmark DataSet::bookmarkAt(int row) const
{
    return row < 0 || row >= m_view.size() ? 0 : bookmarkOf(m_view[row]);
}

// The reverse of bookmarkOf: a bookmark is the base plus the buffer row plus 1, so with base B row
// 4 has bookmark B + 5. One at or below the base comes from an earlier read or is 0, meaning no
// row. The result is a position in the view, -1 for a removed or filtered row.
int DataSet::rowOfBookmark(Bookmark bookmark) const
{
    if (bookmark <= m_bookmarkBase || bookmark - m_bookmarkBase > quint64(bufferRowCount()))
        return -1;
    const int b = int(bookmark - m_bookmarkBase - 1);
    if (isGone(b)) return -1;
    const int i = int(m_view.indexOf(b));
    return i;
}

bool DataSet::gotoBookmark(Bookmark bookmark)
{
    const int row = rowOfBookmark(bookmark);
    return row >= 0 && moveTo(row);
}

// ---- values ----

QVariant DataSet::bufferValue(int bufferRow, int field) const
{
    const Field& f = m_fields[field];
    // Lookup columns come first because they have no column in the store to ask.
    if (f.isLookup()) return lookupValue(bufferRow, f);
    if (!m_own.isEmpty()) {
        const auto own = m_own.constFind(bufferRow);
        // The copy in m_own holds the whole row, so once it exists the store is no longer asked
        // for that row.
        if (own != m_own.cend()) return own->at(field);
    }
    if (m_store.isNull(bufferRow, field)) {
        if (!m_odd.isEmpty()) {
            const auto odd = m_odd.constFind(cellKey(bufferRow, field));
            if (odd != m_odd.cend()) return *odd;
        }
        return m_nullValues[field];
    }
    return m_store.value(bufferRow, field);
}

// A copy of the row for editing and writing. Lookup columns are left null, as bufferValue computes
// them and does not read them from a copy.
QVariantList DataSet::rowValues(int bufferRow) const
{
    QVariantList values;
    values.reserve(m_fields.size());
    for (int f = 0; f < m_fields.size(); ++f)
        values.append(m_fields[f].isLookup() ? QVariant() : bufferValue(bufferRow, f));
    return values;
}

// Makes the copy at the first change, so rows that are only read cost nothing beyond the store.
// The reference is valid only until m_own changes.
QVariantList& DataSet::ownRow(int bufferRow)
{
    auto own = m_own.find(bufferRow);
    if (own == m_own.end()) own = m_own.insert(bufferRow, rowValues(bufferRow));
    return *own;
}

QVariant DataSet::value(int row, int field) const
{
    return bufferValue(m_view.at(row), field);
}

QVariant DataSet::value(const QString& field) const
{
    const int f = fieldIndex(field);
    if (f < 0) fieldByName(field); // throws
    const int b = currentBufferRow();
    return b < 0 ? QVariant() : bufferValue(b, f);
}

// While editing, the value from before the edit; for a new row, null; otherwise the current value.
QVariant DataSet::oldValue(const QString& field) const
{
    const int f = fieldIndex(field);
    if (f < 0) fieldByName(field); // throws
    if (m_state == DataSetState::Edit && f < m_original.size()) return m_original.at(f);
    if (m_state == DataSetState::Insert) return QVariant();
    return value(field);
}

QString DataSet::text(const QString& field) const
{
    const int f = fieldIndex(field);
    if (f < 0) fieldByName(field);
    return fieldDisplayText(m_fields[f].kind, value(field));
}

// Finds the row's key in a map built from the source set. The map is made on first use and again
// when the source's version differs, so a column of n rows needs one pass over the source instead
// of n searches.
QVariant DataSet::lookupValue(int bufferRow, const Field& f) const
{
    const LookupSpec& l = f.lookup;
    LookupCache& cache = m_lookupCache[f.name.toLower()];
    if (cache.version != l.source->version()) {
        cache.map.clear();
        const int key = l.source->fieldIndex(l.sourceKey);
        const int result = l.source->fieldIndex(l.resultField);
        // A closed source or a missing column leaves the map empty, and the lookup shows null.
        if (key >= 0 && result >= 0 && l.source->isActive()) {
            // Goes through the buffer rather than the view, so a filter on the source does not
            // hide rows from the lookup.
            for (int i = l.source->bufferRowCount() - 1; i >= 0; --i) // the first row wins
                if (!l.source->isGone(i))
                    cache.map.insert(lookupKeyText(l.source->bufferValue(i, key)),
                                     l.source->bufferValue(i, result));
        }
        cache.version = l.source->version();
    }
    const int keyField = fieldIndex(l.keyField);
    if (keyField < 0) return QVariant();
    const QVariant key = bufferValue(bufferRow, keyField);
    return key.isNull() ? QVariant() : cache.map.value(lookupKeyText(key));
}

void DataSet::set(const QString& field, const QVariant& value)
{
    const int f = fieldIndex(field);
    if (f < 0) fieldByName(field);
    set(f, value);
}

// Changes one value of the current row, entering edit mode by itself; on an empty set edit()
// inserts a row first. The value goes to the buffer and reaches the database when the row is
// posted.
void DataSet::set(int field, const QVariant& value)
{
    requireActive();
    const Field& f = m_fields.at(field);
    if (f.isLookup() || f.readOnly)
        throw Abort(QStringLiteral("ستون «%1» قابل تغيير نيست").arg(shownName(f)));
    if (!isEditing()) edit();
    const int b = currentBufferRow();
    // Normalized before the comparison, so that a value of another type but the same meaning does
    // not count as a change.
    const QVariant v = normalizeFieldValue(f.kind, value);
    const QVariant old = bufferValue(b, field);
    // A null integer and 0 can compare equal as variants, so the null flags are compared too. An
    // equal value leaves m_modified unset, and checkBrowseMode then cancels instead of writing.
    if (old == v && old.isNull() == v.isNull()) return;
    ownRow(b)[field] = v;
    m_fieldModified[field] = true;
    m_modified = true;
    touch();
    emit rowChanged(m_cur);
}

// The text is parsed before set() is called, so a refused text neither starts an edit nor changes
// the row.
void DataSet::setText(const QString& field, const QString& text)
{
    const Field& f = fieldByName(field);
    QVariant v;
    if (!parseFieldText(f.kind, text, &v))
        throw Abort(QStringLiteral("«%1» مقدار معتبري براي «%2» نيست").arg(text, shownName(f)));
    set(field, v);
}

// ---- states ----

void DataSet::setState(DataSetState state)
{
    if (m_state == state) return;
    m_state = state;
    emit stateChanged(state);
}

// The new row takes the place of the current one, which moves down; append() puts it at the end.
void DataSet::insert()
{
    requireActive();
    checkBrowseMode();
    startInsert(m_cur < 0 ? 0 : m_cur);
}

void DataSet::append()
{
    requireActive();
    checkBrowseMode();
    startInsert(int(m_view.size()));
}

void DataSet::startInsert(int viewPosition)
{
    if (isReadOnly()) throw Abort(readOnlyRefusal());
    // Runs before anything is changed, so a handler can refuse the insert by throwing.
    if (beforeInsert) beforeInsert(*this);
    QVariantList values;
    for (const Field& f : std::as_const(m_fields))
        values.append(normalizeFieldValue(f.kind, QVariant()));
    // The new row gets the next buffer number wherever it stands in the view. The store, m_gone
    // and m_view must agree on that number; the store's nulls only hold the place while the values
    // live in m_own.
    const int b = bufferRowCount();
    for (int c = 0; c < m_store.fieldCount(); ++c)
        m_store.appendNull(c);
    m_store.open(b + 1);
    m_gone.push_back(0);
    m_own.insert(b, values);
    m_insertBufferRow = b;
    m_view.insert(viewPosition, m_insertBufferRow);
    // Cleared before afterInsert, so defaults set there count as changes and are written with the
    // row.
    m_fieldModified.fill(false);
    m_modified = false;
    m_bof = m_eof = false;
    setState(DataSetState::Insert);
    touch();
    emit rowInserted(viewPosition);
    setCurrent(viewPosition, false);
    if (afterInsert) {
        try {
            afterInsert(*this);
        } catch (...) {
            // Without this a handler's failure would leave a half-filled new row in the view.
            cancel();
            throw;
        }
    }
}

void DataSet::edit()
{
    requireActive();
    if (isEditing()) return;
    if (m_view.isEmpty()) {
        insert();
        return;
    }
    if (isReadOnly()) throw Abort(readOnlyRefusal());
    if (beforeEdit) beforeEdit(*this);
    // Kept for cancel(), for oldValue() and for the WHERE of the update, which must use the key as
    // it was before the edit.
    m_original = rowValues(currentBufferRow());
    m_fieldModified.fill(false);
    m_modified = false;
    setState(DataSetState::Edit);
}

// For a new row, takes it out of the view and moves to the row that closes up, or to the new last
// row. For an edit, puts the original values back as the row's own copy.
void DataSet::cancel()
{
    if (!isEditing()) return;
    if (m_state == DataSetState::Insert) {
        const int row = m_cur;
        const int b = m_insertBufferRow;
        m_insertBufferRow = -1;
        m_modified = false;
        // The state leaves Insert before the row is removed, so handlers of the signals below see
        // a set that is no longer editing.
        setState(DataSetState::Browse);
        m_view.removeAt(row);
        removeBufferRow(b);
        touch();
        emit rowRemoved(row);
        const int next = m_view.isEmpty() ? -1 : qMin(row, int(m_view.size()) - 1);
        m_cur = -2; // force the notification
        setCurrent(next);
    } else {
        m_own.insert(currentBufferRow(), m_original);
        m_modified = false;
        setState(DataSetState::Browse);
        touch();
        emit rowChanged(m_cur);
    }
}

// Called before the current row is left or the view is rebuilt. A changed row is posted, and if
// that throws, the caller stops and the row stays in editing.
void DataSet::checkBrowseMode()
{
    if (!isEditing()) return;
    // Runs before m_modified is tested, so a value that a hook sets now leads to a post and not to
    // a cancel.
    runUpdateHooks();
    if (m_modified)
        post();
    else
        cancel();
}

// Hooks run before a pending row is posted or dropped. They go when their owner is destroyed, so a
// hook may use its owner without outliving it.
void DataSet::addUpdateHook(QObject* owner, std::function<void()> hook)
{
    m_updateHooks.append({owner, std::move(hook)});
    connect(owner, &QObject::destroyed, this, [this, owner] {
        m_updateHooks.removeIf([owner](const auto& h) { return h.first == owner; });
    });
}

void DataSet::runUpdateHooks()
{
    const auto hooks = m_updateHooks; // a hook may add or drop hooks
    for (const auto& h : hooks)
        h.second();
}

// Writes the pending row and returns to browsing. When a check, beforePost or the write throws,
// the lines after it do not run: the set stays in Insert or Edit with the values in hand. The view
// is not sorted or filtered again, so the row keeps its position.
void DataSet::post()
{
    requireActive();
    if (!isEditing()) return;
    runUpdateHooks();
    if (!m_local && !isReadOnly())
        checkStanding(*this,
                      m_state == DataSetState::Insert ? StandingFor::Insert : StandingFor::Edit);
    if (beforePost) beforePost(*this);
    // The handler receives the write as a function, so it can do work before and after it.
    if (aroundWrite)
        aroundWrite(*this, [this] { writeRow(); });
    else
        writeRow();
    m_insertBufferRow = -1;
    m_modified = false;
    m_fieldModified.fill(false);
    setState(DataSetState::Browse);
    touch();
    emit rowChanged(m_cur);
    if (afterPost) afterPost(*this);
}

// Gives a new row its numbers. A column that already holds a value keeps it, and one holding only
// blanks counts as empty.
void DataSet::fillSequences(QVariantList& row)
{
    for (int i = 0; i < m_fields.size(); ++i) {
        const Field& f = m_fields[i];
        if (f.sequenceName.isEmpty() || !f.inTable) continue;
        const QVariant& v = row[i];
        if (!v.isNull() && !v.toString().trimmed().isEmpty()) continue;
        row[i] = db::GetNextSeqId(*m_a, f.sequenceName, m_updateTable, f.name.toLower());
        // writeRow sends only columns marked as modified, so a filled number must be marked as
        // well.
        m_fieldModified[i] = true;
    }
}

void DataSet::writeRow()
{
    if (isReadOnly()) throw Abort(readOnlyRefusal());
    if (m_local) return; // the buffer holds the posted values
    const db::Dialect& d = m_a->dialect();
    const bool inserting = m_state == DataSetState::Insert;
    // A copy: numbers and returned values go into it, and it replaces the buffered row only after
    // the commit, so a failed write leaves the user's row as it was.
    QVariantList row = rowValues(currentBufferRow());

    // Opened before the sequences are drawn, so that the numbers and the row belong to one
    // transaction.
    db::Tx tx(*m_a);
    if (inserting) fillSequences(row);
    const QList<bool>& modified = m_fieldModified;

    QStringList columns;
    QVariantList values;
    for (int i = 0; i < m_fields.size(); ++i) {
        const Field& f = m_fields[i];
        if (!f.inTable || !modified[i]) continue;
        if (inserting && row[i].isNull()) continue; // the column's default applies
        if ((f.name.compare(kLastUser, Qt::CaseInsensitive) == 0 && !m_userId.isNull()) ||
            f.name.compare(kLastChangeDate, Qt::CaseInsensitive) == 0)
            continue; // filled below
        columns << d.quoteIdentifier(f.name);
        values << row[i];
    }
    // Nothing in the table changed, so no UPDATE is sent and the audit columns keep their values.
    if (!inserting && columns.isEmpty()) {
        tx.commit();
        m_own.insert(currentBufferRow(), row);
        return;
    }
    // Asks the catalogue and not the fields, so the audit columns are filled even when the query
    // did not select them.
    auto hasColumn = [&](const QString& name) {
        return std::any_of(m_catalog.begin(), m_catalog.end(),
                           [&](const CatalogColumn& c) { return c.name == name; });
    };
    if (hasColumn(kLastUser) && !m_userId.isNull()) {
        columns << d.quoteIdentifier(kLastUser);
        values << m_userId;
    }
    if (hasColumn(kLastChangeDate)) {
        columns << d.quoteIdentifier(kLastChangeDate);
        values << QDateTime::currentDateTime();
    }

    const QString table = d.quoteIdentifier(m_updateTable);
    db::Rows returned;
    if (inserting) {
        // One mark for each column, in the order of values: two columns give "(?, ?)".
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        const QString sql =
            columns.isEmpty()
                ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES RETURNING *").arg(table)
                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING *")
                      .arg(table, columns.join(QStringLiteral(", ")),
                           marks.join(QStringLiteral(", ")));
        returned = m_a->query(sql, values);
    } else {
        if (m_keyFields.isEmpty())
            throw db::DbError(
                QStringLiteral("جدول %1 كليدي براي ثبت تغييرات ندارد").arg(m_updateTable));
        QStringList sets, where;
        for (const QString& c : columns)
            sets << c + QStringLiteral(" = ?");
        for (const QString& k : m_keyFields) {
            const int f = fieldIndex(k);
            if (f < 0)
                throw db::DbError(QStringLiteral("ستون كليد %1 در اطلاعات خوانده شده نيست").arg(k));
            // The key from before the edit, since the database still holds the row under it when
            // the user has changed the key itself.
            const QVariant key = m_original.at(f);
            // In SQL "= NULL" matches no row, so a null key needs its own form and binds no value.
            if (key.isNull()) {
                where << d.quoteIdentifier(k) + QStringLiteral(" IS NULL");
            } else {
                where << d.quoteIdentifier(k) + QStringLiteral(" = ?");
                // Added after the SET values because the marks are bound in order. Changing name
                // to X on row 5 gives SET name = ? ... WHERE id = ?, with X first and 5 last.
                values << key;
            }
        }
        returned = m_a->query(
            QStringLiteral("UPDATE %1 SET %2 WHERE %3 RETURNING *")
                .arg(table, sets.join(QStringLiteral(", ")), where.join(QStringLiteral(" AND "))),
            values);
        // RETURNING gives back the updated rows, so an empty result means that no row had this
        // key. Throwing here skips the commit.
        if (returned.isEmpty())
            throw db::DbError(QStringLiteral("ركورد در جدول %1 پيدا نشد؛ ممكن است كاربر ديگري "
                                             "آن را تغيير داده يا حذف كرده باشد")
                                  .arg(m_updateTable));
    }
    tx.commit();

    // The row as the database holds it now: generated keys, defaults, audit columns.
    if (!returned.isEmpty()) {
        for (int c = 0; c < returned.columns.size(); ++c) {
            const int f = fieldIndex(returned.columns[c]);
            // Returned columns that the query did not select are skipped. The others are
            // normalized as in a read, so the row compares and shows like its neighbours.
            if (f >= 0 && !m_fields[f].isLookup())
                row[f] = normalizeFieldValue(m_fields[f].kind, returned.values[0][c]);
        }
    }
    m_own.insert(currentBufferRow(), row);
}

// Deletes the current row. A new row was not written yet, so cancelling it is enough. The database
// comes before the buffer: when the delete fails, the row is still shown.
void DataSet::remove()
{
    requireRow();
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    // Restores the original values, so the key used for the delete is the stored one and not one
    // just typed.
    if (m_state == DataSetState::Edit) cancel();
    if (isReadOnly()) throw Abort(readOnlyRefusal());
    if (!m_local) checkStanding(*this, StandingFor::Delete);
    if (beforeDelete) beforeDelete(*this);
    const int b = currentBufferRow();
    if (!m_local) deleteStoredRow(b);
    const int row = m_cur;
    m_view.removeAt(row);
    removeBufferRow(b);
    touch();
    emit rowRemoved(row);
    // The next row may have moved into the same position number; a value no position can have
    // makes setCurrent report it.
    m_cur = -2;
    m_bof = m_view.isEmpty();
    // With 3 rows, deleting row 2 leaves 2 rows: 2 >= 2 marks the end, and row 1 becomes current.
    m_eof = m_view.isEmpty() || row >= m_view.size();
    setCurrent(m_view.isEmpty() ? -1 : qMin(row, int(m_view.size()) - 1));
    if (afterDelete) afterDelete(*this);
}

// Deletes several rows in one transaction. They are named by bookmark because positions shift with
// each removal; those no longer in the view are skipped.
void DataSet::removeRows(const QList<Bookmark>& rows)
{
    if (rows.size() == 1) {
        if (gotoBookmark(rows.first())) remove();
        return;
    }
    try {
        // Declared inside the try block, so it is ended before the handler reads the rows again.
        db::Tx tx(*m_a);
        for (Bookmark b : rows)
            if (gotoBookmark(b)) remove();
        tx.commit();
    } catch (...) {
        // The rows deleted before the failure are back: show them again.
        try {
            refresh();
        } catch (...) {
        }
        throw;
    }
}

// Without a key the WHERE would be empty, so that case is refused before any SQL is built.
void DataSet::deleteStoredRow(int b)
{
    if (m_keyFields.isEmpty())
        throw db::DbError(QStringLiteral("جدول %1 كليدي براي حذف ركورد ندارد").arg(m_updateTable));
    const db::Dialect& d = m_a->dialect();
    QStringList where;
    QVariantList values;
    for (const QString& k : m_keyFields) {
        const int f = fieldIndex(k);
        if (f < 0)
            throw db::DbError(QStringLiteral("ستون كليد %1 در اطلاعات خوانده شده نيست").arg(k));
        const QVariant key = bufferValue(b, f);
        if (key.isNull()) {
            where << d.quoteIdentifier(k) + QStringLiteral(" IS NULL");
        } else {
            where << d.quoteIdentifier(k) + QStringLiteral(" = ?");
            values << key;
        }
    }
    m_a->exec(QStringLiteral("DELETE FROM %1 WHERE %2")
                  .arg(d.quoteIdentifier(m_updateTable), where.join(QStringLiteral(" AND "))),
              values);
}

// Only marks the row. Taking it out would renumber the rows behind it, and m_view, m_own, m_odd
// and the bookmarks all depend on those numbers.
void DataSet::removeBufferRow(int bufferRow)
{
    m_gone[bufferRow] = 1;
    m_own.remove(bufferRow);
}

// ---- filtering and sorting ----

bool DataSet::accepts(int bufferRow) const
{
    if (!m_filtered) return true;
    const Record r(*this, bufferRow);
    if (!m_filter.isEmpty() && !m_filter.accepts(r)) return false;
    return !filterRecord || filterRecord(r);
}

// Lists the rows that are neither removed nor filtered out, sorts them and stands on the row of
// keep, or on the first row when it is 0 or no longer shown. It sends no signals; the callers do.
void DataSet::rebuildView(Bookmark keep)
{
    m_view.clear();
    m_view.reserve(bufferRowCount());
    for (int i = 0; i < bufferRowCount(); ++i)
        if (!isGone(i) && accepts(i)) m_view.append(i);
    sortView();
    int pos = keep ? rowOfBookmark(keep) : -1;
    if (pos < 0) pos = m_view.isEmpty() ? -1 : 0;
    m_cur = pos;
}

// Reorders m_view only. With no sort field, or one the set does not have, the rows stay in buffer
// order.
void DataSet::sortView()
{
    if (m_sortField.isEmpty()) return;
    const int f = fieldIndex(m_sortField);
    if (f < 0) return;
    const FieldKind kind = m_fields[f].kind;
    const bool desc = m_sortOrder == Qt::DescendingOrder;
    if (kind == FieldKind::Text || kind == FieldKind::Memo) {
        // Persian alphabetical order, as the database's collation sorts.
        static const QCollator collator = [] {
            QCollator c(QLocale(QLocale::Persian, QLocale::Iran));
            c.setCaseSensitivity(Qt::CaseInsensitive);
            return c;
        }();
        struct Item {
            int row;
            bool null;
            QCollatorSortKey key;
        };
        std::vector<Item> items;
        items.reserve(m_view.size());
        for (int b : std::as_const(m_view)) {
            const QVariant v = bufferValue(b, f);
            // A sort key is made once for each row, which is cheaper than collating the texts at
            // each comparison.
            items.push_back({b, v.isNull(), collator.sortKey(v.toString())});
        }
        // Nulls come first in ascending order and last in descending. The sort is stable and equal
        // rows compare as neither before nor after, so they keep their buffer order in both
        // directions.
        std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
            const int c = a.null || b.null ? (a.null == b.null ? 0 : (a.null ? -1 : 1))
                                           : a.key.compare(b.key);
            return desc ? c > 0 : c < 0;
        });
        for (int i = 0; i < int(items.size()); ++i)
            m_view[i] = items[i].row;
        return;
    }
    // Each value read once, not at every comparison.
    std::vector<std::pair<int, QVariant>> items;
    items.reserve(m_view.size());
    for (int b : std::as_const(m_view))
        items.emplace_back(b, bufferValue(b, f));
    std::stable_sort(items.begin(), items.end(), [&](const auto& a, const auto& b) {
        const int c = compareFieldValues(kind, a.second, b.second);
        return desc ? c > 0 : c < 0;
    });
    for (int i = 0; i < int(items.size()); ++i)
        m_view[i] = items[i].first;
}

// While filtering is off the conditions are only kept; setFiltered(true) puts them to use.
void DataSet::setFilter(const FilterConditions& conditions)
{
    m_filter = conditions;
    if (m_filtered) refilter();
}

void DataSet::setFiltered(bool filtered)
{
    // Setting true again is let through on purpose of rebuilding: it applies a filterRecord whose
    // answers have changed.
    if (filtered == m_filtered && !filtered) return;
    m_filtered = filtered;
    refilter();
}

void DataSet::refilter()
{
    // On a closed set the sort and filter settings are just remembered, and the next open()
    // applies them.
    if (!isActive()) return;
    checkBrowseMode();
    // Taken after checkBrowseMode, so it does not name a new row that has just been cancelled.
    const Bookmark keep = bookmark();
    const int oldRow = m_cur;
    rebuildView(keep);
    m_bof = m_cur <= 0;
    m_eof = m_view.isEmpty();
    touch();
    emit rowsReset();
    emit currentChanged(m_cur);
    // Called only when the position or the row itself has changed; a rebuild that ends on the same
    // row in the same place is no scroll.
    if (afterScroll && (m_cur != oldRow || bookmark() != keep)) afterScroll(*this);
}

void DataSet::setSort(const QString& field, Qt::SortOrder order)
{
    m_sortField = field;
    m_sortOrder = order;
    refilter();
}

// The rebuild starts from buffer order, so clearing the field is enough to bring back the order in
// which the rows were read.
void DataSet::clearSort()
{
    m_sortField.clear();
    refilter();
}
