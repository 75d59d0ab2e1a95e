#include "server/condition_sql.h"

#include "db/connection.h"
#include "db/db_error.h"

namespace server
{

bool isPlainConditionText(const QString& text)
{
    QChar quote;
    for (const QChar c : text) {
        if (!quote.isNull()) {
            if (c == quote) quote = QChar(); // a doubled quote closes and reopens: still balanced
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';' || c == u'?') {
            return false;
        }
    }
    return quote.isNull();
}

ReadOnlyScope::ReadOnlyScope(db::Connection& a) : m_a(a)
{
    enter();
}

ReadOnlyScope::~ReadOnlyScope()
{
    try {
        leave();
    } catch (...) {
        // The connection is gone; nothing was written.
    }
}

void ReadOnlyScope::enter()
{
    m_tx.emplace(m_a);
    if (m_a.dialect().isPostgres())
        m_a.exec(QStringLiteral("SELECT set_config('transaction_read_only', 'on', true), "
                                "set_config('statement_timeout', '%1', true)")
                     .arg(kConditionTimeoutMs));
    else
        m_a.exec(QStringLiteral("PRAGMA query_only = 1"));
}

void ReadOnlyScope::leave()
{
    if (!m_tx) return;
    if (m_a.dialect().isSqlite() && m_a.isOpen()) m_a.exec(QStringLiteral("PRAGMA query_only = 0"));
    // Rolling the savepoint back also ends the read-only mode and the time-out on PostgreSQL.
    m_tx->rollback();
    m_tx.reset();
}

bool ReadOnlyScope::exists(const QString& sql, const QVariantList& params)
{
    try {
        return !m_a.query(sql, params).isEmpty();
    } catch (const db::DbError&) {
        leave();
        enter();
        throw;
    }
}

} // namespace server
