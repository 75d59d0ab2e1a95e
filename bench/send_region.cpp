// The whole send of a generated region (every al_sendtable row to the data centre) through the
// real site server on loopback, on each backend (site and local on the same one), beside a bare
// baseline: the same rows written directly on the site database, the units updated or inserted
// by key 50 to a transaction and the hourly permits deleted and inserted 1000 to a transaction.
// Arguments: persons [units]. Ends with lines "send-ratio <backend> <rows> <ratio>".
#include "exchange/site/send_region.h"

#include "core/session.h"
#include "db/connection.h"
#include "db/transaction.h"
#include "server/common/procedures.h"
#include "server/demo/demo_data_letters.h"
#include "support/db_fixture.h"
#include "support/site_server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <cstdio>

namespace
{

// The condition is false for any row, so the query returns just the column names. The table name
// goes into the SQL as it is and must come from the code.
QStringList columnsOf(db::Connection& c, const QString& table)
{
    return c.query(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 1 = 0"))
        .columns;
}

// Lists the columns that exist on both sides, compared without regard to case, lower-cased and in
// local order. Columns known to one side would make a statement fail on the other. sync_region_id
// is left out because directWrite adds it itself, and an INSERT may not name a column twice.
QStringList shared(db::Connection& local, db::Connection& site, const QString& table)
{
    const QStringList s = columnsOf(site, table);
    QSet<QString> there;
    for (const QString& c : s)
        there.insert(c.toLower());
    QStringList out;
    for (const QString& c : columnsOf(local, table))
        if (there.contains(c.toLower()) && c.toLower() != QLatin1String("sync_region_id"))
            out << c.toLower();
    return out;
}

// Three columns give "?, ?, ?".
QString marks(qsizetype n)
{
    QStringList m;
    for (qsizetype i = 0; i < n; ++i)
        m << QStringLiteral("?");
    return m.join(QStringLiteral(", "));
}

// The baseline: the rows written directly on the site database.
double directWrite(db::Connection& local, db::Connection& site, double* unitsMs)
{
    // The clock covers the column lookup and the local reads as well as the writes on the site.
    QElapsedTimer t;
    t.start();
    const QStringList orgCols = shared(local, site, QStringLiteral("b_orgs"));
    const db::Rows orgs =
        local.query(QStringLiteral("SELECT ") + orgCols.join(QStringLiteral(", ")) +
                    QStringLiteral(" FROM b_orgs WHERE region_id = 1301"));
    QStringList sets;
    // The id is the key in the WHERE clause, so it is not among the assignments.
    for (const QString& c : orgCols)
        if (c != QLatin1String("id")) sets << c + QStringLiteral(" = ?");
    const QString update = QStringLiteral("UPDATE b_orgs SET ") + sets.join(QStringLiteral(", ")) +
                           QStringLiteral(", sync_region_id = 1301 WHERE id = ?");
    const QString insert = QStringLiteral("INSERT INTO b_orgs (") +
                           orgCols.join(QStringLiteral(", ")) +
                           QStringLiteral(", sync_region_id) VALUES (") + marks(orgCols.size()) +
                           QStringLiteral(", 1301)");
    // Position of the key in the selected row. Both databases must have an id column in b_orgs, or
    // there is nothing to move in the loop below.
    const int idAt = int(orgCols.indexOf(QStringLiteral("id")));
    // 120 units go out in transactions of 50, 50 and 20.
    for (int from = 0; from < orgs.size(); from += 50) {
        db::Tx tx(site);
        for (int i = from; i < qMin(from + 50, orgs.size()); ++i) {
            // The copy moves the id to the end, where the UPDATE expects it: name, id, parent
            // becomes name, parent, id. The original row stays as it is, since the INSERT takes
            // the values in column order.
            QVariantList values = orgs.values[i];
            const QVariant id = values.takeAt(idAt);
            values << id;
            // No affected row means the site does not have the unit yet, so it is inserted. A unit
            // that main deleted beforehand costs both statements.
            if (site.execCached(update, values) <= 0) site.execCached(insert, orgs.values[i]);
        }
        tx.commit();
    }
    *unitsMs = t.nsecsElapsed() / 1e6;
    const QStringList hCols = shared(local, site, QStringLiteral("b_haghtad_allowed"));
    const db::Rows permits = local.query(
        QStringLiteral("SELECT ") + hCols.join(QStringLiteral(", ")) +
        QStringLiteral(" FROM b_haghtad_allowed WHERE region_id = 1301 AND year_id = 6"));
    // Clears the permits that the send has just stored for this region; without this the inserts
    // below would add them a second time.
    site.exec(QStringLiteral("DELETE FROM b_haghtad_allowed WHERE sync_region_id = 1301"));
    const QString hInsert = QStringLiteral("INSERT INTO b_haghtad_allowed (") +
                            hCols.join(QStringLiteral(", ")) +
                            QStringLiteral(", sync_region_id) VALUES (") + marks(hCols.size()) +
                            QStringLiteral(", 1301)");
    for (int from = 0; from < permits.size(); from += 1000) {
        db::Tx tx(site);
        for (int i = from; i < qMin(from + 1000, permits.size()); ++i)
            site.execCached(hInsert, permits.values[i]);
        tx.commit();
    }
    // The same timer ran through both parts, so the total includes the time already stored in
    // unitsMs.
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before the application object exists, because Qt chooses its platform plugin
    // while constructing it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    server::registerProcedures();
    // Keeps settings and data of the run in a temporary directory. The object has to live until
    // the end of main, as its destructor removes the directory.
    QTemporaryDir config;
    qputenv("REZARORUZU_CONFIG", config.path().toUtf8());
    qputenv("REZARORUZU_DATA", config.path().toUtf8());
    const int persons = argc > 1 ? atoi(argv[1]) : 50000;
    const int units = argc > 2 ? atoi(argv[2]) : 2000;
    QStringList results;
    rztest::forEachBackend(false, [&](rztest::Backend backend, const rztest::TestDatabase& local) {
        const std::string name = rztest::backendName(backend);
        rztest::SiteServer site(backend, false);
        // Leaves the lambda for this backend, which then adds no ratio line.
        if (!site.started()) {
            std::printf("%s: the site did not start\n", name.c_str());
            return;
        }
        if (rztest::useSiteServer(site, QStringLiteral("bench_send_region")).isEmpty()) return;
        // A plain connection to the site's database that bypasses the server; the baseline writes
        // through it.
        db::Connection direct;
        direct.open(site.database());
        auto a = local.connect();
        server::RegionOptions options;
        options.units = units;
        options.rowsPerLetter = 1;
        options.withNeed = false;
        // Year 6 has to agree in four places: here, in the inserted permits, in the session and in
        // the query of directWrite.
        options.yearId = 6;
        server::generateRegion(*a, 1301, persons, 1, options);
        // Adds one permit for each person whose f_mna is 1301, with the person's f_cod as both id
        // and personnel_id.
        a->exec(
            QStringLiteral("INSERT INTO b_haghtad_allowed (id, personnel_id, region_id, year_id) "
                           "SELECT f_cod, f_cod, 1301, 6 FROM p_master_1 WHERE "
                           "f_mna = 1301"));
        const int rows =
            a->scalar(
                 QStringLiteral("SELECT (SELECT COUNT(*) FROM b_orgs WHERE region_id = 1301) + "
                                "(SELECT COUNT(*) FROM b_haghtad_allowed WHERE region_id = 1301)"))
                .toInt();

        foundation::Session session;
        session.RegionId = 1301;
        session.YearId = 6;
        session.UserId = 1;
        session.UserCode = QStringLiteral("bench");
        session.IsAdmin = true;
        session.a = a.get();
        exchange::SendRegion run(*a, session);
        // Opening the run, filling the send table and reading the site's time come before the
        // timer starts, so the ratio covers the sending alone.
        run.open();
        run.fillSendTable(exchange::SendTarget::DataCenter);
        run.readSiteDateTime();
        QElapsedTimer t;
        t.start();
        bool ok = true;
        QList<exchange::SendRow> list = run.sendRows();
        QStringList perTable;
        for (exchange::SendRow& row : list) {
            QStringList log;
            const qint64 rowStart = t.nsecsElapsed();
            run.sendRow(row, exchange::SendTarget::DataCenter, &log, {});
            perTable << QStringLiteral("%1 %2 ms")
                            .arg(row.tableName)
                            .arg((t.nsecsElapsed() - rowStart) / 1e6, 0, 'f', 0);
            // Any status other than 2 counts as a failure here. The loop goes on, so the log of
            // each failing table is printed before the backend is given up.
            if (row.status != 2) {
                ok = false;
                std::printf("%s: %s failed: %s\n", name.c_str(), qPrintable(row.tableName),
                            qPrintable(log.join(u'\n')));
            }
        }
        const double sendMs = t.nsecsElapsed() / 1e6;
        if (!ok) return;
        // Removes the units the send has just written. Otherwise the baseline's updates would find
        // them and skip the inserts. The deletion is outside both timed spans, and the permits are
        // cleared in directWrite.
        direct.exec(QStringLiteral("DELETE FROM b_orgs WHERE sync_region_id = 1301"));
        double baseUnitsMs = 0;
        const double baseMs = directWrite(*a, direct, &baseUnitsMs);
        std::printf("%s %d rows (%d units, %d persons): send %.0f ms (%s), baseline %.0f ms "
                    "(b_orgs %.0f ms)\n",
                    name.c_str(), rows, units, persons, sendMs,
                    qPrintable(perTable.join(QStringLiteral(", "))), baseMs, baseUnitsMs);
        // A baseline of 800 ms against a send of 1000 ms gives 0.80; higher means a faster send.
        results << QStringLiteral(
                       "send-ratio %1 %2 %3 (baseline: the rows written directly on the site "
                       "database, units 50 and permits 1000 to a transaction)")
                       .arg(QString::fromStdString(name))
                       .arg(rows)
                       .arg(baseMs / sendMs, 0, 'f', 2);
    });
    for (const QString& line : results)
        std::printf("%s\n", qPrintable(line));
    return 0;
}
