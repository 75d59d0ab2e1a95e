#include "db/deferred_checkpoints.h"

#include "db/connection.h"
#include "db/db_error.h"

namespace db
{

DeferredCheckpoints::DeferredCheckpoints(Connection& a) : m_a(a)
{
    if (!m_a.isOpen() || !m_a.dialect().isSqlite()) return;
    try {
        const int before = m_a.scalar(QStringLiteral("PRAGMA wal_autocheckpoint")).toInt();
        if (before <= 0 || before >= kPages) return;
        m_a.exec(QStringLiteral("PRAGMA wal_autocheckpoint = %1").arg(kPages));
        m_before = before;
    } catch (const DbError&) {
        // The connection keeps its own setting.
    }
}

DeferredCheckpoints::~DeferredCheckpoints()
{
    if (m_before < 0 || !m_a.isOpen()) return;
    try {
        m_a.exec(QStringLiteral("PRAGMA wal_autocheckpoint = %1").arg(m_before));
        // Outside a transaction the log is copied back now, as the connection would have done.
        if (m_a.transactionDepth() == 0) m_a.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
    } catch (const DbError&) {
        // The next commit copies the log back.
    }
}

} // namespace db
