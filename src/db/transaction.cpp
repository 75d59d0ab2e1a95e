/*
 * Turns nested guard objects on one connection into one real transaction with savepoints inside
 * it. The guards share the depth counter kept in the connection: each takes the next level when
 * built and gives it back in commit() or rollback(), so they have to finish innermost first. The
 * destructor rolls back a guard that neither call has finished. execEachAlone() builds on the same
 * guard to let single statements fail alone.
 */
#include "db/transaction.h"

#include "db/connection.h"
#include "db/db_error.h"

#include <QStringList>

namespace db
{

namespace
{
QString savepoint(int level)
{
    return QStringLiteral("rz_sp_%1").arg(level);
}

// Transaction statements: prepared once on SQLite; on PostgreSQL (which cannot prepare them)
// sent as they are, several in one round trip.
void run(Connection& c, const QStringList& statements)
{
    if (c.dialect().isPostgres()) {
        c.exec(statements.join(QStringLiteral("; ")));
        return;
    }
    for (const QString& s : statements)
        c.execCached(s);
}
} // namespace

Tx::Tx(Connection& connection) : Tx(connection, QString()) {}

Tx::Tx(Connection& connection, const QString& thenRun)
    : m_c(connection), m_level(connection.m_txDepth + 1)
{
    // A write the gate refuses sends nothing, the begin before it neither.
    if (!thenRun.isEmpty()) m_c.passWriteGate(thenRun);
    // With one transaction already open this is level 2 and sends SAVEPOINT rz_sp_2.
    QStringList statements{m_level == 1 ? m_c.dialect().beginTransaction()
                                        : QStringLiteral("SAVEPOINT ") + savepoint(m_level)};
    if (!thenRun.isEmpty()) statements << thenRun;
    try {
        run(m_c, statements);
    } catch (...) {
        // The begin may have gone through before `thenRun` failed: undo it.
        if (!thenRun.isEmpty()) {
            // No destructor runs for an object whose constructor throws, so the undo has to happen
            // here. rollback() sets the depth back to m_level - 1, and its own failure is
            // swallowed so that the first error reaches the caller.
            m_c.m_txDepth = m_level;
            try {
                rollback();
            } catch (...) {
            }
        }
        throw;
    }
    m_c.m_txDepth = m_level;
    if (m_level == 1) m_c.m_refusedWrite.clear();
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
    if (m_done) throw DbError(QStringLiteral("transaction already finished"));
    if (m_c.m_txDepth != m_level) throw DbError(QStringLiteral("inner transaction still open"));
    // Set before anything is sent, so the destructor does not roll back again when a statement
    // below throws.
    m_done = true;
    m_c.m_txDepth = m_level - 1;
    // A refusal text left on the connection turns the outermost commit into a rollback and is then
    // thrown; inner commits leave it in place.
    if (m_level == 1 && !m_c.m_refusedWrite.isEmpty()) {
        const QString refusal = m_c.m_refusedWrite;
        m_c.m_refusedWrite.clear();
        try {
            m_c.exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        throw DbError(refusal);
    }
    if (m_level == 1) {
        try {
            run(m_c, {QStringLiteral("COMMIT")});
        } catch (...) {
            try {
                m_c.exec(QStringLiteral("ROLLBACK"));
            } catch (...) {
            }
            throw;
        }
    } else
        run(m_c, {QStringLiteral("RELEASE SAVEPOINT ") + savepoint(m_level)});
}

void Tx::rollback()
{
    if (m_done) return;
    m_done = true;
    m_c.m_txDepth = m_level - 1;
    if (!m_c.isOpen()) return;
    // ROLLBACK TO undoes the work but keeps the savepoint, so RELEASE has to follow to remove it.
    if (m_level == 1)
        run(m_c, {QStringLiteral("ROLLBACK")});
    else
        run(m_c, {QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint(m_level),
                  QStringLiteral("RELEASE SAVEPOINT ") + savepoint(m_level)});
}

int execEachAlone(Connection& connection, const QStringList& statements)
{
    if (connection.dialect().isPostgres() && statements.size() > 1) {
        try {
            Tx together(connection, statements.join(QStringLiteral("; ")));
            together.commit();
            return 0;
        } catch (const DbError&) {
            // undone whole: each again alone
        }
    }
    // If the second of three statements fails, the first and third stay and 1 is returned.
    int failed = 0;
    for (const QString& s : statements) {
        try {
            Tx alone(connection, s);
            alone.commit();
        } catch (const DbError&) {
            ++failed;
        }
    }
    return failed;
}

} // namespace db
