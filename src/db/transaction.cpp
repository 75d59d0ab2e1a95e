#include "db/transaction.h"

#include "db/connection.h"
#include "db/db_error.h"

namespace db {

namespace {
QString savepoint(int level) { return QStringLiteral("rz_sp_%1").arg(level); }
} // namespace

Tx::Tx(Connection& connection) : m_c(connection), m_level(connection.m_txDepth + 1)
{
    if (m_level == 1)
        m_c.exec(m_c.dialect().beginTransaction());
    else
        m_c.exec(QStringLiteral("SAVEPOINT ") + savepoint(m_level));
    m_c.m_txDepth = m_level;
}

Tx::~Tx()
{
    if (!m_done) {
        try {
            rollback();
        } catch (...) {
            // The connection may already be gone; nothing more to undo.
        }
    }
}

void Tx::commit()
{
    if (m_done)
        throw DbError(QStringLiteral("transaction already finished"));
    if (m_c.m_txDepth != m_level)
        throw DbError(QStringLiteral("inner transaction still open"));
    m_done = true;
    m_c.m_txDepth = m_level - 1;
    if (m_level == 1) {
        try {
            m_c.exec(QStringLiteral("COMMIT"));
        } catch (...) {
            try {
                m_c.exec(QStringLiteral("ROLLBACK"));
            } catch (...) {
            }
            throw;
        }
    } else
        m_c.exec(QStringLiteral("RELEASE SAVEPOINT ") + savepoint(m_level));
}

void Tx::rollback()
{
    if (m_done)
        return;
    m_done = true;
    m_c.m_txDepth = m_level - 1;
    if (!m_c.isOpen())
        return;
    if (m_level == 1) {
        m_c.exec(QStringLiteral("ROLLBACK"));
    } else {
        m_c.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint(m_level));
        m_c.exec(QStringLiteral("RELEASE SAVEPOINT ") + savepoint(m_level));
    }
}

} // namespace db
