// Time for the relation dialog (F11 on a file in either designer) to show its rows for the
// personnel master of the demo database, from its construction to its first paint, beside the
// lookup statement alone and an empty dialog's first paint. Argument: rounds (default 5); the
// best round counts. Ends with
//   relations-dialog <backend> <ms> (goal: under 300 ms)
#include "db/connection.h"
#include "reports/report_relations_dialog.h"
#include "server/common/procedures.h"
#include "support/db_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <algorithm>
#include <cstdio>

namespace
{

// Shows the dialog and returns the milliseconds from before its construction to the end of its
// first paint.
template <typename Make> double toFirstPaint(QApplication& app, Make make)
{
    struct Painted : QObject {
        bool seen = false;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint) seen = true;
            return false;
        }
    } painted;
    QElapsedTimer t;
    t.start();
    auto dialog = make();
    dialog->installEventFilter(&painted);
    dialog->show();
    while (!painted.seen)
        app.processEvents();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    server::registerProcedures();
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    rztest::forEachBackend(true, [&](rztest::Backend backend,
                                     const rztest::TestDatabase& database) {
        const std::string name = rztest::backendName(backend);
        auto a = database.connect();
        const int table =
            a->scalar(QStringLiteral("SELECT id FROM al_tables WHERE table_name = 'p_master_1'"))
                .toInt();
        double lookup = 1e12, shown = 1e12, empty = 1e12;
        int rows = 0;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            t.start();
            rows = a->call(QStringLiteral("USP_RPT_GetTableRelations"),
                           {{QStringLiteral("@Id"), table}, {QStringLiteral("@M"), 1}})
                       .rows()
                       .size();
            lookup = std::min(lookup, t.nsecsElapsed() / 1e6);
            shown = std::min(shown, toFirstPaint(app, [&] {
                                 auto d = std::make_unique<reports::TfrmRptShowRelations>(*a);
                                 d->setInputs(table, 1);
                                 return d;
                             }));
            empty = std::min(empty, toFirstPaint(app, [] { return std::make_unique<QDialog>(); }));
        }
        std::printf("%-10s lookup statement: %d rows in %.1f ms; empty dialog painted in %.1f ms\n",
                    name.c_str(), rows, lookup, empty);
        std::printf("relations-dialog %s %.1f ms (goal: under 300 ms)\n", name.c_str(), shown);
    });
    return 0;
}
