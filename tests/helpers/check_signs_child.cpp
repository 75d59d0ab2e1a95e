// A batch check run in a process of its own, for tests that kill it while it numbers.
// Arguments: driver (sqlite or postgres), database, host, port, user, region, year, year
// number, user id; the password comes in REZ_CHILD_DB_PASSWORD. Checks every row, prints
// "numbering" once the first header has its number (with how many headers are numbered), and then
// waits to be killed between two batches of headers.

#include "child_connection.h"
#include "db/connection.h"
#include "letters/check_signs_run.h"
#include "server/common/procedures.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 10) return 2;
    server::registerProcedures();
    const db::ConnectionSettings s = childConnection(args);
    db::Connection a;
    a.open(s);
    letters::CheckSignsContext ctx{args[6].toInt(), args[7].toInt(), args[8].toInt(),
                                   args[9].toInt()};
    letters::CheckSignsRun run(a, ctx, {});
    run.open();
    run.start();
    while (run.isBusy()) {
        run.step();
        if (run.state() == letters::CheckSignsRun::State::Numbering && run.numbered() > 0) {
            std::printf("numbering %d\n", run.numbered());
            std::fflush(stdout);
            for (;;)
                QThread::sleep(1);
        }
    }
    return 1; // never numbered a header
}
