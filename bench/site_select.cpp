// A select of 10,000 rows through the site (HTTP, the site's parser, reply streamed to the
// file, packet read) against the same query run directly on the site's database through the
// program's connection and through the bare client library (sqlite3, libpq), on each site
// backend; and the site's statement parser alone. Arguments: rows (default 10000) and rounds
// (default 10; each side's best round counts). Each backend ends with two lines, each naming its
// baseline:
//   site-ratio <backend> <rows> <ratio>      (the query through the program's Qt connection)
//   site-ratio-raw <backend> <rows> <ratio>  (the bare library: sqlite3, libpq)
#include "db/connection.h"
#include "db/transaction.h"
#include "exchange/site/web_connection.h"
#include "platform/ini_file.h"
#include "site_catalog.h"
#include "statement_forms.h"
#include "statement_parser.h"
#include "support/site_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace
{

// Reads every value of the query's rows through the bare library; the number of rows, and in
// *ms the time of the query and the read alone (not of connecting).
qint64 rawRead(const db::ConnectionSettings& s, rztest::Backend backend, const QByteArray& sql,
               double* ms)
{
    qint64 rows = 0;
    QElapsedTimer t;
    if (backend == rztest::Backend::SQLite) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(s.database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        // The second run counts: the connection warm, as the site's and the program's are.
        for (int run = 0; run < 2; ++run) {
            sqlite3_stmt* st = nullptr;
            t.start();
            sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr);
            const int columns = sqlite3_column_count(st);
            rows = 0;
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int c = 0; c < columns; ++c)
                    sqlite3_column_text(st, c);
                ++rows;
            }
            sqlite3_finalize(st);
        }
        *ms = t.nsecsElapsed() / 1e6;
        sqlite3_close(db);
        return rows;
    }
    const QByteArray info = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4")
                                .arg(s.server)
                                .arg(s.port)
                                .arg(s.database, s.user)
                                .toUtf8();
    PGconn* conn = PQconnectdb(info.constData());
    for (int run = 0; run < 2; ++run) {
        t.start();
        PGresult* r = PQexec(conn, sql.constData());
        rows = PQntuples(r);
        for (int i = 0; i < rows; ++i)
            for (int c = 0; c < PQnfields(r); ++c)
                PQgetvalue(r, i, c);
        PQclear(r);
    }
    *ms = t.nsecsElapsed() / 1e6;
    PQfinish(conn);
    return rows;
}

// Microseconds to parse and write again one text, the best of many runs.
double parseMicros(const QString& text, site::SqlDialect dialect, int runs)
{
    double best = 1e12;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        site::StatementParser parser(text, site::siteCatalog(), site::siteGrammar());
        for (const auto& s : parser.statements()) {
            struct Writer : site::StatementRunner {
                site::SqlDialect d;
                site::SqlDialect dialect() const override { return d; }
                void query(const site::BoundSql&) override {}
                void execute(const site::BoundSql&) override {}
                bool test(const site::BoundSql&) override { return true; }
            } w;
            w.d = dialect;
            s->run(w);
        }
        best = qMin(best, t.nsecsElapsed() / 1e3);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? atoi(argv[2]) : 10;
    const QString sql = QStringLiteral("select id, name, region_id, state_id, section_id, "
                                       "tajzie_date, degree, pass from b_orgs where id >= 1000000");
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
                direct.execCached(
                    QStringLiteral("INSERT INTO b_orgs (id, name, region_id, state_id, section_id, "
                                   "tajzie_date, degree, pass) VALUES (?, ?, 1301, 1, ?, ?, ?, ?)"),
                    {1000000 + i, QStringLiteral("واحد آموزشي شماره %1").arg(i), i % 5,
                     QDateTime(QDate(2024, 1, 1).addDays(i % 300), QTime(0, 0)), i % 7,
                     i % 3 ? QVariant(QStringLiteral("123-456")) : QVariant()});
            tx.commit();
        }
        exchange::TWebConnectionEx transport({site.url(), site.port(), {}},
                                             exchange::readSiteCredentials(platform::IniFile()));
        double directMs = 1e12, rawMs = 1e12, siteMs = 1e12;
        qint64 bytes = 0;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            t.start();
            const db::Rows got = direct.query(sql);
            directMs = qMin(directMs, t.nsecsElapsed() / 1e6);
            if (got.size() != rows) return 1;
            double raw = 0;
            if (rawRead(site.database(), backend, sql.toUtf8(), &raw) != rows) return 1;
            rawMs = qMin(rawMs, raw);
            platform::ResultSet set;
            t.restart();
            bytes = transport.SelectAtSite(sql, set);
            siteMs = qMin(siteMs, t.nsecsElapsed() / 1e6);
            if (bytes < 0 || set.rowCount() != rows) {
                std::printf("site select failed: %s\n",
                            qPrintable(transport.GetConnectionLastError()));
                return 1;
            }
        }
        std::printf("%-10s %d rows: direct %.1f ms, bare library %.1f ms, through the site %.1f ms "
                    "(%lld bytes); "
                    "site speed = %.2f of direct%s, %.2f of the bare library\n",
                    rztest::backendName(backend).c_str(), rows, directMs, rawMs, siteMs,
                    static_cast<long long>(bytes), directMs / siteMs,
                    directMs / siteMs >= 1.0 / 3 ? "" : "  (below the goal of 1/3)",
                    rawMs / siteMs);
        const std::string name = rztest::backendName(backend);
        std::printf("site-ratio %s %d %.2f (baseline: read through the Qt driver)\n", name.c_str(),
                    rows, directMs / siteMs);
        std::printf("site-ratio-raw %s %d %.2f (baseline: bare %s read)\n", name.c_str(), rows,
                    rawMs / siteMs, backend == rztest::Backend::SQLite ? "sqlite3" : "libpq");
    }

    // The parser alone: the select above, and every text of the statement corpus.
    QFile corpus(QStringLiteral(REZ_TEST_DATA_DIR "/site_statements.txt"));
    QStringList texts;
    if (corpus.open(QIODevice::ReadOnly)) {
        for (const QString& line : QString::fromUtf8(corpus.readAll()).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("## ")))
                texts.append(QString());
            else if (!line.startsWith(QLatin1Char('#')) && !texts.isEmpty())
                texts.last() += line + QLatin1Char('\n');
        }
    }
    double total = 0;
    int taken = 0;
    for (const QString& text : texts) {
        try {
            total += parseMicros(text, site::SqlDialect::PostgreSQL, 50);
            ++taken;
        } catch (const site::Refusal&) {
        }
    }
    std::printf("parser: %.1f us for the select above; %.1f us on average for the %d corpus texts "
                "it takes\n",
                parseMicros(sql, site::SqlDialect::SQLite, 200), taken ? total / taken : 0.0,
                taken);
    return 0;
}
