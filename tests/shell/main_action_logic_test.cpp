/*
 * Checks the decisions behind the main window without opening one: the report menu built from the
 * database, the gates before site commands, the year and period rules, the tiling arithmetic and
 * the command tables. The report test runs on the parameterised database fixture, fills two tables
 * and compares the loaded tree as one string. The remaining tests use no database; they set fields
 * of a plain session or call the functions directly and compare what comes back.
 */
#include "core/session.h"
#include "db/connection.h"
#include "shell/main_action_logic.h"
#include "shell/main_commands.h"
#include "support/db_fixture.h"

#include <QDate>
#include <QSet>

using namespace rztest;

namespace
{

// "name[children]" for a report menu, reports as "r:" + name.
QString describe(const QList<shell::ReportMenuEntry>& entries)
{
    // Recurses into folders and joins siblings with a space, so order and nesting both show:
    // folder A holding report ra gives "A[r:ra]", an empty list gives an empty string.
    QStringList parts;
    for (const shell::ReportMenuEntry& e : entries)
        parts << (e.isFolder
                      ? e.name + QStringLiteral("[") + describe(e.children) + QStringLiteral("]")
                      : QStringLiteral("r:") + e.name);
    return parts.join(QLatin1Char(' '));
}

} // namespace

class ReportMenuTest : public DbTest
{
protected:
    void folder(int id, const QString& name, int parent)
    {
        a().exec(QStringLiteral(
                     "INSERT INTO rb_folder (folder_id, folder_name, parent_id) VALUES (?, ?, ?)"),
                 {id, name, parent});
    }
    void report(int id, int folder, const QString& name)
    {
        a().exec(
            QStringLiteral("INSERT INTO rb_item (item_id, folder_id, item_name) VALUES (?, ?, ?)"),
            {id, folder, name});
    }
};
RZ_INSTANTIATE_DB_TEST(ReportMenuTest);

TEST_P(ReportMenuTest, ReportsBeforeSubFoldersAndNoCycles)
{
    // With no rows inserted yet the load must give an empty tree.
    EXPECT_EQ(describe(shell::loadReportMenu(a()).folders), QString());
    // B goes in before A although the menu lists A first, so the order cannot come from insertion.
    folder(2, QStringLiteral("B"), 0);
    folder(1, QStringLiteral("A"), 0);
    folder(3, QStringLiteral("A1"), 1);
    folder(4, QStringLiteral("A1x"), 3);
    folder(0, QStringLiteral("self"), 0);  // folder 0 is the root itself: never a sub-folder
    folder(5, QStringLiteral("loopA"), 6); // a cycle that no path from the root reaches
    folder(6, QStringLiteral("loopB"), 5);
    report(12, 3, QStringLiteral("ra1"));
    report(11, 1, QStringLiteral("ra"));
    report(1, 2, QStringLiteral("rb")); // its id is also a folder's id
    report(10, 0, QStringLiteral("r0"));
    report(13, 4, QStringLiteral("deep"));

    const shell::ReportMenu menu = shell::loadReportMenu(a());
    EXPECT_EQ(describe(menu.uncategorised), QStringLiteral("r:r0"));
    // Inside A the report ra precedes the sub-folder A1. The loop folders are missing because
    // their parents 6 and 5 lead only to each other.
    EXPECT_EQ(describe(menu.folders), QStringLiteral("A[r:ra A1[r:ra1 A1x[r:deep]]] B[r:rb]"));
    // folders[1] is B and its first child is report 1. Folder A also has id 1, so matching
    // children by id alone would hang A's contents under this report.
    EXPECT_TRUE(menu.folders[1].children[0].children.isEmpty());
    EXPECT_EQ(menu.folders[1].children[0].id, 1);
}

TEST(MainActionLogic, GatesOfThisEditionLetEveryonePass)
{
    foundation::Session s;
    s.UserCode = QStringLiteral("karbar1");
    // Closed until the check has run.
    EXPECT_EQ(shell::sendWindowGate(s), shell::GateResult::NoServer);
    shell::CheckSendWindow(s);
    EXPECT_EQ(s.SiteDate, QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")));
    EXPECT_EQ(shell::sendWindowGate(s), shell::GateResult::Pass);

    // The gates as they would decide a closed window.
    s.WorkAllowed = false;
    // The check has already run, so the closed window now reads Suspended instead of NoServer.
    EXPECT_EQ(shell::sendWindowGate(s), shell::GateResult::Suspended);
    // The administrator passes by the session's flag, not by a user code that reads "admin".
    s.UserCode = QStringLiteral("Admin");
    EXPECT_EQ(shell::sendWindowGate(s), shell::GateResult::Suspended);
    s.IsAdmin = true;
    EXPECT_EQ(shell::sendWindowGate(s), shell::GateResult::Pass);

    // The wizard, purchased-services and sending gates run the check themselves.
    for (auto gate : {shell::wizardGate, shell::outsourceGate, shell::sendGate}) {
        // A new session for each gate keeps one gate from passing on the check run by another.
        foundation::Session fresh;
        fresh.UserCode = QStringLiteral("karbar1");
        EXPECT_EQ(gate(fresh), shell::GateResult::Pass);
        EXPECT_FALSE(fresh.SiteDate.isEmpty());
    }
}

TEST(MainActionLogic, SiteTestsNeedTheirYearAndPeriod)
{
    struct Case {
        int year, period;
        bool site, permits;
    };
    // Year 19 with period 11 passes both tests, year 18 only the site test; 19/12 fails on the
    // period alone.
    const Case cases[] = {{18, 11, true, false},
                          {19, 11, true, true},
                          {20, 11, false, false},
                          {19, 12, false, false},
                          {6, 1, false, false}};
    for (const Case& c : cases) {
        foundation::Session s;
        s.YearId = c.year;
        s.StatisticId = c.period;
        EXPECT_EQ(shell::siteSettingsOk(s), c.site) << c.year << "/" << c.period;
        EXPECT_EQ(shell::permitsOk(s), c.permits) << c.year << "/" << c.period;
    }
}

TEST(MainActionLogic, TilesCoverTheAreaWithoutGaps)
{
    // Neither side divides by 3: 301 leaves 1 and 200 leaves 2, so tiles of the rounded-down size
    // would miss the far edge.
    const QRect area(10, 20, 301, 200);
    for (bool stacked : {true, false}) {
        const QList<QRect> rects = shell::tileRects(area, 3, stacked);
        ASSERT_EQ(rects.size(), 3);
        QRect covered;
        for (int i = 0; i < 3; ++i) {
            covered |= rects[i];
            if (i > 0) {
                // QRect edges are inclusive, so a tile ending at bottom() 85 is followed by one
                // starting at 86.
                EXPECT_EQ(stacked ? rects[i].top() : rects[i].left(),
                          stacked ? rects[i - 1].bottom() + 1 : rects[i - 1].right() + 1);
            }
            EXPECT_EQ(stacked ? rects[i].width() : rects[i].height(),
                      stacked ? area.width() : area.height());
        }
        EXPECT_EQ(covered, area);
    }
    EXPECT_TRUE(shell::tileRects(area, 0, true).isEmpty());
}

TEST(MainActionLogic, CommandTableIsConsistent)
{
    QSet<QString> names;
    for (const shell::CommandDef& c : shell::mainCommands()) {
        // Commands are looked up by name, so a duplicate would make one of them unreachable.
        EXPECT_FALSE(names.contains(QString::fromLatin1(c.name))) << c.name;
        names << QString::fromLatin1(c.name);
        // A form name and a way of opening go together: a command has both or neither.
        EXPECT_EQ(c.form != nullptr, c.open != shell::OpenKind::None) << c.name;
    }
    for (const shell::SurfaceSection& section : shell::surfaceSections())
        for (const shell::SurfaceItem& item : section.items) {
            if (item.kind == shell::SurfaceItem::Command) {
                EXPECT_NE(shell::findCommand(QString::fromLatin1(item.name)), nullptr) << item.name;
            } else if (item.kind == shell::SurfaceItem::DropDown) {
                EXPECT_NE(shell::findDropDown(QString::fromLatin1(item.name)), nullptr)
                    << item.name;
            }
        }
    for (const shell::DropDownDef& d : shell::dropDowns())
        for (const char* name : d.commands)
            EXPECT_NE(shell::findCommand(QString::fromLatin1(name)), nullptr) << name;
}
