// The batch check over a generated region (two rows a letter, all unconfirmed, one school
// year) on the demo installation (its letter rules, the region user's letter limits, the
// payroll month), run as the region user, beside the same confirmations and numbering written
// by bare statements in one transaction. Both sides read the same rows of the same year, on an
// analysed database, and are timed from their read to their last write: the batch from
// opening the run to its completion (rows checked and confirmed, headers numbered, flags
// recomputed), the bare statements from reading the rows to recomputing the flags.
//
// Arguments: letter counts (default 10000 50000) and, optionally, "sqlite" or "postgres" to
// run one backend only. Prints rows/s of both sides, their ratio and the peak resident memory
// of the batch run, and the batch's time without the engine's region rule on its connection, and
// ends with three lines per backend and size, each naming its baseline:
//   batch-rule-ratio <backend> <letters> <ratio> (the batch without the region rule)
//   batch-ratio <backend> <letters> <ratio>      (bare writes one statement a row)
//   batch-ratio-set <backend> <letters> <ratio>  (bare writes set-based: one statement each)
// The smallest useful size is 200 letters.
#include "bench_timing.h"
#include "db/connection.h"
#include "db/transaction.h"
#include "letters/check_signs_run.h"
#include "server/common/procedures.h"
#include "server/common/region_engine.h"
#include "server/demo/demo_data_letters.h"
#include "support/db_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

constexpr int kRegion = 1301;
constexpr int kRegionUser = 3;
constexpr int kYear = 6;
constexpr int kYearNumber = 1405;

// A line of /proc/self/status in megabytes ("VmHWM", "VmRSS").
double statusMegabytes(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key) + 1).trimmed().split(' ')[0].toDouble() / 1024.0;
    return 0;
}

// Starts the peak resident size afresh from the current one.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

void analyse(db::Connection& a)
{
    // Not the warnings about the server's own tables this user may not vacuum.
    if (a.dialect().isPostgres()) a.exec(QStringLiteral("SET client_min_messages = error"));
    a.exec(a.dialect().isPostgres() ? QStringLiteral("VACUUM ANALYZE") : QStringLiteral("ANALYZE"));
}

// Every row unconfirmed, every header without a number, the counter at its start.
void resetRegion(db::Connection& a)
{
    {
        db::Tx tx(a);
        a.exec(QStringLiteral("UPDATE b_significations_detail SET isconfirmed = 0"));
        a.exec(QStringLiteral("UPDATE b_significations_head SET isconfirmed = 0, letterno = NULL"));
        a.exec(QStringLiteral("UPDATE al_letter_mng SET serial = 0"));
        tx.commit();
    }
    analyse(a);
}

struct Side {
    double seconds = 0;
    int rows = 0;
    int headers = 0;
};

// The same writes as a developer would write them without the rule check, in one transaction:
// read the unconfirmed rows of the year, confirm each, number every header (the counter read
// once and written once), recompute the header flags of the year.
Side bareStatements(db::Connection& a)
{
    Side side;
    QElapsedTimer t;
    t.start();
    db::Tx tx(a);
    const db::Rows ids = a.query(
        QStringLiteral("SELECT did, id FROM b_significations_v WHERE COALESCE(disconfirmed, 0) = 0 "
                       "AND region_id = ? AND year_id = ? ORDER BY id, did"),
        {kRegion, kYear});
    for (int i = 0; i < ids.size(); ++i)
        a.execCached(
            QStringLiteral("UPDATE b_significations_detail SET isconfirmed = 1 WHERE id = ?"),
            {ids.value(i, 0)});
    side.rows = ids.size();
    const QString lock = a.dialect().isPostgres() ? QStringLiteral(" FOR UPDATE") : QString();
    qint64 serial =
        a.scalar(QStringLiteral("SELECT serial FROM al_letter_mng WHERE region_id = ?") + lock,
                 {kRegion})
            .toLongLong();
    qint64 last = -1;
    for (int i = 0; i < ids.size(); ++i) {
        const qint64 hid = ids.value(i, 1).toLongLong();
        if (hid == last) continue;
        last = hid;
        ++serial;
        a.execCached(QStringLiteral("UPDATE b_significations_head SET letterno = ?, letterdate = ? "
                                    "WHERE id = ?"),
                     {QString::number(serial) + QLatin1Char(' '), QDate::currentDate(), hid});
        ++side.headers;
    }
    a.exec(QStringLiteral("UPDATE al_letter_mng SET serial = ? WHERE region_id = ?"),
           {serial, kRegion});
    letters::recomputeHeaderFlags(a, kRegion, kYear);
    tx.commit();
    side.seconds = t.nsecsElapsed() / 1e9;
    return side;
}

// The same writes set-based, as a developer would write them for speed: every header numbered
// by one statement (the counter read once and written once), every row confirmed by one.
Side bareSetStatements(db::Connection& a)
{
    Side side;
    QElapsedTimer t;
    t.start();
    db::Tx tx(a);
    const QString lock = a.dialect().isPostgres() ? QStringLiteral(" FOR UPDATE") : QString();
    const qint64 serial =
        a.scalar(QStringLiteral("SELECT serial FROM al_letter_mng WHERE region_id = ?") + lock,
                 {kRegion})
            .toLongLong();
    const QString pending = QStringLiteral("FROM b_significations_v WHERE COALESCE(disconfirmed, "
                                           "0) = 0 AND region_id = ? AND year_id = ?");
    side.headers = int(a.exec(
        QStringLiteral("UPDATE b_significations_head SET letterno = CAST(? + n.rn AS TEXT) || ' ', "
                       "letterdate = ? FROM (SELECT id, ROW_NUMBER() OVER (ORDER BY id) AS rn "
                       "FROM (SELECT DISTINCT id ") +
            pending + QStringLiteral(") h) n WHERE b_significations_head.id = n.id"),
        {serial, QDate::currentDate(), kRegion, kYear}));
    side.rows = int(a.exec(QStringLiteral("UPDATE b_significations_detail SET isconfirmed = 1 "
                                          "WHERE id IN (SELECT did ") +
                               pending + u')',
                           {kRegion, kYear}));
    a.exec(QStringLiteral("UPDATE al_letter_mng SET serial = ? WHERE region_id = ?"),
           {serial + side.headers, kRegion});
    letters::recomputeHeaderFlags(a, kRegion, kYear);
    tx.commit();
    side.seconds = t.nsecsElapsed() / 1e9;
    return side;
}

struct BatchSide : Side {
    int failed = 0;
    double checkSeconds = 0;
    double baseMb = 0;
    double peakMb = 0;
};

// The region user's run; `rule`: his session carries the engine's region rule, as the program's
// does (without it, the figure the rule's cost is measured against).
BatchSide batchRun(db::Connection& a, bool rule)
{
    BatchSide side;
    side.baseMb = statusMegabytes("VmRSS:");
    resetPeak();
    if (rule) server::applyRegionRule(a, kRegion);
    QElapsedTimer t;
    bench::perfControl(true);
    t.start();
    letters::CheckSignsRun run(a, {kRegion, kYear, kYearNumber, kRegionUser},
                               letters::SignFilter{QStringLiteral(" AND year_id = ?"), {kYear}});
    run.open();
    run.start();
    while (run.state() == letters::CheckSignsRun::State::Checking)
        run.step();
    side.checkSeconds = t.nsecsElapsed() / 1e9;
    while (run.isBusy())
        run.step();
    side.seconds = t.nsecsElapsed() / 1e9;
    bench::perfControl(false);
    if (rule) server::applyRegionRule(a, 0);
    side.peakMb = statusMegabytes("VmHWM:");
    side.rows = run.checked();
    side.failed = run.failed();
    side.headers = run.numbered();
    return side;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    server::registerProcedures();
    std::vector<int> sizes;
    bool sqlite = true, postgres = rztest::postgresConfigured();
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "sqlite")
            postgres = false;
        else if (arg == "postgres")
            sqlite = false;
        else
            sizes.push_back(arg.toInt());
    }
    if (sizes.empty()) sizes = {10000, 50000};
    if (!rztest::postgresConfigured())
        std::printf("PostgreSQL: skipped (set REZ_PG_HOST and REZ_PG_PORT)\n");

    QStringList summary;
    for (rztest::Backend backend : {rztest::Backend::SQLite, rztest::Backend::PostgreSQL}) {
        if (backend == rztest::Backend::SQLite ? !sqlite : !postgres) continue;
        const char* name = backend == rztest::Backend::SQLite ? "sqlite" : "postgres";
        for (int letters : sizes) {
            rztest::TestDatabase database(backend, true);
            auto a = database.connect();
            server::RegionOptions o;
            o.confirmedShare = 0;
            o.rowsPerLetter = 2;
            o.yearId = kYear;
            server::generateRegion(*a, kRegion, letters, 1, o);

            // Each twice, alternately, the best of each: the first run on a new database
            // pays for what the server caches.
            BatchSide batch, noRule;
            for (int round = 0; round < 2; ++round)
                for (const bool rule : {false, true}) {
                    resetRegion(*a);
                    const BatchSide run = batchRun(*a, rule);
                    BatchSide& best = rule ? batch : noRule;
                    if (round == 0 || run.seconds < best.seconds) best = run;
                }
            resetRegion(*a);
            const Side bare = bareStatements(*a);
            resetRegion(*a);
            const Side bareSet = bareSetStatements(*a);

            const double batchRate = batch.rows / batch.seconds;
            const double bareRate = bare.rows / bare.seconds;
            const double ratio = batchRate / bareRate;
            const double setRatio = batchRate / (bareSet.rows / bareSet.seconds);
            std::printf(
                "%-8s %6d letters: batch %d rows in %.2f s (checking %.2f s) = %.0f rows/s, "
                "%d failed, %d headers numbered; bare %d rows in %.2f s = %.0f rows/s, "
                "%d headers; ratio %.3f; resident %.0f MB before the run, peak %.0f MB\n",
                name, letters, batch.rows, batch.seconds, batch.checkSeconds, batchRate,
                batch.failed, batch.headers, bare.rows, bare.seconds, bareRate, bare.headers, ratio,
                batch.baseMb, batch.peakMb);
            std::printf("%-8s %6d letters: set-based bare writes %d rows in %.2f s = %.0f rows/s, "
                        "%d headers\n",
                        name, letters, bareSet.rows, bareSet.seconds,
                        bareSet.rows / bareSet.seconds, bareSet.headers);
            std::printf("%-8s %6d letters: the same batch without the region rule %d rows in "
                        "%.2f s (checking %.2f s); with the rule %.1f%% slower\n",
                        name, letters, noRule.rows, noRule.seconds, noRule.checkSeconds,
                        (batch.seconds / noRule.seconds - 1) * 100);
            std::fflush(stdout);
            summary << QStringLiteral("batch-rule-ratio %1 %2 %3 (baseline: the same batch "
                                      "without the region rule; goal at least 0.9)")
                           .arg(QLatin1String(name))
                           .arg(letters)
                           .arg(noRule.seconds / batch.seconds, 0, 'f', 2);
            summary << QStringLiteral("batch-ratio %1 %2 %3 (baseline: bare writes, one UPDATE "
                                      "a row)")
                           .arg(QLatin1String(name))
                           .arg(letters)
                           .arg(ratio, 0, 'f', 2);
            summary << QStringLiteral("batch-ratio-set %1 %2 %3 (baseline: bare writes "
                                      "set-based)")
                           .arg(QLatin1String(name))
                           .arg(letters)
                           .arg(setRatio, 0, 'f', 2);
        }
    }
    for (const QString& line : summary)
        std::printf("%s\n", qPrintable(line));
    return 0;
}
