// "محاسبه دوباره گزارش" of the balance report up to a filled grouped grid model (grouped by
// section and unit, footers summed, nothing painted) over a generated region, beside bare SQL
// doing the same rows: the same balance statement, then a plain read of v_b_balance ordered by
// section and unit. Prints the peak resident memory; ratios are the bare time over the
// program's (higher is faster).
#include "need/balance_report.h"

#include "bench_timing.h"
#include "core/grouped_rows.h"
#include "db/connection.h"
#include "server/common/procedures.h"
#include "server/demo/demo_data_letters.h"
#include "server/need/need_balance.h"
#include "support/db_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/resource.h>

namespace
{

// Both sides measure the same day: recomputeBalance() takes this text as it is, while the bare
// statement needs the QDate that needCriterionDay() makes of it.
const QString kDay = QStringLiteral("1405/08/01");

using bench::peakKb;
using bench::seconds;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    server::registerProcedures();
    const int units = argc > 1 ? atoi(argv[1]) : 2000;
    const int rows = argc > 2 ? atoi(argv[2]) : 50000;
    rztest::forEachBackend(
        false, [&](rztest::Backend backend, const rztest::TestDatabase& database) {
            auto a = database.connect();
            server::RegionOptions o;
            o.units = units;
            o.rowsPerLetter = 2;
            // The row count is halved because each letter gets two rows: 50000 rows make 25000
            // letters. An odd count loses one row, although the printed line shows the argument as
            // given.
            server::generateRegion(*a, 1301, rows / 2, 1, o);
            server::addDemoNeedLines(*a, 1301, units);
            const int year =
                a->scalar(QStringLiteral("SELECT MAX(year_id) FROM b_significations_head")).toInt();
            // Deleting before inserting leaves exactly one THISYEAR row, whether or not the
            // database came with one.
            a->exec(QStringLiteral("DELETE FROM al_parameters WHERE paramname = 'THISYEAR'"));
            a->exec(QStringLiteral(
                        "INSERT INTO al_parameters (paramname, paramvalue) VALUES ('THISYEAR', ?)"),
                    {QString::number(year)});
            // Confirms every letter row, so the load does not depend on the share the generator
            // confirmed.
            a->exec(QStringLiteral("UPDATE b_significations_detail SET isconfirmed = 1"));
            const QDate day = server::needCriterionDay(*a, kDay, year, 1301);
            // The peak never falls, so this value already includes generating the region. The two
            // printed figures differ only if the measured part needs more than that.
            const long before = peakKb();

            GroupedRowsModel model;
            model.setColumns(need::balanceColumns());
            model.setGroupFields(need::balanceGroupFields());
            int shown = 0;
            QString footer;
            // seconds() runs the body three times and keeps the fastest, so the balance is
            // recomputed each time and `footer` grows across the runs.
            const double program = seconds([&] {
                model.setRows(need::recomputeBalance(*a, 1301, year, kDay));
                // Asking for the footers inside the timed body charges their sums to the program's
                // side.
                for (int c = 0; c < model.columnCount(); ++c)
                    footer += model.footerText(c);
                shown = model.rows().size();
            });
            const double bare = seconds([&] {
                server::computeBalance(*a, 1301, year, day, false);
                const db::Rows r =
                    a->query(QStringLiteral("SELECT * FROM v_b_balance WHERE region_id = "
                                            "? AND year_id = ? ORDER BY section_name, "
                                            "orgid"),
                             {1301, year});
                // The larger of the two sides' row counts is the one printed.
                shown = std::max(shown, r.size());
            });
            const long after = peakKb();
            const std::string name = rztest::backendName(backend);
            std::printf(
                "%-10s recompute to a grouped model (%d balance rows, %d units, %d letter rows): "
                "%.3f s; bare %.3f s\n",
                name.c_str(), shown, units, rows, program, bare);
            std::printf("%-10s peak resident memory: %ld kB before, %ld kB after\n", name.c_str(),
                        before, after);
            // With 0.2 s bare and 0.4 s in the program the ratio is 0.500.
            std::printf(
                "balancereport-ratio %s %d %.3f (baseline: the same balance statement and a plain "
                "read of v_b_balance)\n",
                name.c_str(), units, bare / program);
        });
    return 0;
}
