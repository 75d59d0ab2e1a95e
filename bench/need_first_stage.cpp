// Opening a teaching need form for one unit (the region's balance, then the group and row
// fills) over a generated region, beside bare SQL that reads and writes the same rows; a
// 200-row save beside bare inserts; the peak resident memory. Ratios are the bare time over
// the program's (higher is faster).
#include "bench_timing.h"
#include "db/connection.h"
#include "db/transaction.h"
#include "server/common/procedures.h"
#include "server/demo/demo_data_letters.h"
#include "server/need/need_balance.h"
#include "server/need/need_forms.h"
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

// Generates a region of letters, then times the procedure calls behind the teaching need form
// against plain statements on the same tables, and after that a save against plain inserts.
// Timings of the single steps go into globals, because the timed function runs several times and
// only the best lap of each step is kept. The calls receive this criterion day as Jalali text,
// while the bare statements use the date that needCriterionDay derives from it. Both sides write
// to b_balance, so its content depends on which ran last.
const QString kDay = QStringLiteral("1405/08/01");

using bench::peakKb;
using bench::seconds;

// Starts far above any real time, so the first lap always replaces it.
double g_balanceSeconds = 1e9;
// In call order: the groups, the rows, the totals.
double g_fillSeconds[3] = {1e9, 1e9, 1e9};

// The procedures work on tables passed by name, which main creates beforehand. The last call
// receives both tables and so follows the two fills.
void openTeachingForm(db::Connection& a, qint64 org)
{
    QElapsedTimer t;
    t.start();
    // Keeps the smaller of the old best and this lap, then restarts the clock, so each lap covers
    // exactly one call.
    const auto lap = [&](double& best) {
        best = std::min(best, t.nsecsElapsed() / 1e9);
        t.restart();
    };
    a.call(QStringLiteral("ComputeBalanceSP"),
           {{"@deleteinsert", 0}, {"@PAYROLLMONTH_Input", kDay}, {"@ThisRegion_Multi", 1301}});
    lap(g_balanceSeconds);
    a.call(
        QStringLiteral("SP_FillRecSignOrgNonMinMain"),
        {{"@orgId", org}, {"@TableName", "tmp_need_main_1"}, {"@RowTableName", "tmp_need_non_1"}});
    lap(g_fillSeconds[0]);
    a.call(QStringLiteral("SP_FillRecSignOrgNonMin"),
           {{"@orgId", org}, {"@TableName", "tmp_need_non_1"}});
    lap(g_fillSeconds[1]);
    a.call(QStringLiteral("SP_UpdateRecSignOrgNonMinMain"), {{"@orgId", org},
                                                             {"@PAYROLLMONTH_STARTDATE", kDay},
                                                             {"@ThisRegion_id", 1301},
                                                             {"@TableName", "tmp_need_main_1"},
                                                             {"@RowTableName", "tmp_need_non_1"}});
    lap(g_fillSeconds[2]);
}

// The delete and the insert share one transaction, and the delete lets the function run repeatedly
// without piling up balance rows.
void bareOpen(db::Connection& a, qint64 org, int year, const QDate& day)
{
    db::Tx tx(a);
    a.exec(QStringLiteral("DELETE FROM b_balance WHERE region_id = 1301 AND year_id = ?"), {year});
    // Sums confirmed rows per unit and group. The day is bound twice because a row counts if it
    // starts on or before that day and ends on or after it.
    a.exec(QStringLiteral(
               "INSERT INTO b_balance (region_id, year_id, org_id, train_group_id, grp, "
               "curhrscountbound) SELECT 1301, h.year_id, d.org_id, d.train_group_id, 0, "
               "SUM(d.hours) FROM b_significations_detail d INNER JOIN b_significations_head h "
               "ON h.id = d.hid WHERE h.year_id = ? AND h.region_id = 1301 AND d.isconfirmed = 1 "
               "AND d.start_date <= ? AND d.end_date >= ? GROUP BY h.year_id, d.org_id, "
               "d.train_group_id"),
           {year, day, day});
    tx.commit();
    // The rows are fetched and dropped; only the cost of reading them matters.
    a.query(QStringLiteral("SELECT * FROM b_need WHERE org_id = ? AND year_id = ?"), {org, year});
    a.query(QStringLiteral("SELECT d.*, h.personnel_id FROM b_significations_detail d INNER JOIN "
                           "b_significations_head h ON h.id = d.hid WHERE d.org_id = ? AND "
                           "h.year_id = ?"),
            {org, year});
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    server::registerProcedures();
    const int units = argc > 1 ? atoi(argv[1]) : 2000;
    const int rows = argc > 2 ? atoi(argv[2]) : 50000;
    rztest::forEachBackend(false, [&](rztest::Backend backend,
                                      const rztest::TestDatabase& database) {
        auto a = database.connect();
        server::RegionOptions o;
        o.units = units;
        o.rowsPerLetter = 2;
        // Half as many persons as rows, with one letter each and two rows per letter: 50,000 rows
        // come from 25,000 persons. An odd number loses one row.
        server::generateRegion(*a, 1301, rows / 2, 1, o);
        const int year =
            a->scalar(QStringLiteral("SELECT MAX(year_id) FROM b_significations_head")).toInt();
        // Deleted before the insert so that exactly one THISYEAR value exists, equal to the newest
        // generated year.
        a->exec(QStringLiteral("DELETE FROM al_parameters WHERE paramname = 'THISYEAR'"));
        a->exec(QStringLiteral(
                    "INSERT INTO al_parameters (paramname, paramvalue) VALUES ('THISYEAR', ?)"),
                {QString::number(year)});
        const QDate day = server::needCriterionDay(*a, kDay, year, 1301);
        // The lowest unit id that has a need in this year. If there were none, MIN would give null
        // and this would be 0.
        const qint64 org =
            a->scalar(QStringLiteral("SELECT MIN(org_id) FROM b_need WHERE year_id = ?"), {year})
                .toLongLong();
        server::createNeedTable(*a, server::NeedTable::Main, QStringLiteral("tmp_need_main_1"));
        server::createNeedTable(*a, server::NeedTable::Non, QStringLiteral("tmp_need_non_1"));
        // A peak never falls, so taking it after the region is generated leaves only the growth
        // caused by the measured work.
        const long before = peakKb();

        // Reset for each backend, or a faster earlier backend would leave its best times in the
        // later one's report.
        g_balanceSeconds = 1e9;
        std::fill(std::begin(g_fillSeconds), std::end(g_fillSeconds), 1e9);
        const double program = seconds([&] { openTeachingForm(*a, org); }, 5);
        const double bare = seconds([&] { bareOpen(*a, org, year, day); }, 5);
        // Counted after the bare passes, so it shows the table as they left it.
        const int balanceRows = a->scalar(QStringLiteral("SELECT COUNT(*) FROM b_balance")).toInt();

        // 200 new rows of one unit saved, beside 200 bare inserts.
        const db::Rows persons =
            a->query(QStringLiteral("SELECT f_cod FROM p_master_1 ORDER BY f_cod LIMIT 200"));
        // Replaces whatever the fills left in the row table with one new row per person, up to
        // 200. It runs before the timer starts, so the staging is not part of the save.
        const auto stage = [&] {
            a->exec(QStringLiteral("DELETE FROM tmp_need_non_1"));
            for (int i = 0; i < persons.size(); ++i)
                a->exec(QStringLiteral(
                            "INSERT INTO tmp_need_non_1 (Postid, PersonId, TrainTypeId, "
                            "TrainGroupId, TrainFieldId, Hours, FromDate, ThruDate, grp, "
                            "IsConfirm, RecStatus) VALUES (1, ?, 2, 2, 201, 2, ?, ?, 0, 0, 1)"),
                        {persons.value(i, 0), day, day.addDays(30)});
        };
        stage();
        QElapsedTimer t;
        t.start();
        a->call(QStringLiteral("SP_SaveRecSignOrgNonMin"), {{"@Org_id", org},
                                                            {"@ThisRegion_id", 1301},
                                                            {"@TableName", "tmp_need_non_1"},
                                                            {"@User_id", 1}});
        const double save = t.nsecsElapsed() / 1e9;
        t.restart();
        {
            // The block makes the transaction end before the clock is read, so its whole cost is
            // included. The inserted values match the staged ones: post 1, field 201, group 2,
            // type 2, 2 hours, 30 days.
            db::Tx tx(*a);
            for (int i = 0; i < persons.size(); ++i)
                a->exec(QStringLiteral(
                            "INSERT INTO b_significations_detail (id, hid, org_id, post_id, "
                            "train_field_id, train_group_id, train_type_id, hours, start_date, "
                            "end_date) VALUES (?, NULL, ?, 1, 201, 2, 2, 2, ?, ?)"),
                        {900000000 + i, org, day, day.addDays(30)});
            tx.commit();
        }
        const double bareSave = t.nsecsElapsed() / 1e9;
        // The bare rows were numbered from 900,000,000 upwards so that this one condition finds
        // them again.
        a->exec(QStringLiteral("DELETE FROM b_significations_detail WHERE id >= 900000000"));
        const long after = peakKb();

        const std::string name = rztest::backendName(backend);
        std::printf("%-10s open teaching form (balance %d rows, %d units, %d letter rows): %.3f s; "
                    "bare %.3f s\n",
                    name.c_str(), balanceRows, units, rows, program, bare);
        std::printf("%-10s of which the balance of the region (best run): %.3f s\n", name.c_str(),
                    g_balanceSeconds);
        // Each figure is the best of its own step, possibly from different passes, so together
        // with the balance they can add up to less than a full opening.
        std::printf("%-10s the fills (best runs): groups %.3f s, rows %.3f s, totals %.3f s\n",
                    name.c_str(), g_fillSeconds[0], g_fillSeconds[1], g_fillSeconds[2]);
        std::printf("%-10s save of %d rows: %.3f s; bare inserts %.3f s; ratio %.3f\n",
                    name.c_str(), persons.size(), save, bareSave, bareSave / save);
        std::printf("%-10s peak resident memory: %ld kB before, %ld kB after\n", name.c_str(),
                    before, after);
        // A program time of 0.4 s beside a bare time of 0.1 s gives 0.250.
        std::printf(
            "firststage-ratio %s %d %.3f (baseline: bare statements reading and writing the "
            "same rows)\n",
            name.c_str(), units, bare / program);
        std::printf("save-ratio %s %d %.3f (baseline: bare inserts of the same rows)\n",
                    name.c_str(), int(persons.size()), bareSave / save);
    });
    return 0;
}
