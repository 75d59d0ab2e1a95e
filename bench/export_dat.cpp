// Records per second of a DAT export (a layout of the personnel master with a number, two
// converted texts, a packed date and two integers) beside reading the same rows with a bare
// query, and their ratio. A plain timed run on each backend; argument: number of rows.
#include "db/connection.h"
#include "db/transaction.h"
#include "exchange/export_fields.h"
#include "server/procedures.h"
#include "support/db_fixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace
{

constexpr qint64 kLayout = 7001;
constexpr qint64 kMap = 7101;
constexpr int kRegion = 77;

void fill(db::Connection& a, int rows)
{
    const qint64 table =
        a.scalar(QStringLiteral("SELECT id FROM al_tables WHERE table_name = 'p_master_1'")).toLongLong();
    db::Tx tx(a);
    a.exec(QStringLiteral("INSERT INTO al_import_schemas (id, name, import_export, pkfieldname) "
                          "VALUES (?, 'bench', 2, 'f_cod')"),
           {kLayout});
    a.exec(QStringLiteral("INSERT INTO al_import_maps (id, name, schema_id, table_id, condition) "
                          "VALUES (?, 'bench', ?, ?, 'f_mna = 77')"),
           {kMap, kLayout, table});
    struct F {
        const char* column;
        int type;
        int length;
        bool convert;
    };
    const F fields[] = {{"f_cod", exchange::exportLong, 4, false}, {"f_nam", exchange::exportText, 20, true},
                        {"f_fam", exchange::exportText, 25, true},  {"f_bdt", exchange::exportPackedDate, 3, false},
                        {"f_sdc", exchange::exportByte, 1, false},  {"f_jnc", exchange::exportInt, 2, false}};
    int seq = 0;
    for (const F& f : fields) {
        ++seq;
        a.exec(QStringLiteral("INSERT INTO al_import_schema_fields (id, schema_id, seq, name, length, "
                              "ex_datatype, convertdata) VALUES (?, ?, ?, ?, ?, ?, ?)"),
               {7200 + seq, kLayout, seq, QLatin1String(f.column), f.length, f.type, f.convert ? 1 : 0});
        a.exec(QStringLiteral("INSERT INTO al_import_map_fields (id, map_id, field_id, schema_field_id) "
                              "VALUES (?, ?, (SELECT id FROM al_fields WHERE table_id = ? AND "
                              "field_name = ?), ?)"),
               {7200 + seq, kMap, table, QLatin1String(f.column), 7200 + seq});
    }
    constexpr int batch = 200;
    const QDateTime born(QDate(1980, 3, 21), QTime(0, 0));
    for (int start = 0; start < rows; start += batch) {
        const int n = qMin(batch, rows - start);
        QStringList marks;
        QVariantList values;
        for (int i = 0; i < n; ++i) {
            marks << QStringLiteral("(?, ?, ?, ?, ?, ?, ?)");
            values << qint64(50000000 + start + i) << QStringLiteral("محمدعلي")
                   << QStringLiteral("کاظمي نيا %1").arg((start + i) % 97) << born.addDays((start + i) % 5000)
                   << (start + i) % 30 << 1 + (start + i) % 2 << kRegion;
        }
        a.exec(QStringLiteral("INSERT INTO p_master_1 (f_cod, f_nam, f_fam, f_bdt, f_sdc, f_jnc, f_mna) "
                              "VALUES ") + marks.join(u','),
               values);
    }
    tx.commit();
}

double seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

void run(rztest::Backend backend, const rztest::TestDatabase& database, int rows)
{
    const auto a = database.connect();
    fill(*a, rows);
    const std::string name = rztest::backendName(backend);
    QElapsedTimer t;
    t.start();
    const db::Rows bare = a->query(QStringLiteral("SELECT * FROM p_master_1 WHERE f_mna = 77 ORDER BY f_cod"));
    const double read = seconds(t);
    QTemporaryDir dir;
    t.restart();
    const exchange::ExportResult r =
        exchange::ExportTableToDat(*a, kRegion, kMap, QString(), dir.filePath(QStringLiteral("bench.dat")));
    const double written = seconds(t);
    std::printf("%-10s bare query %8d rows in %.3f s (%.0f rows/s)\n", name.c_str(), bare.size(), read,
                bare.size() / read);
    std::printf("%-10s DAT export %8d rows in %.3f s (%.0f rows/s), %.2f times the bare query\n",
                name.c_str(), r.records, written, r.records / written, written / read);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    server::registerProcedures();
    const int rows = argc > 1 ? atoi(argv[1]) : 100000;
    rztest::forEachBackend(true, [&](rztest::Backend backend, const rztest::TestDatabase& database) {
        run(backend, database, rows);
    });
    return 0;
}
