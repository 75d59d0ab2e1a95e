#pragma once

#include <QString>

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

} // namespace db
