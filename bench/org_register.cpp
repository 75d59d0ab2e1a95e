// The unit register on a generated region of 2,000 units with their property lists, beside
// bare queries of the same rows (a plain timed run):
// - open: the register's two views shown on screen, against the region's unit rows and the
//   names of their properties read by two plain statements;
// - step: one unit after another with the window brought up to date each time, against the
//   rows the register reads for a unit (yearly properties, degrees, location history) read
//   by plain statements for the same units.
// Each figure is the best of three rounds. With a folder as the second argument it also
// saves screenshots of the six pages on the demo region there.
#include "core/session.h"
#include "db/connection.h"
#include "orgs/org_form.h"
#include "server/common/procedures.h"
#include "server/demo/demo_data_letters.h"
#include "server/demo/demo_data_units.h"
#include "support/db_fixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTabWidget>
#include <algorithm>
#include <cstdio>

namespace
{

// Returns the milliseconds since the last start and restarts the clock, so whatever runs between
// two calls counts towards the second one unless the timer is restarted first.
double ms(QElapsedTimer& t)
{
    const double v = t.nsecsElapsed() / 1e6;
    t.restart();
    return v;
}

// The session keeps a pointer to the connection, so the connection has to outlive the session and
// the forms built with it.
foundation::Session sessionOf(db::Connection& a, int region)
{
    foundation::Session s;
    s.RegionId = region;
    s.YearId = 6;
    s.YearNumber = 1405;
    s.UserId = 1;
    s.UserCode = QStringLiteral("admin");
    s.IsAdmin = true;
    s.a = &a;
    return s;
}

// Saves seven pictures of the six pages; the main page appears twice, once for an ordinary unit
// and once for one of type 35. Region 1301 must already hold data when this is called.
void screenshots(db::Connection& a, const QString& folder)
{
    QDir().mkpath(folder);
    const foundation::Session s = sessionOf(a, 1301);
    orgs::TOrgForm form(a, s);
    // The form lives on the stack, so Qt must not delete it when it is closed.
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.resize(1400, 900);
    form.OpenOrgList();
    form.show();
    QApplication::processEvents();
    const qint64 described =
        a.scalar(QStringLiteral("SELECT MIN(id) FROM b_orgs WHERE region_id = 1301")).toLongLong();
    const qint64 agricultural =
        a.scalar(QStringLiteral("SELECT o.id FROM b_orgs o INNER JOIN kx_org_properties p ON "
                                "p.org_id = o.id AND p.type = 'organ' AND p.master_id = 2 WHERE "
                                "o.region_id = 1301"))
            .toLongLong();
    const qint64 complex = a.scalar(QStringLiteral("SELECT MIN(id) FROM b_orgs WHERE region_id = "
                                                   "1301 AND org_types_id = 35"))
                               .toLongLong();
    // Each entry pairs a page index with a unit that has something to show there, so the pictures
    // do not depend on which unit the list happens to open on.
    const struct {
        int page;
        qint64 unit;
        const char* file;
    } shots[] = {{0, described, "0_list.png"},       {1, described, "1_main.png"},
                 {1, complex, "1_main_complex.png"}, {2, agricultural, "2_more.png"},
                 {3, described, "3_degrees.png"},    {4, described, "4_division.png"},
                 {5, described, "5_forms.png"}};
    for (const auto& shot : shots) {
        // Cancels before moving, so that no edit in progress on one unit goes along to the next
        // picture.
        form.reg().orgs().cancel();
        form.reg().orgs().locate(QStringLiteral("id"), shot.unit);
        form.MasterPage->setCurrentIndex(shot.page);
        // the description pages are shown whole
        form.resize(1400, shot.page == 1 || shot.page == 2 ? 1500 : 900);
        // Lets the resize, the page change and the new unit's data reach the widgets; grabbing at
        // once could catch the earlier layout.
        QApplication::processEvents();
        form.grab().save(QDir(folder).filePath(QLatin1String(shot.file)));
    }
    form.reg().orgs().cancel();
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication is constructed, because the platform plugin is chosen there.
    // Offscreen lets the windows be laid out and painted without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    server::registerProcedures();
    const int units = argc > 1 ? atoi(argv[1]) : 2000;
    const QString shots = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    constexpr int kRounds = 3;
    constexpr int kSteps = 100;
    rztest::forEachBackend(true, [&](rztest::Backend backend,
                                     const rztest::TestDatabase& database) {
        const std::string name = rztest::backendName(backend);
        auto a = database.connect();
        // One backend is enough for pictures, since the others would write the same file names.
        // They are taken before the timed region is generated.
        if (!shots.isEmpty() && backend == rztest::Backend::SQLite) screenshots(*a, shots);
        server::RegionOptions options;
        options.units = units;
        options.withNeed = false;
        server::generateRegion(*a, 1501, units, 1, options);
        // Adds to units that already exist, so it has to follow generateRegion.
        server::addUnitDetails(*a, 1501);
        const foundation::Session s = sessionOf(*a, 1501);
        // The parameter is stored as text, hence the trimming and conversion; text that is not a
        // number would give 0. Both bare unit queries compare destroy_types_id with this value.
        const int thisYear = a->scalar(QStringLiteral("SELECT paramvalue FROM al_parameters "
                                                      "WHERE paramname = 'THISYEAR'"))
                                 .toString()
                                 .trimmed()
                                 .toInt();

        // The rows both sides read: the alive units of the region and their property names.
        auto bareOpen = [&] {
            // Null columns count as a living unit: tajzie reads as 0 and destroy_types_id as 1000,
            // which is above a year id such as 6.
            const db::Rows rows = a->query(
                QStringLiteral("SELECT * FROM b_orgs o WHERE o.region_id = ? AND "
                               "COALESCE(o.tajzie, 0) = 0 AND COALESCE(o.destroy_types_id, 1000) "
                               "> ? ORDER BY o.id"),
                {1501, thisYear});
            // Each left join also tests the property type, so a row can find its name in one of
            // the four tables at most and COALESCE picks that one. The result is dropped, because
            // only the reading is measured.
            a->query(QStringLiteral(
                         "SELECT p.org_id, p.type, COALESCE(sc.name, st.name, sx.name, nb.name) "
                         "AS name FROM kx_org_properties p "
                         "LEFT JOIN kx_al_sections sc ON p.type = 'section' AND sc.id = "
                         "p.master_id "
                         "LEFT JOIN kx_school_types st ON p.type = 'organ' AND st.id = "
                         "p.master_id "
                         "LEFT JOIN kx_sex_types sx ON p.type = 'sex' AND sx.id = p.master_id "
                         "LEFT JOIN kx_nobat_types nb ON p.type = 'nobat' AND nb.id = "
                         "p.master_id "
                         "WHERE p.org_id IN (SELECT id FROM b_orgs WHERE region_id = ?) "
                         "ORDER BY p.org_id, p.type, p.master_id"),
                     {1501});
            // The unit count doubles as a check on the number of records the register holds.
            return int(rows.size());
        };
        // Read once, outside the timing, with the same filter and order as the opening query.
        const db::Rows ids = a->query(
            QStringLiteral("SELECT id FROM b_orgs o WHERE o.region_id = ? AND "
                           "COALESCE(o.tajzie, 0) = 0 AND COALESCE(o.destroy_types_id, 1000) > ? "
                           "ORDER BY o.id"),
            {1501, thisYear});
        // kept statements, as the register reads them
        auto bareSteps = [&] {
            // Starts at index 1 because on the form's side the first next() already leaves the
            // unit it opened on; with 2,000 units this reads indexes 1 to 100.
            for (int i = 1; i <= kSteps && i < ids.size(); ++i) {
                const QVariant id = ids[i]["id"];
                a->queryCached(QStringLiteral("SELECT * FROM b_org_properties_history WHERE "
                                              "org_id = ? AND year_id = ?"),
                               {id, s.YearId});
                a->queryCached(QStringLiteral("SELECT * FROM b_org_degrees WHERE org_id = ? "
                                              "ORDER BY from_date, id"),
                               {id});
                a->queryCached(QStringLiteral("SELECT * FROM b_org_histories WHERE org_id = ? "
                                              "ORDER BY from_date, id"),
                               {id});
            }
        };

        // Start values larger than any real time, so the first round replaces them and std::min
        // keeps the best.
        double bare = 1e18, open = 1e18, bareStep = 1e18, step = 1e18, mainStep = 1e18;
        int rows = 0;
        QElapsedTimer t;
        for (int round = 0; round < kRounds; ++round) {
            t.start();
            rows = bareOpen();
            bare = std::min(bare, ms(t));
            {
                // The form has its own block: it is built and laid out before the clock restarts,
                // and it is destroyed before the bare steps are timed.
                orgs::TOrgForm form(*a, s);
                form.setAttribute(Qt::WA_DeleteOnClose, false);
                form.resize(1280, 860);
                app.processEvents();
                t.restart();
                form.OpenOrgList();
                form.show();
                // Painting happens while events are processed, so this call belongs inside the
                // measured time; show() alone would leave it out.
                app.processEvents();
                open = std::min(open, ms(t));
                // A different count means the two sides did not read the same units and the times
                // are not comparable. It is reported, but the run goes on.
                if (form.reg().orgs().recordCount() != rows)
                    std::printf("%s: the register holds %d units, the bare query %d\n",
                                name.c_str(), form.reg().orgs().recordCount(), rows);
                t.restart();
                for (int i = 0; i < kSteps; ++i) {
                    form.reg().orgs().next();
                    // Events are handled after every move, so the window is refreshed for each
                    // unit and not once for the whole loop.
                    app.processEvents();
                }
                // An average per unit: 250 ms for the 100 steps is 2.5 ms.
                step = std::min(step, ms(t) / kSteps);
                // the main description page: every field, the year's row, the property
                // lists
                form.MasterPage->setCurrentIndex(orgs::TOrgForm::MainPage);
                app.processEvents();
                // Restarted after the page has been shown, which keeps the switch itself out of
                // the figure. The loop goes on from the unit where the previous one stopped.
                t.restart();
                for (int i = 0; i < kSteps; ++i) {
                    form.reg().orgs().next();
                    app.processEvents();
                }
                mainStep = std::min(mainStep, ms(t) / kSteps);
                form.reg().orgs().cancel();
            }
            // Works off events still waiting after the form is gone, so they do not fall into the
            // bare time.
            app.processEvents();
            t.restart();
            bareSteps();
            bareStep = std::min(bareStep, ms(t) / kSteps);
        }
        // The factors here are register over bare, so lower is better: 300 ms against 60 ms prints
        // 5.00x.
        std::printf("%-10s %d units: open: bare %.1f ms, register %.1f ms (%.2fx); a unit "
                    "stepped: bare %.2f ms, register %.2f ms (%.2fx), on the main page %.2f ms\n",
                    name.c_str(), rows, bare, open, open / bare, bareStep, step, step / bareStep,
                    mainStep);
    });
    return 0;
}
