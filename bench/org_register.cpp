// Time to open the unit register on a generated region of 2,000 units with their property
// lists, beside the bare query of the same rows (a plain timed run). With a folder as the
// second argument it also saves screenshots of the six pages on the demo region there.
#include "orgs/org_form.h"

#include "core/session.h"
#include "db/connection.h"
#include "server/demo_data_letters.h"
#include "server/demo_data_units.h"
#include "server/procedures.h"
#include "support/db_fixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTabWidget>
#include <cstdio>

namespace
{

double ms(QElapsedTimer& t)
{
    const double v = t.nsecsElapsed() / 1e6;
    t.restart();
    return v;
}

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

void screenshots(db::Connection& a, const QString& folder)
{
    QDir().mkpath(folder);
    const foundation::Session s = sessionOf(a, 1301);
    orgs::TOrgForm form(a, s);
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
    const struct {
        int page;
        qint64 unit;
        const char* file;
    } shots[] = {{0, described, "0_list.png"},       {1, described, "1_main.png"},
                 {1, complex, "1_main_complex.png"}, {2, agricultural, "2_more.png"},
                 {3, described, "3_degrees.png"},    {4, described, "4_division.png"},
                 {5, described, "5_forms.png"}};
    for (const auto& shot : shots) {
        form.reg().orgs().cancel();
        form.reg().orgs().locate(QStringLiteral("id"), shot.unit);
        form.MasterPage->setCurrentIndex(shot.page);
        // the description pages are shown whole
        form.resize(1400, shot.page == 1 || shot.page == 2 ? 1500 : 900);
        QApplication::processEvents();
        form.grab().save(QDir(folder).filePath(QLatin1String(shot.file)));
    }
    form.reg().orgs().cancel();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    server::registerProcedures();
    const int units = argc > 1 ? atoi(argv[1]) : 2000;
    const QString shots = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    rztest::forEachBackend(true, [&](rztest::Backend backend, const rztest::TestDatabase& database) {
        const std::string name = rztest::backendName(backend);
        auto a = database.connect();
        if (!shots.isEmpty() && backend == rztest::Backend::SQLite) screenshots(*a, shots);
        server::RegionOptions options;
        options.units = units;
        options.withNeed = false;
        server::generateRegion(*a, 1501, units, 1, options);
        server::addUnitDetails(*a, 1501);
        const foundation::Session s = sessionOf(*a, 1501);

        QElapsedTimer t;
        t.start();
        const int rows = int(a->query(QStringLiteral("SELECT * FROM b_orgs WHERE region_id = ?"),
                                      {1501})
                                 .size());
        a->query(QStringLiteral("SELECT * FROM kx_org_properties WHERE org_id IN (SELECT id FROM "
                                "b_orgs WHERE region_id = ?)"),
                 {1501});
        const double bare = ms(t);
        orgs::TOrgForm form(*a, s);
        form.setAttribute(Qt::WA_DeleteOnClose, false);
        form.resize(1280, 860);
        form.OpenOrgList();
        form.show();
        app.processEvents();
        const double open = ms(t);
        for (int i = 0; i < 100; ++i)
            form.reg().orgs().next();
        app.processEvents();
        const double steps = ms(t);
        std::printf("%-10s %d units: bare query of units and properties %.1f ms, register opened "
                    "%.1f ms, 100 units stepped %.1f ms\n",
                    name.c_str(), rows, bare, open, steps);
    });
    return 0;
}
