#pragma once

#include <QString>
#include <QStringList>

namespace db
{

class Connection;

// Commits in commit(), rolls back in its destructor otherwise. Nested guards on one
// connection take savepoints, so an inner failure undoes only the inner work.
class Tx
{
public:
    explicit Tx(Connection& connection);
    // Also runs `thenRun`, a statement without values, right after the transaction or
    // savepoint begins (on PostgreSQL in the same round trip).
    Tx(Connection& connection, const QString& thenRun);
    ~Tx();
    Tx(const Tx&) = delete;
    Tx& operator=(const Tx&) = delete;

    void commit();
    void rollback();

private:
    Connection& m_c;
    int m_level;
    bool m_done = false;
};

// Statements without values run inside the open transaction, each one undone alone when it
// fails (a savepoint of its own), the others kept; returns how many failed. On PostgreSQL they
// go to the server together in one round trip, and only when one of them fails are they run
// again one by one.
int execEachAlone(Connection& connection, const QStringList& statements);

} // namespace db
