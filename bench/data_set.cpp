// Rows per second of the data set and its grid over a large dictionary table, beside a plain
// QSqlQuery loop over the same rows (a plain timed run; argument: number of rows).
#include "core/data_set.h"

#include "db/connection.h"
#include "db/transaction.h"
#include "widgets/data_grid.h"
#include "core/data_set_model.h"
#include "core/search_criteria.h"
#include "server/procedures.h"
#include "support/db_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <cstdio>

namespace
{

constexpr int kFieldsTable = 902; // al_fields describes itself
constexpr int kBulkTable = 990;   // the table the generated rows describe

void fill(db::Connection& a, int rows)
{
    const char16_t* words[] = {u"كد", u"نام", u"کلاس", u"پايه", u"رشته", u"ساعت", u"تاريخ", u"يکم"};
    constexpr int batch = 250;
    db::Tx tx(a);
    a.exec(QStringLiteral(
               "INSERT INTO al_tables (id, table_name, table_title) VALUES (?, 'bench', ?)"),
           {kBulkTable, QStringLiteral("آزمون")});
    for (int start = 0; start < rows; start += batch) {
        const int n = qMin(batch, rows - start);
        QStringList marks;
        QVariantList values;
        for (int i = 0; i < n; ++i) {
            const int id = 1000000 + start + i;
            marks << QStringLiteral("(?, ?, ?, ?, ?, ?)");
            values << id << kBulkTable << QStringLiteral("f%1").arg(id)
                   << QStringLiteral("%1 %2 %3")
                          .arg(QString::fromUtf16(words[id % 8]),
                               QString::fromUtf16(words[(id / 8) % 8]))
                          .arg(id % 997)
                   << QStringLiteral("string") << (id % 3 ? 50 : 0);
        }
        a.exec(QStringLiteral(
                   "INSERT INTO al_fields (id, table_id, field_name, field_title, datatype, "
                   "field_size) VALUES ") +
                   marks.join(u','),
               values);
    }
    tx.commit();
}

double seconds(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e9;
}

void report(const char* backend, const char* what, int rows, double secs)
{
    std::printf("%-10s %-44s %8d rows in %7.3f s = %12.0f rows/s\n", backend, what, rows, secs,
                rows / secs);
}

void run(rztest::Backend backend, const rztest::TestDatabase& database, int rows)
{
    const std::string name = rztest::backendName(backend);
    auto a = database.connect();
    fill(*a, rows);
    const QString sql = QStringLiteral("SELECT * FROM al_fields ORDER BY id");
    const int total = a->scalar(QStringLiteral("SELECT COUNT(*) FROM al_fields")).toInt();

    {
        QElapsedTimer t;
        t.start();
        QSqlQuery q(a->database());
        q.setForwardOnly(true);
        q.exec(sql);
        int n = 0;
        const int columns = q.record().count();
        while (q.next()) {
            for (int c = 0; c < columns; ++c)
                q.value(c);
            ++n;
        }
        report(name.c_str(), "plain QSqlQuery loop", n, seconds(t));
    }

    {
        QElapsedTimer t;
        t.start();
        const db::Rows r = a->query(sql);
        report(name.c_str(), "Connection::query (rows read into memory)", r.size(), seconds(t));
    }

    DataSet ds(*a, sql, {}, kFieldsTable);
    {
        QElapsedTimer t;
        t.start();
        ds.open();
        report(name.c_str(), "DataSet open (typed, dictionary titles)", ds.recordCount(),
               seconds(t));
    }

    {
        DataGrid grid;
        grid.resize(900, 600);
        QElapsedTimer t;
        t.start();
        grid.setDataSet(&ds);
        grid.show();
        QApplication::processEvents();
        const double open = seconds(t);
        std::printf("%-10s %-44s %8d rows in view, opened in %.3f s\n", name.c_str(),
                    "grid open (rows handed to the view)", grid.dataModel()->rowCount(), open);
        t.restart();
        grid.setFocus();
        for (int i = 0; i < 100; ++i)
            QTest::keyClick(&grid, Qt::Key_PageDown);
        QApplication::processEvents();
        std::printf("%-10s %-44s %8d pages in %.3f s, at row %d\n", name.c_str(),
                    "grid paged down (moves the current row)", 100, seconds(t), ds.recNo());
        t.restart();
        ds.first();
        grid.verticalScrollBar()->setValue(0);
        int steps = 0;
        while (grid.verticalScrollBar()->value() < grid.verticalScrollBar()->maximum() ||
               grid.dataModel()->canFetchMore({})) {
            grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
            QApplication::processEvents();
            ++steps;
        }
        std::printf("%-10s %-44s %8d steps in %.3f s\n", name.c_str(),
                    "grid thumb dragged to the end", steps, seconds(t));
        grid.setDataSet(&ds); // a fresh view
        ds.first();
        QApplication::processEvents();
        t.restart();
        QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
        QApplication::processEvents();
        std::printf("%-10s %-44s %8d rows in view, in %.3f s, at row %d\n", name.c_str(),
                    "grid jumped to the last row", grid.dataModel()->rowCount(), seconds(t),
                    ds.recNo());
    }

    {
        QElapsedTimer t;
        t.start();
        ds.filterRecord =
            searchBoxFilter(ds, {{QStringLiteral("field_title"), QStringLiteral("کلاس پايه")}});
        ds.setFiltered(true);
        report(name.c_str(), "search box filter, Persian kaf typed", total, seconds(t));
        std::printf("%-10s %-44s %8d rows kept\n", name.c_str(), "", ds.recordCount());
        t.restart();
        ds.setFiltered(false);
        ds.filterRecord =
            searchBoxFilter(ds, {{QStringLiteral("field_title"), QStringLiteral("ساعت")},
                                 {QStringLiteral("field_name"), QStringLiteral("F10")}});
        ds.setFiltered(true);
        report(name.c_str(), "two search boxes together", total, seconds(t));
        std::printf("%-10s %-44s %8d rows kept\n", name.c_str(), "", ds.recordCount());
        t.restart();
        ds.setFiltered(false);
        ds.setSort(QStringLiteral("field_title"));
        report(name.c_str(), "sort by a Persian text column", total, seconds(t));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    server::registerProcedures();
    const int rows = argc > 1 ? atoi(argv[1]) : 100000;
    rztest::forEachBackend(true,
                           [&](rztest::Backend backend, const rztest::TestDatabase& database) {
                               run(backend, database, rows);
                           });
    return 0;
}
