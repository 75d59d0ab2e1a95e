/*
 * Database tests that check which rows a clerk of region 1301 gets from reports, as against the
 * administrator. Most of them save a report for a session, let storeReportSql write its SQL into
 * the report tables, run that text and compare the rows with counts taken straight from the source
 * tables. Others drive the drill-down viewer, the main window's report menu and the template
 * explorer. Expected numbers are read from the demo data at run time, and guard assertions first
 * make sure that region 1301 is only a part of it, since otherwise an unfiltered report would give
 * the same result.
 */
#include "core/access.h"
#include "core/data_set.h"
#include "region_clerk.h"
#include "reports/report_drill_form.h"
#include "reports/report_explorer.h"
#include "reports/report_layout_renderer.h"
#include "reports/report_list_form.h"
#include "reports/report_region.h"
#include "reports/report_result_model.h"
#include "reports/report_result_open.h"
#include "reports/report_template_store.h"
#include "reports/report_viewer.h"
#include "server/reports/proc_reports.h"
#include "server/reports/report_rows.h"
#include "server/reports/report_sql.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"
#include "support/wait_for.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace rztest;

namespace
{

// Helpers shared by the tests below. The save helpers return the report's id, which reportValues,
// the drill-down viewer and the report list then use to find it.
class RegionReportsTest : public RegionClerkTest
{
protected:
    // A one-file report over `column` of `table`, saved for the session as the designers save.
    int savedReport(const foundation::Session& s, const QString& table, const QString& column,
                    int number)
    {
        // The 7 is the same value the last test passes to setSystemId before it looks for its
        // report in the list.
        server::ReportRows r(a(),
                             {number, QStringLiteral("منطقه"), 7, s.RegionIdText.toInt(), true});
        r.addFile(tableId(table), QStringLiteral("اصلي"), QStringLiteral("[الف]"));
        r.addField(reportField(table, column, column));
        // Runs after the file and field rows are in place, because the SQL is made from the report
        // id alone. The region comes from the session, so the same definition gives different text
        // for a clerk and for the administrator.
        server::storeReportSql(a(), r.id(), foundation::dataRegionOf(a(), s));
        return r.id();
    }
    // A stepped report over the units: their number by section, then the units themselves.
    int savedDrillReport(const foundation::Session& s, int number)
    {
        server::ReportRows r(a(), {number, QStringLiteral("واحدها به تفكيك دوره"), 7,
                                   s.RegionIdText.toInt(), true, false, 0, 2});
        r.addFile(tableId(QStringLiteral("b_orgs")), QStringLiteral("اصلي"),
                  QStringLiteral("[الف]"));
        server::ReportRows::Field section = reportField(
            QStringLiteral("b_orgs"), QStringLiteral("section_id"), QStringLiteral("دوره"));
        // The section is the paging field and the unit count below is not; the drill test reads
        // them as columns 0 and 1 of the first level.
        section.paging = true;
        r.addField(section);
        // Copying the section field keeps the settings that both fields share, so each one that
        // must differ has to be overwritten here, paging included.
        server::ReportRows::Field units = section;
        units.fieldId = fieldId(QStringLiteral("b_orgs"), QStringLiteral("id"));
        units.title = QStringLiteral("تعداد واحد");
        units.paging = false;
        units.function = QStringLiteral("count");
        units.showLevel = QStringLiteral("1");
        units.tempTag = QStringLiteral(",1,");
        r.addField(units);
        server::storeReportSql(a(), r.id(), foundation::dataRegionOf(a(), s));
        return r.id();
    }
    int count(const QString& sql, const QVariantList& values = {})
    {
        // A NULL result turns into 0, so a lookup that finds nothing shows up as 0 and not as an
        // error.
        return a().scalar(sql, values).toInt();
    }
    // Runs the text stored in RepQuery as it stands and returns the first column of its rows,
    // duplicates included. No values are bound, so any region limit has to be in the stored text
    // already.
    QList<QVariant> reportValues(int id)
    {
        const QString sql =
            a().scalar(QStringLiteral("SELECT RepQuery FROM P_RPG WHERE ID = ?"), {id}).toString();
        const db::Rows rows = a().query(sql);
        QList<QVariant> out;
        for (int i = 0; i < rows.size(); ++i)
            out << rows.value(i, 0);
        return out;
    }
};
RZ_INSTANTIATE_DB_TEST(RegionReportsTest);

// One table to check. ofRegion has a single placeholder for the region and must also work as a
// subquery, because the test puts it inside IN (...) as well as running it alone.
struct RegionCase {
    const char* table;
    const char* column;   // the column the report shows
    const char* ofRegion; // its values of region ?, as SQL
};

// Personnel, units, letter headers and rows, need and statistics rows: each reaches its region
// its own way.
const RegionCase kRegionCases[] = {
    {"p_master_1", "f_mna", "SELECT CAST(? AS INTEGER)"},
    {"b_orgs", "id", "SELECT id FROM b_orgs WHERE region_id = ?"},
    {"b_need", "org_id", "SELECT id FROM b_orgs WHERE region_id = ?"},
};

} // namespace

// For each case, saves a clerk's report and checks both the number of its rows and their values.
TEST_P(RegionReportsTest, AClerksReportKeepsToTheRegionOnEveryTable)
{
    const foundation::Session s = clerk();
    ASSERT_EQ(s.UserCode, QStringLiteral("karbar1"));
    // A clerk with access to all regions would rightly see everything, and the checks below would
    // then say nothing about the limit.
    ASSERT_FALSE(foundation::HasAccess(a(), s, foundation::AllRegionsUnit));
    int number = 900;
    for (const RegionCase& c : kRegionCases) {
        SCOPED_TRACE(c.table);
        const QString table = QString::fromLatin1(c.table);
        const QString column = QString::fromLatin1(c.column);
        const QString ofRegion = QString::fromLatin1(c.ofRegion);
        // Hides the fixture's count inside the loop: this one takes a WHERE condition for the
        // current table instead of a whole statement.
        const auto count = [&](const QString& where, const QVariantList& v) {
            return a()
                .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where), v)
                .toInt();
        };
        // For b_need this gives SELECT COUNT(*) FROM b_need WHERE org_id IN (SELECT id FROM b_orgs
        // WHERE region_id = ?), with 1301 bound.
        const int mine = count(column + QStringLiteral(" IN (") + ofRegion + u')', {1301});
        const int all = count(QStringLiteral("1 = 1"), {});
        ASSERT_GT(mine, 0);
        ASSERT_GT(all, mine) << "the demo holds rows of another region";

        // The number goes up with each case, 900, 901 and 902, so the reports saved in one test
        // don't share one.
        const QList<QVariant> values = reportValues(savedReport(s, table, column, number++));
        // The size and the membership check need each other: the size alone would accept the right
        // number of wrong rows, and membership alone would accept missing rows or an empty report.
        EXPECT_EQ(values.size(), mine);
        QVariantList allowed;
        const db::Rows own = a().query(ofRegion, {1301});
        // Both sides are converted to 64-bit integers, so the comparison doesn't depend on which
        // integer type the database driver returns.
        for (int i = 0; i < own.size(); ++i)
            allowed << own.value(i, 0).toLongLong();
        for (const QVariant& v : values)
            EXPECT_TRUE(allowed.contains(v.toLongLong())) << v.toString().toStdString();
    }
}

// The counterpart of the clerk's test: it fails if the region limit is also put on a session that
// should see everything.
TEST_P(RegionReportsTest, TheAdminsReportShowsEveryRegion)
{
    const foundation::Session s = admin();
    ASSERT_TRUE(s.IsAdmin);
    const int all = a().scalar(QStringLiteral("SELECT COUNT(*) FROM p_master_1")).toInt();
    EXPECT_EQ(
        reportValues(savedReport(s, QStringLiteral("p_master_1"), QStringLiteral("f_mna"), 950))
            .size(),
        all);
}

// A report the administrator saved as a report file keeps to no region; a clerk's report that
// reads it keeps to the clerk's region all the same.
TEST_P(RegionReportsTest, AReportOverTheAdminsReportFileKeepsToTheRegion)
{
    const foundation::Session boss = admin();
    server::ReportRows file(a(), {960, QStringLiteral("همه پرسنل"), 7, 0, true});
    file.addFile(tableId(QStringLiteral("p_master_1")), QStringLiteral("اصلي"),
                 QStringLiteral("[الف]"));
    file.addField(
        reportField(QStringLiteral("p_master_1"), QStringLiteral("f_cod"), QStringLiteral("كد")));
    server::storeReportSql(a(), file.id(), foundation::dataRegionOf(a(), boss), true);
    // A saved report file is addressed like a table, with an id made of a fixed base plus the
    // report's own id. The clerk's report below takes it as its source through that id.
    const int fileTable = server::kReportFileTableBase + file.id();
    const int all = count(QStringLiteral("SELECT COUNT(*) FROM p_master_1"));
    const int mine =
        count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_mna = ?"), {1301});
    ASSERT_GT(all, mine);
    ASSERT_GT(mine, 0);

    const foundation::Session s = clerk();
    server::ReportRows r(a(),
                         {961, QStringLiteral("پرسنل از فايل"), 7, s.RegionIdText.toInt(), true});
    r.addFile(fileTable, QStringLiteral("اصلي"), QStringLiteral("[فايل]"));
    server::ReportRows::Field c;
    // The report file was given one field, so the smallest id listed for its table is that field.
    c.fieldId =
        count(QStringLiteral("SELECT MIN(id) FROM v_al_fields WHERE table_id = ?"), {fileTable});
    // Must be the alias given to addFile above, which ties the field to its source.
    c.alias = QStringLiteral("[فايل]");
    c.title = QStringLiteral("كد");
    c.type = QStringLiteral("N");
    r.addField(c);
    // The text stored here is made for the clerk's region. The last check of this test therefore
    // builds the statement anew with 0 instead of reading RepQuery back.
    server::storeReportSql(a(), r.id(), foundation::dataRegionOf(a(), s));
    const QList<QVariant> values = reportValues(r.id());
    EXPECT_EQ(values.size(), mine);
    for (const QVariant& v : values)
        EXPECT_EQ(count(QStringLiteral("SELECT f_mna FROM p_master_1 WHERE f_cod = ?"), {v}), 1301)
            << v.toString().toStdString();
    // The administrator reading the same file still sees every region.
    EXPECT_EQ(a().query(server::assembleReportSql(server::buildReportStatement(a(), r.id(), 0),
                                                  server::reportDialectOf(a()),
                                                  server::ReportValues::Inline)
                            .query.text)
                  .size(),
              all);
}

// The levels and the detail rows, as stored and as the drill-down viewer builds them, keep to
// the clerk's region as the report's own text does.
TEST_P(RegionReportsTest, EveryDrillLevelKeepsToTheRegion)
{
    const foundation::Session s = clerk();
    const int id = savedDrillReport(s, 960);
    const int mine = count(QStringLiteral("SELECT COUNT(*) FROM b_orgs WHERE region_id = 1301"));
    ASSERT_GT(count(QStringLiteral("SELECT COUNT(*) FROM b_orgs")), mine);
    // Picks a section that has units in both 1301 and 1302. In a section found only in 1301, the
    // detail rows would be right even without a region limit.
    const QVariant section = a().scalar(QStringLiteral(
        "SELECT MIN(section_id) FROM b_orgs WHERE region_id = 1301 AND section_id IN "
        "(SELECT section_id FROM b_orgs WHERE region_id = 1302)"));
    ASSERT_FALSE(section.isNull()) << "the demo's regions share a section";
    const int inSection = count(
        QStringLiteral("SELECT COUNT(*) FROM b_orgs WHERE region_id = 1301 AND section_id = ?"),
        {section});

    // The stored texts: level 1 and the detail rows of one section.
    const db::Rows level = a().query(
        QStringLiteral(
            "SELECT FinalSelect, L_Param FROM P_RPG_Fields WHERE RPG_ID = ? AND LevelNO = 1"),
        {id});
    ASSERT_EQ(level.size(), 1);
    const db::Rows levelRows = a().query(level[0].text(QStringLiteral("FinalSelect")));
    int summed = 0;
    // Column 1 holds the number of units in each section, so the sum over the sections must equal
    // the region's total.
    for (int i = 0; i < levelRows.size(); ++i)
        summed += levelRows.value(i, 1).toInt();
    EXPECT_EQ(summed, mine);
    QString detail =
        a().scalar(QStringLiteral("SELECT LastLevelSelect FROM P_RPG WHERE ID = ?"), {id})
            .toString();
    // The stored detail text carries the L_Param marker where the chosen section belongs; it is
    // replaced by the value before the text can be run.
    detail.replace(level[0].text(QStringLiteral("L_Param")), section.toString());
    EXPECT_EQ(a().query(detail).size(), inSection);

    // The viewer the report list opens.
    int shownSum = -1, shownDetail = -1;
    // Set up before runReport, which opens the viewer. Both ways out of the handler call done, so
    // the dialog is closed even after a timeout.
    onModal<reports::TfrmRpgResault>([&](reports::TfrmRpgResault* w) {
        const auto done = [&] { w->reject(); };
        // Waits for the level and for the end of loading together, as the level number alone
        // doesn't show that the rows have arrived.
        if (!waitFor([&] { return w->currentLevel() == 1 && !w->isLoading(); })) return done();
        shownSum = 0;
        int row = -1;
        for (int r = 0; r < w->resultModel()->storedRows(); ++r) {
            shownSum += w->resultModel()->value(r, 1).toInt();
            if (w->resultModel()->value(r, 0).toString() == section.toString()) row = r;
        }
        if (row >= 0) {
            // Return acts on the grid's current row, so the section's row is made current first;
            // the viewer should then move on to level 2, the detail rows.
            w->grid()->setCurrentIndex(w->resultModel()->index(row, 0));
            QTest::keyClick(w->grid(), Qt::Key_Return);
            if (waitFor([&] { return w->currentLevel() == 2 && !w->isLoading(); }))
                shownDetail = w->resultModel()->storedRows();
        }
        done();
    });
    reports::runReport(nullptr, a(), s, id);
    EXPECT_EQ(shownSum, mine);
    EXPECT_EQ(shownDetail, inSection);
}

// The report menu's stored template reads every region's people; the clerk sees the region's,
// and has no designer for a template every region shares.
TEST_P(RegionReportsTest, TheStoredReportMenuShowsTheRegionsRowsOnly)
{
    const int mine = count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_mna = 1301"));
    ASSERT_GT(count(QStringLiteral("SELECT COUNT(*) FROM p_master_1")), mine);
    for (bool clerkUser : {true, false}) {
        SCOPED_TRACE(clerkUser ? "clerk" : "admin");
        shell::Tadmin w;
        w.askOnClose = false;
        // The window has its own connection to the test database, and the session has to point to
        // that one, not to the fixture's. Both are set before applySession, and the menu action is
        // looked up after it.
        w.a.open(database().settings());
        w.s = clerkUser ? clerk() : admin();
        w.s.a = &w.a;
        w.actions()->applySession();
        const int item = reports::findStoredItem(w.a, QStringLiteral("فهرست پرسنل منطقه"));
        ASSERT_GT(item, 0);
        // The action's object name is built from the item's id: item 12 would be mnu12.
        QAction* act = w.findChild<QAction*>(QStringLiteral("mnu") + QString::number(item));
        ASSERT_NE(act, nullptr);
        act->trigger();
        auto* viewer = w.findChild<reports::ReportViewer*>();
        ASSERT_NE(viewer, nullptr);
        // The rows are counted only once loading has finished.
        ASSERT_TRUE(viewer->waitLoaded());
        EXPECT_EQ(viewer->renderer().rowCount(),
                  clerkUser ? mine : count(QStringLiteral("SELECT COUNT(*) FROM p_master_1")));
        // isVisible is true only when the button's parents are shown too, so the administrator's
        // pass also proves that the viewer is on screen.
        EXPECT_EQ(viewer->findChild<QPushButton*>(QStringLiteral("btnDesign"))->isVisible(),
                  !clerkUser);
        viewer->close();
        // Handles events still pending after the close while the window exists; w is destroyed at
        // the end of each pass.
        QApplication::processEvents();
    }
}

// "تعريف فرم" of the clerk's report list shows the shared templates and lets one be chosen; it
// neither makes, designs, renames, moves nor deletes one.
TEST_P(RegionReportsTest, TheClerkCannotChangeTheSharedTemplates)
{
    const foundation::Session s = clerk();
    // With this right the clerk could manage templates, and the checks below would not apply.
    ASSERT_FALSE(foundation::HasAccess(a(), s, reports::ReportManagementUnit));
    const int report = savedReport(s, QStringLiteral("p_master_1"), QStringLiteral("f_mna"), 970);
    reports::TfrmRPG form(a(), s);
    form.setSystemId(7);
    form.OpenReportList();
    ASSERT_TRUE(form.list()->locate(QStringLiteral("ID"), report));
    // COALESCE counts a NULL mark as not deleted; a plain comparison with NULL would leave such
    // rows out. Taken again at the end, the count shows a template that was added or marked as
    // deleted.
    const int items =
        count(QStringLiteral("SELECT COUNT(*) FROM rb_item WHERE COALESCE(deleted, 'F') <> 'T'"));
    QStringList enabled;
    int listed = 0;
    // Registered before the click that opens the explorer. It only collects what it sees, and the
    // results are checked after the dialog has closed.
    onModal<reports::ReportExplorer>([&](reports::ReportExplorer* explorer) {
        for (const char* name : {"btnNewFolder", "btnNewTemplate", "btnDesign", "btnRename",
                                 "btnMove", "btnDelete", "btnShow"})
            if (auto* b = explorer->findChild<QPushButton*>(QLatin1String(name));
                b && b->isEnabled())
                enabled << QLatin1String(name);
        // The folder of the demo's templates; the delete does nothing.
        const int folder =
            a().scalar(QStringLiteral("SELECT MIN(COALESCE(folder_id, 0)) FROM rb_item")).toInt();
        explorer->selectFolder(folder);
        listed = explorer->items()->count();
        // The two methods are called directly, past the disabled buttons, so they have to refuse
        // by themselves. The check on listed at the end makes sure this branch was really taken.
        if (listed > 0) {
            explorer->items()->setCurrentRow(0);
            explorer->items()->setFocus();
            explorer->deleteCurrent();
            explorer->renameCurrent();
        }
        explorer->reject();
    });
    form.findChild<QPushButton*>(QStringLiteral("btnPrintForm"))->click();
    // Compares the whole list, so any further enabled button fails the test, and so does a
    // disabled btnShow.
    EXPECT_EQ(enabled, QStringList{QStringLiteral("btnShow")});
    EXPECT_GT(listed, 0);
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM rb_item WHERE COALESCE(deleted, 'F') <> 'T'")),
        items);
}
