// Time of the region generator for a large region: 20,000 persons with two years of letters
// (40,000 letters), on each backend (a plain timed run).
#include "db/connection.h"
#include "server/common/procedures.h"
#include "server/demo/demo_data_letters.h"
#include "support/db_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    server::registerProcedures();
    const int persons = argc > 1 ? atoi(argv[1]) : 20000;
    const int letters = argc > 2 ? atoi(argv[2]) : 2;
    rztest::forEachBackend(false, [&](rztest::Backend backend,
                                      const rztest::TestDatabase& database) {
        auto a = database.connect();
        QElapsedTimer t;
        t.start();
        const server::RegionCounts c = server::generateRegion(*a, 1301, persons, letters);
        const double secs = t.nsecsElapsed() / 1e9;
        std::printf("%-10s generateRegion: %d units, %d persons, %d letters, %d rows in %.2f s\n",
                    rztest::backendName(backend).c_str(), c.units, c.persons, c.letters, c.rows,
                    secs);
    });
    return 0;
}
