// Records per second of a DAT import of generated personnel records (the demo layout: a number,
// three converted texts, a packed number, a date and four small numbers) into the personnel
// master, beside writing the same rows without the engine, on the engine's own connection
// handle and with the same commit every 1000 rows: one prepared sqlite3 insert stepped once a
// row on SQLite, one prepared single-row INSERT a row through libpq on PostgreSQL. The rows of
// the bare writes are read back from the import and encoded before the clock starts, so only
// the writing is timed. Each backend runs the pair several times, alternately, each on an
// emptied table (vacuumed on PostgreSQL); prints every pair (with the processor time the import
// took in this process: on PostgreSQL the rest is the server's) and the spread of the ratios, then
// the peak resident size during an import of 10,000 and of 100,000 records (each in a process of
// its own). On PostgreSQL the import is also set beside the most direct bulk write, one COPY of the
// same rows in one transaction, printed as "import-ratio-copy".
// Last, a file of that many new persons followed by the demo's own persons is imported into the
// demo database on each backend through the demo map as an append (the new persons inserted, the
// persons present updated after them), and PostgreSQL's time is set beside SQLite's, printed as
// "import-new-ratio". On both backends the demo map's own type (3, update by the key) is set
// beside type 2 on the same file, new persons and persons present, printed as "import-type3-ratio",
// and a region user's import with the engine's region rule beside the same without it (on
// PostgreSQL without the rule's triggers, which stay on the tables whatever the session), printed
// as "import-rule-ratio".
// Arguments: number of records (default 100000), rounds (default 3); "--rss N" imports N
// records on SQLite and prints the peak resident size only.
#include "db/catalogue.h"
#include "db/connection.h"
#include "db/transaction.h"
#include "exchange/files/demo_personnel_file.h"
#include "exchange/files/import_run.h"
#include "server/common/procedures.h"
#include "server/common/region_engine.h"
#include "server/common/region_map.h"
#include "server/demo/demo_data_import.h"
#include "server/schema/schema.h"
#include "support/db_fixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDriver>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <vector>

namespace
{

constexpr qint64 kFirstCode = 10000000;
const char* const kColumns = "f_cod, f_nam, f_fam, f_fat, f_shm, f_shn, f_mna, f_bdt, f_jnc, "
                             "f_hes, f_sdc";
constexpr int kColumnCount = 11;
constexpr int kCommitRows = 1000;

double seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A line of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when there is none.
long statusKilobytes(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(QByteArray(key) + ':'))
            return line.mid(int(qstrlen(key)) + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Starts the peak resident size afresh from the current size.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// Empties the personnel master before a timed write, so that every write, the engine's and the
// bare ones, starts from the same empty table. On PostgreSQL the table is vacuumed too: the
// deleted rows of the earlier rounds would otherwise pile up (faster than autovacuum takes
// them, and at times while it does) and grow the scans of the import's purge and rebuild round
// after round, where the bare writes scan nothing.
void emptyMaster(db::Connection& a)
{
    a.exec(QStringLiteral("DELETE FROM p_master_1"));
    if (a.dialect().isPostgres()) a.exec(QStringLiteral("VACUUM p_master_1"));
}

// REZ_BENCH_REGION names the region of the importing user (default 0: the administrator); his
// import keeps to it and runs under the engine's region rule unless REZ_BENCH_REGION_RULE is 0.
int benchRegion()
{
    return qEnvironmentVariableIntValue("REZ_BENCH_REGION");
}

exchange::ImportResult import(db::Connection& a, const QString& path, int rowsPerWrite)
{
    a.exec(QStringLiteral("UPDATE al_import_maps SET import_type = 1 WHERE id = ?"),
           {server::kDemoPersonnelMapId});
    exchange::Timport engine;
    if (rowsPerWrite > 0) engine.rowsPerWrite = rowsPerWrite;
    const int region = benchRegion();
    const bool rule = region != 0 && qEnvironmentVariable("REZ_BENCH_REGION_RULE") != u"0";
    if (rule) server::applyRegionRule(a, region);
    const exchange::ImportResult r = engine.RunImport(
        a, QStringLiteral("p_master_1"), exchange::importMapRow(a, server::kDemoPersonnelMapId),
        path, -1, -1, 0, 6, region);
    if (rule) server::applyRegionRule(a, 0);
    return r;
}

// A value ready for the bare writers: null, a number, or its text in UTF-8.
struct Cell {
    enum { Null, Number, Text } kind = Null;
    qint64 number = 0;
    QByteArray text;
};
using Table = std::vector<std::array<Cell, kColumnCount>>;

// The rows the engine wrote, read back and encoded.
Table importedRows(db::Connection& a)
{
    const db::Rows rows = a.query(
        QStringLiteral("SELECT %1 FROM p_master_1 ORDER BY f_cod").arg(QLatin1String(kColumns)));
    Table out(size_t(rows.size()));
    for (int i = 0; i < rows.size(); ++i)
        for (int c = 0; c < kColumnCount; ++c) {
            const QVariant v = rows.values[i][c];
            Cell& cell = out[size_t(i)][size_t(c)];
            if (v.isNull()) continue;
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
                cell.kind = Cell::Number;
                cell.number = v.toLongLong();
                cell.text = QByteArray::number(cell.number);
                break;
            case QMetaType::QDateTime:
                cell.kind = Cell::Text;
                cell.text = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8();
                break;
            default:
                cell.kind = Cell::Text;
                cell.text = v.toString().toUtf8();
            }
        }
    return out;
}

sqlite3* sqliteHandle(db::Connection& a)
{
    return *static_cast<sqlite3* const*>(a.database().driver()->handle().constData());
}

PGconn* pgHandle(db::Connection& a)
{
    return *static_cast<PGconn* const*>(a.database().driver()->handle().constData());
}

QString insertSql(const char* marks)
{
    return QStringLiteral("INSERT INTO p_master_1 (%1) VALUES (%2)")
        .arg(QLatin1String(kColumns), QLatin1String(marks));
}

// The rows through sqlite3 alone: one prepared insert, a transaction per 1000 rows.
double bareSqlite(db::Connection& a, const Table& rows)
{
    emptyMaster(a);
    sqlite3* db = sqliteHandle(a);
    sqlite3_stmt* insert = nullptr;
    const QByteArray sql = insertSql("?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?").toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr) != SQLITE_OK) return -1;
    QElapsedTimer t;
    t.start();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i % kCommitRows == 0) sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int c = 0; c < kColumnCount; ++c) {
            const Cell& v = rows[i][size_t(c)];
            if (v.kind == Cell::Null)
                sqlite3_bind_null(insert, c + 1);
            else if (v.kind == Cell::Number)
                sqlite3_bind_int64(insert, c + 1, v.number);
            else
                sqlite3_bind_text(insert, c + 1, v.text.constData(), int(v.text.size()),
                                  SQLITE_STATIC);
        }
        sqlite3_step(insert);
        sqlite3_reset(insert);
        if (i % kCommitRows == kCommitRows - 1 || i == rows.size() - 1)
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    const double s = seconds(t);
    sqlite3_finalize(insert);
    return s;
}

// The rows one prepared INSERT each through libpq, a transaction per 1000 rows.
double oneRowInserts(db::Connection& a, const Table& rows)
{
    emptyMaster(a);
    PGconn* pg = pgHandle(a);
    static int round = 0;
    const QByteArray name = "bench_insert_" + QByteArray::number(++round);
    const QByteArray sql = insertSql("$1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11").toUtf8();
    PQclear(PQprepare(pg, name.constData(), sql.constData(), kColumnCount, nullptr));
    const auto run = [pg](const char* command) { PQclear(PQexec(pg, command)); };
    const char* values[kColumnCount];
    int lengths[kColumnCount];
    QElapsedTimer t;
    t.start();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i % kCommitRows == 0) run("BEGIN");
        for (int c = 0; c < kColumnCount; ++c) {
            const Cell& v = rows[i][size_t(c)];
            values[c] = v.kind == Cell::Null ? nullptr : v.text.constData();
            lengths[c] = int(v.text.size());
        }
        PGresult* r =
            PQexecPrepared(pg, name.constData(), kColumnCount, values, lengths, nullptr, 0);
        if (PQresultStatus(r) != PGRES_COMMAND_OK) {
            std::printf("one-row insert failed: %s\n", PQresultErrorMessage(r));
            PQclear(r);
            run("ROLLBACK");
            return -1;
        }
        PQclear(r);
        if (i % kCommitRows == kCommitRows - 1 || i == rows.size() - 1) run("COMMIT");
    }
    return seconds(t);
}

// The rows in one COPY through libpq, in one transaction as the import is: the most direct
// bulk write PostgreSQL has.
double oneCopy(db::Connection& a, const Table& rows)
{
    emptyMaster(a);
    PGconn* pg = pgHandle(a);
    QByteArray data;
    data.reserve(qsizetype(rows.size()) * 128);
    for (const auto& row : rows) {
        for (int c = 0; c < kColumnCount; ++c) {
            if (c) data += '\t';
            const Cell& v = row[size_t(c)];
            if (v.kind == Cell::Null) {
                data += "\\N";
                continue;
            }
            for (const char ch : v.text) {
                if (ch == '\\' || ch == '\t' || ch == '\n' || ch == '\r') data += '\\';
                data += ch == '\t' ? 't' : ch == '\n' ? 'n' : ch == '\r' ? 'r' : ch;
            }
        }
        data += '\n';
    }
    QElapsedTimer t;
    t.start();
    PQclear(PQexec(pg, "BEGIN"));
    const QByteArray sql =
        QStringLiteral("COPY p_master_1 (%1) FROM STDIN").arg(QLatin1String(kColumns)).toUtf8();
    PGresult* started = PQexec(pg, sql.constData());
    const bool ready = PQresultStatus(started) == PGRES_COPY_IN;
    PQclear(started);
    bool ok = ready;
    constexpr qsizetype kPiece = 64 * 1024;
    for (qsizetype at = 0; ok && at < data.size(); at += kPiece)
        ok = PQputCopyData(pg, data.constData() + at, int(qMin(kPiece, data.size() - at))) == 1;
    if (ready) PQputCopyEnd(pg, ok ? nullptr : "failed");
    while (PGresult* r = PQgetResult(pg)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK) {
            std::printf("copy failed: %s\n", PQresultErrorMessage(r));
            ok = false;
        }
        PQclear(r);
    }
    PQclear(PQexec(pg, ok ? "COMMIT" : "ROLLBACK"));
    return ok ? seconds(t) : -1;
}

// Seconds of an import of the file through the demo map set to `type` (a clearing import
// agreed to, no one purged); -1 when it did not end as done with every record applied.
double typedImport(db::Connection& a, const QString& path, int type, qint64 records,
                   int rowsPerWrite = 0)
{
    a.exec(QStringLiteral("UPDATE al_import_maps SET import_type = ? WHERE id = ?"),
           {type, server::kDemoPersonnelMapId});
    exchange::Timport engine;
    engine.rowsPerWrite = rowsPerWrite;
    engine.hooks.confirmClear = [] { return true; };
    QElapsedTimer t;
    t.start();
    const exchange::ImportResult r = engine.RunImport(
        a, QStringLiteral("p_master_1"), exchange::importMapRow(a, server::kDemoPersonnelMapId),
        path, -1, -1, 0, 6, 0);
    const double s = seconds(t);
    if (r.outcome != exchange::ImportOutcome::Done || r.applied != records) {
        std::printf("import of type %d ended with %s\n", type, qPrintable(r.message));
        return -1;
    }
    return s;
}

// The map's own type (3: update by the key, insert the others) beside type 2 (the persons
// present updated, the others inserted, after the clear question) on the same file: into the
// emptied table and again over the persons the first import left. Best of `rounds` each.
void typeThreeRatio(db::Connection& a, const std::string& name, const QString& path, qint64 records,
                    int rounds)
{
    double best[2][2] = {{-1, -1}, {-1, -1}}; // [type 2, type 3][new, present]
    for (int round = 0; round < rounds; ++round)
        for (int type : {2, 3}) {
            emptyMaster(a);
            for (int present = 0; present < 2; ++present) {
                const double s = typedImport(a, path, type, records);
                if (s < 0) return;
                double& b = best[type - 2][present];
                b = b < 0 ? s : qMin(b, s);
            }
        }
    // The baseline's time over the program's: type 2's over type 3's.
    const double ratioNew = best[0][0] / best[1][0], ratioPresent = best[0][1] / best[1][1];
    std::printf("%-10s type 3 import of %lld records: %.3f s new, %.3f s present; type 2: %.3f s "
                "new, %.3f s present\n",
                name.c_str(), records, best[1][0], best[1][1], best[0][0], best[0][1]);
    std::printf("import-type3-ratio %s %lld %.2f (baseline: type 2 on the same file; the worse of "
                "new persons %.2f and persons present %.2f; best of %d; goal at least 0.5)\n",
                name.c_str(), records, qMin(ratioNew, ratioPresent), ratioNew, ratioPresent,
                rounds);
    // Type 3 one record a statement, as it was written before (the persons present).
    std::printf("%-10s type 3 import of %lld records present, one statement a record: %.3f s\n",
                name.c_str(), records, typedImport(a, path, 3, records, 1));
    std::fflush(stdout);
}

// The region rule's triggers of every regional table on PostgreSQL, where they stay whatever
// the session: dropped, and made again.
void dropRuleTriggers(db::Connection& a)
{
    for (const server::RegionalTable& t : server::regionalTables())
        if (db::tableExists(a, QLatin1String(t.table)))
            for (const char* trigger :
                 {"rz_region_ins", "rz_region_upd", "rz_region_del", "rz_region_truncate"})
                a.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2")
                           .arg(QLatin1String(trigger), QLatin1String(t.table)));
}

// Seconds of a region user's import of the file (region 1301: the other region's records are
// refused) into the emptied master, with the engine's region rule on his connection or without
// it (on PostgreSQL without its triggers); -1 when the import did not end as done.
double regionImport(db::Connection& a, const QString& path, bool rule)
{
    constexpr int kRegion = 1301;
    emptyMaster(a);
    a.exec(QStringLiteral("UPDATE al_import_maps SET import_type = 1 WHERE id = ?"),
           {server::kDemoPersonnelMapId});
    const bool postgres = a.dialect().isPostgres();
    if (!rule && postgres) dropRuleTriggers(a);
    if (rule) server::applyRegionRule(a, kRegion);
    exchange::Timport engine;
    QElapsedTimer t;
    t.start();
    const exchange::ImportResult r = engine.RunImport(
        a, QStringLiteral("p_master_1"), exchange::importMapRow(a, server::kDemoPersonnelMapId),
        path, -1, -1, 0, 6, kRegion);
    const double s = seconds(t);
    if (rule) server::applyRegionRule(a, 0);
    if (!rule && postgres) server::execAll(a, server::regionRuleSchema(a));
    if (r.outcome != exchange::ImportOutcome::Done) {
        std::printf("region import ended with %s\n", qPrintable(r.message));
        return -1;
    }
    return s;
}

// The region rule's cost: a region user's import with the rule and without it, alternately,
// the best of `rounds` each.
void regionRuleRatio(db::Connection& a, const std::string& name, const QString& path,
                     qint64 records, int rounds)
{
    double best[2] = {-1, -1}; // [without, with]
    for (int round = 0; round < rounds; ++round)
        for (const bool rule : {false, true}) {
            const double s = regionImport(a, path, rule);
            if (s < 0) return;
            double& b = best[rule ? 1 : 0];
            b = b < 0 ? s : qMin(b, s);
        }
    std::printf("%-10s region import of %lld records (half of them the region's): %.3f s with the "
                "region rule, %.3f s without\n",
                name.c_str(), records, best[1], best[0]);
    std::printf("import-rule-ratio %s %lld %.2f (baseline: the same region import without the "
                "region rule; best of %d; goal at least 0.9)\n",
                name.c_str(), records, best[0] / best[1], rounds);
    std::fflush(stdout);
}

void run(rztest::Backend backend, const rztest::TestDatabase& database, qint64 records, int rounds)
{
    const auto a = database.connect();
    const std::string name = rztest::backendName(backend);
    const bool sqlite = backend == rztest::Backend::SQLite;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("personnel.dat"));
    exchange::writeGeneratedPersonnelDat(path, kFirstCode, records);

    Table rows;
    std::vector<double> ratios;
    for (int round = 1; round <= rounds; ++round) {
        emptyMaster(*a); // the purge starts from the same table
        QElapsedTimer t;
        t.start();
        const double cpu = cpuSeconds();
        const exchange::ImportResult r = import(*a, path, 0);
        const double engine = seconds(t);
        const double engineCpu = cpuSeconds() - cpu;
        if (rows.empty()) rows = importedRows(*a);
        const double bare = sqlite ? bareSqlite(*a, rows) : oneRowInserts(*a, rows);
        const double ratio = bare / engine;
        ratios.push_back(ratio);
        std::printf("%-10s round %d: import %lld records in %.3f s (%.0f/s, %.3f s processor time "
                    "here), %s %zu rows in %.3f s (%.0f/s): %.2f\n",
                    name.c_str(), round, r.applied, engine, r.applied / engine, engineCpu,
                    sqlite ? "bare sqlite3" : "one-row inserts", rows.size(), bare,
                    rows.size() / bare, ratio);
        std::fflush(stdout);
    }
    std::vector<double> copyRatios;
    if (!sqlite) {
        // The fair yardstick: the same rows in one COPY.
        for (int round = 1; round <= rounds; ++round) {
            emptyMaster(*a);
            QElapsedTimer t;
            t.start();
            const exchange::ImportResult r = import(*a, path, 0);
            const double engine = seconds(t);
            const double copy = oneCopy(*a, rows);
            copyRatios.push_back(copy / engine);
            std::printf("%-10s round %d: import %lld records in %.3f s, one COPY of %zu rows in "
                        "%.3f s: %.2f\n",
                        name.c_str(), round, r.applied, engine, rows.size(), copy, copy / engine);
            std::fflush(stdout);
        }
        std::sort(copyRatios.begin(), copyRatios.end());
    }
    typeThreeRatio(*a, name, path, records, rounds);
    regionRuleRatio(*a, name, path, records, rounds);
    std::sort(ratios.begin(), ratios.end());
    std::printf("%-10s import speed over %s: median %.2f, from %.2f to %.2f (goal: at least %s)\n",
                name.c_str(), sqlite ? "the bare sqlite3 insert" : "one-row inserts",
                ratios[ratios.size() / 2], ratios.front(), ratios.back(), sqlite ? "0.40" : "5");
    if (sqlite) return;
    std::printf("import-ratio-copy %s %lld %.2f (baseline: one COPY of the same rows through "
                "libpq, one transaction; median of %zu, from %.2f to %.2f; goal at least 0.8)\n",
                name.c_str(), records, copyRatios[copyRatios.size() / 2], copyRatios.size(),
                copyRatios.front(), copyRatios.back());
    emptyMaster(*a);
    QElapsedTimer t;
    t.start();
    const exchange::ImportResult single = import(*a, path, 1);
    const double engineOne = seconds(t);
    std::printf("%-10s import writing one row a statement: %.3f s (%.0f records/s)\n", name.c_str(),
                engineOne, single.applied / engineOne);
}

// Seconds to import `records` new persons followed by the demo database's persons into the demo
// database (every person present kept), the best of `rounds`; -1 when the import did not end
// as done with every record applied.
double newPersons(const rztest::TestDatabase& database, qint64 records, int rounds)
{
    const auto a = database.connect();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("personnel.dat"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return -1;
    for (qint64 done = 0; done < records; done += 4096)
        file.write(
            exchange::generatedPersonnelDat(kFirstCode + done, qMin<qint64>(4096, records - done)));
    const QByteArray present = exchange::personnelDatOf(*a);
    file.write(present);
    file.close();
    const qint64 total = present.size() / exchange::kDemoPersonnelRecordLength + records;
    double best = -1;
    for (int round = 0; round < rounds; ++round) {
        a->exec(QStringLiteral("DELETE FROM p_master_1 WHERE f_cod >= ?"), {kFirstCode});
        if (a->dialect().isPostgres()) a->exec(QStringLiteral("VACUUM p_master_1"));
        QElapsedTimer t;
        t.start();
        const exchange::ImportResult r = import(*a, path, 0);
        const double s = seconds(t);
        if (r.outcome != exchange::ImportOutcome::Done || r.applied != total) {
            std::printf("new persons: the import ended with %s\n", qPrintable(r.message));
            return -1;
        }
        best = best < 0 ? s : qMin(best, s);
    }
    return best;
}

int rssOnly(qint64 records)
{
    rztest::TestDatabase database(rztest::Backend::SQLite, true);
    const auto a = database.connect();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("personnel.dat"));
    exchange::writeGeneratedPersonnelDat(path, kFirstCode, records);
    // The peak of the import itself, not of building the database before it.
    resetPeak();
    const long before = statusKilobytes("VmRSS");
    const exchange::ImportResult r = import(*a, path, 0);
    std::printf("%lld %ld %ld\n", r.applied, before, statusKilobytes("VmHWM"));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    server::registerProcedures();
    if (argc > 2 && QByteArray(argv[1]) == "--rss") return rssOnly(atoll(argv[2]));
    const qint64 records = argc > 1 ? atoll(argv[1]) : 100000;
    const int rounds = argc > 2 ? qMax(1, atoi(argv[2])) : 3;
    rztest::forEachBackend(true,
                           [&](rztest::Backend backend, const rztest::TestDatabase& database) {
                               run(backend, database, records, rounds);
                           });
    double newOn[2] = {-1, -1};
    rztest::forEachBackend(
        true, [&](rztest::Backend backend, const rztest::TestDatabase& database) {
            const bool sqlite = backend == rztest::Backend::SQLite;
            newOn[sqlite ? 0 : 1] = newPersons(database, records, rounds);
            std::printf("%-10s import of %lld new persons and the demo's "
                        "into the demo database: %.3f s\n",
                        rztest::backendName(backend).c_str(), records, newOn[sqlite ? 0 : 1]);
            std::fflush(stdout);
        });
    if (newOn[0] > 0 && newOn[1] > 0)
        std::printf("import-new-ratio PostgreSQL %lld %.2f (baseline: the same import on SQLite, "
                    "%.3f s; best of %d; goal: the same order, at least 0.3)\n",
                    records, newOn[0] / newOn[1], newOn[0], rounds);
    for (const qint64 n : {qint64(10000), qint64(100000)}) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--rss"), QString::number(n)});
        child.waitForFinished(-1);
        const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
        if (parts.size() == 3)
            std::printf("SQLite     peak resident size while importing %7lld records: %s kB (%s kB "
                        "before the import)\n",
                        n, parts[2].constData(), parts[1].constData());
    }
    return 0;
}
