// Table copies of a ten-column selection of the unit table through the real site server on
// loopback, each way, on each backend (site and local on the same one), beside a bare baseline:
// receive = the site query read directly on the site database plus one prepared local insert per
// row in one transaction; send = the same rows written directly on the site database by one
// prepared statement per row, 50 to a transaction.
// Ends with lines "sync-ratio <backend> <direction> <rows> <ratio>" (baseline time / copy time)
// "sync-region-ratio <backend> receive <rows> <ratio>" (a receive kept to the session's region
// against the same receive not kept) and "sync-memory <backend> receive <rows> +<kB>" (the
// receive's peak memory).
// On SQLite both databases' logs are written back (a checkpoint) before each timed part, so that
// no side pays for the pages the setup and the side before it left there.
#include "bench_timing.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/transaction.h"
#include "exchange/site/sync_class.h"
#include "support/db_fixture.h"
#include "support/site_server.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <malloc.h>

namespace
{

const char* const kColumns[] = {"id",          "name",   "region_id", "state_id",      "section_id",
                                "tajzie_date", "degree", "pass",      "a_first_floor", "active"};

QString columnList()
{
    QStringList names;
    for (const char* c : kColumns)
        names << QString::fromLatin1(c);
    return names.join(QStringLiteral(", "));
}

QVariantList rowValues(int i)
{
    return {1000000 + i, QStringLiteral("واحد آموزشي شماره %1").arg(i),
            1301,        1,
            i % 5,       QDateTime(QDate(2024, 1, 1).addDays(i % 300), QTime(0, 0)),
            i % 7,       i % 3 ? QVariant(QStringLiteral("123-456")) : QVariant(),
            i * 0.25,    i % 2};
}

QString marks()
{
    return QStringLiteral("?, ?, ?, ?, ?, ?, ?, ?, ?, ?");
}

void fill(db::Connection& c, int rows)
{
    db::Tx tx(c);
    const QString sql = QStringLiteral("INSERT INTO b_orgs (") + columnList() +
                        QStringLiteral(") VALUES (") + marks() + QLatin1Char(')');
    for (int i = 0; i < rows; ++i)
        c.execCached(sql, rowValues(i));
    tx.commit();
}

// Writes an SQLite database's log back into it, so that the next timed part starts with an
// empty log: a commit that finds the log past its size does that work itself.
void settle(db::Connection& c)
{
    if (!c.dialect().isPostgres()) c.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// Starts the peak afresh, so that each phase shows its own (the kernel's peak resident size
// is otherwise the process's highest so far). The memory earlier phases freed goes back to the
// system first: kept by the allocator it would hide what the phase takes.
void resetPeak()
{
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// The peak resident size since the last reset, in kB.
long peakKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir config;
    qputenv("REZARORUZU_CONFIG", config.path().toUtf8());
    qputenv("REZARORUZU_DATA", config.path().toUtf8());
    QList<int> sizes = {5000, 50000};
    if (argc > 1) sizes = {atoi(argv[1])};
    QStringList results;
    rztest::forEachBackend(false, [&](rztest::Backend backend, const rztest::TestDatabase& local) {
        const std::string name = rztest::backendName(backend);
        for (const int rows : sizes) {
            rztest::SiteServer site(backend, false);
            if (!site.started()) {
                std::printf("%s: the site did not start\n", name.c_str());
                return;
            }
            if (rztest::useSiteServer(site, QStringLiteral("bench_table_sync")).isEmpty()) return;
            db::Connection direct;
            direct.open(site.database());
            auto a = local.connect();
            a->exec(QStringLiteral("DELETE FROM b_orgs"));
            a->exec(QStringLiteral("DELETE FROM al_sync_schema_fields WHERE schema_id = 900"));
            const int table =
                a->scalar(QStringLiteral("SELECT id FROM al_tables WHERE table_name = 'b_orgs'"))
                    .toInt();
            for (const char* c : kColumns)
                a->exec(QStringLiteral("INSERT INTO al_sync_schema_fields (schema_id, field_id) "
                                       "SELECT 900, id FROM "
                                       "al_fields WHERE table_id = ? AND field_name = ?"),
                        {table, QString::fromLatin1(c)});
            foundation::Session session;
            session.RegionId = 1301;
            session.UserCode = QStringLiteral("bench");
            session.a = a.get();

            // Receive.
            direct.exec(QStringLiteral("DELETE FROM b_orgs"));
            fill(direct, rows);
            exchange::TSyncClass sync(*a, session);
            sync.TrayAnimation = false;
            exchange::TransferRequest r;
            r.SchemaId = 900;
            r.AllColumns = false;
            r.TableName = QStringLiteral("b_orgs");
            r.ImportType = 1;
            // A copy of a few rows each way first: what the process sets up once (the site's
            // connection, the transport's thread and buffers) is no part of either figure.
            r.WhereText = {QStringLiteral("F.region_id = ? AND F.id < ?"), {1301, 1000010}};
            sync.TransferTable(r);
            r.Direction = 2;
            sync.TransferTable(r);
            r.Direction = 1;
            a->exec(QStringLiteral("DELETE FROM b_orgs"));
            r.WhereText = {QStringLiteral("F.region_id = ?"), {1301}};
            settle(direct);
            settle(*a);
            resetPeak();
            const long before = peakKb();
            QElapsedTimer t;
            t.start();
            sync.TransferTable(r);
            const double receiveMs = t.nsecsElapsed() / 1e6;
            const long receiveKb = peakKb() - before;
            if (sync.Failed ||
                a->scalar(QStringLiteral("SELECT COUNT(*) FROM b_orgs")).toInt() != rows) {
                std::printf("%s: receive failed: %s\n", name.c_str(), qPrintable(sync.LastError));
                return;
            }
            a->exec(QStringLiteral("DELETE FROM b_orgs"));
            settle(direct);
            settle(*a);
            t.restart();
            {
                const db::Rows got =
                    direct.query(QStringLiteral("SELECT ") + columnList() +
                                     QStringLiteral(" FROM b_orgs WHERE region_id = ?"),
                                 {1301});
                db::Tx tx(*a);
                const QString sql = QStringLiteral("INSERT INTO b_orgs (") + columnList() +
                                    QStringLiteral(") VALUES (") + marks() + QLatin1Char(')');
                for (int i = 0; i < got.size(); ++i)
                    a->execCached(sql, got.values[i]);
                tx.commit();
            }
            const double receiveBase = t.nsecsElapsed() / 1e6;

            // The same receive over the rows already here, twice: every incoming row passes the
            // gate (its region and that of the local row it replaces) and the copy's condition.
            r.Keys = {QStringLiteral("id")};
            settle(direct);
            settle(*a);
            t.restart();
            sync.TransferTable(r);
            const double plainMs = t.nsecsElapsed() / 1e6;
            settle(*a);
            t.restart();
            sync.TransferTable(r);
            const double keptMs = t.nsecsElapsed() / 1e6;
            r.Keys.clear();
            if (sync.Failed ||
                a->scalar(QStringLiteral("SELECT COUNT(*) FROM b_orgs")).toInt() != rows) {
                std::printf("%s: kept receive failed: %s\n", name.c_str(),
                            qPrintable(sync.LastError));
                return;
            }

            // Send.
            direct.exec(QStringLiteral("DELETE FROM b_orgs"));
            settle(direct);
            settle(*a);
            resetPeak();
            const long beforeSend = peakKb();
            r.Direction = 2;
            r.ImportType = 1;
            bench::perfControl(true);
            t.restart();
            sync.TransferTable(r);
            const double sendMs = t.nsecsElapsed() / 1e6;
            bench::perfControl(false);
            const long sendKb = peakKb() - beforeSend;
            if (sync.Failed ||
                direct.scalar(QStringLiteral("SELECT COUNT(*) FROM b_orgs")).toInt() != rows) {
                std::printf("%s: send failed: %s\n", name.c_str(), qPrintable(sync.LastError));
                return;
            }
            direct.exec(QStringLiteral("DELETE FROM b_orgs"));
            settle(direct);
            settle(*a);
            t.restart();
            {
                const db::Rows got = a->query(QStringLiteral("SELECT ") + columnList() +
                                              QStringLiteral(" FROM b_orgs"));
                const QString sql = QStringLiteral("INSERT INTO b_orgs (") + columnList() +
                                    QStringLiteral(") VALUES (") + marks() + QLatin1Char(')');
                for (int from = 0; from < got.size(); from += 50) {
                    db::Tx tx(direct);
                    for (int i = from; i < qMin(from + 50, got.size()); ++i)
                        direct.execCached(sql, got.values[i]);
                    tx.commit();
                }
            }
            const double sendBase = t.nsecsElapsed() / 1e6;
            std::printf(
                "%s %d rows: receive %.0f ms (baseline %.0f ms, peak memory +%ld kB), send %.0f ms "
                "(baseline %.0f ms, peak memory +%ld kB)\n",
                name.c_str(), rows, receiveMs, receiveBase, receiveKb, sendMs, sendBase, sendKb);
            results
                << QStringLiteral(
                       "sync-ratio %1 receive %2 %3 (baseline: the query read directly on the "
                       "site database, one prepared local insert a row)")
                       .arg(QString::fromStdString(name))
                       .arg(rows)
                       .arg(receiveBase / receiveMs, 0, 'f', 2)
                << QStringLiteral(
                       "sync-ratio %1 send %2 %3 (baseline: one prepared statement a row on the "
                       "site database, 50 to a transaction)")
                       .arg(QString::fromStdString(name))
                       .arg(rows)
                       .arg(sendBase / sendMs, 0, 'f', 2)
                << QStringLiteral("sync-region-ratio %1 receive %2 %3 (baseline: the same "
                                  "receive over the same rows run just before; %4 ms "
                                  "against %5 ms)")
                       .arg(QString::fromStdString(name))
                       .arg(rows)
                       .arg(plainMs / keptMs, 0, 'f', 2)
                       .arg(plainMs, 0, 'f', 0)
                       .arg(keptMs, 0, 'f', 0)
                << QStringLiteral(
                       "sync-memory %1 receive %2 +%3 kB (the receive's peak resident size "
                       "above what the process held before it; flat as the rows grow)")
                       .arg(QString::fromStdString(name))
                       .arg(rows)
                       .arg(receiveKb);
        }
    });
    for (const QString& line : results)
        std::printf("%s\n", qPrintable(line));
    return 0;
}
