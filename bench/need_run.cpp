// The region-wide need run over a generated region (units with statistics, letters, 20 unit
// classes of 3 channels, 5 bands and 8 staff rows each, 300 teaching-hour rows and 60
// organising rules over the four bases), beside bare SQL that writes the same rows with one
// INSERT ... SELECT per step and the same balance statement; the peak resident memory for
// 2,000 and 8,000 units. Ratios are the bare time over the program's (higher is faster).
#include "server/need/need_run.h"

#include "bench_timing.h"
#include "db/connection.h"
#include "db/transaction.h"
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
#include <vector>

namespace
{

using bench::peakKb;
using bench::seconds;

// Deletes before inserting, so one row with this name remains whether or not the generator has
// already written the parameter.
void param(db::Connection& a, const char* name, const QString& value)
{
    a.exec(QStringLiteral("DELETE FROM al_parameters WHERE paramname = ?"), {QLatin1String(name)});
    a.exec(QStringLiteral("INSERT INTO al_parameters (paramname, paramvalue) VALUES (?, ?)"),
           {QLatin1String(name), value});
}

// Loads the organising rules into the generated region. The grade rows are selected from b_orgs,
// so the units must exist first. The keys are computed from ids and loop counters rather than
// drawn from a sequence, so a second call on the same database would produce the same keys again.
void addRules(db::Connection& a, int year)
{
    // A unit's grade rows get the ids o.id * 10 + 1 to 3. Unit 7 gets rows 71, 72 and 73 with 28,
    // 29 and 30 students and 3, 1 and 2 classes; their grades are 1 to 3 in section 1 and 7 to 9
    // otherwise.
    db::Tx tx(a);
    // Three graded rows per unit: grades by the unit's section.
    a.exec(QStringLiteral(
               "INSERT INTO b_org_details (id, org_id, year_id, statistic_id, form_id, "
               "base_id, sumstudent_count, class_count) SELECT o.id * 10 + g.k, o.id, ?, 1, "
               "2, CASE WHEN o.section_id = 1 THEN g.k ELSE g.k + 6 END, 20 + (o.id + g.k) % 60, "
               "1 + (o.id + g.k) % 3 FROM b_orgs o CROSS JOIN (SELECT 1 AS k UNION ALL SELECT "
               "2 UNION ALL SELECT 3) g WHERE o.region_id = 1301"),
           {year});
    // The twenty conditions split the units by id % 20, so a unit falls in exactly one class: unit
    // 45 has remainder 5 and belongs to class 6. The bare run computes the same class as o.id % 20
    // + 1, so the two must change together.
    for (int c = 1; c <= 20; ++c) {
        a.exec(
            QStringLiteral("INSERT INTO b_classifies (id, name, region_id, state_id, orgsqltext) "
                           "VALUES (?, ?, 1301, 0, ?)"),
            {c, QStringLiteral("طبقه %1").arg(c), QStringLiteral("O.id % 20 = %1").arg(c - 1)});
        for (int channel = 1; channel <= 3; ++channel)
            for (int p = 1; p <= 5; ++p) {
                // Channel and band are single digits, which keeps the composed id unique: class 3,
                // channel 2, band 4 gives 324, and its staff rows become 3241 to 3248.
                const int band = c * 100 + channel * 10 + p;
                // Upper limits rise with the priority: 40, 80, 120, 160 for channel 1 and 2, 4, 6,
                // 8 for the others. The fifth band has a null limit and takes whatever count is
                // larger, so no unit is left without a band.
                a.exec(
                    QStringLiteral("INSERT INTO b_classify_details (id, classifies_id, channel_id, "
                                   "priority, to_count) VALUES (?, ?, ?, ?, ?)"),
                    {band, c, channel, p,
                     p == 5 ? QVariant() : QVariant(p * (channel == 1 ? 40 : 2))});
                // The eight rows of a band name eight different posts, because s + p runs over
                // eight consecutive values modulo 10. Odd rows ask for 2 people and even rows for
                // 1, which makes 88 or 44 hours in the bare run.
                for (int s = 1; s <= 8; ++s)
                    a.exec(
                        QStringLiteral("INSERT INTO b_classify_hrs (id, classifiy_detail_id, grp, "
                                       "post_id, cnt, hours) VALUES (?, ?, 1, ?, ?, 44)"),
                        {band * 10 + s, band, 1 + (s + p) % 10, 1 + s % 2});
            }
    }
    // Grades cycle through 1 to 9 and the training group moves on after every nine rows, so the 72
    // pairs repeat from i = 72. Repeated pairs are intended input: the bare run adds their hours
    // together.
    for (int i = 0; i < 300; ++i)
        a.exec(QStringLiteral("INSERT INTO b_train_hours (id, grp, grade_id, train_group_id, "
                              "week_sum_hours) VALUES (?, 1, ?, ?, ?)"),
               {i + 1, 1 + i % 9, 1 + (i / 9) % 8, 1 + i % 4});
    for (int r = 0; r < 60; ++r) {
        // Fifteen rules fall on each basis. In the bare run basis 1 is one region-wide row, 2 a
        // fixed amount per unit, 3 is multiplied by students and 4 by classes. The condition on
        // basis 2 is repeated there as c.org % 2 = 0 and has to stay equal to this text.
        const int basis = 1 + r % 4;
        a.exec(QStringLiteral(
                   "INSERT INTO b_samandehi (id, title, grp, hours, number_employees, "
                   "train_group_id, region_id, state_id, hour_type, hour_type_zarib, vahed, "
                   "orgsqltext) VALUES (?, ?, 1, ?, 1, ?, 1301, 0, ?, ?, 2, ?)"),
               {r + 1, QStringLiteral("قانون %1").arg(r + 1), 2 + r % 5, 1 + r % 8, basis,
                basis == 2 ? 1.0 : 0.5, basis == 2 ? QStringLiteral("O.id % 2 = 0") : QString()});
    }
    tx.commit();
}

// The balance statement's time in the last bare run.
double bareBalanceSeconds = 0;

// The same rows written by bare statements, one per step.
void bareRun(db::Connection& a, int year)
{
    // The deletes, the inserts and the balance share one transaction, so the old rows and their
    // replacements change together and the measured time holds a single commit.
    db::Tx tx(a);
    // Clears what the program's run or an earlier bare run left for this year; without it the rows
    // would pile up and the two line counts could not be compared.
    a.exec(QStringLiteral("DELETE FROM b_need WHERE region_id = 1301 AND year_id = ?"), {year});
    a.exec(QStringLiteral("DELETE FROM b_balance WHERE region_id = 1301 AND year_id = ?"), {year});
    // One row per living unit: class, rooms, students and classes. The sums are subqueries, so a
    // unit without statistics counts as 0 instead of dropping out. A null destroy_types_id reads
    // as 1000 and passes for a year id below that. Its three placeholders come first in each
    // statement that embeds it, so their values must be bound first.
    const QString counts = QStringLiteral(
        "cnt AS (SELECT o.id AS org, o.id % 20 + 1 AS cls, COALESCE(o.c_classrooms, 0) AS rm, "
        "COALESCE((SELECT SUM(d.sumstudent_count) FROM b_org_details d WHERE d.org_id = o.id AND "
        "d.year_id = ? AND d.statistic_id = 1), 0) AS st, COALESCE((SELECT SUM(d.class_count) FROM "
        "b_org_details d WHERE d.org_id = o.id AND d.year_id = ? AND d.statistic_id = 1), 0) AS cl "
        "FROM b_orgs o WHERE o.region_id = 1301 AND COALESCE(o.destroy_types_id, 1000) > ?)");
    // Turns the three counts of a unit into one row per channel, then keeps the first band by
    // priority whose limit is not below the count: 90 students skip 40 and 80 and take the band up
    // to 120. The left join keeps staff rows whose post has no match. The fourth bound year is the
    // one written to the rows.
    a.exec(
        QStringLiteral("INSERT INTO b_need (region_id, org_id, post_id, train_group_id, year_id, "
                       "grp, hours, cnt, trace) WITH ") +
            counts +
            QStringLiteral(
                ", ch AS (SELECT org, cls, 1 AS channel, st AS n FROM cnt UNION ALL "
                "SELECT org, cls, 2, cl FROM cnt UNION ALL SELECT org, cls, 3, rm FROM "
                "cnt), pick AS (SELECT ch.org, b.id AS band, ROW_NUMBER() OVER "
                "(PARTITION BY ch.org, ch.channel ORDER BY b.priority, b.id) AS rn FROM ch "
                "INNER JOIN b_classify_details b ON b.classifies_id = ch.cls AND "
                "b.channel_id = ch.channel AND (b.to_count IS NULL OR b.to_count >= ch.n)) "
                "SELECT 1301, p.org, h.post_id, COALESCE(h.train_group_id, "
                "op.train_group_id), ?, h.grp, h.cnt * h.hours, h.cnt, 'x' FROM pick p "
                "INNER JOIN b_classify_hrs h ON h.classifiy_detail_id = p.band LEFT JOIN "
                "al_organ_posts op ON op.id = h.post_id WHERE p.rn = 1"),
        {year, year, year, year});
    // Multiplies weekly hours by the number of classes in the matching grade and adds them up per
    // unit, training group and grp: 3 hours for 2 classes contribute 6. The rows carry no post and
    // a count of 0, since they express hours only.
    a.exec(QStringLiteral(
               "INSERT INTO b_need (region_id, org_id, post_id, train_group_id, year_id, "
               "grp, hours, cnt, trace) SELECT 1301, d.org_id, NULL, t.train_group_id, ?, "
               "t.grp, SUM(t.week_sum_hours * d.class_count), 0, 'x' FROM b_train_hours t "
               "INNER JOIN b_org_details d ON d.base_id = t.grade_id INNER JOIN b_orgs o ON "
               "o.id = d.org_id WHERE o.region_id = 1301 AND d.year_id = ? AND "
               "d.statistic_id = 1 GROUP BY d.org_id, t.train_group_id, t.grp"),
           {year, year});
    // Rules on basis 1 give one row each with a null unit, and their hours are taken as they
    // stand, without hour_type_zarib.
    a.exec(
        QStringLiteral("INSERT INTO b_need (region_id, org_id, post_id, train_group_id, year_id, "
                       "grp, hours, cnt, trace) SELECT 1301, NULL, r.post_id, r.train_group_id, ?, "
                       "r.grp, r.hours, r.number_employees, 'x' FROM b_samandehi r WHERE "
                       "r.hour_type = 1"),
        {year});
    // Pairs each remaining rule with each living unit. A basis 3 rule of 4 hours with factor 0.5
    // gives 240 hours for 120 students; a basis 2 rule ignores the counts and applies to even unit
    // ids only.
    a.exec(
        QStringLiteral("INSERT INTO b_need (region_id, org_id, post_id, train_group_id, year_id, "
                       "grp, hours, cnt, trace) WITH ") +
            counts +
            QStringLiteral(
                " SELECT 1301, c.org, r.post_id, r.train_group_id, ?, r.grp, r.hours * "
                "r.hour_type_zarib * CASE r.hour_type WHEN 2 THEN 1 WHEN 3 THEN c.st "
                "ELSE c.cl END, r.number_employees, 'x' FROM b_samandehi r CROSS JOIN cnt "
                "c WHERE r.hour_type IN (2, 3, 4) AND (r.hour_type <> 2 OR c.org % 2 = 0)"),
        {year, year, year, year});
    // The balance is timed apart because it calls the server's own computeBalance and is not a
    // bare statement. The clock also covers the lookup of the criterion day, and the call runs
    // before the commit so that it works on the rows just inserted in this transaction.
    QElapsedTimer balance;
    balance.start();
    server::computeBalance(a, 1301, year, server::needCriterionDay(a, {}, year, 1301), true);
    bareBalanceSeconds = balance.nsecsElapsed() / 1e9;
    tx.commit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    server::registerProcedures();
    const int rows = argc > 1 ? atoi(argv[1]) : 50000;
    // A second argument runs one region size only (the smoke run's small one).
    const std::vector<int> sizes =
        argc > 2 ? std::vector<int>{atoi(argv[2])} : std::vector<int>{2000, 8000};
    // Ratio lines are held back until all sizes and backends are done, so they come out together
    // at the end.
    std::vector<std::string> ratios;
    for (const int units : sizes) {
        rztest::forEachBackend(false, [&](rztest::Backend backend,
                                          const rztest::TestDatabase& database) {
            auto a = database.connect();
            server::RegionOptions o;
            o.units = units;
            o.rowsPerLetter = 2;
            o.withNeed = false;
            // Half as many persons as rows, one letter each and two rows per letter: 50000 becomes
            // 25000 persons with 50000 letter rows.
            server::generateRegion(*a, 1301, rows / 2, 1, o);
            // Takes the year from the generated letters, so the rules, both runs and the parameter
            // below all use a year that has data.
            const int year =
                a->scalar(QStringLiteral("SELECT MAX(year_id) FROM b_significations_head")).toInt();
            param(*a, "THISYEAR", QString::number(year));
            // Matches the statistic_id 1 that addRules writes and the bare statements filter on.
            param(*a, "THISYEARSTATISTIC", QStringLiteral("1"));
            param(*a, "PAYROLLMONTH", QStringLiteral("8"));
            addRules(*a, year);
            // A process's peak only rises, so on later backends and sizes this figure already
            // includes what earlier ones used. The second reading comes after the bare runs and
            // covers them too.
            const long before = peakKb();
            const int runs = units == 2000 ? 3 : 1;
            // Each step's time of the fastest run: the delete, the five rule steps, the balance.
            std::vector<double> steps, best;
            server::NeedRunEvents events;
            QElapsedTimer stepClock;
            // A step's end is seen only when the next one begins: the call for step 1 records step
            // 0. The last step has no successor, so its time is added after runNeed returns.
            events.stepBegins = [&](int step) {
                if (step > 0) steps.push_back(stepClock.nsecsElapsed() / 1e9);
                stepClock.start();
            };
            double fastest = 1e9;
            const double program = seconds(
                [&] {
                    // The vector is shared by all runs; without clearing it the times of earlier
                    // runs would stay in front.
                    steps.clear();
                    QElapsedTimer run;
                    run.start();
                    bench::perfControl(true);
                    server::runNeed(*a, 1301, year, events);
                    bench::perfControl(false);
                    steps.push_back(stepClock.nsecsElapsed() / 1e9);
                    if (run.nsecsElapsed() / 1e9 < fastest) {
                        fastest = run.nsecsElapsed() / 1e9;
                        best = steps;
                    }
                },
                runs);
            // Must be read before the bare run, which deletes these rows and writes its own.
            const int lines = a->scalar(QStringLiteral("SELECT COUNT(*) FROM b_need")).toInt();
            const double bare = seconds([&] { bareRun(*a, year); }, runs);
            const int bareLines = a->scalar(QStringLiteral("SELECT COUNT(*) FROM b_need")).toInt();
            const long after = peakKb();
            const std::string name = rztest::backendName(backend);
            std::printf("%-10s need run (%d units, %d letter rows): %.3f s, %d lines; bare %.3f s, "
                        "%d lines\n",
                        name.c_str(), units, rows, program, lines, bare, bareLines);
            std::printf("%-10s steps (s):", name.c_str());
            for (const double s : best)
                std::printf(" %.3f", s);
            std::printf("; bare balance %.3f\n", bareBalanceSeconds);
            std::printf("%-10s peak resident memory: %ld kB before the run, %ld kB after\n",
                        name.c_str(), before, after);
            std::fflush(stdout);
            // Only the 2,000-unit size yields a ratio line. A bare time of 0.6 s against 0.5 s for
            // the program prints 1.200, so values above 1 mean the program is faster.
            if (units == 2000) {
                char line[200];
                std::snprintf(
                    line, sizeof line,
                    "need-ratio %s %d %.3f (baseline: one INSERT ... SELECT a step and the "
                    "same balance statement)",
                    name.c_str(), units, bare / program);
                ratios.push_back(line);
            }
        });
    }
    for (const std::string& line : ratios)
        std::printf("%s\n", line.c_str());
    return 0;
}
