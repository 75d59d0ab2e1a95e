/*
 * Hands Qt values straight to SQLite, one at a time as parameters or many at once as the table
 * rz_rows(?). storedForm() settles how a value is stored for both routes, so a value arrives the
 * same either way. For whole rows, sqliteRowsValue() wraps them in a QVariant, bindSqliteValue()
 * binds a pointer to them, and rowsFilter() fetches that pointer when the scan starts.
 * installSqliteRows() must have run on the connection before a statement using rz_rows is
 * prepared. The bound rows are not copied, so the QVariant has to live as long as the statement
 * reads them.
 */
#include "db/sqlite_direct.h"

#include "db/db_error.h"
#include "db/values.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <sqlite3.h>

namespace db
{

namespace
{

// A type of its own, so that rows can be told from ordinary values by metatype; copies of the
// QVariant share one set of rows.
struct RowsRef {
    std::shared_ptr<const SqliteRows> rows;
};

// Both the table's name in SQL and the type tag of the bound pointer. SQLite gives the pointer
// back only to a reader naming the same tag, so binding and rowsFilter() must both use this.
const char* const kRowsPointer = "rz_rows";

// A value in the form SQLite keeps it, as Qt's driver binds it; its text or blob is the
// value's own, or one made for it and held here.
struct StoredForm {
    enum Kind { Null, Integer, Real, Text, Blob } kind = Null;
    qint64 integer = 0;
    double real = 0;
    QVariant held;
    const void* data = nullptr;
    // Counted in bytes: a text of 5 UTF-16 units has 10.
    int bytes = 0;
};

// `text` as SQLite keeps it; its characters stay where they are as long as the text lives, and
// `held` (which holds the text, when given) lives as long as the form.
StoredForm textForm(const QString& text, QVariant held = {})
{
    StoredForm f;
    // A null string becomes NULL, while an empty one stays a text of 0 bytes.
    if (text.isNull()) return f;
    f.kind = StoredForm::Text;
    f.data = text.utf16();
    f.bytes = int(text.size() * 2);
    f.held = std::move(held);
    return f;
}

// For a blob or a string the form points into `value` itself, so `value` must outlive it. Types
// without a case of their own are stored as the text toString() gives.
StoredForm storedForm(const QVariant& value)
{
    StoredForm f;
    if (bindsAsNull(value)) return f;
    const void* p = value.constData();
    switch (value.typeId()) {
    case QMetaType::Int:
        f.kind = StoredForm::Integer;
        f.integer = *static_cast<const int*>(p);
        return f;
    case QMetaType::LongLong:
        f.kind = StoredForm::Integer;
        f.integer = *static_cast<const qlonglong*>(p);
        return f;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        f.kind = StoredForm::Integer;
        f.integer = value.toLongLong();
        return f;
    case QMetaType::Bool:
        f.kind = StoredForm::Integer;
        f.integer = *static_cast<const bool*>(p) ? 1 : 0;
        return f;
    case QMetaType::Double:
    case QMetaType::Float:
        f.kind = StoredForm::Real;
        f.real = value.toDouble();
        return f;
    case QMetaType::QByteArray: {
        const QByteArray* b = static_cast<const QByteArray*>(p);
        f.kind = StoredForm::Blob;
        f.data = b->constData();
        f.bytes = int(b->size());
        return f;
    }
    case QMetaType::QString:
        return textForm(*static_cast<const QString*>(p));
    case QMetaType::QDate:
    case QMetaType::QDateTime: {
        QVariant v = toDbValue(value, Driver::SQLite);
        if (v.isNull()) return f;
        const QString text = v.toString();
        return textForm(text, std::move(v));
    }
    default: {
        // The text has to be held: v and `text` share the same characters, so they stay alive in
        // the form after `text` is gone. Pointing at value.toString() alone would leave the
        // pointer dangling.
        QVariant v(value.toString());
        const QString text = v.toString();
        return textForm(text, std::move(v));
    }
    }
}

// The table rz_rows(?): one row for each row of the SqliteRows bound to its hidden column.
struct RowsCursor {
    // Must stay the first member: SQLite hands back the address of this base, and the callbacks
    // cast it to RowsCursor.
    sqlite3_vtab_cursor base;
    const SqliteRows* rows = nullptr;
    qint64 row = 0;
    // The index after the last row to give. For a lookup of place 4, row is 4 and this is 5,
    // however many rows are bound.
    qint64 count = 0;
};

int rowsConnect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** out, char**)
{
    QByteArray schema("CREATE TABLE x(");
    // With three columns the schema would read x(c0, c1, c2, rz_rows HIDDEN). The hidden column
    // comes last, so its index is kSqliteRowsColumns, which rowsBestIndex() relies on.
    for (int i = 0; i < kSqliteRowsColumns; ++i)
        schema += 'c' + QByteArray::number(i) + ", ";
    schema += "rz_rows HIDDEN)";
    const int rc = sqlite3_declare_vtab(db, schema.constData());
    if (rc != SQLITE_OK) return rc;
    // Allocated by SQLite's own allocator because rowsDisconnect() frees it with sqlite3_free().
    auto* vtab = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
    if (!vtab) return SQLITE_NOMEM;
    *vtab = {};
    *out = vtab;
    return SQLITE_OK;
}

int rowsDisconnect(sqlite3_vtab* vtab)
{
    sqlite3_free(vtab);
    return SQLITE_OK;
}

int rowsBestIndex(sqlite3_vtab*, sqlite3_index_info* info)
{
    // The rows are the bound parameter of the hidden column; without it there is no table.
    int rows = -1, place = -1;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (c.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
        if (c.iColumn == kSqliteRowsColumns) {
            // The parameter is not available in this join order; refusing the plan makes SQLite
            // try another.
            if (!c.usable) return SQLITE_CONSTRAINT;
            rows = i;
        } else if (c.iColumn == -1 && c.usable) {
            place = i;
        }
    }
    if (rows < 0) return SQLITE_CONSTRAINT;
    // argvIndex counts from 1, so the rows arrive in rowsFilter() as argv[0] and the place as
    // argv[1]. With omit set SQLite need not test the condition again, so rowsFilter() has to
    // match the place exactly.
    info->aConstraintUsage[rows].argvIndex = 1;
    info->aConstraintUsage[rows].omit = 1;
    if (place >= 0) {
        // One row by its place (the rowid).
        info->aConstraintUsage[place].argvIndex = 2;
        info->aConstraintUsage[place].omit = 1;
        info->idxNum = 1;
        info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
        info->estimatedCost = 1;
        info->estimatedRows = 1;
        return SQLITE_OK;
    }
    // Planned as many rows, so that a join over them is indexed (the number is known only
    // once the rows are bound; a small guess let the planner scan a CTE of them once for
    // each of its rows).
    info->estimatedCost = 10000;
    info->estimatedRows = 10000;
    return SQLITE_OK;
}

int rowsOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out)
{
    // The form of new that does not throw, since an exception must not pass through SQLite's C
    // code.
    auto* cursor = new (std::nothrow) RowsCursor{};
    if (!cursor) return SQLITE_NOMEM;
    *out = &cursor->base;
    return SQLITE_OK;
}

int rowsClose(sqlite3_vtab_cursor* cursor)
{
    delete reinterpret_cast<RowsCursor*>(cursor);
    return SQLITE_OK;
}

int rowsFilter(sqlite3_vtab_cursor* base, int idxNum, const char*, int argc, sqlite3_value** argv)
{
    auto* cursor = reinterpret_cast<RowsCursor*>(base);
    // Gives null for anything but a pointer bound under this tag, and the table is then empty.
    // SQLite may call this many times on one cursor, as in a join, so all the state is set anew.
    cursor->rows =
        argc > 0 ? static_cast<const SqliteRows*>(sqlite3_value_pointer(argv[0], kRowsPointer))
                 : nullptr;
    cursor->row = 0;
    // Only whole rows count: 7 values at width 3 make 2 rows. A width of 0 gives no rows instead
    // of a division by zero.
    cursor->count = cursor->rows && cursor->rows->width > 0
                        ? cursor->rows->values.size() / cursor->rows->width
                        : 0;
    if (idxNum == 1 && argc > 1) {
        // As rowid = value compares: a real of a whole number finds its row too.
        const int type = sqlite3_value_numeric_type(argv[1]);
        const double real = type == SQLITE_FLOAT ? sqlite3_value_double(argv[1]) : 0;
        // 2.0 finds row 2, while 2.5 does not survive the round trip through qint64 and finds
        // none. Below 9e15 a double holds whole numbers exactly and the conversion cannot
        // overflow.
        const qint64 place =
            type == SQLITE_INTEGER ? sqlite3_value_int64(argv[1])
            : type == SQLITE_FLOAT && real >= 0 && real < 9e15 && real == double(qint64(real))
                ? qint64(real)
                : -1;
        if (place >= 0 && place < cursor->count) {
            cursor->row = place;
            cursor->count = place + 1;
        } else {
            cursor->count = 0;
        }
    }
    return SQLITE_OK;
}

int rowsNext(sqlite3_vtab_cursor* base)
{
    ++reinterpret_cast<RowsCursor*>(base)->row;
    return SQLITE_OK;
}

int rowsEof(sqlite3_vtab_cursor* base)
{
    const auto* cursor = reinterpret_cast<RowsCursor*>(base);
    return cursor->row >= cursor->count;
}

int rowsColumn(sqlite3_vtab_cursor* base, sqlite3_context* context, int column)
{
    const auto* cursor = reinterpret_cast<RowsCursor*>(base);
    // Columns beyond the width of the bound rows read as NULL, so narrower rows fit the same
    // table.
    if (column >= cursor->rows->width) {
        sqlite3_result_null(context);
        return SQLITE_OK;
    }
    // Values lie row after row: at width 3, row 2, column 1 is value 7.
    const StoredForm f =
        storedForm(cursor->rows->values.at(cursor->row * cursor->rows->width + column));
    switch (f.kind) {
    case StoredForm::Null:
        sqlite3_result_null(context);
        break;
    case StoredForm::Integer:
        sqlite3_result_int64(context, f.integer);
        break;
    case StoredForm::Real:
        sqlite3_result_double(context, f.real);
        break;
    case StoredForm::Text:
        // SQLite must take its own copy, because the characters may be held only by `f`, which
        // ends with this call.
        sqlite3_result_text16(context, f.data, f.bytes, SQLITE_TRANSIENT);
        break;
    case StoredForm::Blob:
        sqlite3_result_blob(context, f.data, f.bytes, SQLITE_TRANSIENT);
        break;
    }
    return SQLITE_OK;
}

// The rowid is the row's place counted from 0, the same number that rowsFilter() looks up.
int rowsRowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid)
{
    *rowid = reinterpret_cast<RowsCursor*>(base)->row;
    return SQLITE_OK;
}

// Callbacks not set here stay null; with no xUpdate the table can only be read.
sqlite3_module rowsModule()
{
    sqlite3_module m{};
    m.xConnect = rowsConnect; // no xCreate: a table-valued function only
    m.xBestIndex = rowsBestIndex;
    m.xDisconnect = rowsDisconnect;
    m.xOpen = rowsOpen;
    m.xClose = rowsClose;
    m.xFilter = rowsFilter;
    m.xNext = rowsNext;
    m.xEof = rowsEof;
    m.xColumn = rowsColumn;
    m.xRowid = rowsRowid;
    return m;
}

} // namespace

sqlite3* sqliteHandleOf(const QSqlDatabase& db)
{
    const QVariant h = db.driver()->handle();
    // The type is checked before the cast below, which would otherwise read another driver's
    // handle as a SQLite pointer. The variant holds the pointer itself, hence the extra
    // dereference.
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        throw DbError(QStringLiteral("no SQLite connection"));
    return *static_cast<sqlite3* const*>(h.constData());
}

int bindSqliteValue(sqlite3_stmt* stmt, int index, const QVariant& value)
{
    // Has to come before storedForm(), which would treat the rows as an unknown type and bind a
    // text. The null destructor leaves ownership with the QVariant.
    if (value.metaType() == QMetaType::fromType<RowsRef>())
        return sqlite3_bind_pointer(
            stmt, index,
            const_cast<SqliteRows*>(static_cast<const RowsRef*>(value.constData())->rows.get()),
            kRowsPointer, nullptr);
    const StoredForm f = storedForm(value);
    switch (f.kind) {
    case StoredForm::Null:
        return sqlite3_bind_null(stmt, index);
    case StoredForm::Integer:
        return sqlite3_bind_int64(stmt, index, f.integer);
    case StoredForm::Real:
        return sqlite3_bind_double(stmt, index, f.real);
    case StoredForm::Text:
        return sqlite3_bind_text16(stmt, index, f.data, f.bytes, SQLITE_TRANSIENT);
    case StoredForm::Blob:
        return sqlite3_bind_blob(stmt, index, f.data, f.bytes, SQLITE_TRANSIENT);
    }
    return SQLITE_MISUSE;
}

// Takes the rows by value and moves them in, so a caller that moves its own copies no values.
QVariant sqliteRowsValue(SqliteRows rows)
{
    return QVariant::fromValue(RowsRef{std::make_shared<const SqliteRows>(std::move(rows))});
}

bool isSqliteRowsValue(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<RowsRef>();
}

void installSqliteRows(sqlite3* handle)
{
    // Static because SQLite keeps the pointer to the module, not a copy, and uses it for as long
    // as the connection has it registered.
    static const sqlite3_module module = rowsModule();
    sqlite3_create_module_v2(handle, kRowsPointer, &module, nullptr, nullptr);
}

} // namespace db
