// The batch check over a generated region of 10,000 letters (20,000 unconfirmed rows) on the
// demo installation (its letter rules, the region user's letter limits, the payroll month),
// run as the region user: rows checked and headers numbered per second, beside the same
// writes done by bare statements in one transaction (confirm every row, then number every
// header from the counter). A plain timed run on each backend.
#include "db/connection.h"
#include "db/transaction.h"
#include "letters/check_signs_run.h"
#include "server/demo_data_letters.h"
#include "server/procedures.h"
#include "support/db_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <string>

namespace
{

constexpr int kRegion = 1301;
constexpr int kRegionUser = 3;

void resetRegion(db::Connection& a)
{
    db::Tx tx(a);
    a.exec(QStringLiteral("UPDATE b_significations_detail SET isconfirmed = 0"));
    a.exec(QStringLiteral("UPDATE b_significations_head SET isconfirmed = 0, letterno = NULL"));
    a.exec(QStringLiteral("UPDATE al_letter_mng SET serial = 0"));
    tx.commit();
}

// The same writes without the rule check: every row confirmed, every header numbered.
void bareStatements(db::Connection& a, int yearId, double* rowSeconds, double* headSeconds,
                    int* rows, int* heads)
{
    QElapsedTimer t;
    t.start();
    db::Tx tx(a);
    const db::Rows ids = a.query(
        QStringLiteral("SELECT did, id FROM b_significations_v WHERE region_id = ? AND year_id = ? "
                       "AND COALESCE(disconfirmed, 0) = 0 ORDER BY id, did"),
        {kRegion, yearId});
    for (int i = 0; i < ids.size(); ++i)
        a.exec(QStringLiteral("UPDATE b_significations_detail SET isconfirmed = 1 WHERE id = ?"),
               {ids.value(i, 0)});
    *rowSeconds = t.nsecsElapsed() / 1e9;
    *rows = ids.size();
    t.restart();
    qint64 last = -1;
    *heads = 0;
    for (int i = 0; i < ids.size(); ++i) {
        const qint64 hid = ids.value(i, 1).toLongLong();
        if (hid == last) continue;
        last = hid;
        a.exec(QStringLiteral("UPDATE al_letter_mng SET serial = serial + 1 WHERE region_id = ?"),
               {kRegion});
        const qint64 serial =
            a.scalar(QStringLiteral("SELECT serial FROM al_letter_mng WHERE region_id = ?"),
                     {kRegion})
                .toLongLong();
        a.exec(QStringLiteral("UPDATE b_significations_head SET letterno = ?, letterdate = ?, "
                              "isconfirmed = 1 WHERE id = ?"),
               {QString::number(serial) + QLatin1Char(' '), QDate::currentDate(), hid});
        ++*heads;
    }
    tx.commit();
    *headSeconds = t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    server::registerProcedures();
    const int letterCount = argc > 1 ? atoi(argv[1]) : 10000;
    rztest::forEachBackend(true, [&](rztest::Backend backend,
                                     const rztest::TestDatabase& database) {
        const std::string name = rztest::backendName(backend);
        auto a = database.connect();
        server::RegionOptions o;
        o.confirmedShare = 0;
        o.rowsPerLetter = 2;
        o.yearId = 6;
        server::generateRegion(*a, kRegion, letterCount, 1, o);
        resetRegion(*a);
        // A working database has its planner statistics; a bulk load has none until analysed.
        if (backend == rztest::Backend::PostgreSQL) a->exec(QStringLiteral("ANALYZE"));

        letters::CheckSignsContext ctx{kRegion, 6, 1405, kRegionUser};
        letters::CheckSignsRun run(*a, ctx, {});
        run.open();
        run.start();
        QElapsedTimer t;
        t.start();
        while (run.state() == letters::CheckSignsRun::State::Checking)
            run.step();
        const double check = t.nsecsElapsed() / 1e9;
        t.restart();
        while (run.isBusy())
            run.step();
        const double number = t.nsecsElapsed() / 1e9;

        std::printf("%-10s batch check: %d rows in %.2f s = %.0f rows/s (%d failed); "
                    "%d of %d headers numbered in %.2f s = %.0f headers/s\n",
                    name.c_str(), run.checked(), check, run.checked() / check, run.failed(),
                    run.numbered(), int(run.headersToNumber().size()), number,
                    run.headersToNumber().size() / number);

        resetRegion(*a);
        double rowSeconds = 0, headSeconds = 0;
        int rows = 0, heads = 0;
        bareStatements(*a, 6, &rowSeconds, &headSeconds, &rows, &heads);
        std::printf("%-10s bare SQL, one transaction: %d rows confirmed in %.2f s = %.0f rows/s; "
                    "%d headers numbered in %.2f s = %.0f headers/s\n",
                    name.c_str(), rows, rowSeconds, rows / rowSeconds, heads, headSeconds,
                    heads / headSeconds);
    });
    return 0;
}
