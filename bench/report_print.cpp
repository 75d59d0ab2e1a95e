// A quick print of N rows (number, two Persian texts): the viewer's first page against the same
// statement stepped bare to its end on its own connection, and all pages written to PDF against
// the bare run plus the same texts painted with QPainter alone into a PDF. Prints the resident
// memory while the pages are written (no page is kept after it is painted). The first page
// counts once the viewer's page view has painted it into the window. Ratios are the
// bare time over the program's (higher is faster); the last line is
// `report-ratio <backend> N <ratio>`, the bare full run over the first page.
#include "bench_timing.h"
#include "db/connection.h"
#include "db/transaction.h"
#include "reports/report_layout_renderer.h"
#include "reports/report_quick_print.h"
#include "reports/report_viewer.h"
#include "server/common/procedures.h"
#include "support/db_fixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{

constexpr qint64 kFirstKey = 900000000; // above every key of the demo data

long residentKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

int makeReport(db::Connection& a, int rows)
{
    {
        db::Tx tx(a);
        for (int i = 0; i < rows; ++i)
            a.execCached(QStringLiteral("INSERT INTO p_master_1 (f_cod, f_nam, f_fam, f_fat) "
                                        "VALUES (?, ?, ?, ?)"),
                         {kFirstKey + i, QStringLiteral("نام %1").arg(i % 97),
                          QStringLiteral("خانواده آزمايشي شماره %1").arg(i),
                          QStringLiteral("پدر %1").arg(i % 13)});
        tx.commit();
    }
    a.exec(QStringLiteral("INSERT INTO P_RPG (RepNO, RepName, RepQuery, systemid, Region_Id, "
                          "StoreMode, MaxCount, IsAdvanced) VALUES (990002, ?, ?, 7, 0, 0, 0, 1)"),
           {QStringLiteral("فهرست سنجش چاپ"),
            QStringLiteral("SELECT f_cod AS c1, f_nam AS c2, f_fam AS c3 FROM p_master_1 WHERE "
                           "f_cod >= %1 ORDER BY f_cod")
                .arg(kFirstKey)});
    const int id = a.scalar(QStringLiteral("SELECT MAX(ID) FROM P_RPG")).toInt();
    int serial = 1;
    for (const auto& [title, width] :
         {std::pair{QStringLiteral("شماره"), 25}, std::pair{QStringLiteral("نام"), 40},
          std::pair{QStringLiteral("نام خانوادگي"), 70}})
        a.exec(QStringLiteral("INSERT INTO P_RPG_Fields (RPG_ID, Field_Tilte, Select_Serial, "
                              "f_width) VALUES (?, ?, ?, ?)"),
               {id, title, serial++, width});
    return id;
}

double bareRun(const db::ConnectionSettings& settings, const QString& sql)
{
    db::Connection c;
    c.open(settings);
    QElapsedTimer t;
    t.start();
    QSqlQuery q(c.database());
    q.setForwardOnly(true);
    q.exec(sql);
    qint64 bytes = 0;
    while (q.next())
        for (int i = 0; i < 3; ++i)
            bytes += q.value(i).toString().size();
    return t.nsecsElapsed() / 1e9 + (bytes < 0 ? 1 : 0);
}

// The same texts painted with QPainter alone, 30 rows a page, into a PDF.
double barePaint(const QString& path, int rows)
{
    QElapsedTimer t;
    t.start();
    QPdfWriter writer(path);
    writer.setResolution(300);
    QPainter p(&writer);
    QFont f(QStringLiteral("Noto Naskh Arabic"));
    f.setPointSizeF(9);
    p.setFont(f);
    const int line = 70;
    for (int i = 0; i < rows; ++i) {
        if (i > 0 && i % 30 == 0) writer.newPage();
        const int y = 200 + (i % 30) * line;
        p.drawText(QRect(2600, y, 300, line), Qt::AlignRight, QString::number(i + 1));
        p.drawText(QRect(2000, y, 550, line), Qt::AlignRight, QStringLiteral("نام %1").arg(i % 97));
        p.drawText(QRect(1000, y, 950, line), Qt::AlignRight,
                   QStringLiteral("خانواده آزمايشي شماره %1").arg(i));
    }
    p.end();
    return t.nsecsElapsed() / 1e9;
}

// Page 1 counts as shown once the page view has painted it into the window.
struct PagePainted : QObject {
    PagePainted(QLabel* view, const QElapsedTimer& clock) : view(view), clock(clock)
    {
        view->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o != view || e->type() != QEvent::Paint || at >= 0 || view->pixmap().isNull())
            return false;
        static_cast<QObject*>(view)->event(e);
        at = clock.nsecsElapsed() / 1e9;
        return true;
    }
    QLabel* view;
    const QElapsedTimer& clock;
    double at = -1;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    server::registerProcedures();
    const int rows = argc > 1 ? atoi(argv[1]) : 50000;
    QTemporaryDir dir;
    rztest::forEachBackend(true, [&](rztest::Backend backend,
                                     const rztest::TestDatabase& database) {
        auto a = database.connect();
        const int id = makeReport(*a, rows);
        const QString sql =
            a->scalar(QStringLiteral("SELECT RepQuery FROM P_RPG WHERE ID = ?"), {id}).toString();
        const std::string name = rztest::backendName(backend);
        bareRun(database.settings(), sql); // warm the cache
        const double bare = bench::seconds([&] { bareRun(database.settings(), sql); });
        const reports::ReportLayout layout = reports::quickPrintLayoutFor(*a, id);

        double first = 1e9;
        for (int run = 0; run < 3; ++run) {
            QElapsedTimer t;
            t.start();
            reports::ReportViewer viewer(*a, layout, {});
            viewer.resize(1000, 760);
            PagePainted painted(viewer.pageView(), t);
            viewer.show();
            while (painted.at < 0 && t.elapsed() < 600000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            first = std::min(first, painted.at);
        }

        const QString pdf = QDir(dir.path()).filePath(QStringLiteral("report.pdf"));
        const double paint = bench::seconds(
            [&] { barePaint(QDir(dir.path()).filePath(QStringLiteral("bare.pdf")), rows); }, 1);
        long before = 0, after = 0;
        int pages = 0;
        const double whole = bench::seconds(
            [&] {
                reports::ReportLayoutRenderer r(layout);
                reports::fillRenderer(r, database.settings(), sql);
                before = residentKb();
                r.writePdf(pdf);
                after = residentKb();
                pages = r.pageCount();
            },
            1);
        std::printf("%-10s %d rows, %d pages: first page %.3f s; bare full run %.3f s (first page "
                    "%.1f%% of it)\n",
                    name.c_str(), rows, pages, first, bare, 100 * first / bare);
        std::printf("%-10s all pages to PDF %.3f s; bare run plus QPainter alone %.3f s (%.2f "
                    "times it; at most 4 asked)\n",
                    name.c_str(), whole, bare + paint, whole / (bare + paint));
        std::printf("%-10s resident memory before the pages %.1f MB, after all %.1f MB (+%.1f MB "
                    "for %d pages)\n",
                    name.c_str(), before / 1024.0, after / 1024.0, (after - before) / 1024.0,
                    pages);
        std::printf(
            "pdf-ratio %s %d %.3f (baseline: the statement through a plain QSqlQuery and the "
            "texts painted by QPainter alone)\n",
            name.c_str(), rows, (bare + paint) / whole);
        std::printf(
            "report-ratio %s %d %.3f (baseline: the whole statement through a plain QSqlQuery, "
            "over the first page)\n",
            name.c_str(), rows, bare / first);
    });
    return 0;
}
