// Records per second of a DAT import of generated personnel records (the demo layout: a number,
// three converted texts, a packed number, a date and four small numbers) into the personnel
// master, beside writing the same rows without the engine: a bare sqlite3 prepared insert on
// SQLite, one-row inserts on PostgreSQL. Prints both figures and their ratio on each backend,
// then the peak resident size of an import of 10,000 and of 100,000 records (each in a process
// of its own). Arguments: number of records (default 100000); "--rss N" imports N records on
// SQLite and prints the peak resident size only.
#include "db/connection.h"
#include "db/transaction.h"
#include "exchange/demo_personnel_file.h"
#include "exchange/import_run.h"
#include "server/demo_data_import.h"
#include "server/procedures.h"
#include "support/db_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDriver>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>
#include <sys/resource.h>

namespace
{

constexpr qint64 kFirstCode = 10000000;
const char* const kColumns = "f_cod, f_nam, f_fam, f_fat, f_shm, f_shn, f_mna, f_bdt, f_jnc, "
                             "f_hes, f_sdc";
constexpr int kColumnCount = 11;

double seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

long peakKilobytes()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

exchange::ImportResult import(db::Connection& a, const QString& path, int rowsPerWrite)
{
    a.exec(QStringLiteral("UPDATE al_import_maps SET import_type = 1 WHERE id = ?"),
           {server::kDemoPersonnelMapId});
    exchange::Timport engine;
    if (rowsPerWrite > 0) engine.rowsPerWrite = rowsPerWrite;
    return engine.RunImport(a, QStringLiteral("p_master_1"),
                            exchange::importMapRow(a, server::kDemoPersonnelMapId), path, -1, -1, 0, 6);
}

// The rows the engine wrote, as it bound them.
QList<QVariantList> importedRows(db::Connection& a)
{
    const db::Rows rows = a.query(QStringLiteral("SELECT %1 FROM p_master_1 ORDER BY f_cod").arg(QLatin1String(kColumns)));
    return rows.values;
}

// The same rows through sqlite3 alone: one prepared insert, a transaction per 1000 rows.
double bareSqlite(const QString& file, const QList<QVariantList>& rows)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK) return -1;
    sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "DELETE FROM p_master_1", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    const QByteArray sql = QByteArray("INSERT INTO p_master_1 (") + kColumns +
                           ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr);
    QElapsedTimer t;
    t.start();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i % 1000 == 0) sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        const QVariantList& r = rows[i];
        for (int c = 0; c < kColumnCount; ++c) {
            const QVariant& v = r[c];
            if (v.isNull()) {
                sqlite3_bind_null(insert, c + 1);
            } else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
                sqlite3_bind_int64(insert, c + 1, v.toLongLong());
            } else {
                const QByteArray text = v.toString().toUtf8();
                sqlite3_bind_text(insert, c + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
        }
        sqlite3_step(insert);
        sqlite3_reset(insert);
        if (i % 1000 == 999 || i == rows.size() - 1) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    const double s = seconds(t);
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return s;
}

// The same rows one insert each, a transaction per 1000 rows.
double oneRowInserts(db::Connection& a, const QList<QVariantList>& rows)
{
    a.exec(QStringLiteral("DELETE FROM p_master_1"));
    const QString sql = QStringLiteral("INSERT INTO p_master_1 (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                            .arg(QLatin1String(kColumns));
    QElapsedTimer t;
    t.start();
    for (qsizetype i = 0; i < rows.size(); i += 1000) {
        db::Tx tx(a);
        for (qsizetype k = i; k < qMin(i + 1000, rows.size()); ++k)
            a.execCached(sql, rows[k]);
        tx.commit();
    }
    return seconds(t);
}

void run(rztest::Backend backend, const rztest::TestDatabase& database, qint64 records)
{
    const auto a = database.connect();
    const std::string name = rztest::backendName(backend);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("personnel.dat"));
    exchange::writeGeneratedPersonnelDat(path, kFirstCode, records);

    QElapsedTimer t;
    t.start();
    const exchange::ImportResult r = import(*a, path, 0);
    const double engine = seconds(t);
    std::printf("%-10s import         %8lld records in %.3f s (%.0f records/s)\n", name.c_str(),
                r.applied, engine, r.applied / engine);
    const QList<QVariantList> rows = importedRows(*a);
    if (backend == rztest::Backend::SQLite) {
        const auto file = a->settings().database;
        a->close();
        const double bare = bareSqlite(file, rows);
        std::printf("%-10s bare sqlite3   %8lld rows    in %.3f s (%.0f rows/s)\n", name.c_str(),
                    qint64(rows.size()), bare, rows.size() / bare);
        std::printf("%-10s import speed is %.2f of the bare sqlite3 insert (goal: at least 0.40)\n",
                    name.c_str(), bare / engine);
        return;
    }
    const double one = oneRowInserts(*a, rows);
    std::printf("%-10s one-row insert %8lld rows    in %.3f s (%.0f rows/s)\n", name.c_str(),
                qint64(rows.size()), one, rows.size() / one);
    std::printf("%-10s import is %.2f times as fast as one-row inserts (goal: at least 5)\n",
                name.c_str(), one / engine);
    t.restart();
    const exchange::ImportResult single = import(*a, path, 1);
    const double engineOne = seconds(t);
    std::printf("%-10s import writing one row a statement: %.3f s (%.0f records/s)\n", name.c_str(),
                engineOne, single.applied / engineOne);
}

int rssOnly(qint64 records)
{
    rztest::TestDatabase database(rztest::Backend::SQLite, true);
    const auto a = database.connect();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("personnel.dat"));
    exchange::writeGeneratedPersonnelDat(path, kFirstCode, records);
    const long before = peakKilobytes();
    const exchange::ImportResult r = import(*a, path, 0);
    std::printf("%lld %ld %ld\n", r.applied, before, peakKilobytes());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    server::registerProcedures();
    if (argc > 2 && QByteArray(argv[1]) == "--rss") return rssOnly(atoll(argv[2]));
    const qint64 records = argc > 1 ? atoll(argv[1]) : 100000;
    rztest::forEachBackend(true, [&](rztest::Backend backend, const rztest::TestDatabase& database) {
        run(backend, database, records);
    });
    for (const qint64 n : {qint64(10000), qint64(100000)}) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--rss"), QString::number(n)});
        child.waitForFinished(-1);
        const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
        if (parts.size() == 3)
            std::printf("SQLite     peak resident size importing %7lld records: %s kB (%s kB before "
                        "the import)\n",
                        n, parts[2].constData(), parts[1].constData());
    }
    return 0;
}
