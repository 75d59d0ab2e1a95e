// Allocations per second of GetNextSeqId on each backend (a plain timed run).
#include "db/id_sequences.h"

#include "db/connection.h"
#include "server/common/procedures.h"
#include "support/db_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

// Measures, for each backend, how fast one connection hands out ids when db::GetNextSeqId is
// called in a plain loop for the same table and column. The procedures are registered once, before
// the first backend is visited.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    server::registerProcedures();
    const int n = argc > 1 ? atoi(argv[1]) : 5000;
    rztest::forEachBackend(
        false, [&](rztest::Backend backend, const rztest::TestDatabase& database) {
            // Connected before the timer starts, so the rate leaves out the cost of connecting.
            auto a = database.connect();
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < n; ++i)
                db::GetNextSeqId(*a, QStringLiteral("BENCH"), QStringLiteral("al_users"),
                                 QStringLiteral("id"));
            // Nanoseconds to seconds: 5000 ids in 2.5 s print as 2000 ids/s.
            const double secs = t.nsecsElapsed() / 1e9;
            std::printf("%-10s GetNextSeqId: %d ids in %.3f s = %.0f ids/s\n",
                        rztest::backendName(backend).c_str(), n, secs, n / secs);
        });
    return 0;
}
