// A typed report statement of millions of rows (a cross join of three copies of a table, as a
// clerk may type one) shown in the report viewer, offscreen: the program's resident memory
// before, at its peak while the viewer loads, and after the viewer has closed, with the rows
// the viewer kept. Lines: `viewer-memory <backend> <rows asked> start-mb S peak-mb P
// after-close-mb A kept-rows K`; the same with `unbounded` for a smaller statement read whole
// (the row limit off), to compare. Memory figures, not times.
#include "db/connection.h"
#include "platform/heap_tuning.h"
#include "reports/report_layout.h"
#include "reports/report_layout_renderer.h"
#include "reports/report_runner.h"
#include "reports/report_viewer.h"
#include "server/common/procedures.h"
#include "support/db_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace
{

double residentMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The most the program has been resident since the last reset, from /proc/self/status.
double peakMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Starts the peak anew (Linux: "5" to clear_refs resets the high-water mark).
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

void measure(db::Connection& a, const std::string& backend, int side, const char* label)
{
    reports::ReportLayout layout = reports::emptyReportLayout(QStringLiteral("سنجش حافظه"));
    for (const char* field : {"c1", "c2", "c3"}) {
        reports::LayoutElement value;
        value.kind = reports::LayoutElementKind::Field;
        value.field = QLatin1String(field);
        value.width = 40;
        layout.detail.elements << value;
    }
    layout.data.sql =
        QStringLiteral("SELECT x.n AS c1, y.title AS c2, z.n * 2 AS c3 FROM bench_memory_rows x "
                       "CROSS JOIN bench_memory_rows y CROSS JOIN bench_memory_rows z WHERE "
                       "x.n <= %1 AND y.n <= %1 AND z.n <= %1")
            .arg(side);
    const qint64 asked = qint64(side) * side * side;
    const double start = residentMb();
    resetPeak();
    qint64 kept = 0;
    QElapsedTimer t;
    t.start();
    // The viewer tells its row limit in a message box: closed here as a user would.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    closer.start(50);
    {
        // The administrator's statement runs as typed, under no time limit here.
        reports::ReportViewer viewer(a, layout, {}, nullptr, 0, true);
        viewer.resize(1000, 700);
        viewer.show();
        viewer.waitLoaded(3600000);
        kept = viewer.renderer().rowCount();
        viewer.close();
    }
    QCoreApplication::processEvents();
    const double peak = peakMb();
    const double after = residentMb();
    std::printf("viewer-memory%s %s %lld start-mb %.0f peak-mb %.0f after-close-mb %.0f "
                "kept-rows %lld (%.1f s)\n",
                label, backend.c_str(), asked, start, peak, after, kept, t.elapsed() / 1000.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    platform::tuneHeap(); // as the program's main() does
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    server::registerProcedures();
    // Rows: side^3; 242^3 is about the clerk's 14 million.
    const int side = argc > 1 ? atoi(argv[1]) : 242;
    const int unboundedSide = argc > 2 ? atoi(argv[2]) : 60;
    reports::setTypedStatementLimitMs(0);
    rztest::forEachBackend(false, [&](rztest::Backend backend,
                                      const rztest::TestDatabase& database) {
        auto a = database.connect();
        a->exec(QStringLiteral("CREATE TABLE bench_memory_rows (n INTEGER, title VARCHAR(60))"));
        const int most = qMax(side, unboundedSide);
        a->exec(a->dialect().isSqlite()
                    ? QStringLiteral("INSERT INTO bench_memory_rows WITH RECURSIVE s(g) AS "
                                     "(SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < ?) "
                                     "SELECT g, 'واحد آموزشي شماره ' || g FROM s")
                    : QStringLiteral("INSERT INTO bench_memory_rows SELECT g, 'واحد آموزشي "
                                     "شماره ' || g FROM generate_series(1, CAST(? AS INTEGER)) g"),
                {most});
        const std::string name = rztest::backendName(backend);
        measure(*a, name, side, "");
        const qint64 limit = reports::reportRowLimit();
        reports::setReportRowLimit(0);
        measure(*a, name, unboundedSide, "-unbounded");
        reports::setReportRowLimit(limit);
    });
    return 0;
}
