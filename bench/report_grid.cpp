// A report of N rows by 12 columns without ORDER BY in the result grid (store modes 0 and 1,
// offscreen: rows in the column store, painted, footers summed), beside the same statement
// stepped bare to its end on its own connection. Prints the time to the first 100 rows in the
// grid, the whole load with its footers, the time a cancel takes to free the window and the
// connection, and the store's memory beside the rows' UTF-8 size. Ratios are the bare time over
// the program's (higher is faster); `fullload-ratio-bare <backend> mode0 N <ratio>` is the bare
// library's read of the same rows (sqlite3 stepped with every value read by its type; one libpq
// query with every value's text read) over the whole load in store mode 0, and the last line is
// `report-ratio <backend> N <ratio>`, the bare full run over the first page.
#include "bench_timing.h"
#include "db/connection.h"
#include "db/pq_library.h"
#include "db/sqlite_direct.h"
#include "platform/heap_tuning.h"
#include "reports/report_result_form.h"
#include "reports/report_result_model.h"
#include "server/common/procedures.h"
#include "server/reports/report_rows.h"
#include "support/db_fixture.h"
#include "widgets/grouped_grid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSqlQuery>
#include <QThread>
#include <QTreeView>
#include <cstdio>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <string>

namespace
{

// Shared by the table, both reports and the QSqlQuery reader. The kinds repeat every three
// columns: c % 3 of 1 is an integer, 2 a decimal number, 0 a text, so twelve columns hold four of
// each.
constexpr int kColumns = 12;

// Polls a condition while running the event loop, so the window's timers, signals and paints go on
// during the wait. Returns false once the limit, ten minutes by default, has passed.
bool waitFor(const std::function<bool()>& done, int ms = 600000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        // Handles waiting events for about 5 ms at most, so the condition is checked again soon
        // even when events keep coming.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Rows of numbers and Persian texts, and a report whose statement reads them.
int makeReport(db::Connection& a, int rows)
{
    QStringList columns;
    for (int c = 1; c <= kColumns; ++c)
        columns << QStringLiteral("c%1 %2").arg(c).arg(c % 3 == 0   ? "TEXT"
                                                       : c % 3 == 1 ? "INTEGER"
                                                                    : "NUMERIC");
    a.exec(QStringLiteral("CREATE TABLE bench_report_rows (%1)").arg(columns.join(u',')));
    QStringList values;
    // One SQL expression for each column over the row number g. For g = 5, c1 is 5, c2 is 5 / 4.0
    // + 2 = 3.25, and c3 is the text ending in 8.
    for (int c = 1; c <= kColumns; ++c)
        values << (c % 3 == 0
                       ? QStringLiteral("'واحد آموزشي شماره ' || CAST(g + %1 AS TEXT)").arg(c)
                   : c % 3 == 1 ? QStringLiteral("g * %1").arg(c)
                                : QStringLiteral("(g %% 1000) / 4.0 + %1").arg(c));
    // Both forms count g from 1 up to the bound row count inside the database, so the rows are
    // made by one statement. The CAST gives PostgreSQL a definite type for the parameter of
    // generate_series.
    const QString series =
        a.dialect().isSqlite()
            ? QStringLiteral("WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE "
                             "g < ?) SELECT %1 FROM s")
            : QStringLiteral("SELECT %1 FROM generate_series(1, CAST(? AS INTEGER)) g");
    // QString::arg() does not turn "%%" into "%", so the modulo sign is put right after the
    // expressions have been filled in.
    a.exec(QStringLiteral("INSERT INTO bench_report_rows ") +
               series.arg(values.join(u',')).replace(QStringLiteral("%%"), QStringLiteral("%")),
           {rows});
    // The report record comes first: its id is needed to store the statement and to tie the field
    // rows to it.
    server::ReportRows r(a, {990001, QStringLiteral("گزارش سنجش"), 7, 0, true, false, 0, 1, 100});
    QStringList select;
    for (int c = 1; c <= kColumns; ++c)
        select << QStringLiteral("c%1").arg(c);
    a.exec(
        QStringLiteral("UPDATE P_RPG SET RepQuery = ?, LastLevelSelect = '' WHERE ID = ?"),
        {QStringLiteral("SELECT ") + select.join(u',') + QStringLiteral(" FROM bench_report_rows"),
         r.id()});
    // Gives each column its title, width and footer function: sum for the integers, avg for the
    // decimals and a null value for the texts. Select_Serial follows the order of the SELECT list,
    // so c1 has 1 and c12 has 12.
    for (int c = 1; c <= kColumns; ++c)
        a.exec(
            QStringLiteral("INSERT INTO P_RPG_Fields (RPG_ID, Field_ID, Field_Tilte, f_width, fn, "
                           "Select_Serial, Sort, SortType) VALUES (?, 0, ?, 12, ?, ?, ' ', '0')"),
            {r.id(), QStringLiteral("ستون %1").arg(c),
             c % 3 == 1   ? QStringLiteral("sum")
             : c % 3 == 2 ? QStringLiteral("avg")
                          : QString(),
             c});
    return r.id();
}

// The same rows grouped by a column of `groups` values (the first column's remainder), as a
// report whose first column is its one level.
int makeGroupedReport(db::Connection& a, int groups)
{
    // Reads the table that makeReport filled, so that one has to run first on the same database.
    server::ReportRows r(
        a, {990002, QStringLiteral("گزارش گروه بندي شده"), 7, 0, true, false, 0, 0, 0});
    // c1 holds the row number, so the remainder takes the values 0 to groups - 1. With 200000 rows
    // and 5000 groups each group has 40 rows.
    QStringList select{QStringLiteral("c1 % ") + QString::number(groups) +
                       QStringLiteral(" AS c1")};
    for (int c = 2; c <= kColumns; ++c)
        select << QStringLiteral("c%1").arg(c);
    const QString query =
        QStringLiteral("SELECT ") + select.join(u',') + QStringLiteral(" FROM bench_report_rows");
    a.exec(QStringLiteral("UPDATE P_RPG SET RepQuery = ?, LastLevelSelect = '' WHERE ID = ?"),
           {query, r.id()});
    // The field rows are those of makeReport plus Paging, which is 1 for the first column and NULL
    // for the others; that marks c1 as the level to group by.
    for (int c = 1; c <= kColumns; ++c)
        a.exec(
            QStringLiteral("INSERT INTO P_RPG_Fields (RPG_ID, Field_ID, Field_Tilte, f_width, fn, "
                           "Select_Serial, Sort, SortType, Paging) VALUES (?, 0, ?, 12, ?, ?, "
                           "' ', '0', ?)"),
            {r.id(), QStringLiteral("ستون %1").arg(c),
             c % 3 == 1   ? QStringLiteral("sum")
             : c % 3 == 2 ? QStringLiteral("avg")
                          : QString(),
             c, c == 1 ? QVariant(1) : QVariant()});
    return r.id();
}

// Times the statement through QSqlQuery on a connection of its own. The connection is opened
// before the clock starts, so connecting is not counted, and the total UTF-8 size of the values is
// handed back if the caller asks for it.
double bareRun(const db::ConnectionSettings& settings, const QString& sql, qint64* utf8Bytes)
{
    db::Connection c;
    c.open(settings);
    QElapsedTimer t;
    t.start();
    QSqlQuery q(c.database());
    // Forward only, so that Qt need not keep rows already passed for going back, which would add
    // work to the baseline.
    q.setForwardOnly(true);
    q.exec(sql);
    qint64 bytes = 0;
    while (q.next())
        for (int i = 0; i < kColumns; ++i)
            bytes += q.value(i).toString().toUtf8().size();
    const double s = t.nsecsElapsed() / 1e9;
    // The warming run passes nullptr, as it has no use for the size.
    if (utf8Bytes) *utf8Bytes = bytes;
    return s;
}

// The rows through the bare library on a connection of its own: each value read by its type
// (sqlite3), every value's text (libpq).
double bareLibraryRun(const db::ConnectionSettings& settings, const QString& sql)
{
    db::Connection c;
    c.open(settings);
    QElapsedTimer t;
    t.start();
    // Each value read is added in here and the sum is tested at the end, so the compiler cannot
    // drop the reads as unused.
    qint64 sink = 0;
    if (c.dialect().isPostgres()) {
        PGconn* pg = db::pq::handleOf(c.database());
        // PQexec returns after the whole result has arrived in memory, so the loops below only
        // walk over it. The time therefore covers the query, the transfer and the touching of each
        // value.
        PGresult* res = PQexec(pg, sql.toUtf8().constData());
        const int columns = PQnfields(res);
        const int n = PQntuples(res);
        for (int r = 0; r < n; ++r)
            for (int i = 0; i < columns; ++i)
                if (!PQgetisnull(res, r, i))
                    sink += PQgetlength(res, r, i) + *PQgetvalue(res, r, i);
        // The result belongs to this function and is freed here; the PGconn belongs to the
        // connection and must not be closed.
        PQclear(res);
    } else {
        sqlite3* h = db::sqliteHandleOf(c.database());
        sqlite3_stmt* st = nullptr;
        const QByteArray text = sql.toUtf8();
        sqlite3_prepare_v2(h, text.constData(), int(text.size()), &st, nullptr);
        const int columns = sqlite3_column_count(st);
        // The type is asked for each value and not once for each column, because SQLite lets the
        // type differ from row to row.
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int i = 0; i < columns; ++i)
                switch (sqlite3_column_type(st, i)) {
                case SQLITE_INTEGER:
                    sink += sqlite3_column_int64(st, i);
                    break;
                case SQLITE_FLOAT:
                    sink += qint64(sqlite3_column_double(st, i));
                    break;
                case SQLITE_NULL:
                    break;
                default:
                    sink += sqlite3_column_bytes(st, i) + *sqlite3_column_text(st, i);
                }
        // Finalized before the connection goes out of scope, since SQLite does not fully close a
        // database that still has an open statement.
        sqlite3_finalize(st);
    }
    const double s = t.nsecsElapsed() / 1e9;
    // Makes the sum count for the output; at worst it prints one stray space.
    if (sink == 42) std::printf(" ");
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    platform::tuneHeap(); // as the program's main() does
    // Has to be set before QApplication is built, because Qt picks its platform plugin there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    server::registerProcedures();
    const int rows = argc > 1 ? atoi(argv[1]) : 200000;
    rztest::forEachBackend(true, [&](rztest::Backend backend,
                                     const rztest::TestDatabase& database) {
        auto a = database.connect();
        const int id = makeReport(*a, rows);
        // The statement is read back from the report record, so the baselines run the very text
        // that the report window is given to load.
        const QString sql =
            a->scalar(QStringLiteral("SELECT RepQuery FROM P_RPG WHERE ID = ?"), {id}).toString();
        const std::string name = rztest::backendName(backend);
        qint64 utf8 = 0;
        bareRun(database.settings(), sql, nullptr); // warm the cache
        // The runs also fill utf8, from which the memory budget below is worked out.
        const double bare = bench::seconds([&] { bareRun(database.settings(), sql, &utf8); });
        // One run that is not counted, so the library's timing starts warm like the one above.
        bareLibraryRun(database.settings(), sql);
        const double bareLibrary =
            bench::seconds([&] { bareLibraryRun(database.settings(), sql); });
        std::printf("%-10s bare library read of %d rows %.3f s, plain QSqlQuery %.3f s\n",
                    name.c_str(), rows, bareLibrary, bare);
        // Starts far above any real time, so the first measurement replaces it; the other minimums
        // below work the same way.
        double bestFirst = 1e9;
        for (int mode : {0, 1}) {
            double first = 1e9, full = 1e9;
            qint64 memory = 0;
            // The best of three runs counts. Each run builds a new window, so no loaded row is
            // carried over into the next one.
            for (int run = 0; run < 3; ++run) {
                reports::TfrmRpgResault2 w(*a, mode, 100, QString::number(id));
                w.resize(1200, 800);
                // Switched on for store mode 0 only and off again once the clock has been read, so
                // building the window and the checks after it stay outside.
                if (mode == 0) bench::perfControl(true);
                QElapsedTimer t;
                t.start();
                w.show();
                // Stops at the first 100 rows, or at all of them for a smaller report: 30 rows
                // asked means waiting for 30. isDone() ends the wait if the load finishes with
                // fewer.
                waitFor([&] {
                    return w.resultModel()->rowCount() >= std::min(100, rows) || w.isDone();
                });
                // repaint() paints at once, where update() would only queue the painting, so the
                // rows are drawn before the time is taken.
                w.grid()->view()->viewport()->repaint();
                first = std::min(first, t.nsecsElapsed() / 1e9);
                // The clock is not restarted, so the full time includes the first page. The
                // footers are refreshed and painted before it is read.
                waitFor([&] { return w.isDone(); });
                w.grid()->refreshFooter();
                w.grid()->view()->viewport()->repaint();
                full = std::min(full, t.nsecsElapsed() / 1e9);
                bench::perfControl(false);
                memory = w.resultModel()->memoryUsed();
                // A run that stored a different number of rows would make its time meaningless, so
                // the mismatch is printed beside the figures.
                if (w.resultModel()->storedRows() != rows)
                    std::printf("%-10s mode %d: %d rows instead of %d\n", name.c_str(), mode,
                                w.resultModel()->storedRows(), rows);
            }
            // Only store mode 1 feeds the closing report-ratio line.
            if (mode == 1) bestFirst = first;
            std::printf("%-10s mode %d, %d rows: first 100 rows %.3f s, whole load with footers "
                        "%.3f s; bare full run %.3f s (first page %.1f%% of it, whole load "
                        "%.2f times it)\n",
                        name.c_str(), mode, rows, first, full, bare, 100 * first / bare,
                        full / bare);
            // One and a half times the text plus 16 bytes a cell. With 200000 rows of 12 columns
            // the second part alone is 38.4 MB.
            const double budget = 1.5 * double(utf8) + 16.0 * double(rows) * kColumns;
            std::printf("%-10s mode %d store memory %.1f MB; UTF-8 %.1f MB; budget %.1f MB "
                        "(%.2f of it)\n",
                        name.c_str(), mode, memory / 1e6, utf8 / 1e6, budget / 1e6,
                        memory / budget);
            std::printf(
                "fullload-ratio %s mode%d %d %.3f (baseline: the statement stepped to its end "
                "through a plain QSqlQuery)\n",
                name.c_str(), mode, rows, bare / full);
            // The library comparison is printed for mode 0 alone, with a wording that says which
            // library read the rows.
            if (mode == 0)
                std::printf(
                    "fullload-ratio-bare %s mode0 %d %.3f (baseline: %s; first rows shown in "
                    "%.3f s; goal at least 0.5)\n",
                    name.c_str(), rows, bareLibrary / full,
                    backend == rztest::Backend::PostgreSQL
                        ? "one libpq query, every value's text read"
                        : "the sqlite3 statement stepped, every value read by its type",
                    first);
        }
        // Cancel while the rows still come.
        double cancel = 1e9;
        for (int run = 0; run < 3; ++run) {
            // Held by pointer, so that the window can be destroyed inside the timed part.
            auto w = std::make_unique<reports::TfrmRpgResault2>(*a, 1, 100, QString::number(id));
            w->show();
            // Waits until the load has begun; isDone() covers one that is over before the poll
            // sees it running. The short sleep then gives the load time to get under way without
            // turning this thread's event loop.
            waitFor([&] { return w->isLoading() || w->isDone(); });
            QThread::msleep(20);
            QElapsedTimer t;
            t.start();
            w->cancelButton()->click();
            // click() runs the button's handlers before it returns, and the reset destroys the
            // window. The time thus covers all that a user waits for after pressing cancel.
            w.reset();
            cancel = std::min(cancel, t.nsecsElapsed() / 1e9);
        }
        std::printf("%-10s cancel frees the window and the connection in %.1f ms\n", name.c_str(),
                    cancel * 1000);
        // Thousands of groups: shown with their footers, then "-" (expand all) and "+"
        // (collapse all), each painted.
        const int groups = std::min(5000, rows);
        const int grouped = makeGroupedReport(*a, groups);
        double show = 1e9, expand = 1e9, collapse = 1e9;
        int topLevel = 0;
        for (int run = 0; run < 3; ++run) {
            reports::TfrmRpgResault2 w(*a, 0, 0, QString::number(grouped));
            w.resize(1200, 800);
            QElapsedTimer t;
            t.start();
            w.show();
            waitFor([&] { return w.isDone(); });
            w.grid()->view()->viewport()->repaint();
            show = std::min(show, t.nsecsElapsed() / 1e9);
            // The count printed later is what the model shows at its top level, not the number
            // asked for.
            topLevel = w.resultModel()->rowCount();
            // The clock starts anew for each action. Collapsing comes first, so that expandAll()
            // starts from closed groups and has all of them to open.
            t.restart();
            w.grid()->view()->collapseAll();
            w.grid()->view()->viewport()->repaint();
            collapse = std::min(collapse, t.nsecsElapsed() / 1e9);
            t.restart();
            w.grid()->view()->expandAll();
            w.grid()->view()->viewport()->repaint();
            expand = std::min(expand, t.nsecsElapsed() / 1e9);
        }
        std::printf("%-10s %d rows in %d groups: shown with footers %.3f s, expand all %.3f s, "
                    "collapse all %.3f s\n",
                    name.c_str(), rows, topLevel, show, expand, collapse);
        // The whole bare statement is set against the first page only, so values above 1 are
        // possible: 0.5 s over 0.05 s prints 10.000.
        std::printf(
            "report-ratio %s %d %.3f (baseline: the whole statement through a plain QSqlQuery, "
            "over the first page)\n",
            name.c_str(), rows, bare / bestFirst);
    });
    return 0;
}
