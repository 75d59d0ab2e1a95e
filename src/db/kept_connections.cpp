/*
 * Keeps a process-wide list of callbacks that close pooled connections; entries are added under a
 * mutex and stay registered after they have run.
 */
#include "db/kept_connections.h"

#include <mutex>
#include <vector>

namespace db
{

namespace
{

struct KeptConnectionPools {
    std::mutex mutex;
    std::vector<std::function<void()>> closers;
};

KeptConnectionPools& keptPools()
{
    static KeptConnectionPools p;
    return p;
}

} // namespace

void registerKeptConnections(std::function<void()> closeAll)
{
    std::lock_guard lock(keptPools().mutex);
    keptPools().closers.push_back(std::move(closeAll));
}

void closeKeptConnections()
{
    std::vector<std::function<void()>> closers;
    {
        std::lock_guard lock(keptPools().mutex);
        // Copied so that the callbacks run without the mutex; one that registers another would
        // otherwise deadlock.
        closers = keptPools().closers;
    }
    for (const auto& close : closers)
        close();
}

} // namespace db
