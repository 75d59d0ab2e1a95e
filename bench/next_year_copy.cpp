// The copy of a region's letters to the next year against a bare INSERT ... SELECT of the same
// rows, on each backend: a generated region of 20,000 letters (a plain timed run).
#include "db/connection.h"
#include "db/transaction.h"
#include "server/common/procedures.h"
#include "server/demo/demo_data_letters.h"
#include "server/letters/next_year_letters.h"
#include "support/db_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <string>

namespace
{

// The same rows written as one statement each, keys moved past the existing ones; rolled back.
double bareInsertSelect(db::Connection& a, int year, int region)
{
    // The clock starts before the transaction opens and is read after the rollback, so the figure
    // includes undoing the rows but no commit.
    QElapsedTimer t;
    t.start();
    db::Tx tx(a);
    // A fixed offset gives new keys without a lookup table: header 12 becomes 50000012, and the
    // detail statement reaches the same number by adding the offset to hid. Both statements must
    // use the same offset, and existing ids must stay below it.
    a.exec(QStringLiteral(
               "INSERT INTO b_significations_head (id, year_id, region_id, personnel_id, hours, "
               "mainorg_id, maintrain_field_id, maintrain_type_id, maintrain_group_id, post_id) "
               "SELECT h.id + 50000000, CAST(? AS INTEGER), h.region_id, h.personnel_id, h.hours, "
               "h.mainorg_id, h.maintrain_field_id, h.maintrain_type_id, h.maintrain_group_id, "
               "h.post_id FROM b_significations_head h WHERE h.year_id = ? AND h.region_id = ?"),
           {year + 1, year, region});
    // Runs after the headers so that the new hid values already exist. The join filters on the old
    // year, so the headers just added for year + 1 are not matched. Only rows with train_type_id 1
    // are taken.
    a.exec(QStringLiteral(
               "INSERT INTO b_significations_detail (id, hid, org_id, train_field_id, "
               "train_type_id, start_date, end_date, train_group_id, hours, status_in_hokm, "
               "post_id, status_in_personeli, status_in_tovra, grp) "
               "SELECT d.id + 50000000, d.hid + 50000000, d.org_id, d.train_field_id, "
               "d.train_type_id, d.start_date, d.end_date, d.train_group_id, d.hours, "
               "d.status_in_hokm, d.post_id, d.status_in_personeli, d.status_in_tovra, d.grp "
               "FROM b_significations_detail d INNER JOIN b_significations_head h "
               "ON h.id = d.hid WHERE h.year_id = ? AND h.region_id = ? AND d.train_type_id = 1"),
           {year, region});
    // Leaves the next year as it was, so the program's first copy does not meet the bare rows.
    tx.rollback();
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    server::registerProcedures();
    const int letters = argc > 1 ? atoi(argv[1]) : 20000;
    rztest::forEachBackend(false, [&](rztest::Backend backend,
                                      const rztest::TestDatabase& database) {
        auto a = database.connect();
        server::RegionOptions options;
        // The calls below pass the same year 6 and region 1301 as literals; change them together.
        options.yearId = 6;
        options.withNeed = false;
        const server::RegionCounts c = server::generateRegion(*a, 1301, letters, 1, options);
        // Done before either clock starts, so both sides run with the same percentage for every
        // employee type.
        a->exec(QStringLiteral("UPDATE p_employee_types SET darsad_eblagh = 100"));
        const double bare = bareInsertSelect(*a, 6, 1301);
        QElapsedTimer t;
        t.start();
        const server::NextYearCopyResult first = server::copyLettersToNextYear(*a, 6, 1301);
        const double copy = t.nsecsElapsed() / 1e9;
        // The second copy finds the rows of the first one in place, so this time includes deleting
        // them as well as writing them again.
        t.restart();
        const server::NextYearCopyResult again = server::copyLettersToNextYear(*a, 6, 1301);
        const double replace = t.nsecsElapsed() / 1e9;
        const std::string backendText = rztest::backendName(backend);
        const char* name = backendText.c_str();
        std::printf("%-10s %d letters, %d rows\n", name, c.letters, c.rows);
        std::printf("%-10s bare INSERT ... SELECT: %.3f s\n", name, bare);
        // The factor is copy time over bare time: 0.9 s against 0.3 s prints 3.00, and lower is
        // better. A bare time of zero prints 0.00 instead of dividing by it.
        std::printf("%-10s copy to next year:      %.3f s (%d headers, %d rows), %.2f times the "
                    "baseline (one INSERT ... SELECT)\n",
                    name, copy, first.copied, first.rows, bare > 0 ? copy / bare : 0.0);
        std::printf("%-10s copy again (replaces):  %.3f s (%d deleted), %.2f times the baseline "
                    "(one INSERT ... SELECT)\n",
                    name, replace, again.deleted, bare > 0 ? replace / bare : 0.0);
    });
    return 0;
}
