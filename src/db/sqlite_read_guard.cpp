/*
 * Sets an SQLite authorizer on the connection for the guard's lifetime and answers each access the
 * engine asks about while it prepares a statement from the guard's own sets, reached through a
 * plain pointer.
 */
#include "db/sqlite_read_guard.h"

#include "db/connection.h"
#include "db/sqlite_direct.h"

#include <sqlite3.h>

namespace db
{

namespace
{

int authorize(void* data, int action, const char* a1, const char* a2, const char*, const char* view)
{
    const auto* allowed = static_cast<const SqliteReadGuard::Allowed*>(data);
    const auto lower = [](const char* s) { return s ? QString::fromUtf8(s).toLower() : QString(); };
    switch (action) {
    case SQLITE_SELECT:
        return SQLITE_OK;
    case SQLITE_READ: {
        const QString table = lower(a1);
        const QString column = lower(a2);
        // A read made through a view passes when the view is allowed, even if the table under it
        // is not; the refused list is still asked about the underlying column.
        const bool named =
            allowed->tables.contains(table) || (view && allowed->tables.contains(lower(view)));
        if (!named || allowed->refused.contains(table + u'.' + column)) return SQLITE_DENY;
        return SQLITE_OK;
    }
    case SQLITE_FUNCTION:
        return allowed->functions.contains(lower(a2)) ? SQLITE_OK : SQLITE_DENY;
    default:
        return SQLITE_DENY;
    }
}

} // namespace

SqliteReadGuard::SqliteReadGuard(Connection& c, Allowed allowed) : m_allowed(std::move(allowed))
{
    if (!c.dialect().isSqlite()) return;
    sqlite3* handle = sqliteHandleOf(c.database());
    sqlite3_set_authorizer(handle, authorize, &m_allowed);
    // Stays null on PostgreSQL, so the destructor has nothing to clear there.
    m_handle = handle;
}

SqliteReadGuard::~SqliteReadGuard()
{
    if (m_handle) sqlite3_set_authorizer(static_cast<sqlite3*>(m_handle), nullptr, nullptr);
}

} // namespace db
