#include "db/bulk_copy.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "db/values.h"

#include <QSqlDriver>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace db
{

namespace
{

PGconn* pgHandle(Connection& a)
{
    const QVariant v = a.database().driver()->handle();
    // The driver names the type by its struct ("pg_conn*") or by its typedef ("PGconn*").
    if (!v.isValid() ||
        (qstrcmp(v.typeName(), "PGconn*") != 0 && qstrcmp(v.typeName(), "pg_conn*") != 0))
        throw DbError(QStringLiteral("no PostgreSQL connection"));
    return *static_cast<PGconn* const*>(v.constData());
}

// One value in COPY's text format.
void appendValue(QByteArray& out, const QVariant& value)
{
    const QVariant v = toDbValue(value, Driver::PostgreSQL);
    // As the Qt drivers bind them: a null text is NULL too.
    if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isNull())) {
        out += "\\N";
        return;
    }
    QByteArray text;
    switch (v.typeId()) {
    case QMetaType::Double:
        text = QByteArray::number(v.toDouble(), 'g', 17);
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        out += QByteArray::number(v.toLongLong());
        return;
    default:
        text = v.toString().toUtf8();
    }
    bool plain = true;
    for (const char c : std::as_const(text))
        if (c == '\\' || c == '\t' || c == '\n' || c == '\r') {
            plain = false;
            break;
        }
    if (plain) {
        out += text;
        return;
    }
    for (const char c : std::as_const(text)) {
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

QString lastError(PGconn* pg)
{
    return QString::fromUtf8(PQerrorMessage(pg)).trimmed();
}

sqlite3* sqliteHandle(Connection& a)
{
    const QVariant v = a.database().driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        throw DbError(QStringLiteral("no SQLite connection"));
    return *static_cast<sqlite3* const*>(v.constData());
}

int bindValue(sqlite3_stmt* stmt, int index, const QVariant& value)
{
    const QVariant v = toDbValue(value, Driver::SQLite);
    if (v.isNull()) return sqlite3_bind_null(stmt, index);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return sqlite3_bind_int64(stmt, index, v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(stmt, index, v.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray* b = static_cast<const QByteArray*>(v.constData());
        if (b->isNull()) return sqlite3_bind_null(stmt, index);
        return sqlite3_bind_blob(stmt, index, b->constData(), int(b->size()), SQLITE_TRANSIENT);
    }
    case QMetaType::QString: {
        const QString* text = static_cast<const QString*>(v.constData());
        if (text->isNull()) return sqlite3_bind_null(stmt, index);
        return sqlite3_bind_text16(stmt, index, text->utf16(), int(text->size() * 2), SQLITE_TRANSIENT);
    }
    default: {
        const QString text = v.toString();
        return sqlite3_bind_text16(stmt, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
    }
    }
}

} // namespace

int insertRowsSqlite(Connection& a, const QString& quotedTable, const QStringList& quotedColumns,
                     const QList<QVariantList>& rows, qsizetype first, qsizetype count)
{
    sqlite3* db = sqliteHandle(a);
    QString marks = QStringLiteral("?");
    for (qsizetype c = 1; c < quotedColumns.size(); ++c)
        marks += QStringLiteral(", ?");
    const QByteArray sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(quotedTable, quotedColumns.join(u','), marks)
                               .toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        const QString error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        throw DbError(error);
    }
    int refused = 0;
    for (qsizetype r = first; r < first + count; ++r) {
        const QVariantList& row = rows[r];
        bool bound = true;
        for (int c = 0; c < row.size() && bound; ++c)
            bound = bindValue(stmt, c + 1, row[c]) == SQLITE_OK;
        if (!bound || sqlite3_step(stmt) != SQLITE_DONE) ++refused;
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
    sqlite3_finalize(stmt);
    return refused;
}

CopyIn::CopyIn(Connection& a, const QString& quotedTable, const QStringList& quotedColumns)
    : m_pg(pgHandle(a))
{
    const QByteArray sql = QStringLiteral("COPY %1 (%2) FROM STDIN")
                               .arg(quotedTable, quotedColumns.join(u','))
                               .toUtf8();
    PGresult* started = PQexec(m_pg, sql.constData());
    const bool ready = PQresultStatus(started) == PGRES_COPY_IN;
    PQclear(started);
    if (!ready) throw DbError(lastError(m_pg));
    m_data.reserve(64 * 1024);
}

CopyIn::~CopyIn()
{
    if (!m_open) return;
    PQputCopyEnd(m_pg, "abandoned");
    while (PGresult* res = PQgetResult(m_pg))
        PQclear(res);
}

void CopyIn::put(const QVariantList& row)
{
    for (qsizetype c = 0; c < row.size(); ++c) {
        if (c) m_data += '\t';
        appendValue(m_data, row[c]);
    }
    m_data += '\n';
    if (m_data.size() >= 60 * 1024) send();
}

void CopyIn::send()
{
    if (m_data.isEmpty()) return;
    if (!m_sendFailed && PQputCopyData(m_pg, m_data.constData(), int(m_data.size())) != 1)
        m_sendFailed = true;
    m_data.clear();
}

void CopyIn::finish()
{
    send();
    m_open = false;
    const bool ended = PQputCopyEnd(m_pg, m_sendFailed ? "send failed" : nullptr) == 1;
    QString error;
    while (PGresult* res = PQgetResult(m_pg)) {
        if (PQresultStatus(res) != PGRES_COMMAND_OK && error.isEmpty())
            error = QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
        PQclear(res);
    }
    if ((m_sendFailed || !ended) && error.isEmpty()) error = lastError(m_pg);
    if (!error.isEmpty()) throw DbError(error);
}

} // namespace db
