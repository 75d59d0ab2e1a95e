#pragma once

namespace db
{

class Connection;

// Stops the statement a connection is running, from any thread: sqlite3_interrupt on SQLite,
// a cancel request (PQcancel) on PostgreSQL. Made in the connection's own thread while it is
// open; the owner must destroy it before the connection closes.
class StatementInterrupter
{
public:
    explicit StatementInterrupter(Connection& a);
    ~StatementInterrupter();
    StatementInterrupter(const StatementInterrupter&) = delete;
    StatementInterrupter& operator=(const StatementInterrupter&) = delete;

    void interrupt() const;

private:
    void* m_sqlite = nullptr;
    void* m_pgCancel = nullptr;
};

} // namespace db
