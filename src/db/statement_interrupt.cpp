/*
 * Fetches the native handle or cancel object while the connection is open, so that interrupt() can
 * stop a statement without touching the Connection object again.
 */
#include "db/statement_interrupt.h"

#include "db/connection.h"
#include "db/pq_library.h"

#include <QSqlDriver>
#include <sqlite3.h>

namespace db
{

StatementInterrupter::StatementInterrupter(Connection& a)
{
    const QVariant h = a.database().driver()->handle();
    if (!h.isValid()) return;
    if (qstrcmp(h.typeName(), "sqlite3*") == 0) {
        m_sqlite = *static_cast<sqlite3* const*>(h.constData());
    } else if (PGconn* pg = pq::handleOf(a.database())) {
        // The cancel object belongs to this class and is freed in the destructor; the SQLite
        // handle is only borrowed.
        m_pgCancel = pq::library().getCancel(pg);
    }
}

StatementInterrupter::~StatementInterrupter()
{
    if (m_pgCancel) pq::library().freeCancel(static_cast<PGcancel*>(m_pgCancel));
}

void StatementInterrupter::interrupt() const
{
    if (m_sqlite) sqlite3_interrupt(static_cast<sqlite3*>(m_sqlite));
    if (m_pgCancel) {
        char error[256];
        pq::library().cancel(static_cast<PGcancel*>(m_pgCancel), error, int(sizeof error));
    }
}

} // namespace db
