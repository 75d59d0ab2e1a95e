#include "db/statement_interrupt.h"

#include "db/connection.h"

#include <QSqlDriver>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace db
{

StatementInterrupter::StatementInterrupter(Connection& a)
{
    const QVariant h = a.database().driver()->handle();
    if (!h.isValid()) return;
    if (qstrcmp(h.typeName(), "sqlite3*") == 0) {
        m_sqlite = *static_cast<sqlite3* const*>(h.constData());
    } else if (qstrcmp(h.typeName(), "PGconn*") == 0 || qstrcmp(h.typeName(), "pg_conn*") == 0) {
        if (PGconn* pg = *static_cast<PGconn* const*>(h.constData())) m_pgCancel = PQgetCancel(pg);
    }
}

StatementInterrupter::~StatementInterrupter()
{
    if (m_pgCancel) PQfreeCancel(static_cast<PGcancel*>(m_pgCancel));
}

void StatementInterrupter::interrupt() const
{
    if (m_sqlite) sqlite3_interrupt(static_cast<sqlite3*>(m_sqlite));
    if (m_pgCancel) {
        char error[256];
        PQcancel(static_cast<PGcancel*>(m_pgCancel), error, int(sizeof error));
    }
}

} // namespace db
