// The unit details download of a province's statistics through the real site server on
// loopback, with the comparison that un-confirms letters, on each backend (site and local on
// the same one), beside a bare baseline that reads the same rows directly from the site
// database, writes them in one prepared insert per row in one transaction and compares them
// with the rows before in one SQL statement; the same with the rows written in bulk; and the
// fair baseline, which reads the same two tables as the program through the site server over
// the same protocol (one request each), writes the rows in bulk and compares in one statement.
// Ends with lines "unit-details-ratio <backend> <rows> <ratio>" (one-row inserts),
// "unit-details-ratio-bulk <backend> <rows> <ratio>" (the fair baseline) and
// "unit-details-ratio-bulk-direct ..." (bulk, read straight from the site's database): baseline
// time / program time, each naming its baseline; each side runs three times and keeps its best.
#include "exchange/site/unit_details.h"

#include "core/session.h"
#include "db/bulk_copy.h"
#include "db/connection.h"
#include "db/transaction.h"
#include "exchange/site/web_connection.h"
#include "platform/result_set.h"
#include "support/db_fixture.h"
#include "support/site_server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace
{

constexpr int kRowsPerUnit = 30;
constexpr int kRuns = 3;
constexpr qint64 kFirstUnit = 7000000;
const char* const kColumns =
    "id, org_id, state_id, form_id, field_id, group_id, base_id, course_id, year_id, "
    "statistic_id, class_count, boyclass_count, girlclass_count, coeducationalclass_count, "
    "sumclass_count, boystudent_count, girlstudent_count, sumstudent_count, student_count";

void fillDetails(db::Connection& c, const QString& table, int units, int changedEvery)
{
    db::Tx tx(c);
    const QString sql =
        QStringLiteral(
            "INSERT INTO %1 (%2) VALUES (?, ?, 1, ?, ?, 1, ?, ?, 6, 1, ?, ?, ?, 0, ?, ?, "
            "?, ?, ?)")
            .arg(table, QLatin1String(kColumns));
    qint64 id = 80000000;
    for (int u = 0; u < units; ++u)
        for (int r = 0; r < kRowsPerUnit; ++r) {
            const int classes = 1 + (u + r) % 4 + (changedEvery && u % changedEvery == 0 ? 1 : 0);
            c.execCached(sql, {++id, kFirstUnit + u, 1 + r % 3, 1 + r % 5, 1 + r % 6, 1 + r % 2,
                               classes, classes / 2, classes - classes / 2, classes, classes * 25,
                               classes * 5, classes * 30, classes * 30});
        }
    tx.commit();
}

// Fresh rows get the planner's figures, as a database in use has them from its autovacuum.
void analyze(db::Connection& c)
{
    if (c.dialect().isPostgres()) c.exec(QStringLiteral("ANALYZE"));
}

void fillUnits(db::Connection& c, int units)
{
    db::Tx tx(c);
    for (int u = 0; u < units; ++u)
        c.execCached(QStringLiteral("INSERT INTO b_orgs (id, name, region_id, section_id, "
                                    "organ_type_id, active, tajzie) "
                                    "VALUES (?, ?, 1301, 1, 1, 1, 0)"),
                     {kFirstUnit + u, QStringLiteral("واحد %1").arg(u)});
    tx.commit();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir config;
    qputenv("REZARORUZU_CONFIG", config.path().toUtf8());
    qputenv("REZARORUZU_DATA", config.path().toUtf8());
    int units = 2000;
    if (argc > 1) units = std::max(1, atoi(argv[1]));
    const int rows = units * kRowsPerUnit;
    QStringList results;
    rztest::forEachBackend(false, [&](rztest::Backend backend, const rztest::TestDatabase& local) {
        const std::string name = rztest::backendName(backend);
        rztest::SiteServer site(backend, true);
        if (!site.started()) {
            std::printf("%s: the site did not start: %s\n", name.c_str(), qPrintable(site.error()));
            return;
        }
        if (rztest::useSiteServer(site, QStringLiteral("bench_unit_details")).isEmpty()) return;
        db::Connection direct;
        direct.open(site.database());
        for (const char* t : {"b_orgs", "b_org_details", "b_org_details1"})
            direct.exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        fillUnits(direct, units);
        fillDetails(direct, QStringLiteral("b_org_details"), units, 20);
        fillDetails(direct, QStringLiteral("b_org_details1"), units, 20);
        analyze(direct);
        auto a = local.connect();
        a->exec(QStringLiteral(
            "INSERT INTO al_parameters (paramname, paramvalue) SELECT 'THISYEAR', '6' WHERE NOT "
            "EXISTS (SELECT 1 FROM al_parameters WHERE paramname = 'THISYEAR')"));
        fillUnits(*a, units);
        foundation::Session s;
        s.RegionId = 1301;
        s.StateId = 1;
        s.YearId = 6;
        s.StatisticId = 1;
        s.UserId = 1;
        s.UserCode = QStringLiteral("bench");
        s.a = a.get();

        // The program: the download of the statistics and the comparison. Each side runs three
        // times and keeps its best: the site's replies on loopback vary from run to run.
        exchange::OrgDetailsDownload d(*a, s);
        QStringList said;
        bool downloaded = true;
        const auto program = [&]() {
            a->exec(QStringLiteral("DELETE FROM b_org_details"));
            fillDetails(*a, QStringLiteral("b_org_details"), units, 0);
            a->exec(QStringLiteral("DELETE FROM al_logs"));
            analyze(*a);
            exchange::OrgDetailsDownload::Hooks h;
            h.prompts.ask = [](const QString&) { return true; };
            h.prompts.message = [&](const QString& t) { said << t; };
            h.prompts.details = [&](const QString& t, const QString& x) { said << t + x; };
            QElapsedTimer t;
            t.start();
            d.PrepareDownload();
            const bool ran = d.Download({false, false, true, true}, h);
            const double ms = t.nsecsElapsed() / 1e6;
            const qint64 got =
                a->scalar(QStringLiteral("SELECT COUNT(*) FROM b_org_details")).toLongLong();
            if (!ran || d.detailsFailed || !d.comparisonReady || got != rows) {
                std::printf("%s: the download failed (%lld rows): %s\n", name.c_str(), got,
                            qPrintable((d.memo + said).join(QLatin1Char('\n'))));
                downloaded = false;
            }
            return ms;
        };
        double programMs = 1e12;
        for (int run = 0; run < kRuns && downloaded; ++run)
            programMs = std::min(programMs, program());
        if (!downloaded) return;

        // The baselines: the same read, the same write and the comparison in one statement; the
        // rows written one prepared insert each (the old yardstick), or in bulk (COPY on
        // PostgreSQL, one prepared sqlite3 insert stepped a row on SQLite).
        const auto baseline = [&](bool bulk) {
            a->exec(QStringLiteral("DELETE FROM b_org_details"));
            fillDetails(*a, QStringLiteral("b_org_details"), units, 0);
            analyze(*a);
            QElapsedTimer clock;
            clock.start();
            a->exec(QStringLiteral("DROP TABLE IF EXISTS bench_before"));
            a->exec(
                QStringLiteral("CREATE TEMP TABLE bench_before AS SELECT * FROM b_org_details"));
            const db::Rows siteRows = direct.query(
                QStringLiteral(
                    "SELECT %1 FROM b_org_details1 WHERE org_id IN (SELECT id FROM b_orgs WHERE "
                    "COALESCE(tajzie, 0) = 0 AND region_id = ?) AND year_id = ? AND statistic_id = "
                    "?")
                    .arg(QLatin1String(kColumns)),
                {1301, 6, 1});
            db::Tx tx(*a);
            a->exec(
                QStringLiteral("DELETE FROM b_org_details WHERE year_id = 6 AND statistic_id = 1"));
            if (bulk) {
                db::BulkInsert insert(*a, QStringLiteral("b_org_details"),
                                      QString::fromLatin1(kColumns).split(QStringLiteral(", ")));
                for (const QVariantList& v : siteRows.values)
                    insert.put(v);
                insert.finish();
            } else {
                const QString insert =
                    QStringLiteral("INSERT INTO b_org_details (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
                                   "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                        .arg(QLatin1String(kColumns));
                for (const QVariantList& v : siteRows.values)
                    a->execCached(insert, v);
            }
            tx.commit();
            const QString figures =
                QStringLiteral("org_id, state_id, form_id, field_id, group_id, base_id, course_id, "
                               "class_count, sumclass_count, student_count");
            a->query(QStringLiteral("SELECT DISTINCT org_id FROM (SELECT %1 FROM b_org_details "
                                    "EXCEPT SELECT %1 FROM "
                                    "bench_before) x")
                         .arg(figures));
            return clock.nsecsElapsed() / 1e6;
        };
        // The fair baseline: the same two site reads over the same protocol as the program's
        // (one request each), the received rows written in bulk, the comparison copy in bulk
        // too, and the comparison in one statement.
        double siteReadMs = 0;
        const auto overProtocol = [&]() {
            a->exec(QStringLiteral("DELETE FROM b_org_details"));
            fillDetails(*a, QStringLiteral("b_org_details"), units, 0);
            analyze(*a);
            QElapsedTimer clock;
            clock.start();
            a->exec(QStringLiteral("DROP TABLE IF EXISTS bench_before"));
            a->exec(QStringLiteral("DROP TABLE IF EXISTS bench_site"));
            a->exec(
                QStringLiteral("CREATE TEMP TABLE bench_before AS SELECT * FROM b_org_details"));
            a->exec(QStringLiteral(
                "CREATE TEMP TABLE bench_site AS SELECT * FROM b_org_details WHERE 1 = 0"));
            const QString where = QStringLiteral(
                " where org_id in (select id from b_orgs where isnull(tajzie , 0 ) = 0 and "
                "region_id = 1301) and year_id = 6 and statistic_id = 1");
            exchange::TWebConnectionEx hq(1, s);
            platform::ResultSet copy, received;
            QElapsedTimer read;
            read.start();
            if (hq.SelectAtSite(QStringLiteral("select * from b_org_details") + where, copy) < 0 ||
                hq.SelectAtSite(
                    QStringLiteral("select %1 from b_org_details1").arg(QLatin1String(kColumns)) +
                        where,
                    received) < 0) {
                std::printf("%s: the site read failed: %s\n", name.c_str(),
                            qPrintable(hq.GetConnectionLastError()));
                return -1.0;
            }
            siteReadMs = read.nsecsElapsed() / 1e6;
            const QStringList columns = QString::fromLatin1(kColumns).split(QStringLiteral(", "));
            const auto write = [&](const QString& table, const platform::ResultSet& rows) {
                QList<int> at;
                for (const QString& c : columns)
                    at << rows.indexOf(c);
                db::BulkInsert insert(*a, table, columns);
                QVariantList values;
                for (int r = 0; r < rows.rowCount(); ++r) {
                    values.clear();
                    for (const int c : at)
                        values << rows.value(r, c);
                    insert.put(values);
                }
                insert.finish();
            };
            db::Tx tx(*a);
            write(QStringLiteral("bench_site"), copy);
            a->exec(
                QStringLiteral("DELETE FROM b_org_details WHERE year_id = 6 AND statistic_id = 1"));
            write(QStringLiteral("b_org_details"), received);
            tx.commit();
            const QString figures =
                QStringLiteral("org_id, state_id, form_id, field_id, group_id, base_id, course_id, "
                               "class_count, sumclass_count, student_count");
            a->query(QStringLiteral("SELECT DISTINCT org_id FROM (SELECT %1 FROM bench_site "
                                    "EXCEPT SELECT %1 FROM bench_before) x")
                         .arg(figures));
            return clock.nsecsElapsed() / 1e6;
        };
        double baseMs = 1e12, bulkMs = 1e12, fairMs = 1e12, bestSiteReadMs = 0;
        for (int run = 0; run < kRuns; ++run) {
            baseMs = std::min(baseMs, baseline(false));
            bulkMs = std::min(bulkMs, baseline(true));
            const double fair = overProtocol();
            if (fair < 0) return;
            if (fair < fairMs) {
                fairMs = fair;
                bestSiteReadMs = siteReadMs;
            }
        }
        siteReadMs = bestSiteReadMs;
        std::printf("%s %d units, %d rows: program %.0f ms, baseline one-row inserts %.0f ms, "
                    "baseline bulk %.0f "
                    "ms, baseline over the site's protocol %.0f ms (its two site reads %.0f ms), "
                    "affected letters %d\n",
                    name.c_str(), units, rows, programMs, baseMs, bulkMs, fairMs, siteReadMs,
                    d.affectedLetters);
        results << QStringLiteral(
                       "unit-details-ratio %1 %2 %3 (baseline: one prepared insert a row)")
                       .arg(QString::fromStdString(name))
                       .arg(rows)
                       .arg(baseMs / programMs, 0, 'f', 2);
        const QString bulkWrite = backend == rztest::Backend::PostgreSQL
                                      ? QStringLiteral("one COPY")
                                      : QStringLiteral("one prepared sqlite3 insert");
        results << QStringLiteral("unit-details-ratio-bulk %1 %2 %3 (baseline: the same two site "
                                  "reads over the site's protocol, rows written by %4)")
                       .arg(QString::fromStdString(name))
                       .arg(rows)
                       .arg(fairMs / programMs, 0, 'f', 2)
                       .arg(bulkWrite);
        results << QStringLiteral("unit-details-ratio-bulk-direct %1 %2 %3 (baseline: one read "
                                  "straight from the site's database, rows written by %4)")
                       .arg(QString::fromStdString(name))
                       .arg(rows)
                       .arg(bulkMs / programMs, 0, 'f', 2)
                       .arg(bulkWrite);
    });
    for (const QString& line : results)
        std::printf("%s\n", qPrintable(line));
    return 0;
}
