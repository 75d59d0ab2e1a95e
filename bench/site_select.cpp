// A select of 10,000 rows through the site (HTTP, reply streamed to the file, packet read)
// against the same query run directly on the site's database, on each site backend.
#include "db/connection.h"
#include "db/transaction.h"
#include "exchange/web_connection.h"
#include "platform/ini_file.h"
#include "support/site_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? atoi(argv[2]) : 10;
    const QString sql = QStringLiteral(
        "select id, name, region_id, state_id, section_id, tajzie_date, degree, pass from b_orgs where id >= 1000000");
    for (rztest::Backend backend : {rztest::Backend::SQLite, rztest::Backend::PostgreSQL}) {
        if (backend == rztest::Backend::PostgreSQL && !rztest::postgresConfigured()) {
            std::printf("PostgreSQL: skipped (set REZ_PG_HOST and REZ_PG_PORT)\n");
            continue;
        }
        rztest::SiteServer site(backend, false);
        if (!site.started()) {
            std::printf("%s: the site did not start: %s\n", rztest::backendName(backend).c_str(),
                        qPrintable(site.error()));
            return 1;
        }
        db::Connection direct;
        direct.open(site.database());
        {
            db::Tx tx(direct);
            for (int i = 0; i < rows; ++i)
                direct.execCached(QStringLiteral("INSERT INTO b_orgs (id, name, region_id, state_id, section_id, "
                                                 "tajzie_date, degree, pass) VALUES (?, ?, 1301, 1, ?, ?, ?, ?)"),
                                  {1000000 + i, QStringLiteral("واحد آموزشي شماره %1").arg(i), i % 5,
                                   QDateTime(QDate(2024, 1, 1).addDays(i % 300), QTime(0, 0)), i % 7,
                                   i % 3 ? QVariant(QStringLiteral("123-456")) : QVariant()});
            tx.commit();
        }
        exchange::TWebConnectionEx transport({site.url(), site.port(), {}},
                                             exchange::readSiteCredentials(platform::IniFile()));
        double directMs = 1e12, siteMs = 1e12;
        qint64 bytes = 0;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            t.start();
            const db::Rows got = direct.query(sql);
            directMs = qMin(directMs, t.nsecsElapsed() / 1e6);
            if (got.size() != rows)
                return 1;
            platform::ResultSet set;
            t.restart();
            bytes = transport.SelectAtSite(sql, set);
            siteMs = qMin(siteMs, t.nsecsElapsed() / 1e6);
            if (bytes < 0 || set.rowCount() != rows) {
                std::printf("site select failed: %s\n", qPrintable(transport.GetConnectionLastError()));
                return 1;
            }
        }
        std::printf("%-10s %d rows: direct %.1f ms, through the site %.1f ms (%lld bytes); site speed = %.2f of direct%s\n",
                    rztest::backendName(backend).c_str(), rows, directMs, siteMs, static_cast<long long>(bytes),
                    directMs / siteMs, directMs / siteMs >= 1.0 / 3 ? "" : "  (below the goal of 1/3)");
    }
    return 0;
}
