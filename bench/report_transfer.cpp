// Report transfer files: writing N reports of 30 columns and 20 conditions against reading the
// same rows bare and writing their text, and reading the file back against inserting the same
// rows bare, one transaction per report. Ratios are the bare time divided by the program's
// (higher is faster).
#include "reports/report_transfer.h"

#include "db/connection.h"
#include "db/transaction.h"
#include "server/common/procedures.h"
#include "support/db_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cstdio>

namespace
{

constexpr int kBase = 500000; // report keys above every demo key

// A dictionary table and its first field, as a report of this installation reads them.
int g_table = 501, g_field = 77;

// Writes the reports that both export passes read. Each takes 53 rows: one in P_RPG, one in each
// of the two table lists, 30 fields and 20 conditions, so 500 reports make 26,500 rows.
void makeReports(db::Connection& a, int reports)
{
    // Takes the lowest table id with at least 30 dictionary fields, because each report uses 30
    // field ids counted up from g_field. If no table qualifies, the preset ids stay in force.
    const db::Rows t = a.query(
        QStringLiteral("SELECT table_id, MIN(id) FROM v_al_fields WHERE id > 0 GROUP BY table_id "
                       "HAVING COUNT(*) >= 30 ORDER BY table_id"));
    if (!t.isEmpty()) {
        g_table = t.value(0, 0).toInt();
        g_field = t.value(0, 1).toInt();
    }
    // A single transaction for all reports keeps the setup short; this part is not timed.
    db::Tx tx(a);
    for (int r = 0; r < reports; ++r) {
        const int id = kBase + r;
        // The literals must agree with main: system 7 and region 12 are the scope of the export,
        // and the numbers from 1000 up lie in its range of 1000 to 99999. A report outside them
        // would be written by writeBare but not by the program. The query text holds line breaks,
        // so the transfer also has to carry a value of several lines.
        a.exec(QStringLiteral("INSERT INTO P_RPG (ID, RepNO, RepName, RepQuery, systemid, Comment, "
                              "IsAdvanced, Region_Id) VALUES (?, ?, ?, ?, 7, ?, 1, 12)"),
               {id, 1000 + r, QStringLiteral("گزارش آزمايشي %1").arg(r),
                QStringLiteral("SELECT a.c1, a.c2\r\nFROM t a\r\nWHERE a.c1 = 'x'"),
                QStringLiteral("توضيح گزارش")});
        a.exec(QStringLiteral("INSERT INTO P_RPG_AlTables (RPG_ID, w, Tableid, AliasName, ListNo) "
                              "VALUES (?, 1, ?, 'a', 1)"),
               {id, g_table});
        a.exec(QStringLiteral("INSERT INTO P_RPG_Tables (RPG_ID, Table_id, Join_Type) VALUES (?, "
                              "?, 'اصلي')"),
               {id, g_table});
        for (int f = 0; f < 30; ++f)
            a.exec(QStringLiteral("INSERT INTO P_RPG_Fields (RPG_ID, Field_ID, Sort, SortType, "
                                  "Paging, Field_Tilte, Field_DataType, TableName, Select_Serial, "
                                  "f_width, IsHide, FieldLatin) VALUES (?, ?, ' ', '0', 0, ?, 'A', "
                                  "'a', ?, 20, 0, ?)"),
                   {id, g_field + f, QStringLiteral("ستون %1").arg(f), f + 1,
                    QStringLiteral("c%1").arg(f)});
        // The conditions reuse the first 20 of the 30 field ids.
        for (int c = 0; c < 20; ++c)
            a.exec(QStringLiteral("INSERT INTO P_RPG_Condition (RPG_ID, Field_ID, Operand, "
                                  "Condition, DataType, TableName, BoxId1, OpenParan, CloseParan, "
                                  "Field_Name) VALUES (?, ?, '0', ?, 'A', 'a', 1, '-', '-', ?)"),
                   {id, g_field + c, QStringLiteral("'مقدار %1'").arg(c),
                    QStringLiteral("c%1").arg(c)});
    }
    tx.commit();
}

// The tables keyed by RPG_ID. P_RPG is not among them because its key column is ID, so writeBare
// dumps it separately. makeReports puts nothing in the condition group and relation tables, but
// the baseline still queries them.
const char* const kTables[] = {"P_RPG_AlTables", "P_RPG_Condition", "P_RPG_Condition_Group",
                               "P_RPG_Fields",   "P_Rpg_Relation",  "P_RPG_Tables"};

// The same rows read with plain queries and written as text lines.
void writeBare(db::Connection& a, const QString& fileName)
{
    QFile out(fileName);
    out.open(QIODevice::WriteOnly);
    // Shared by all the dumps and written out whenever it passes 65,536 bytes. What is left after
    // the last table reaches the file through the final write below.
    QByteArray buffer;
    const auto dump = [&](const QString& sql) {
        QSqlQuery q(a.database());
        q.setForwardOnly(true);
        q.exec(sql);
        const int columns = q.record().count();
        while (q.next())
            for (int c = 0; c < columns; ++c) {
                // One value to a line; a null turns into an empty line.
                buffer += q.value(c).toString().toUtf8();
                buffer += "\r\n";
                if (buffer.size() > (1 << 16)) {
                    out.write(buffer);
                    buffer.clear();
                }
            }
    };
    // The lower bound on the key leaves the demo reports out. It has no upper bound, so this must
    // run before insertBare adds its own keys above kBase.
    dump(QStringLiteral("SELECT * FROM P_RPG WHERE ID >= %1 ORDER BY ID").arg(kBase));
    for (const char* t : kTables)
        dump(QStringLiteral("SELECT * FROM %1 WHERE RPG_ID >= %2 ORDER BY RPG_ID")
                 .arg(QLatin1String(t))
                 .arg(kBase));
    out.write(buffer);
}

// The same rows inserted with prepared statements, one transaction per report.
void insertBare(db::Connection& a, int reports, int keyBase)
{
    // Each statement is prepared once and executed again for each row, so the baseline does not
    // pay for repeated parsing. Executing a query starts its positional binding anew, which is why
    // the loops can call addBindValue without clearing anything.
    QSqlQuery head(a.database()), field(a.database()), cond(a.database()), file(a.database()),
        table(a.database());
    head.prepare(
        QStringLiteral("INSERT INTO P_RPG (ID, RepNO, RepName, RepQuery, systemid, "
                       "Comment, IsAdvanced, Region_Id) VALUES (?, ?, ?, ?, 7, ?, 1, 12)"));
    file.prepare(QStringLiteral("INSERT INTO P_RPG_AlTables (RPG_ID, w, Tableid, AliasName, "
                                "ListNo) VALUES (?, 1, ?, 'a', 1)"));
    table.prepare(QStringLiteral("INSERT INTO P_RPG_Tables (RPG_ID, Table_id, Join_Type) VALUES "
                                 "(?, ?, ?)"));
    field.prepare(QStringLiteral("INSERT INTO P_RPG_Fields (RPG_ID, Field_ID, Sort, SortType, "
                                 "Paging, Field_Tilte, Field_DataType, TableName, Select_Serial, "
                                 "f_width, IsHide, FieldLatin) VALUES (?, ?, ' ', '0', 0, ?, 'A', "
                                 "'a', ?, 20, 0, ?)"));
    cond.prepare(
        QStringLiteral("INSERT INTO P_RPG_Condition (RPG_ID, Field_ID, Operand, Condition, "
                       "DataType, TableName, BoxId1, OpenParan, CloseParan, Field_Name) "
                       "VALUES (?, ?, '0', ?, 'A', 'a', 1, '-', '-', ?)"));
    for (int r = 0; r < reports; ++r) {
        const int id = keyBase + r;
        // A commit for each report, not one for the whole batch, because commits weigh heavily in
        // insert time and the ratio is stated for one transaction a report.
        a.database().transaction();
        head.addBindValue(id);
        // Numbers from 5000 stay clear of those of makeReports, which start at 1000, as long as
        // there are at most 4000 reports.
        head.addBindValue(5000 + r);
        head.addBindValue(QStringLiteral("گزارش آزمايشي %1").arg(r));
        head.addBindValue(QStringLiteral("SELECT a.c1, a.c2\r\nFROM t a\r\nWHERE a.c1 = 'x'"));
        head.addBindValue(QStringLiteral("توضيح گزارش"));
        head.exec();
        file.addBindValue(id);
        file.addBindValue(g_table);
        file.exec();
        // The values must be bound in the order of the question marks: report, field id, title,
        // serial from 1 to 30, then the Latin name.
        for (int f = 0; f < 30; ++f) {
            field.addBindValue(id);
            field.addBindValue(g_field + f);
            field.addBindValue(QStringLiteral("ستون %1").arg(f));
            field.addBindValue(f + 1);
            field.addBindValue(QStringLiteral("c%1").arg(f));
            field.exec();
        }
        for (int c = 0; c < 20; ++c) {
            cond.addBindValue(id);
            cond.addBindValue(g_field + c);
            cond.addBindValue(QStringLiteral("'مقدار %1'").arg(c));
            cond.addBindValue(QStringLiteral("c%1").arg(c));
            cond.exec();
        }
        table.addBindValue(id);
        table.addBindValue(g_table);
        table.addBindValue(QStringLiteral("اصلي"));
        table.exec();
        a.database().commit();
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    server::registerProcedures();
    const int reports = argc > 1 ? atoi(argv[1]) : 500;
    QStringList last;
    rztest::forEachBackend(false, [&](rztest::Backend backend,
                                      const rztest::TestDatabase& database) {
        const QString name = QString::fromStdString(rztest::backendName(backend));
        auto a = database.connect();
        // Has to come first on each backend, since it also sets g_table and g_field, which
        // insertBare uses.
        makeReports(*a, reports);
        const QString dir = rztest::testTempDir();
        const QString file = QDir(dir).filePath(QStringLiteral("bench_transfer.txt"));
        const QString bareFile = QDir(dir).filePath(QStringLiteral("bench_bare.txt"));
        const reports::TransferScope scope{7, QStringLiteral("12")};

        QElapsedTimer t;
        t.start();
        // Both writing passes come before the inserts. The rows of insertBare would pass the key
        // filter here and, with region 12 and numbers from 5000, also fall into the selection of
        // the export.
        writeBare(*a, bareFile);
        const double bareWrite = t.nsecsElapsed() / 1e9;
        t.restart();
        // Choosing the reports is timed together with writing them, just as the baseline's time
        // includes its queries.
        reports::writeReportTransfer(
            *a, reports::selectReportsForTransfer(*a, scope, {{"1000", "99999"}}), file);
        const double write = t.nsecsElapsed() / 1e9;

        t.restart();
        // With 500 reports the keys start at 506,000, while makeReports used 500,000 to 500,499.
        // The offset grows with the number of reports, so the two ranges cannot meet.
        insertBare(*a, reports, kBase + 10 * reports + 1000);
        const double bareRead = t.nsecsElapsed() / 1e9;
        t.restart();
        // The file is read back under region 13, not the region 12 it was written from. The number
        // of reports read is printed beside the number asked for, so an incomplete import shows in
        // the output.
        const reports::TransferReadResult r =
            reports::readReportTransfer(*a, {7, QStringLiteral("13")}, file, {});
        const double read = t.nsecsElapsed() / 1e9;

        std::printf("%s: %d reports, file %lld bytes; write %.3f s (bare %.3f s), read %d in "
                    "%.3f s (bare inserts %.3f s)\n",
                    qPrintable(name), reports, QFile(file).size(), write, bareWrite, r.reports,
                    read, bareRead);
        std::printf(
            "write-ratio %s %d %.3f (baseline: the rows read by a plain QSqlQuery and their "
            "text written)\n",
            qPrintable(name), reports, bareWrite / write);
        // Bare inserts of 1.2 s against an import of 1.5 s give 0.800. The line is held back until
        // the backends are done, so that these ratios end the output.
        last << QStringLiteral("report-ratio %1 %2 %3 (baseline: the same rows inserted by plain "
                               "QSqlQuery, one transaction a report)")
                    .arg(name)
                    .arg(reports)
                    .arg(bareRead / read, 0, 'f', 3);
    });
    for (const QString& line : last)
        std::printf("%s\n", qPrintable(line));
    return 0;
}
