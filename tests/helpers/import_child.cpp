// A personnel import run in a process of its own, for tests that kill it in the middle.
// Arguments: driver (sqlite or postgres), database, host, port, user, file, map id, mode; the
// password comes in REZ_CHILD_DB_PASSWORD. Mode "clear" prints "asking" at the clear question
// and waits there; mode "batch" prints "importing" once 2500 records are written (inside the
// import's transaction) and waits there. Either way it waits to be killed.

#include "child_connection.h"
#include "db/connection.h"
#include "exchange/files/import_run.h"
#include "server/common/procedures.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

namespace
{
[[noreturn]] void waitToBeKilled(const char* word)
{
    std::puts(word);
    std::fflush(stdout);
    for (;;)
        QThread::sleep(1);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 9) return 2;
    server::registerProcedures();
    const db::ConnectionSettings s = childConnection(args);
    db::Connection a;
    a.open(s);
    exchange::Timport engine;
    engine.progressIntervalMs = 0;
    const bool atClear = args[8] == QLatin1String("clear");
    engine.hooks.confirmClear = [&]() -> bool {
        if (atClear) waitToBeKilled("asking");
        return true;
    };
    engine.hooks.progress = [&] {
        if (!atClear && engine.progress.applied >= 2500) waitToBeKilled("importing");
    };
    engine.RunImport(a, QStringLiteral("p_master_1"),
                     exchange::importMapRow(a, args[7].toLongLong()), args[6], -1, -1, 0, 6, 0);
    return 1; // never reached the point to be killed at
}
