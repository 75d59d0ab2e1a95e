/*
 * Keeps one process-wide list of installer callbacks and runs them on an SQLite connection's
 * native handle. Adding an installer and copying the list for a run take the same mutex.
 */
#include "db/sqlite_functions.h"

#include <QList>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <sqlite3.h>

namespace db
{

namespace
{
QMutex g_mutex;
QList<SqliteFunctionInstaller>& installers()
{
    static QList<SqliteFunctionInstaller> list;
    return list;
}
} // namespace

void addSqliteFunctions(SqliteFunctionInstaller install)
{
    QMutexLocker lock(&g_mutex);
    if (!installers().contains(install)) installers().append(install);
}

void installSqliteFunctions(const QSqlDatabase& database)
{
    const QVariant h = database.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) return;
    auto* handle = *static_cast<sqlite3* const*>(h.constData());
    if (!handle) return;
    QList<SqliteFunctionInstaller> list;
    {
        // The list is copied under the lock and run after its release, so an installer may itself
        // add another without a deadlock.
        QMutexLocker lock(&g_mutex);
        list = installers();
    }
    for (SqliteFunctionInstaller install : list)
        install(handle);
}

} // namespace db
