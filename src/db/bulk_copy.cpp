/*
 * Writes many rows into one table, by COPY FROM STDIN on PostgreSQL and by one prepared INSERT on
 * SQLite. BulkInsert picks the way from the dialect; the caller then calls put() for each row and
 * finish() once at the end. On SQLite a bad row throws from its own put(). On PostgreSQL rows are
 * gathered as text and sent in pieces, so the server's errors surface only in finish(). A CopyIn
 * destroyed before finish() makes the server give up the whole copy.
 */
#include "db/bulk_copy.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "db/pq_library.h"
#include "db/sqlite_direct.h"
#include "db/values.h"

#include <QSqlDriver>
#include <charconv>
#include <cstring>
#include <sqlite3.h>

namespace db
{

namespace
{

// Checked after a row is added, so a piece may be longer than this by part of a row or more.
constexpr qsizetype kSendBytes = 8 * 1024;

PGconn* pgHandle(Connection& a)
{
    PGconn* pg = pq::handleOf(a.database());
    if (!pg) throw DbError(QStringLiteral("اتصال PostgreSQL باز نيست"));
    return pg;
}

// A text in COPY's text format: backslash, tab and line ends escaped.
void appendText(QByteArray& out, QByteArrayView text)
{
    // A text with nothing to escape is appended in one go; the loop by character runs only when it
    // is needed.
    bool plain = true;
    for (const char c : text)
        if (c == '\\' || c == '\t' || c == '\n' || c == '\r') {
            plain = false;
            break;
        }
    if (plain) {
        out += text;
        return;
    }
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

// A text in UTF-8 straight into `out`, escaped as appendText() does.
void appendString(QByteArray& out, const QString& s)
{
    // Kept per thread to spare building an encoder for each value. Stateless, so half a surrogate
    // pair at the end of one text does not carry over into the next.
    thread_local QStringEncoder utf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    const qsizetype at = out.size();
    // A UTF-16 unit takes at most three bytes in UTF-8 (a surrogate pair takes four for its two
    // units), so this room suffices; the excess is cut off after encoding.
    out.resize(at + s.size() * 3);
    char* end = utf8.appendToBuffer(out.data() + at, s);
    out.resize(end - out.constData());
    const char* text = out.constData();
    for (qsizetype i = at; i < out.size(); ++i) {
        const char c = text[i];
        if (c == '\\' || c == '\t' || c == '\n' || c == '\r') {
            // Copied out first, because appendText() writes over the same bytes. Looking byte by
            // byte is enough: the bytes of a multi-byte UTF-8 character are all 0x80 or above and
            // cannot equal one of these four.
            const QByteArray plain = out.sliced(at);
            out.resize(at);
            appendText(out, plain);
            return;
        }
    }
}

// A day at midnight as the binding writes it for PostgreSQL, "yyyy-MM-dd 00:00:00.000".
bool appendDay(QByteArray& out, const QDate& d)
{
    int year, month, day;
    d.getDate(&year, &month, &day);
    // Only years that fit four digits are written here. False leaves `out` untouched, so the
    // caller can still take the general conversion.
    if (!d.isValid() || year < 1 || year > 9999) return false;
    char text[23];
    char* at = text;
    const auto put = [&at](int number, int digits) {
        // Filled from the right, which gives leading zeros: 7 with two digits becomes "07".
        for (int i = digits - 1; i >= 0; --i, number /= 10)
            at[i] = char('0' + number % 10);
        at += digits;
    };
    put(year, 4);
    *at++ = '-';
    put(month, 2);
    *at++ = '-';
    put(day, 2);
    std::memcpy(at, " 00:00:00.000", 13);
    out.append(text, 23);
    return true;
}

void appendNumber(QByteArray& out, qint64 n)
{
    // The longest qint64, -9223372036854775808, takes 20 characters.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end - digits);
}

// One value in COPY's text format.
void appendValue(QByteArray& out, const QVariant& value)
{
    // Texts and whole numbers, the usual values, as they stand.
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString* s = static_cast<const QString*>(value.constData());
        // COPY reads \N as NULL and an empty field as an empty text, so the two stay apart.
        if (s->isNull())
            out += "\\N";
        else
            appendString(out, *s);
        return;
    }
    case QMetaType::QDate:
        if (!value.isNull() && appendDay(out, *static_cast<const QDate*>(value.constData())))
            return;
        // A null or out-of-range day goes on to toDbValue() below.
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
        if (value.isNull())
            out += "\\N";
        else
            appendNumber(out, value.toLongLong());
        return;
    }
    if (value.typeId() == QMetaType::QByteArray && !value.isNull()) {
        // bytea's hex form, its backslash escaped for COPY
        out += "\\\\x";
        // Hex digits need no escaping, so they skip appendText().
        out += static_cast<const QByteArray*>(value.constData())->toHex();
        return;
    }
    const QVariant v = toDbValue(value, Driver::PostgreSQL);
    // As the Qt drivers bind them: a null text is NULL too.
    if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isNull())) {
        out += "\\N";
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Double:
        // 17 significant digits are enough for a double to read back as the same value.
        appendText(out, QByteArray::number(v.toDouble(), 'g', 17));
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        appendNumber(out, v.toLongLong());
        return;
    default:
        appendText(out, v.toString().toUtf8());
    }
}

QString lastError(PGconn* pg)
{
    return QString::fromUtf8(pq::library().errorMessage(pg)).trimmed();
}

} // namespace

SqliteInsert::SqliteInsert(Connection& a, const QString& quotedTable,
                           const QStringList& quotedColumns)
    : m_utf8(quotedColumns.size())
{
    // insert() steps the statement on the SQLite handle itself, so the connection's gate is passed
    // here, once for all rows. If it throws, nothing has been prepared yet.
    a.passWriteGate(QStringLiteral("INSERT INTO %1").arg(quotedTable));
    sqlite3* db = sqliteHandleOf(a.database());
    QString marks = QStringLiteral("?");
    for (qsizetype c = 1; c < quotedColumns.size(); ++c)
        marks += QStringLiteral(", ?");
    const QByteArray sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(quotedTable, quotedColumns.join(u','), marks)
                               .toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK) {
        const QString error = QString::fromUtf8(sqlite3_errmsg(db));
        // The destructor does not run for a constructor that throws, so the statement is released
        // here; finalizing a null one does nothing.
        sqlite3_finalize(m_stmt);
        throw DbError(error);
    }
}

SqliteInsert::~SqliteInsert()
{
    sqlite3_finalize(m_stmt);
}

int SqliteInsert::bind(int column, const QVariant& value)
{
    // SQLite numbers its parameters from 1.
    const int index = column + 1;
    switch (value.typeId()) {
    case QMetaType::QString: {
        // In UTF-8, the database's encoding, through a buffer of the column kept from row to row.
        const QString& text = *static_cast<const QString*>(value.constData());
        if (text.isNull()) return sqlite3_bind_null(m_stmt, index);
        QByteArray& utf8 = m_utf8[size_t(column)];
        utf8.resize(text.size() * 3);
        const char* end = m_encoder.appendToBuffer(utf8.data(), text);
        // SQLITE_STATIC means SQLite keeps the pointer and makes no copy, so the bytes must stay
        // unchanged until the row is stepped. That is why each column has a buffer of its own: a
        // shared one would be overwritten by the next column.
        return sqlite3_bind_text(m_stmt, index, utf8.constData(), int(end - utf8.constData()),
                                 SQLITE_STATIC);
    }
    case QMetaType::Int:
        return value.isNull()
                   ? sqlite3_bind_null(m_stmt, index)
                   : sqlite3_bind_int64(m_stmt, index, *static_cast<const int*>(value.constData()));
    case QMetaType::LongLong:
        return value.isNull()
                   ? sqlite3_bind_null(m_stmt, index)
                   : sqlite3_bind_int64(m_stmt, index,
                                        *static_cast<const qlonglong*>(value.constData()));
    case QMetaType::QDate: {
        // A day at midnight in the stored form, "yyyy-MM-ddT00:00:00.000".
        const QDate* d = static_cast<const QDate*>(value.constData());
        // Leaves the switch for bindSqliteValue(), as other types do.
        if (!d->isValid() || d->year() < 1 || d->year() > 9999) break;
        QByteArray& text = m_utf8[size_t(column)];
        text.resize(23);
        char* out = text.data();
        const auto put = [&out](int number, int digits) {
            for (int i = digits - 1; i >= 0; --i, number /= 10)
                out[i] = char('0' + number % 10);
            out += digits;
        };
        int year, month, day;
        d->getDate(&year, &month, &day);
        put(year, 4);
        *out++ = '-';
        put(month, 2);
        *out++ = '-';
        put(day, 2);
        std::memcpy(out, "T00:00:00.000", 13);
        return sqlite3_bind_text(m_stmt, index, text.constData(), 23, SQLITE_STATIC);
    }
    }
    return bindSqliteValue(m_stmt, index, value);
}

bool SqliteInsert::insert(const QVariantList& row)
{
    bool bound = true;
    // A reset keeps the bindings, so a short row would otherwise repeat the earlier row's values
    // in its missing columns; cleared, they are NULL.
    if (row.size() < qsizetype(m_utf8.size())) sqlite3_clear_bindings(m_stmt);
    // Stops at the first value that fails to bind, and the row is then not stepped. A value past
    // the last column has no buffer in m_utf8 and bypasses bind().
    for (int c = 0; c < row.size() && bound; ++c)
        bound = c < int(m_utf8.size()) ? bind(c, row[c]) == SQLITE_OK
                                       : bindSqliteValue(m_stmt, c + 1, row[c]) == SQLITE_OK;
    const bool done = bound && sqlite3_step(m_stmt) == SQLITE_DONE;
    // Every row binds every column: the bindings are left for the next row to replace.
    sqlite3_reset(m_stmt);
    return done;
}

QString SqliteInsert::lastError() const
{
    // SQLite keeps the message of the connection's latest call, so read it right after the
    // insert() that failed.
    return QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_stmt)));
}

BulkInsert::BulkInsert(Connection& a, const QString& quotedTable, const QStringList& quotedColumns)
{
    // Exactly one of the two is filled, and put() relies on that when it uses m_sqlite without a
    // test.
    if (a.dialect().isPostgres())
        m_copy.emplace(a, quotedTable, quotedColumns);
    else
        m_sqlite.emplace(a, quotedTable, quotedColumns);
}

void BulkInsert::put(const QVariantList& row)
{
    if (m_copy)
        m_copy->put(row);
    else if (!m_sqlite->insert(row))
        throw DbError(m_sqlite->lastError());
}

void BulkInsert::finish()
{
    // On SQLite there is nothing left to send: each row was inserted by its put().
    if (m_copy) m_copy->finish();
}

CopyIn::CopyIn(Connection& a, const QString& quotedTable, const QStringList& quotedColumns)
    : m_pg(pgHandle(a)), m_pq(&pq::library())
{
    a.passWriteGate(QStringLiteral("INSERT INTO %1").arg(quotedTable));
    const QByteArray sql = QStringLiteral("COPY %1 (%2) FROM STDIN")
                               .arg(quotedTable, quotedColumns.join(u','))
                               .toUtf8();
    PGresult* started = m_pq->exec(m_pg, sql.constData());
    // This status means the server now waits for rows; anything else, such as the error for an
    // unknown table, ends the attempt.
    const bool ready = m_pq->resultStatus(started) == PGRES_COPY_IN;
    m_pq->clear(started);
    if (!ready) throw DbError(lastError(m_pg));
    // Room beyond the sending size, so that the row that crosses it seldom makes the buffer grow.
    m_data.reserve(kSendBytes + 4096);
}

CopyIn::~CopyIn()
{
    if (!m_open) return;
    // A message in place of null makes the server fail the COPY, so none of its rows are kept.
    m_pq->putCopyEnd(m_pg, "abandoned");
    // libpq takes no new command until the results have been read up to the null one.
    while (PGresult* res = m_pq->getResult(m_pg))
        m_pq->clear(res);
}

void CopyIn::appendRow(QByteArray& out, const QVariantList& row)
{
    // The values must match the constructor's columns in number and order. The count is not
    // checked here; the server refuses a line with too few or too many.
    for (qsizetype c = 0; c < row.size(); ++c) {
        if (c) out += '\t';
        appendValue(out, row[c]);
    }
    out += '\n';
}

void CopyIn::put(const QVariantList& row)
{
    appendRow(m_data, row);
    // Small pieces: the server stores rows while the caller reads the next ones.
    if (m_data.size() >= kSendBytes) send();
}

void CopyIn::putLines(QByteArrayView lines)
{
    // Taken unchanged, so the lines must already be in the form appendRow() writes, line end
    // included; without it the next row would run on from the last line.
    m_data += lines;
    if (m_data.size() >= kSendBytes) send();
}

void CopyIn::send()
{
    if (m_data.isEmpty()) return;
    // After a failed piece the later ones are dropped while put() goes on returning normally;
    // finish() reports the failure.
    if (!m_sendFailed && m_pq->putCopyData(m_pg, m_data.constData(), int(m_data.size())) != 1)
        m_sendFailed = true;
    m_data.resize(0); // the buffer is kept for the next piece
}

void CopyIn::finish()
{
    send();
    // Cleared before anything below can throw, so the destructor does not end the copy a second
    // time.
    m_open = false;
    // If a piece was lost, the message makes the server reject the copy instead of keeping the
    // rows that did arrive.
    const bool ended = m_pq->putCopyEnd(m_pg, m_sendFailed ? "send failed" : nullptr) == 1;
    QString error;
    // Reads on after an error to free the connection, keeping the first message.
    while (PGresult* res = m_pq->getResult(m_pg)) {
        if (m_pq->resultStatus(res) != PGRES_COMMAND_OK && error.isEmpty())
            error = QString::fromUtf8(m_pq->resultErrorMessage(res)).trimmed();
        m_pq->clear(res);
    }
    // A broken connection may give no result with a message, so the connection's own error is
    // used.
    if ((m_sendFailed || !ended) && error.isEmpty()) error = lastError(m_pg);
    if (!error.isEmpty()) throw DbError(error);
}

} // namespace db
