/*
 * Runs statements straight through libpq while giving values the types Qt's PostgreSQL driver
 * would give. Parameters are turned into text by Values, the server answers in text form, and the
 * column types decide how that text is read back. Results go either into a Rows object through
 * take() or, without building a row, to a callback through PqCells. Each PGresult is owned here
 * and has to be cleared on success, on a server error and when a callback throws.
 */
#include "db/pq_statement.h"

#include "db/db_error.h"
#include "db/pq_library.h"
#include "db/row_cells.h"
#include "db/rows.h"
#include "db/sql_tokenizer.h"
#include "db/sqlite_direct.h"
#include "db/values.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <charconv>
#include <cmath>
#include <vector>

namespace db::pq
{

namespace
{

// Type numbers of the server's built-in types, as the server's catalog has them.
enum : Oid {
    kBool = 16,
    kBytea = 17,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kRegproc = 24,
    kOid = 26,
    kXid = 28,
    kCid = 29,
    kFloat4 = 700,
    kFloat8 = 701,
    kAbstime = 702,
    kReltime = 703,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestampTz = 1184,
    kTimeTz = 1266,
    kNumeric = 1700,
};

// The type Qt's driver gives a column of the server's type.
QMetaType::Type typeOf(Oid oid)
{
    switch (oid) {
    case kBool:
        return QMetaType::Bool;
    case kInt8:
        return QMetaType::LongLong;
    case kInt2:
    case kInt4:
    case kOid:
    case kRegproc:
    case kXid:
    case kCid:
        return QMetaType::Int;
    // An exact numeric becomes a double as well, so digits beyond a double's precision are
    // rounded.
    case kNumeric:
    case kFloat4:
    case kFloat8:
        return QMetaType::Double;
    case kAbstime:
    case kReltime:
    case kDate:
        return QMetaType::QDate;
    case kTime:
    case kTimeTz:
        return QMetaType::QTime;
    case kTimestamp:
    case kTimestampTz:
        return QMetaType::QDateTime;
    case kBytea:
        return QMetaType::QByteArray;
    // Types not listed, such as text, varchar, uuid or json, are handed on as the text the server
    // sent.
    default:
        return QMetaType::QString;
    }
}

// Date-times already read in one result, by their text: a column holds few distinct ones,
// and reading one in local time costs more than the rest of its row.
class DateTimes
{
public:
    QVariant read(const char* val, int length)
    {
        // The lookup key borrows the result's bytes, so a hit costs no allocation.
        const QByteArray key = QByteArray::fromRawData(val, length);
        auto found = m_read.constFind(key);
        if (found != m_read.cend()) return *found;
        // Bounds the memory used by a column of mostly distinct times: at 4096 entries the whole
        // cache is dropped and filled afresh.
        if (m_read.size() >= 4096) m_read.clear();
        QString text = QString::fromLatin1(val, length);
        if (!text.endsWith(u'Z') && text.size() > 2) {
            // The server may shorten a zone offset to its hours, and it is completed for the ISO
            // parser: 2024-01-05 10:20:30+03 becomes ...+03:00. With +03:30, or without a zone,
            // the third character from the end is no sign and the text stays as it is.
            const qsizetype pos = text.size() - 3;
            if (text[pos] == u'+' || text[pos] == u'-') text.append(QLatin1String(":00"));
        }
        const QVariant v(QDateTime::fromString(text, Qt::ISODate));
        // The stored key is a deep copy, because val points into a result that the cache must not
        // depend on.
        m_read.insert(QByteArray(val, length), v);
        return v;
    }

private:
    QHash<QByteArray, QVariant> m_read;
};

// One value in the server's text form, as Qt's driver reads it.
QVariant valueOf(const Library& lib, const PGresult* res, int row, int column, QMetaType::Type type,
                 DateTimes& dates)
{
    // A NULL keeps the column's type: the variant is null but still says what it would have held.
    if (lib.getisnull(res, row, column)) return QVariant(QMetaType(type));
    const char* val = lib.getvalue(res, row, column);
    const int length = lib.getlength(res, row, column);
    switch (type) {
    case QMetaType::Bool:
        return QVariant(val[0] == 't');
    case QMetaType::QString:
        return QString::fromUtf8(val, length);
    case QMetaType::LongLong: {
        const QByteArray digits = QByteArray::fromRawData(val, length);
        // Text without a minus sign is read as unsigned, so the variant's own type depends on the
        // value's sign although the column is typed LongLong.
        return val[0] == '-' ? QVariant(digits.toLongLong()) : QVariant(digits.toULongLong());
    }
    case QMetaType::Int:
        return QVariant(int(std::strtol(val, nullptr, 10)));
    case QMetaType::Double: {
        bool ok = false;
        double d = QByteArray::fromRawData(val, length).toDouble(&ok);
        // The server's words for the special values are matched here when the number parser does
        // not take them; any other unreadable text gives an invalid variant.
        if (!ok) {
            if (qstricmp(val, "NaN") == 0)
                d = qQNaN();
            else if (qstricmp(val, "Infinity") == 0)
                d = qInf();
            else if (qstricmp(val, "-Infinity") == 0)
                d = -qInf();
            else
                return QVariant();
        }
        return QVariant(d);
    }
    case QMetaType::QDate:
        return QVariant(QDate::fromString(QString::fromLatin1(val, length), Qt::ISODate));
    case QMetaType::QTime:
        return QVariant(QTime::fromString(QString::fromLatin1(val, length), Qt::ISODate));
    case QMetaType::QDateTime:
        return dates.read(val, length);
    case QMetaType::QByteArray: {
        size_t size = 0;
        unsigned char* data = lib.unescapeBytea(reinterpret_cast<const unsigned char*>(val), &size);
        // Copied first, because the decoded buffer was allocated by libpq and has to be released
        // through libpq's own freemem.
        QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
        lib.freemem(data);
        return QVariant(bytes);
    }
    default:
        return QVariant(QString::fromUtf8(val, length));
    }
}

void appendNumber(QByteArray& out, qint64 n)
{
    // The longest qint64, -9223372036854775808, has 20 characters, so the conversion cannot run
    // out of room.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end - digits);
}

// The values in the server's text form; a null value has no text.
class Values
{
public:
    explicit Values(const QVariantList& params)
    {
        const qsizetype n = params.size();
        // All three arrays get their final size up front and start as nulls. The pointers lead
        // into m_texts, so this object must live until the libpq call that uses them has returned.
        m_texts.resize(size_t(n));
        m_pointers.resize(size_t(n), nullptr);
        m_lengths.resize(size_t(n), 0);
        for (qsizetype i = 0; i < n; ++i) {
            // Refused before conversion, since a set of rows has no single text form to send.
            if (isSqliteRowsValue(params[i]))
                throw DbError(QStringLiteral("rows as a parameter need a kept statement"));
            const QVariant v = toDbValue(params[i], Driver::PostgreSQL);
            // The pointer stays null, which is how libpq is told to send an SQL NULL.
            if (bindsAsNull(v)) continue;
            QByteArray& text = m_texts[size_t(i)];
            switch (v.typeId()) {
            case QMetaType::QString:
                // The type was just checked, so the string is read in place instead of being
                // copied out of the variant.
                text = static_cast<const QString*>(v.constData())->toUtf8();
                break;
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::Short:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::UShort:
            case QMetaType::Char:
            case QMetaType::SChar:
            case QMetaType::UChar:
                appendNumber(text, v.toLongLong());
                break;
            case QMetaType::ULongLong:
            case QMetaType::ULong:
                // Kept apart from the signed types: a value above the qint64 maximum would turn
                // negative in appendNumber().
                text = QByteArray::number(v.toULongLong());
                break;
            case QMetaType::Bool:
                // The server reads 1 and 0 as booleans, and the same text also suits an integer
                // column.
                text = v.toBool() ? "1" : "0";
                break;
            case QMetaType::Double:
            case QMetaType::Float: {
                const double d = v.toDouble();
                // NaN and the infinities are written in the server's spelling; other numbers get
                // the fewest digits that read back as the same double, so 0.1 is sent as 0.1.
                if (std::isnan(d))
                    text = "NaN";
                else if (std::isinf(d))
                    text = d < 0 ? "-Infinity" : "Infinity";
                else
                    text = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
                break;
            }
            case QMetaType::QByteArray:
                // The server's hex form of bytea: the bytes 01 and FF are sent as \x01ff.
                text = "\\x" + static_cast<const QByteArray*>(v.constData())->toHex();
                break;
            case QMetaType::QTime:
                text = v.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1();
                break;
            default:
                text = v.toString().toUtf8();
            }
            // An empty text is a value, not a null.
            if (text.isNull()) text = QByteArray("", 0);
            // Taken after the last change to the text, since an assignment could move its buffer.
            m_pointers[size_t(i)] = text.constData();
            m_lengths[size_t(i)] = int(text.size());
        }
    }
    int count() const { return int(m_texts.size()); }
    const char* const* values() const { return m_pointers.data(); }
    const int* lengths() const { return m_lengths.data(); }

private:
    std::vector<QByteArray> m_texts;
    std::vector<const char*> m_pointers;
    std::vector<int> m_lengths;
};

// Throws DbError for a failed result (clearing it).
void checkResult(pg_conn* pg, PGresult* res)
{
    const Library& lib = library();
    // No result at all, as when libpq runs out of memory, counts as a fatal error. An empty query
    // or a COPY state is refused as well, because neither of the two accepted statuses covers it.
    const ExecStatusType status = res ? lib.resultStatus(res) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        // The text as Qt's driver gives it: the connection's message and the SQLSTATE.
        QString text = QString::fromUtf8(lib.errorMessage(pg));
        QString code;
        if (res) {
            const char* state = lib.resultErrorField(res, PG_DIAG_SQLSTATE);
            code = QString::fromLatin1(state ? state : "");
            if (text.trimmed().isEmpty()) text = QString::fromUtf8(lib.resultErrorMessage(res));
            text += QStringLiteral("(%1)").arg(code);
        }
        // Cleared here because the callers give up the result once this function throws; the state
        // it pointed to is already copied into code.
        lib.clear(res);
        text = text.trimmed();
        if (text.isEmpty()) text = QStringLiteral("unknown database error");
        throw DbError(text, code);
    }
}

// Hands over the rows of a result that did not fail, one at a time.
void eachRow(PGresult* res, const std::function<void(const QStringList&, int)>& columnsRead,
             const std::function<void(const QVariantList&)>& rowRead)
{
    const Library& lib = library();
    const int columns = lib.nfields(res);
    const int count = lib.ntuples(res);
    QStringList names;
    names.reserve(columns);
    std::vector<QMetaType::Type> types(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        names << QString::fromUtf8(lib.fname(res, c));
        // Types are worked out once per column, not again for each cell.
        types[size_t(c)] = typeOf(lib.ftype(res, c));
    }
    // Called before the first row and also when there are none, so the receiver learns the column
    // names of an empty result.
    columnsRead(names, count);
    DateTimes dates;
    QVariantList row;
    for (int r = 0; r < count; ++r) {
        // The list is reused. A receiver that stored the row holds an implicitly shared copy,
        // which clearing does not touch.
        row.clear();
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row << valueOf(lib, res, r, c, types[size_t(c)], dates);
        rowRead(row);
    }
}

// A row of a result read in place: whole numbers and reals from their text, texts as they
// came.
class PqCells final : public RowCells
{
public:
    // Keeps references and a bare result pointer, so the result, both vectors and the date cache
    // must outlive this object.
    PqCells(const Library& lib, const PGresult* res, const std::vector<QMetaType::Type>& types,
            const std::vector<Kind>& kinds, DateTimes& dates)
        : m_lib(lib), m_res(res), m_types(types), m_kinds(kinds), m_dates(dates)
    {
    }
    void setRow(int row) { m_row = row; }
    Kind kind(int column) const override
    {
        // NULL is tested per cell, ahead of the column's fixed kind.
        return m_lib.getisnull(m_res, m_row, column) ? Kind::Null : m_kinds[size_t(column)];
    }
    qint64 integer(int column) const override
    {
        const QByteArrayView text = utf8(column);
        // Text that does not start with a number leaves n at 0, so callers should check kind()
        // first.
        qint64 n = 0;
        std::from_chars(text.data(), text.data() + text.size(), n);
        return n;
    }
    double real(int column) const override
    {
        const QByteArrayView text = utf8(column);
        double d = 0;
        // What from_chars refuses, such as a number outside a double's range, is read again by the
        // same conversion that value() uses.
        if (std::from_chars(text.data(), text.data() + text.size(), d).ec == std::errc()) return d;
        return valueOf(m_lib, m_res, m_row, column, QMetaType::Double, m_dates).toDouble();
    }
    QByteArrayView utf8(int column) const override
    {
        // The view points into the result, so it becomes invalid once the result is cleared.
        return QByteArrayView(m_lib.getvalue(m_res, m_row, column),
                              m_lib.getlength(m_res, m_row, column));
    }
    QVariant value(int column) const override
    {
        // Goes through the conversion eachRow() uses, so both ways of reading give the same
        // variant for a cell.
        return valueOf(m_lib, m_res, m_row, column, m_types[size_t(column)], m_dates);
    }

private:
    const Library& m_lib;
    const PGresult* m_res;
    const std::vector<QMetaType::Type>& m_types;
    const std::vector<Kind>& m_kinds;
    DateTimes& m_dates;
    int m_row = 0;
};

void eachRowCells(PGresult* res, const std::function<void(const QStringList&, int)>& columnsRead,
                  const std::function<void(const RowCells&)>& rowRead)
{
    const Library& lib = library();
    const int columns = lib.nfields(res);
    const int count = lib.ntuples(res);
    QStringList names;
    names.reserve(columns);
    std::vector<QMetaType::Type> types(static_cast<size_t>(columns));
    std::vector<RowCells::Kind> kinds(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        names << QString::fromUtf8(lib.fname(res, c));
        const Oid oid = lib.ftype(res, c);
        types[size_t(c)] = typeOf(oid);
        // The kind tells which accessor fits. Booleans, dates, bytea and oid columns are Other and
        // are read through value(), even though an oid is typed Int above.
        kinds[size_t(c)] = oid == kInt2 || oid == kInt4 || oid == kInt8 ? RowCells::Kind::Integer
                           : oid == kFloat4 || oid == kFloat8 || oid == kNumeric
                               ? RowCells::Kind::Real
                           : types[size_t(c)] == QMetaType::QString ? RowCells::Kind::Text
                                                                    : RowCells::Kind::Other;
    }
    columnsRead(names, count);
    DateTimes dates;
    PqCells cells(lib, res, types, kinds, dates);
    for (int r = 0; r < count; ++r) {
        // One object serves all rows and is only moved on, so a receiver must copy what it needs
        // before returning.
        cells.setRow(r);
        rowRead(cells);
    }
}

// The result's rows, or DbError for a failed one; the result is cleared either way.
qint64 take(pg_conn* pg, PGresult* res, Rows* rows)
{
    const Library& lib = library();
    // On failure this clears the result and throws, so the caller's Rows keep their former
    // content.
    checkResult(pg, res);
    qint64 changed = 0;
    if (rows) {
        rows->columns.clear();
        rows->values.clear();
        try {
            eachRow(
                res,
                [&](const QStringList& names, int count) {
                    rows->columns = names;
                    rows->values.reserve(count);
                },
                [&](const QVariantList& row) { rows->values << row; });
        } catch (...) {
            // Storing the rows can throw too, for lack of memory; the result is released before
            // the exception goes on.
            lib.clear(res);
            throw;
        }
    } else {
        const char* tuples = lib.cmdTuples(res);
        // The count arrives as text: "3" after an UPDATE of three rows, but empty for a command
        // such as CREATE TABLE, which yields 0. When rows were asked for, the function returns 0
        // instead of a count.
        changed = tuples && *tuples ? QByteArray(tuples).toLongLong() : 0;
    }
    lib.clear(res);
    return changed;
}

} // namespace

QByteArray numberedStatement(const QString& sql)
{
    // Without a question mark there is nothing to number, so the tokenizer is skipped.
    if (!sql.contains(u'?')) return sql.toUtf8();
    QString out;
    out.reserve(sql.size() + 8);
    int count = 0;
    // Working on tokens keeps a ? inside a string or comment from being counted: a = ? AND b = '?'
    // becomes a = $1 AND b = '?'. Unlike oneStatementText(), this leaves such a ? in place and
    // refuses nothing.
    for (const SqlToken& t : tokenizeSql(sql, SqlDialect::Postgres)) {
        const QStringView text = t.text(sql);
        if (t.kind == SqlTokenKind::Parameter && text == u"?")
            out += u'$' + QString::number(++count);
        else
            out += text;
    }
    return out.toUtf8();
}

qint64 runUnnamed(pg_conn* pg, const QByteArray& text, const QVariantList& params, Rows* rows)
{
    const Library& lib = library();
    const Values values(params);
    // The null type list lets the server infer the parameter types, and the closing 0 asks for
    // text results, the form valueOf() reads.
    return take(pg,
                lib.execParams(pg, text.constData(), values.count(), nullptr, values.values(),
                               values.lengths(), nullptr, 0),
                rows);
}

void runUnnamedCells(pg_conn* pg, const QByteArray& text, const QVariantList& params,
                     const std::function<void(const QStringList&, int)>& columns,
                     const std::function<void(const RowCells&)>& row)
{
    const Library& lib = library();
    const Values values(params);
    PGresult* res = lib.execParams(pg, text.constData(), values.count(), nullptr, values.values(),
                                   values.lengths(), nullptr, 0);
    // Stays outside the try block: it clears a failed result itself, and the handler below would
    // clear it a second time.
    checkResult(pg, res);
    try {
        eachRowCells(res, columns, row);
    } catch (...) {
        // The callbacks belong to the caller and may throw, so the result is released on that path
        // too.
        lib.clear(res);
        throw;
    }
    lib.clear(res);
}

void prepareNamed(pg_conn* pg, const QByteArray& name, const QByteArray& text)
{
    // Nothing runs yet; the statement stays on this connection under its name until it is
    // deallocated or the session ends. Preparing a name already in use fails with a DbError.
    take(pg, library().prepare(pg, name.constData(), text.constData(), 0, nullptr), nullptr);
}

qint64 runNamed(pg_conn* pg, const QByteArray& name, const QVariantList& params, Rows* rows)
{
    const Library& lib = library();
    const Values values(params);
    // The number of values must match the parameters of the prepared text, or the server refuses
    // the call.
    return take(pg,
                lib.execPrepared(pg, name.constData(), values.count(), values.values(),
                                 values.lengths(), nullptr, 0),
                rows);
}

bool outsideTransaction(pg_conn* pg)
{
    // An open transaction, a failed one awaiting rollback, a command still running and a broken
    // connection all give false.
    return library().transactionStatus(pg) == PQTRANS_IDLE;
}

} // namespace db::pq
