#include "db/connection.h"

#include "db/db_error.h"
#include "db/sqlite_functions.h"
#include "db/values.h"

#include <QAtomicInteger>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <sqlite3.h>

namespace db {

namespace {
QAtomicInteger<quint64> g_counter;

DbError errorOf(const QSqlError& e, const QString& sql = {})
{
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.text().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("unknown database error");
    Q_UNUSED(sql);
    return DbError(text, e.nativeErrorCode());
}

void run(QSqlQuery& q, const QString& sql, const QVariantList& params, Driver driver)
{
    bool ok;
    if (params.isEmpty()) {
        ok = q.exec(sql);
    } else {
        if (!q.prepare(sql))
            throw errorOf(q.lastError(), sql);
        for (const QVariant& v : params)
            q.addBindValue(toDbValue(v, driver));
        ok = q.exec();
    }
    if (!ok)
        throw errorOf(q.lastError(), sql);
}
} // namespace

namespace {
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
    if (q.lastError().isValid())
        throw errorOf(q.lastError(), sql);
    return rows;
}
} // namespace

// Prepared statements by text; emptied whole when full.
struct Connection::StatementCache {
    QHash<QString, std::shared_ptr<QSqlQuery>> statements;
};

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
        if (!db.isValid())
            throw DbError(QStringLiteral("database driver not available"));
        db.setDatabaseName(settings.database);
        if (settings.driver == Driver::SQLite) {
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(settings.busyTimeoutMs));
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
        } else
            exec(QStringLiteral("SET client_min_messages = warning"));
        // afterConnect may refuse the database: until then nothing is written to the file (the
        // journal mode is kept in its header).
        if (afterConnect)
            afterConnect(*this);
        if (settings.driver == Driver::SQLite) {
            exec(QStringLiteral("PRAGMA journal_mode = WAL"));
            exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
        }
    } catch (...) {
        close();
        throw;
    }
}

void Connection::close()
{
    m_cache->statements.clear();
    if (!QSqlDatabase::contains(m_name))
        return;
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

Rows Connection::query(const QString& sql, const QVariantList& params)
{
    if (!isOpen())
        throw DbError(QStringLiteral("the connection is not open"));
    QSqlQuery q(database());
    q.setForwardOnly(true);
    run(q, sql, params, m_settings.driver);
    return readRows(q, sql);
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
    return int(m_cache->statements.size());
}

qint64 Connection::runCached(const QString& sql, const QVariantList& params, Rows* rows,
                             bool readOnly)
{
    if (!isOpen())
        throw DbError(QStringLiteral("the connection is not open"));
    std::shared_ptr<QSqlQuery> q = m_cache->statements.value(sql);
    if (!q) {
        q = std::make_shared<QSqlQuery>(database());
        q->setForwardOnly(true);
        if (!q->prepare(sql))
            throw errorOf(q->lastError(), sql);
        if (m_cache->statements.size() >= kStatementCacheSize)
            m_cache->statements.clear();
        m_cache->statements.insert(sql, q);
    }
    if (readOnly && m_settings.driver == Driver::SQLite) {
        const QVariant h = q->result()->handle();
        auto* stmt = h.isValid() ? *static_cast<sqlite3_stmt* const*>(h.constData()) : nullptr;
        if (!stmt || !sqlite3_stmt_readonly(stmt))
            throw DbError(QStringLiteral("attempt to write a readonly database"));
    }
    for (int i = 0; i < params.size(); ++i)
        q->bindValue(i, toDbValue(params.at(i), m_settings.driver));
    try {
        if (!q->exec())
            throw errorOf(q->lastError(), sql);
        qint64 changed = -1;
        if (rows)
            *rows = readRows(*q, sql);
        else
            changed = q->numRowsAffected();
        q->finish();
        return changed;
    } catch (...) {
        // A failed statement is prepared afresh next time.
        m_cache->statements.remove(sql);
        throw;
    }
}

qint64 Connection::exec(const QString& sql, const QVariantList& params)
{
    if (!isOpen())
        throw DbError(QStringLiteral("the connection is not open"));
    QSqlQuery q(database());
    q.setForwardOnly(true);
    run(q, sql, params, m_settings.driver);
    const qint64 changed = q.numRowsAffected();
    // A text of several statements: PostgreSQL reports a failure after the first one with
    // the further results.
    if (params.isEmpty() && m_dialect.isPostgres()) {
        while (q.nextResult()) {
        }
        if (q.lastError().isValid())
            throw errorOf(q.lastError(), sql);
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
    if (!proc)
        throw DbError(QStringLiteral("Could not find stored procedure '%1'.").arg(name));
    ProcCall call(*proc, args);
    proc->body(*this, call);
    return std::move(call.result);
}

std::unique_ptr<Connection> Connection::clone() const
{
    auto c = std::make_unique<Connection>();
    c->open(m_settings);
    return c;
}

} // namespace db
