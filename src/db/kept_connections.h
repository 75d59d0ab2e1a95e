#pragma once

#include <functional>

namespace db
{

// Connections kept open between uses by a pool of a higher layer (the report runner's workers)
// hold their database: a PostgreSQL session refuses DROP and the rename of a restore, an open
// SQLite file refuses a restore's exclusive lock. A pool registers how to end its kept
// connections; whoever is about to restore, drop, replace or copy a database, or to close the
// session's connection, ends them all first. Callable from any thread but a pool's own workers.
void registerKeptConnections(std::function<void()> closeAll);
void closeKeptConnections();

} // namespace db
