#pragma once

class QSqlDatabase;

namespace db
{

// Functions the database holds on PostgreSQL are given to SQLite by the program, on every
// connection it opens. An installer receives the connection's sqlite3 handle.
using SqliteFunctionInstaller = void (*)(void* sqliteHandle);

// Adds an installer once (a second add of the same one is ignored); thread-safe.
void addSqliteFunctions(SqliteFunctionInstaller install);
// Runs every installer on an open SQLite connection.
void installSqliteFunctions(const QSqlDatabase& database);

} // namespace db
