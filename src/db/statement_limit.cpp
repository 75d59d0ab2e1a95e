/*
 * Puts temporary limits on an SQLite connection through its C interface and lifts them in the
 * destructors. The time limit uses two callbacks, one restarting a clock as each statement begins
 * and one comparing that clock with the limit while the engine works. The size limit lowers the
 * engine's own length limit and remembers the former value. Two predicates tell from an error's
 * native code whether such a limit stopped a statement, on either database.
 */
#include "db/statement_limit.h"

#include "db/connection.h"
#include "db/db_error.h"

#include <QSqlDriver>
#include <sqlite3.h>

namespace db
{

StatementTimeLimit::StatementTimeLimit(Connection& a, int ms) : m_limitMs(ms)
{
    if (a.dialect().isPostgres() || ms <= 0) return;
    const QVariant h = a.database().driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) return;
    auto* handle = *static_cast<sqlite3* const*>(h.constData());
    if (!handle) return;
    m_handle = handle;
    m_clock.start();
    // every statement restarts the clock when it begins to run
    sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &StatementTimeLimit::statementStarts, this);
    // The engine calls back about every 1000 of its virtual machine instructions, so a statement
    // can overrun the limit by the time those take.
    sqlite3_progress_handler(handle, 1000, &StatementTimeLimit::progress, this);
}

StatementTimeLimit::~StatementTimeLimit()
{
    if (!m_handle) return;
    auto* handle = static_cast<sqlite3*>(m_handle);
    // Both callbacks hold a pointer to this object, so they must be gone before it is.
    sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    sqlite3_trace_v2(handle, 0, nullptr, nullptr);
}

int StatementTimeLimit::statementStarts(unsigned, void* self, void*, void*)
{
    static_cast<StatementTimeLimit*>(self)->m_clock.start();
    return 0;
}

int StatementTimeLimit::progress(void* self)
{
    const auto* limit = static_cast<StatementTimeLimit*>(self);
    return limit->m_clock.elapsed() > limit->m_limitMs ? 1 : 0; // 1 interrupts the statement
}

namespace
{
sqlite3* sqliteOf(Connection& a)
{
    if (a.dialect().isPostgres()) return nullptr;
    const QVariant h = a.database().driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3* const*>(h.constData());
}
} // namespace

ValueSizeLimit::ValueSizeLimit(Connection& a, int bytes)
{
    sqlite3* handle = bytes > 0 ? sqliteOf(a) : nullptr;
    if (!handle) return;
    m_handle = handle;
    // The call returns the former limit, which the destructor puts back; nested limits must
    // therefore end in reverse order.
    m_before = sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, bytes);
}

ValueSizeLimit::~ValueSizeLimit()
{
    if (m_handle) sqlite3_limit(static_cast<sqlite3*>(m_handle), SQLITE_LIMIT_LENGTH, m_before);
}

bool isValueSizeLimit(const DbError& e)
{
    // SQLite's SQLITE_TOOBIG; PostgreSQL's program_limit_exceeded and out_of_memory
    return e.nativeCode() == QLatin1String("18") || e.nativeCode() == QLatin1String("54000") ||
           e.nativeCode() == QLatin1String("53200");
}

bool isStatementTimeLimit(const DbError& e)
{
    // PostgreSQL's query_canceled, SQLite's SQLITE_INTERRUPT (only this limit interrupts)
    return e.nativeCode() == QLatin1String("57014") || e.nativeCode() == QLatin1String("9");
}

} // namespace db
