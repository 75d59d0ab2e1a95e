// Records per second of a DAT export (a layout of the personnel master with a number, two
// converted texts, a packed date and two integers) beside reading the same rows with a bare
// query, and their ratio. A plain timed run on each backend; argument: number of rows (default
// 100000). The bare read is timed warm (run once before, best of three), and each backend ends
// with the line
//   export-ratio <backend> <bare read's time over the export's>
#include "db/connection.h"
#include "db/transaction.h"
#include "exchange/files/export_fields.h"
#include "server/common/procedures.h"
#include "support/db_fixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace
{

// The map's condition and the bare query in run() spell this number out as text, so all three have
// to change together.
constexpr int kRegion = 77;
// Set by fill() and read by run() for the export, so fill() has to come first. Each backend
// overwrites it with its own key.
qint64 gMap = 0;

// A key above every one the table holds, so that the benchmark's rows never meet the demo
// data's.
qint64 nextKey(db::Connection& a, const QString& table,
               const QString& column = QStringLiteral("id"))
{
    // Table and column names cannot be bound as parameters, so they are put into the text; callers
    // pass only fixed names. An empty table gives 1.
    return a.scalar(QStringLiteral("SELECT COALESCE(MAX(%1), 0) + 1 FROM %2").arg(column, table))
        .toLongLong();
}

// Builds what the export reads: a layout with its fields, a map tying that layout to p_master_1, a
// map field joining each layout field to its dictionary column, and then the rows themselves.
void fill(db::Connection& a, int rows)
{
    const qint64 layout = nextKey(a, QStringLiteral("al_import_schemas"));
    const qint64 map = gMap = nextKey(a, QStringLiteral("al_import_maps"));
    const qint64 schemaField = nextKey(a, QStringLiteral("al_import_schema_fields"));
    const qint64 mapField = nextKey(a, QStringLiteral("al_import_map_fields"));
    // Codes start at 50000000 or just above the highest one present: with 60000000 in the table
    // the first is 60000001.
    const qint64 firstCode =
        qMax<qint64>(50000000, nextKey(a, QStringLiteral("p_master_1"), QStringLiteral("f_cod")));
    const qint64 table =
        a.scalar(QStringLiteral("SELECT id FROM al_tables WHERE table_name = 'p_master_1'"))
            .toLongLong();
    db::Tx tx(a);
    a.exec(QStringLiteral("INSERT INTO al_import_schemas (id, name, import_export, pkfieldname) "
                          "VALUES (?, 'bench', 2, 'f_cod')"),
           {layout});
    a.exec(QStringLiteral("INSERT INTO al_import_maps (id, name, schema_id, table_id, condition) "
                          "VALUES (?, 'bench', ?, ?, 'f_mna = 77')"),
           {map, layout, table});
    struct F {
        const char* column;
        int type;
        int length;
        bool convert;
    };
    // The order here becomes the field order of the layout through `seq`. The names must be
    // columns that the dictionary lists for p_master_1.
    const F fields[] = {
        {"f_cod", exchange::exportLong, 4, false}, {"f_nam", exchange::exportText, 20, true},
        {"f_fam", exchange::exportText, 25, true}, {"f_bdt", exchange::exportPackedDate, 3, false},
        {"f_sdc", exchange::exportByte, 1, false}, {"f_jnc", exchange::exportInt, 2, false}};
    int seq = 0;
    for (const F& f : fields) {
        // Counts from 1, so the first key used is one above the free key found; the gap does no
        // harm.
        ++seq;
        a.exec(
            QStringLiteral("INSERT INTO al_import_schema_fields (id, schema_id, seq, name, length, "
                           "ex_datatype, convertdata) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {schemaField + seq, layout, seq, QLatin1String(f.column), f.length, f.type,
             f.convert ? 1 : 0});
        // The subquery finds the dictionary id by table and column name. It yields NULL for a
        // column that al_fields does not list.
        a.exec(QStringLiteral(
                   "INSERT INTO al_import_map_fields (id, map_id, field_id, schema_field_id) "
                   "VALUES (?, ?, (SELECT id FROM al_fields WHERE table_id = ? AND "
                   "field_name = ?), ?)"),
               {mapField + seq, map, table, QLatin1String(f.column), schemaField + seq});
    }
    // Seven values a row make 1400 bound parameters in a full statement.
    constexpr int batch = 200;
    const QDateTime born(QDate(1980, 3, 21), QTime(0, 0));
    for (int start = 0; start < rows; start += batch) {
        const int n = qMin(batch, rows - start);
        QStringList marks;
        QVariantList values;
        for (int i = 0; i < n; ++i) {
            marks << QStringLiteral("(?, ?, ?, ?, ?, ?, ?)");
            // Row 205 gets the name suffix 11 (205 % 97), a birth date 205 days after 21 March
            // 1980, 25 for f_sdc (205 % 30) and 2 for f_jnc (1 + 205 % 2). The values repeat in
            // cycles of different lengths, so neighbouring records differ.
            values << firstCode + start + i << QStringLiteral("محمدعلي")
                   << QStringLiteral("کاظمي نيا %1").arg((start + i) % 97)
                   << born.addDays((start + i) % 5000) << (start + i) % 30 << 1 + (start + i) % 2
                   << kRegion;
        }
        a.exec(QStringLiteral(
                   "INSERT INTO p_master_1 (f_cod, f_nam, f_fam, f_bdt, f_sdc, f_jnc, f_mna) "
                   "VALUES ") +
                   marks.join(u','),
               values);
    }
    tx.commit();
}

double seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

QStringList summary;

void run(rztest::Backend backend, const rztest::TestDatabase& database, int rows)
{
    const auto a = database.connect();
    fill(*a, rows);
    const std::string name = rztest::backendName(backend);
    const QString sql = QStringLiteral("SELECT * FROM p_master_1 WHERE f_mna = 77 ORDER BY f_cod");
    a->query(sql); // warm: pages cached, statement known
    QElapsedTimer t;
    // Larger than any real time, so the first of the three runs always replaces it.
    double read = 1e12;
    db::Rows bare;
    for (int i = 0; i < 3; ++i) {
        t.restart();
        bare = a->query(sql);
        read = qMin(read, seconds(t));
    }
    // Removes itself and the exported file when run() returns, so each backend writes into a fresh
    // directory.
    QTemporaryDir dir;
    t.restart();
    // Timed once, against the best of three for the read. The bare reads have just gone over the
    // same rows, so the export also finds them cached.
    const exchange::ExportResult r = exchange::ExportTableToDat(
        *a, kRegion, gMap, QString(), dir.filePath(QStringLiteral("bench.dat")), 0);
    const double written = seconds(t);
    std::printf("%-10s bare query (warm) %8d rows in %.3f s (%.0f rows/s)\n", name.c_str(),
                bare.size(), read, bare.size() / read);
    // This line prints the inverse of the summary's ratio: a read of 0.2 s and an export of 0.5 s
    // show as 2.50 times here and as 0.40 there.
    std::printf("%-10s DAT export %8d rows in %.3f s (%.0f rows/s), %.2f times the bare query\n",
                name.c_str(), r.records, written, r.records / written, written / read);
    summary.append(QStringLiteral("export-ratio %1 %2 (baseline: warm bare read of the same rows)")
                       .arg(QString::fromStdString(name))
                       .arg(read / written, 0, 'f', 2));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    server::registerProcedures();
    const int rows = argc > 1 ? atoi(argv[1]) : 100000;
    rztest::forEachBackend(true,
                           [&](rztest::Backend backend, const rztest::TestDatabase& database) {
                               run(backend, database, rows);
                           });
    // Printed after both backends have run, so the ratios come last, clear of the detailed lines.
    for (const QString& line : std::as_const(summary))
        std::printf("%s\n", qPrintable(line));
    return 0;
}
