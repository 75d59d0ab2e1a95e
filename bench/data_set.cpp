// Rows per second of the data set and its grid over a large dictionary table, beside the bare
// library reading the same rows (sqlite3 stepped, each value read by its type; libpq's result
// with every value's text) and a plain QSqlQuery loop, and the memory the set's rows take.
// Arguments: number of rows (default 100000) and, optionally, "postgres-first" to run the
// backends in the other order. Ends with, per backend:
//   dataset-ratio-bare <backend> <rows> <the bare library's time over the open's>
//   dataset-ratio <backend> <rows> <plain loop's time over the open's>
//   dataset-memory <backend> <rows> <bytes per row> (values <their UTF-8 bytes per row>, ...)
#include "core/data_set.h"

#include "core/data_set_model.h"
#include "core/search_criteria.h"
#include "db/connection.h"
#include "db/pq_library.h"
#include "db/sqlite_direct.h"
#include "db/transaction.h"
#include "platform/heap_tuning.h"
#include "server/common/procedures.h"
#include "support/db_fixture.h"
#include "widgets/data_grid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <cstdio>
#include <libpq-fe.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>

namespace
{

constexpr int kFieldsTable = 902; // al_fields describes itself

// Rows of a table of their own, keyed above every id the database holds, so that they never
// meet the demo data's.
void fill(db::Connection& a, int rows)
{
    // COALESCE makes the first key 1 when the table is empty.
    const qint64 table =
        a.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM al_tables")).toLongLong();
    const qint64 firstId =
        a.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM al_fields")).toLongLong();
    // The list must keep eight entries, because the titles below index it modulo 8. It mixes
    // letter forms: the first word has the Arabic kaf, the third and the last the Persian one.
    const char16_t* words[] = {u"كد", u"نام", u"کلاس", u"پايه", u"رشته", u"ساعت", u"تاريخ", u"يکم"};
    // Six values a row make 1500 bound parameters in a full statement, well below PostgreSQL's
    // limit of 65535. The last batch may be shorter: 600 rows go in as 250, 250 and 100.
    constexpr int batch = 250;
    // One transaction around all batches spares a commit, and its disk sync, for each statement.
    db::Tx tx(a);
    a.exec(QStringLiteral(
               "INSERT INTO al_tables (id, table_name, table_title) VALUES (?, 'bench', ?)"),
           {table, QStringLiteral("آزمون")});
    for (int start = 0; start < rows; start += batch) {
        const int n = qMin(batch, rows - start);
        QStringList marks;
        QVariantList values;
        for (int i = 0; i < n; ++i) {
            const qint64 id = firstId + start + i;
            marks << QStringLiteral("(?, ?, ?, ?, ?, ?)");
            // Id 1001 gives the name f1001 and a title of word 1 (1001 % 8), word 5 (125 % 8) and
            // the number 4 (1001 % 997). Its size is 50, since only ids divisible by 3 get 0. Any
            // 64 consecutive ids go through all pairs of words.
            values << id << table << QStringLiteral("f%1").arg(id)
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

// Bytes the allocator hands out now.
qint64 heapBytes()
{
    // Large blocks are mapped outside the arenas and counted in hblkhd alone, so leaving it out
    // would miss much of a big row store.
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.uordblks + m.hblkhd);
}

// Minor page faults of this process so far.
long minorFaults()
{
    // The counter only rises, so run() takes the difference around an open.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// Filled by run() for each backend and printed by main() at the end, so that the ratio lines stand
// together after the detailed ones.
QStringList summary;

// The rows through the bare library: the count of rows, each value read.
int bareRead(db::Connection& a, const QString& sql)
{
    int n = 0;
    qint64 sink = 0;
    if (a.dialect().isPostgres()) {
        // The handle belongs to the open connection and is only borrowed here, so it must not be
        // closed. The query runs in the same session as the other reads.
        PGconn* pg = db::pq::handleOf(a.database());
        // PQexec returns only when the whole result is in memory, so the loops below read from
        // memory and the row count is known beforehand.
        PGresult* res = PQexec(pg, sql.toUtf8().constData());
        const int columns = PQnfields(res);
        n = PQntuples(res);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < columns; ++c)
                if (!PQgetisnull(res, r, c))
                    sink += PQgetlength(res, r, c) + *PQgetvalue(res, r, c);
        PQclear(res);
    } else {
        sqlite3* h = db::sqliteHandleOf(a.database());
        sqlite3_stmt* st = nullptr;
        const QByteArray text = sql.toUtf8();
        sqlite3_prepare_v2(h, text.constData(), int(text.size()), &st, nullptr);
        const int columns = sqlite3_column_count(st);
        // SQLite hands out one row at a time, so here fetching and reading are interleaved and the
        // rows have to be counted on the way.
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c)
                switch (sqlite3_column_type(st, c)) {
                // The type is asked before any value is read, because SQLite leaves it undefined
                // once a read has converted the value.
                case SQLITE_INTEGER:
                    sink += sqlite3_column_int64(st, c);
                    break;
                case SQLITE_FLOAT:
                    sink += qint64(sqlite3_column_double(st, c));
                    break;
                case SQLITE_NULL:
                    break;
                default:
                    sink += sqlite3_column_bytes(st, c) + *sqlite3_column_text(st, c);
                }
            ++n;
        }
        sqlite3_finalize(st);
    }
    // Using the sum in a condition keeps the compiler from dropping the reads that feed it. At
    // worst a single space is printed.
    if (sink == 42) std::printf(" ");
    return n;
}

// The stages depend on their order: fill() comes before all reads, and the data set left open by
// the last timed open serves the grid and then the filters and the sort.
void run(rztest::Backend backend, const rztest::TestDatabase& database, int rows)
{
    const std::string name = rztest::backendName(backend);
    auto a = database.connect();
    fill(*a, rows);
    // All readers get this same text, so they return the same rows in the same order.
    const QString sql = QStringLiteral("SELECT * FROM al_fields ORDER BY id");
    // Counts the rows that were in the table before as well as the filled ones, so it can exceed
    // `rows`. The filter and sort rates are based on it.
    const int total = a->scalar(QStringLiteral("SELECT COUNT(*) FROM al_fields")).toInt();

    // The plain loop and the open, each at its best of a few runs (one at a million rows).
    const int runs = rows > 200000 ? 2 : 3;
    // Starts above any real time, so the first run always replaces it. Up to 200000 rows there are
    // three runs, above that two.
    double plain = 1e12;
    int n = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        QSqlQuery q(a->database());
        // Forward only, so that Qt need not keep the rows already passed and the loop stays a
        // plain baseline.
        q.setForwardOnly(true);
        q.exec(sql);
        n = 0;
        const int columns = q.record().count();
        while (q.next()) {
            for (int c = 0; c < columns; ++c)
                q.value(c);
            ++n;
        }
        plain = qMin(plain, seconds(t));
    }
    report(name.c_str(), "plain QSqlQuery loop", n, plain);
    double bare = 1e12;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        n = bareRead(*a, sql);
        bare = qMin(bare, seconds(t));
    }
    report(name.c_str(),
           a->dialect().isPostgres() ? "bare libpq (every value's text)"
                                     : "bare sqlite3 (every value by its type)",
           n, bare);

    {
        QElapsedTimer t;
        t.start();
        // Timed once, unlike the reads above, so this line is for orientation and enters no ratio.
        const db::Rows r = a->query(sql);
        report(name.c_str(), "Connection::query (rows read into memory)", r.size(), seconds(t));
    }

    // What the values themselves take: their text in UTF-8 (numbers and dates as written).
    qint64 valueBytes = 0;
    int cells = 0;
    {
        // A separate untimed pass, so that converting each value to text burdens none of the
        // measurements. It supplies the size that the memory of the open set is judged against.
        QSqlQuery q(a->database());
        q.setForwardOnly(true);
        q.exec(sql);
        cells = q.record().count();
        while (q.next())
            for (int c = 0; c < cells; ++c) {
                const QVariant v = q.value(c);
                // NULL adds nothing here, though the set may still spend memory on the cell; the
                // limit below allows for that by column.
                if (!v.isNull()) valueBytes += v.toString().toUtf8().size();
            }
    }

    DataSet ds(*a, sql, {}, kFieldsTable);
    double open = 1e12;
    qint64 held = 0;
    for (int r = 0; r < runs; ++r) {
        // Closing first releases the rows of the previous run. Otherwise they would be part of
        // `before`, and the difference would come out far too small.
        ds.close();
        const qint64 before = heapBytes();
        const long faults = minorFaults();
        QElapsedTimer t;
        t.start();
        ds.open();
        const double took = seconds(t);
        open = qMin(open, took);
        // Overwritten in every run, so the memory reported is that of the last open, while the
        // time is that of the fastest.
        held = heapBytes() - before;
        std::printf("%-10s %-44s %8d rows in %7.3f s, %ld page faults\n", name.c_str(),
                    "  one open", ds.recordCount(), took, minorFaults() - faults);
    }
    report(name.c_str(), "DataSet open (typed, dictionary titles)", ds.recordCount(), open);
    // At least 1, so that an empty set does not lead to a division by zero.
    const int count = qMax(1, ds.recordCount());
    const double perRow = double(held) / count;
    const double valuesPerRow = double(valueBytes) / count;
    // Twice the text plus 16 bytes a column: a row with 60 bytes of values in 10 columns may take
    // 120 + 160 = 280 bytes.
    const double limit = 2 * valuesPerRow + 16.0 * cells;
    // Above 1 the open beats the bare library; 0.05 s bare against 0.10 s for the open gives 0.50,
    // just the goal.
    summary << QStringLiteral("dataset-ratio-bare %1 %2 %3 (baseline: %4; goal at least 0.5)")
                   .arg(QString::fromStdString(name))
                   .arg(ds.recordCount())
                   .arg(bare / open, 0, 'f', 2)
                   .arg(a->dialect().isPostgres()
                            ? QStringLiteral("one libpq query, every value's text read")
                            : QStringLiteral("the sqlite3 statement stepped, every value read by "
                                             "its type"));
    // The time per row is in microseconds: 0.25 s for 100000 rows is 2.50.
    summary << QStringLiteral("dataset-ratio %1 %2 %3 (baseline: plain QSqlQuery loop; %4 us a "
                              "row opened)")
                   .arg(QString::fromStdString(name))
                   .arg(ds.recordCount())
                   .arg(plain / open, 0, 'f', 2)
                   .arg(open * 1e6 / count, 0, 'f', 2);
    summary << QStringLiteral("dataset-memory %1 %2 %3 (values %4 bytes a row, %5 columns; "
                              "goal at most %6)")
                   .arg(QString::fromStdString(name))
                   .arg(ds.recordCount())
                   .arg(perRow, 0, 'f', 0)
                   .arg(valuesPerRow, 0, 'f', 0)
                   .arg(cells)
                   .arg(limit, 0, 'f', 0);

    {
        // The grid lives only in this block, so it is gone before the filters and the sort are
        // timed, and also before the data set it points to.
        DataGrid grid;
        grid.resize(900, 600);
        QElapsedTimer t;
        t.start();
        grid.setDataSet(&ds);
        grid.show();
        // Handling the pending events before reading the clock brings the deferred layout and
        // painting into the measured time.
        QApplication::processEvents();
        // Hides the outer `open`, whose value has already gone into the summary.
        const double open = seconds(t);
        // The model's row count is what the view has been given so far, which can be less than the
        // set's record count while canFetchMore() holds.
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
        // Going to the end can make the model fetch more rows and so raise the maximum. The loop
        // therefore ends only when the thumb is at the maximum and nothing is left to fetch.
        while (grid.verticalScrollBar()->value() < grid.verticalScrollBar()->maximum() ||
               grid.dataModel()->canFetchMore({})) {
            grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
            QApplication::processEvents();
            ++steps;
        }
        std::printf("%-10s %-44s %8d steps in %.3f s\n", name.c_str(),
                    "grid thumb dragged to the end", steps, seconds(t));
        // The drag above has fetched every row. Setting the data set again before the clock
        // restarts makes the jump start anew.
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
        // The predicate is set first and then switched on, so the clock covers both building it
        // and applying it.
        ds.setFiltered(true);
        // The rate uses `total`, since recordCount() has already shrunk to the rows kept.
        report(name.c_str(), "search box filter, Persian kaf typed", total, seconds(t));
        std::printf("%-10s %-44s %8d rows kept\n", name.c_str(), "", ds.recordCount());
        t.restart();
        // Comes after the restart, so the time of the second search includes taking off the first
        // filter.
        ds.setFiltered(false);
        // The typed F10 has a capital letter, while fill() writes names with a small f.
        ds.filterRecord =
            searchBoxFilter(ds, {{QStringLiteral("field_title"), QStringLiteral("ساعت")},
                                 {QStringLiteral("field_name"), QStringLiteral("F10")}});
        ds.setFiltered(true);
        report(name.c_str(), "two search boxes together", total, seconds(t));
        std::printf("%-10s %-44s %8d rows kept\n", name.c_str(), "", ds.recordCount());
        t.restart();
        // Without the filter the sort covers all rows, as the rate assumes. Lifting it is part of
        // the measured time.
        ds.setFiltered(false);
        ds.setSort(QStringLiteral("field_title"));
        report(name.c_str(), "sort by a Persian text column", total, seconds(t));
    }
}

} // namespace

int main(int argc, char** argv)
{
    platform::tuneHeap(); // as the program's main() does
    // Must come before QApplication, which picks its platform plugin when constructed. A value
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    server::registerProcedures();
    int rows = 100000;
    bool postgresFirst = false;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "postgres-first")
            postgresFirst = true;
        else
            rows = atoi(argv[i]);
    }
    const auto body = [&](rztest::Backend backend, const rztest::TestDatabase& database) {
        run(backend, database, rows);
    };
    // Both backends share one process, so the second one finds the heap as the first left it.
    // Swapping them shows how much that matters.
    if (postgresFirst) {
        if (!rztest::postgresConfigured()) {
            std::printf("PostgreSQL: skipped (set REZ_PG_HOST and REZ_PG_PORT)\n");
        } else {
            // Declared inside the branch, so this database object is destroyed before the SQLite
            // one is made.
            rztest::TestDatabase database(rztest::Backend::PostgreSQL, true);
            body(rztest::Backend::PostgreSQL, database);
        }
        rztest::TestDatabase database(rztest::Backend::SQLite, true);
        body(rztest::Backend::SQLite, database);
    } else {
        rztest::forEachBackend(true, body);
    }
    for (const QString& line : std::as_const(summary))
        std::printf("%s\n", qPrintable(line));
    return 0;
}
