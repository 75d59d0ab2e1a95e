#include "db/connection.h"

#include "db/db_error.h"
#include "db/one_statement.h"
#include "db/pq_library.h"
#include "db/pq_statement.h"
#include "db/query_each.h"
#include "db/row_cells.h"
#include "db/sql_tokenizer.h"
#include "db/sqlite_direct.h"
#include "db/sqlite_functions.h"
#include "db/text_lengths.h"
#include "db/values.h"
#include "platform/private_files.h"

#include <QAtomicInteger>
#include <QFile>
#include <QHash>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <sqlite3.h>

namespace db
{

namespace
{
QAtomicInteger<quint64> g_counter;

DbError errorOf(const QSqlError& e, const QString& sql = {})
{
    QString text = e.databaseText().trimmed();
    if (text.isEmpty()) text = e.text().trimmed();
    if (text.isEmpty()) text = QStringLiteral("unknown database error");
    Q_UNUSED(sql);
    return DbError(text, e.nativeErrorCode());
}

void run(QSqlQuery& q, const QString& sql, const QVariantList& params, Driver driver)
{
    bool ok;
    if (params.isEmpty()) {
        ok = q.exec(sql);
    } else {
        if (!q.prepare(sql)) throw errorOf(q.lastError(), sql);
        for (const QVariant& v : params) {
            if (isSqliteRowsValue(v))
                throw DbError(QStringLiteral("rows as a parameter need a kept statement"));
            q.addBindValue(toDbValue(v, driver));
        }
        ok = q.exec();
    }
    if (!ok) throw errorOf(q.lastError(), sql);
}
} // namespace

namespace
{
constexpr int kStatementCacheSize = 128;

Rows readRows(QSqlQuery& q, const QString& sql)
{
    Rows rows;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        rows.columns << rec.fieldName(i);
    while (q.next()) {
        QVariantList row;
        row.reserve(rec.count());
        for (int i = 0; i < rec.count(); ++i)
            row << q.value(i);
        rows.values << row;
    }
    if (q.lastError().isValid()) throw errorOf(q.lastError(), sql);
    return rows;
}
} // namespace

// Prepared statements by text; emptied whole when full. SQLite's are the library's own
// statements: run straight through it, they are bound and read as the Qt driver does, without
// its rewriting of the placeholders and its copies. PostgreSQL's are named statements on the
// server, prepared once and run in one round trip each; a refused run leaves its statement as
// it was, so it is kept whatever became of the transaction. One the connection lets go (when
// the cache is full) is freed on the server by the next statement run outside a transaction: a
// transaction that has failed takes nothing but its end.
struct Connection::StatementCache {
    TextLengthGuard lengths;
    QHash<QString, sqlite3_stmt*> sqlite;
    QHash<QString, QByteArray> pg;
    QList<QByteArray> pgToFree;
    quint64 pgSerial = 0;

    ~StatementCache() { clear(); }
    void clear()
    {
        for (sqlite3_stmt* s : std::as_const(sqlite))
            sqlite3_finalize(s);
        sqlite.clear();
        for (const QByteArray& name : std::as_const(pg))
            pgToFree << name;
        pg.clear();
    }
    // Closing: the server frees the connection's statements itself.
    void forget()
    {
        lengths.forget();
        clear();
        pgToFree.clear();
    }
    void drop(const QString& sql)
    {
        if (sqlite3_stmt* s = sqlite.take(sql)) sqlite3_finalize(s);
        const QByteArray name = pg.take(sql);
        if (!name.isEmpty()) pgToFree << name;
    }
    int size() const { return int(sqlite.size() + pg.size()); }
    // Frees on the server what the connection let go, in one round trip, outside any
    // transaction (a refused free would otherwise abort the caller's transaction).
    void freeOnServer(PGconn* conn)
    {
        if (pgToFree.isEmpty() || !pq::outsideTransaction(conn)) return;
        QByteArray text;
        for (const QByteArray& name : std::as_const(pgToFree))
            text += "DEALLOCATE " + name + ';';
        pgToFree.clear();
        const pq::Library& lib = pq::library();
        lib.clear(lib.exec(conn, text.constData()));
    }
    // The unnamed statement: parsed, bound and run in one round trip, nothing left behind.
    qint64 runUnnamed(PGconn* conn, const QString& sql, const QVariantList& params, Rows* rows)
    {
        freeOnServer(conn);
        return pq::runUnnamed(conn, pq::numberedStatement(sql), params, rows);
    }
};

namespace
{
PGconn* pgHandleOf(const Connection& a)
{
    PGconn* pg = pq::handleOf(a.database());
    if (!pg) throw DbError(QStringLiteral("اتصال PostgreSQL باز نيست"));
    return pg;
}
} // namespace

namespace
{

DbError sqliteError(sqlite3* h, int code)
{
    QString text = QString(reinterpret_cast<const QChar*>(sqlite3_errmsg16(h))).trimmed();
    if (text.isEmpty()) text = QStringLiteral("unknown database error");
    return DbError(text, QString::number(code));
}

QVariant sqliteValue(sqlite3_stmt* stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, i));
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)),
                                   sqlite3_column_bytes(stmt, i)));
    default:
        return QVariant(QString(reinterpret_cast<const QChar*>(sqlite3_column_text16(stmt, i)),
                                sqlite3_column_bytes16(stmt, i) / int(sizeof(QChar))));
    }
}

} // namespace

Connection::Connection()
    : m_name(QStringLiteral("rz_%1").arg(++g_counter)), m_cache(std::make_unique<StatementCache>())
{
}

Connection::~Connection()
{
    close();
}

void Connection::open(const ConnectionSettings& settings)
{
    close();
    m_settings = settings;
    m_dialect = Dialect(settings.driver);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(
            settings.driver == Driver::SQLite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"),
            m_name);
        if (!db.isValid()) throw DbError(QStringLiteral("database driver not available"));
        db.setDatabaseName(settings.database);
        if (settings.driver == Driver::SQLite) {
            // A new database file is the user's alone (its journal files take its mode).
            const QString& file = settings.database;
            if (!file.isEmpty() && file != QLatin1String(":memory:") &&
                !file.startsWith(QLatin1String("file:")) && !QFile::exists(file))
                platform::makePrivateFile(file);
            db.setConnectOptions(
                QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(settings.busyTimeoutMs));
        } else {
            db.setHostName(settings.server);
            db.setPort(settings.port);
            db.setUserName(settings.user);
            db.setPassword(settings.password);
            db.setConnectOptions(QStringLiteral("connect_timeout=%1;application_name=rezaroruzu")
                                     .arg(qMax(1, settings.connectTimeoutSec)));
        }
        if (!db.open()) {
            const DbError err = errorOf(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            throw err;
        }
    }
    try {
        if (settings.driver == Driver::SQLite) {
            exec(QStringLiteral("PRAGMA foreign_keys = ON"));
            installSqliteFunctions(database());
            installSqliteRows(sqliteHandleOf(database()));
        } else
            exec(QStringLiteral("SET client_min_messages = warning"));
        // afterConnect may refuse the database: until then nothing is written to the file (the
        // journal mode is kept in its header).
        if (afterConnect) afterConnect(*this);
        if (m_sessionRule) m_sessionRule(*this);
        if (settings.driver == Driver::SQLite) {
            exec(QStringLiteral("PRAGMA journal_mode = WAL"));
            exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
            // 16 MiB of pages kept rather than SQLite's 2 MiB: an import's indexes outgrew it
            // and their pages were read from the file again at every turn.
            exec(QStringLiteral("PRAGMA cache_size = -16384"));
        }
    } catch (...) {
        close();
        throw;
    }
}

void Connection::close()
{
    m_scratchTables.clear();
    m_writeKinds.clear();
    m_cache->forget();
    if (!QSqlDatabase::contains(m_name)) return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    m_txDepth = 0;
}

bool Connection::isOpen() const
{
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

namespace
{
bool isWord(QStringView token, const char* word)
{
    return token.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// The words and names of a statement, without blanks and comments.
QList<QStringView> meaningfulTokens(QStringView statement, SqlDialect dialect)
{
    QList<QStringView> out;
    for (const SqlToken& t : tokenizeSql(statement, dialect))
        if (!isSqlTrivia(t.kind)) out << t.text(statement);
    return out;
}

// A table's name as written at `i` (a schema before it taken off), lower case, unquoted;
// `temporary` tells whether the schema names the temporary one.
QString tableNameAt(const QList<QStringView>& tokens, qsizetype i, bool* temporary = nullptr)
{
    if (i >= tokens.size()) return {};
    QStringView name = tokens[i];
    if (i + 2 < tokens.size() && tokens[i + 1] == u".") {
        if (temporary) *temporary = isWord(name, "temp") || isWord(name, "pg_temp");
        name = tokens[i + 2];
    }
    QString out = name.toString().toLower();
    if (out.size() >= 2 && (out.front() == u'"' || out.front() == u'[' || out.front() == u'`'))
        out = out.mid(1, out.size() - 2);
    return out;
}

// The table a plain INSERT, UPDATE, DELETE or TRUNCATE writes; empty for another form.
QString writtenTable(const QList<QStringView>& t, bool* temporary)
{
    if (t.isEmpty()) return {};
    qsizetype i = 1;
    if (isWord(t[0], "insert") || isWord(t[0], "replace")) {
        while (i < t.size() && !isWord(t[i], "into"))
            ++i;
        return tableNameAt(t, i + 1, temporary);
    }
    if (isWord(t[0], "delete"))
        return i < t.size() && isWord(t[1], "from") ? tableNameAt(t, 2, temporary) : QString();
    if (isWord(t[0], "update") || isWord(t[0], "truncate")) {
        if (i < t.size() && (isWord(t[i], "table") || isWord(t[i], "only"))) ++i;
        return tableNameAt(t, i, temporary);
    }
    return {};
}
} // namespace

std::optional<WriteGate::Kind> writeKindOf(QStringView sql, bool postgres,
                                           const QSet<QString>& scratchTables)
{
    using Kind = WriteGate::Kind;
    const SqlDialect dialect = postgres ? SqlDialect::Postgres : SqlDialect::Sqlite;
    const auto kindOfWord = [](QStringView w) -> std::optional<Kind> {
        if (isWord(w, "insert") || isWord(w, "replace") || isWord(w, "merge")) return Kind::Insert;
        if (isWord(w, "update")) return Kind::Update;
        if (isWord(w, "delete") || isWord(w, "truncate")) return Kind::Delete;
        return std::nullopt;
    };
    for (const SqlStatementRange& r : splitSqlStatements(sql, dialect)) {
        const QStringView statement = r.text(sql);
        const QStringView first = firstSqlWord(statement, dialect);
        if (const auto kind = kindOfWord(first)) {
            bool temporary = false;
            const QString table = writtenTable(meaningfulTokens(statement, dialect), &temporary);
            if (temporary || scratchTables.contains(table)) continue;
            return kind;
        }
        if (!isWord(first, "with")) continue;
        for (const SqlToken& t : tokenizeSql(statement, dialect))
            if (t.kind == SqlTokenKind::Word)
                if (const auto kind = kindOfWord(t.text(statement))) return kind;
    }
    return std::nullopt;
}

void Connection::passWriteGate(const QString& sql)
{
    const SqlDialect dialect = m_dialect.isPostgres() ? SqlDialect::Postgres : SqlDialect::Sqlite;
    // The session's own temporary tables are its scratch: writing them changes nothing of the
    // database's.
    if (isWord(firstSqlWord(sql, dialect), "create")) {
        const QList<QStringView> t = meaningfulTokens(sql, dialect);
        if (t.size() > 3 && (isWord(t[1], "temp") || isWord(t[1], "temporary")) &&
            isWord(t[2], "table")) {
            qsizetype i = 3;
            if (i + 2 < t.size() && isWord(t[i], "if") && isWord(t[i + 1], "not") &&
                isWord(t[i + 2], "exists"))
                i += 3;
            const QString table = tableNameAt(t, i);
            if (!table.isEmpty() && !m_scratchTables.contains(table)) {
                m_scratchTables.insert(table);
                m_writeKinds.clear();
            }
        }
        return;
    }
    WriteGate* gate = scopedData<WriteGate>();
    if (!gate) return;
    // A text run again (most are) is read once while the scratch tables stay the same.
    auto known = m_writeKinds.constFind(sql);
    if (known == m_writeKinds.constEnd()) {
        if (m_writeKinds.size() >= 512) m_writeKinds.clear();
        known = m_writeKinds.insert(sql, writeKindOf(sql, m_dialect.isPostgres(), m_scratchTables));
    }
    if (const std::optional<WriteGate::Kind> kind = *known) {
        try {
            gate->beforeWrite(*kind);
        } catch (const DbError& e) {
            // The transaction it was to write in may no longer commit (see Tx::commit).
            if (m_txDepth > 0 && m_refusedWrite.isEmpty()) m_refusedWrite = e.text();
            throw;
        }
    }
}

Rows Connection::query(const QString& sql, const QVariantList& params)
{
    if (!isOpen()) throw DbError(QStringLiteral("the connection is not open"));
    passWriteGate(sql);
    m_cache->lengths.check(*this, sql, params);
    if (!params.isEmpty() && m_dialect.isPostgres()) {
        Rows rows;
        m_cache->runUnnamed(pgHandleOf(*this), sql, params, &rows);
        return rows;
    }
    QSqlQuery q(database());
    q.setForwardOnly(true);
    run(q, sql, params, m_settings.driver);
    return readRows(q, sql);
}

void queryEach(Connection& a, const QString& sql, const QVariantList& params,
               const std::function<void(const QStringList&, int)>& columns,
               const std::function<void(const QSqlQuery&)>& row)
{
    if (!a.isOpen()) throw DbError(QStringLiteral("the connection is not open"));
    QSqlQuery q(a.database());
    q.setForwardOnly(true);
    run(q, sql, params, a.settings().driver);
    const QSqlRecord rec = q.record();
    QStringList names;
    for (int i = 0; i < rec.count(); ++i)
        names << rec.fieldName(i);
    columns(names, q.size());
    while (q.next())
        row(q);
    if (q.lastError().isValid()) throw errorOf(q.lastError(), sql);
}

void Connection::readEach(const QString& sql, const QVariantList& params,
                          const std::function<void(const QStringList&, int)>& columns,
                          const std::function<void(const QVariantList&)>& row)
{
    int count = 0;
    QVariantList values;
    readCells(
        sql, params,
        [&](const QStringList& names, int rowCount) {
            count = int(names.size());
            columns(names, rowCount);
        },
        [&](const RowCells& cells) {
            values.clear();
            values.reserve(count);
            for (int i = 0; i < count; ++i)
                values << cells.value(i);
            row(values);
        });
}

namespace
{

// Prepares the first statement of `sql`; a text with another statement after it is refused
// with `refusal` when that is not empty (SQLite would leave the rest unrun).
sqlite3_stmt* prepareSqlite(sqlite3* h, const QString& sql, const QString& refusal)
{
    sqlite3_stmt* stmt = nullptr;
    const void* tail = nullptr;
    const int rc = sqlite3_prepare16_v2(h, sql.utf16(), int(sql.size() * 2), &stmt, &tail);
    if (rc != SQLITE_OK) {
        const DbError e = sqliteError(h, rc);
        sqlite3_finalize(stmt);
        throw e;
    }
    if (!stmt) throw DbError(QStringLiteral("the statement is empty"));
    const qsizetype used = static_cast<const ushort*>(tail) - sql.utf16();
    if (!refusal.isEmpty() &&
        !splitSqlStatements(QStringView(sql).mid(used), SqlDialect::Sqlite).isEmpty()) {
        sqlite3_finalize(stmt);
        throw DbError(refusal);
    }
    return stmt;
}

class SqliteCells final : public RowCells
{
public:
    explicit SqliteCells(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    Kind kind(int column) const override
    {
        switch (sqlite3_column_type(m_stmt, column)) {
        case SQLITE_INTEGER:
            return Kind::Integer;
        case SQLITE_FLOAT:
            return Kind::Real;
        case SQLITE_NULL:
            return Kind::Null;
        case SQLITE_TEXT:
            return Kind::Text;
        default:
            return Kind::Other;
        }
    }
    qint64 integer(int column) const override { return sqlite3_column_int64(m_stmt, column); }
    double real(int column) const override { return sqlite3_column_double(m_stmt, column); }
    QByteArrayView utf8(int column) const override
    {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return QByteArrayView(text, sqlite3_column_bytes(m_stmt, column));
    }
    QVariant value(int column) const override { return sqliteValue(m_stmt, column); }

private:
    sqlite3_stmt* m_stmt;
};

} // namespace

void Connection::readCells(const QString& sql, const QVariantList& params,
                           const std::function<void(const QStringList&, int)>& columns,
                           const std::function<void(const RowCells&)>& row)
{
    if (!isOpen()) throw DbError(QStringLiteral("the connection is not open"));
    passWriteGate(sql);
    if (m_dialect.isPostgres()) {
        PGconn* pg = pgHandleOf(*this);
        m_cache->freeOnServer(pg);
        pq::runUnnamedCells(pg, pq::numberedStatement(sql), params, columns, row);
        return;
    }
    sqlite3* h = sqliteHandleOf(database());
    // The statement is kept for the next read of the same text; it is taken out of the cache
    // while it runs, so that a read of that text from inside this one prepares its own.
    const QString key = QChar(u'\x02') + sql;
    sqlite3_stmt* stmt = m_cache->sqlite.take(key);
    if (!stmt)
        stmt = prepareSqlite(h, sql,
                             QStringLiteral("Unable to execute multiple statements at a time"));
    const auto giveBack = qScopeGuard([&] {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        if (isOpen() && !m_cache->sqlite.contains(key) && m_cache->size() < kStatementCacheSize)
            m_cache->sqlite.insert(key, stmt);
        else
            sqlite3_finalize(stmt);
    });
    if (sqlite3_bind_parameter_count(stmt) != params.size())
        throw DbError(QStringLiteral("Parameter count mismatch"));
    for (int i = 0; i < params.size(); ++i) {
        const int rc = bindSqliteValue(stmt, i + 1, params.at(i));
        if (rc != SQLITE_OK) throw sqliteError(h, rc);
    }
    const int count = sqlite3_column_count(stmt);
    QStringList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i)
        names
            << QString(reinterpret_cast<const QChar*>(sqlite3_column_name16(stmt, i))).remove(u'"');
    columns(names, -1);
    const SqliteCells cells(stmt);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        row(cells);
    if (rc != SQLITE_DONE) throw sqliteError(h, rc);
}

Rows Connection::queryCached(const QString& sql, const QVariantList& params)
{
    Rows rows;
    runCached(sql, params, &rows, false);
    return rows;
}

Rows Connection::queryReadOnly(const QString& sql, const QVariantList& params)
{
    Rows rows;
    runCached(sql, params, &rows, true);
    return rows;
}

QVariant Connection::scalarCached(const QString& sql, const QVariantList& params)
{
    return queryCached(sql, params).first();
}

qint64 Connection::execCached(const QString& sql, const QVariantList& params)
{
    return runCached(sql, params, nullptr, false);
}

int Connection::cachedStatementCount() const
{
    return m_cache->size();
}

namespace
{
// A read-only text is kept apart from the same text run for writing: the one-statement check
// runs when a statement is prepared, so a text kept for writing (COMMIT of a transaction) must
// not pass as checked.
QString cacheKey(const QString& sql, bool readOnly)
{
    return readOnly ? QChar(u'\x01') + sql : sql;
}
} // namespace

qint64 Connection::runCached(const QString& sql, const QVariantList& params, Rows* rows,
                             bool readOnly)
{
    if (!isOpen()) throw DbError(QStringLiteral("the connection is not open"));
    if (!readOnly) {
        m_cache->lengths.check(*this, sql, params);
        passWriteGate(sql);
    }
    if (m_settings.driver == Driver::SQLite) return runSqlite(sql, params, rows, readOnly);
    PGconn* pg = pgHandleOf(*this);
    m_cache->freeOnServer(pg);
    const QString key = cacheKey(sql, readOnly);
    QByteArray name = m_cache->pg.value(key);
    if (name.isEmpty()) {
        // A read-only text runs as the one statement the server checked.
        const QByteArray text =
            readOnly ? oneStatementText(*this, sql).toUtf8() : pq::numberedStatement(sql);
        if (m_cache->size() >= kStatementCacheSize) {
            m_cache->clear();
            m_cache->freeOnServer(pg);
        }
        name = "rz_k" + QByteArray::number(++m_cache->pgSerial);
        pq::prepareNamed(pg, name, text);
        m_cache->pg.insert(key, name);
    }
    try {
        return pq::runNamed(pg, name, params, rows);
    } catch (const DbError& e) {
        // A refused run leaves the statement as it was; one the server will no longer run as
        // it is (its tables changed) is prepared afresh next time.
        if (e.nativeCode() == QLatin1String("0A000")) m_cache->drop(key);
        // One the server no longer has (freed by a statement of the user's own) is forgotten.
        else if (e.nativeCode() == QLatin1String("26000"))
            m_cache->pg.remove(key);
        throw;
    }
}

qint64 Connection::runSqlite(const QString& sql, const QVariantList& params, Rows* rows,
                             bool readOnly)
{
    sqlite3* h = sqliteHandleOf(database());
    const QString key = cacheKey(sql, readOnly);
    sqlite3_stmt* stmt = m_cache->sqlite.value(key);
    if (!stmt) {
        if (readOnly) requireOneStatement(*this, sql);
        // SQLite prepares the first statement only: for a read-only text what follows it must
        // be blank.
        stmt = prepareSqlite(h, sql,
                             readOnly ? QStringLiteral("متن دستور بيش از يک دستور دارد و اجرا نشد")
                                      : QString());
        if (m_cache->size() >= kStatementCacheSize) m_cache->clear();
        m_cache->sqlite.insert(key, stmt);
    }
    if (readOnly && !sqlite3_stmt_readonly(stmt))
        throw DbError(QStringLiteral("متن دستور داده ها را تغيير مي دهد و اجرا نشد"));
    try {
        sqlite3_reset(stmt);
        if (sqlite3_bind_parameter_count(stmt) != params.size())
            throw DbError(QStringLiteral("Parameter count mismatch"));
        for (int i = 0; i < params.size(); ++i) {
            const int rc = bindSqliteValue(stmt, i + 1, params.at(i));
            if (rc != SQLITE_OK) throw sqliteError(h, rc);
        }
        const int columns = sqlite3_column_count(stmt);
        if (rows) {
            rows->columns.clear();
            rows->values.clear();
            rows->columns.reserve(columns);
            for (int i = 0; i < columns; ++i)
                rows->columns << QString(
                                     reinterpret_cast<const QChar*>(sqlite3_column_name16(stmt, i)))
                                     .remove(u'"');
        }
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (!rows) continue;
            QVariantList row;
            row.reserve(columns);
            for (int i = 0; i < columns; ++i)
                row << sqliteValue(stmt, i);
            rows->values << std::move(row);
        }
        if (rc != SQLITE_DONE) {
            const DbError e = sqliteError(h, rc);
            sqlite3_reset(stmt);
            throw e;
        }
        const qint64 changed = rows ? -1 : qint64(sqlite3_changes(h));
        // Reset at once: a statement left at its end would keep its read transaction open.
        sqlite3_reset(stmt);
        return changed;
    } catch (...) {
        // A failed statement is prepared afresh next time.
        sqlite3_reset(stmt);
        m_cache->drop(key);
        throw;
    }
}

qint64 Connection::exec(const QString& sql, const QVariantList& params)
{
    if (!isOpen()) throw DbError(QStringLiteral("the connection is not open"));
    passWriteGate(sql);
    m_cache->lengths.check(*this, sql, params);
    if (!params.isEmpty() && m_dialect.isPostgres())
        return m_cache->runUnnamed(pgHandleOf(*this), sql, params, nullptr);
    QSqlQuery q(database());
    q.setForwardOnly(true);
    run(q, sql, params, m_settings.driver);
    const qint64 changed = q.numRowsAffected();
    // A text of several statements: PostgreSQL reports a failure after the first one with
    // the further results.
    if (params.isEmpty() && m_dialect.isPostgres()) {
        while (q.nextResult()) {
        }
        if (q.lastError().isValid()) throw errorOf(q.lastError(), sql);
    }
    return changed;
}

QVariant Connection::scalar(const QString& sql, const QVariantList& params)
{
    return query(sql, params).first();
}

ProcResult Connection::call(const QString& name, const ProcArgs& args)
{
    const Procedure* proc = procedures().find(name);
    if (!proc) throw DbError(QStringLiteral("Could not find stored procedure '%1'.").arg(name));
    ProcCall call(*proc, args);
    proc->body(*this, call);
    return std::move(call.result);
}

std::unique_ptr<Connection> Connection::clone() const
{
    auto c = std::make_unique<Connection>();
    c->m_sessionRule = m_sessionRule;
    c->open(m_settings);
    if (const WriteGate* gate = scopedData<WriteGate>()) c->m_cloneGate = gate->gateForClone(*c);
    return c;
}

void Connection::setSessionRule(std::function<void(Connection&)> rule)
{
    m_sessionRule = std::move(rule);
    if (m_sessionRule && isOpen()) m_sessionRule(*this);
}

} // namespace db
