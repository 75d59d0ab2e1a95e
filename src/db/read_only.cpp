#include "db/read_only.h"

#include "db/connection.h"
#include "db/db_error.h"

namespace db
{

ReadOnlyRun::ReadOnlyRun(Connection& a, int timeoutMs) : m_a(a), m_timeoutMs(timeoutMs)
{
    enter();
}

ReadOnlyRun::~ReadOnlyRun()
{
    try {
        leave();
    } catch (...) {
        // The connection is gone; nothing was written.
    }
}

void ReadOnlyRun::enter()
{
    // SQLite refuses a writing statement before it runs (a pragma would expire every
    // prepared statement of the connection).
    if (m_a.dialect().isPostgres())
        m_tx.emplace(m_a, QStringLiteral("SELECT set_config('transaction_read_only', 'on', true), "
                                         "set_config('statement_timeout', '%1', true)")
                              .arg(m_timeoutMs));
    else
        m_tx.emplace(m_a);
    m_limit.emplace(m_a, m_timeoutMs);
}

void ReadOnlyRun::leave()
{
    if (!m_tx) return;
    m_limit.reset();
    // Rolling the savepoint back also ends the read-only mode and the time-out on PostgreSQL.
    m_tx->rollback();
    m_tx.reset();
}

Rows ReadOnlyRun::query(const QString& sql, const QVariantList& params)
{
    try {
        return m_a.queryReadOnly(sql, params);
    } catch (const DbError&) {
        leave();
        enter();
        throw;
    }
}

bool ReadOnlyRun::exists(const QString& sql, const QVariantList& params)
{
    return !query(sql, params).isEmpty();
}

Rows readOnlyQuery(Connection& a, const QString& sql, const QVariantList& params, int timeoutMs)
{
    ReadOnlyRun run(a, timeoutMs);
    return run.query(sql, params);
}

void makeConnectionReadOnly(Connection& c)
{
    c.exec(c.dialect().isSqlite()
               ? QStringLiteral("PRAGMA query_only = 1")
               : QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"));
}

bool connectionOnlyReads(Connection& c)
{
    const QString value =
        c.scalar(c.dialect().isSqlite() ? QStringLiteral("PRAGMA query_only")
                                        : QStringLiteral("SHOW default_transaction_read_only"))
            .toString()
            .trimmed();
    return value == QLatin1String("1") ||
           value.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0;
}

} // namespace db
