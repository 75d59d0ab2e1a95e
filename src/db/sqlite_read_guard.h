#pragma once

#include <QSet>
#include <QString>

namespace db
{

class Connection;

// While it lives, an SQLite connection prepares only statements that read: every read of a
// table or column outside what the guard allows, every call of a function outside its list and
// every action but reading (writing, PRAGMA, ATTACH, recursion) is refused by the engine's
// authorizer when the statement is prepared. Nothing on PostgreSQL.
class SqliteReadGuard
{
public:
    struct Allowed {
        QSet<QString> tables;    // lower case
        QSet<QString> refused;   // "table.column", lower case
        QSet<QString> functions; // lower case
    };
    SqliteReadGuard(Connection& c, Allowed allowed);
    ~SqliteReadGuard();
    SqliteReadGuard(const SqliteReadGuard&) = delete;
    SqliteReadGuard& operator=(const SqliteReadGuard&) = delete;

    const Allowed& allowed() const { return m_allowed; }

private:
    Allowed m_allowed;
    void* m_handle = nullptr; // sqlite3*
};

} // namespace db
