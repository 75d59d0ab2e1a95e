// Time to open the letter form on a region of 20,000 persons with 40,000 letters and to move
// to the next person, beside the bare queries behind them (a plain timed run). With a folder
// as the third argument it also saves screenshots of the filter dialog and the form there.
#include "letters/letter_form.h"

#include "core/session.h"
#include "db/connection.h"
#include "letters/select_sign_form.h"
#include "server/common/procedures.h"
#include "server/demo/demo_data_letters.h"
#include "support/db_fixture.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <cstdio>

namespace
{

// For each backend, generates a region, times the plain reads, then opens the real form and steps
// through it, all on one connection. A single stopwatch serves the whole run: this helper returns
// the milliseconds since the last call and restarts the clock, so each figure covers everything
// done since the previous one. Moving a statement across such a call therefore moves its cost into
// another figure. The ratio printed at the end compares the sum of the reads with the opening
// time.
double ms(QElapsedTimer& t)
{
    const double v = t.nsecsElapsed() / 1e6;
    t.restart();
    return v;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication is constructed, because the platform plugin is chosen there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    server::registerProcedures();
    const int persons = argc > 1 ? atoi(argv[1]) : 20000;
    const int lettersPerPerson = argc > 2 ? atoi(argv[2]) : 2;
    const QString shots = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    rztest::forEachBackend(false, [&](rztest::Backend backend,
                                      const rztest::TestDatabase& database) {
        const std::string name = rztest::backendName(backend);
        auto a = database.connect();
        const server::RegionCounts c = server::generateRegion(*a, 1301, persons, lettersPerPerson);
        const int year =
            a->scalar(QStringLiteral("SELECT MAX(year_id) FROM b_significations_head")).toInt();
        std::printf("%-10s region: %d persons, %d letters, %d rows\n", name.c_str(), c.persons,
                    c.letters, c.rows);
        foundation::Session s;
        s.RegionId = 1301;
        s.YearId = year;
        s.UserId = 1;
        s.RegionName = QStringLiteral("ناحيه يك");
        // The session only borrows the connection. The form is declared after both, so it is
        // destroyed before them.
        s.a = a.get();

        QElapsedTimer t;
        t.start();
        const int heads = int(a->query(QStringLiteral("SELECT * FROM b_significations_head_v h "
                                                      "WHERE year_id = ? AND region_id = ?"),
                                       {year, 1301})
                                  .size());
        const double bareHeads = ms(t);
        a->query(QStringLiteral("SELECT * FROM b_personnels_v WHERE region_id = ?"), {1301});
        const double barePersons = ms(t);
        // This lookup falls into the same lap as the detail query below, so the figure for one
        // letter's rows includes both.
        const qint64 hid = a->scalar(QStringLiteral("SELECT MIN(id) FROM b_significations_head "
                                                    "WHERE year_id = ?"),
                                     {year})
                               .toLongLong();
        a->query(QStringLiteral("SELECT * FROM b_significations_detail WHERE hid = ?"), {hid});
        const double bareRows = ms(t);

        letters::TFrmSignification form(*a, s, [](int) { return true; });
        // The form lives on the stack; deleting itself on close would free memory it does not own.
        form.setAttribute(Qt::WA_DeleteOnClose, false);
        form.resize(1280, 860);
        // A condition that is true for every row, so the form opens without narrowing the headers.
        form.SetSignHeadFilter({QStringLiteral("((1=1))"), {}});
        form.show();
        // Handles the pending show and paint events inside the lap, so the opening time covers
        // construction, filtering and the first display.
        app.processEvents();
        const double open = ms(t);
        const int steps = 200;
        // Events are processed after every click, so the average includes the work each move
        // queues, not just the click itself.
        for (int i = 0; i < steps; ++i) {
            form.headerNavigator()->click(DataNavigator::Next);
            app.processEvents();
        }
        const double next = ms(t) / steps;
        std::printf("%-10s bare queries: headers (%d) %.1f ms, persons %.1f ms, one letter's rows "
                    "%.2f ms\n",
                    name.c_str(), heads, bareHeads, barePersons, bareRows);
        std::printf("%-10s letter form: open %.1f ms, next person %.2f ms\n", name.c_str(), open,
                    next);
        // Higher is better: reads of 100, 50 and 2 ms beside an opening of 304 ms give 0.50. The
        // goal of 0.67 allows the form about one and a half times the time of the reads.
        std::printf("letterform-ratio %s %.2f (baseline: the three reads behind the open, plain "
                    "statements through the program's connection; goal at least 0.67)\n",
                    name.c_str(), (bareHeads + barePersons + bareRows) / open);
        // Limited to one backend because the file names are fixed and a second run would overwrite
        // them.
        if (!shots.isEmpty() && backend == rztest::Backend::SQLite) {
            form.grab().save(shots + QStringLiteral("/letter_form.png"));
            letters::TSelectSignFrm filter(*a, 1301, 0);
            filter.edit(QStringLiteral("codeFrom"))->setText(QStringLiteral("130100005"));
            filter.edit(QStringLiteral("lastName"))->setText(QStringLiteral("احمدي"));
            filter.show();
            app.processEvents();
            filter.grab().save(shots + QStringLiteral("/sign_filter.png"));
        }
    });
    return 0;
}
