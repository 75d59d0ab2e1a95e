/*
 * Compares the actions offered by the main window's ribbon and menu bar with the commands they
 * stand for. Actions are gathered from both places into one list, matched to a command by object
 * name, and checked for the same enabled and visible state, once as the clerk and once as the
 * administrator. A separate test shows the window and reads the group titles on the reports page.
 */
#include "shell/main_actions.h"
#include "shell/main_commands.h"
#include "shell/ribbon_bar.h"
#include "support/main_window_fixture.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolBar>

using namespace rztest;

namespace
{

class CommandSurfacesTest : public DemoMainWindowTest
{
protected:
    std::unique_ptr<shell::Tadmin> window(bool admin)
    {
        return mainWindow(admin ? DemoUser::Admin : DemoUser::Clerk,
                          [](foundation::Session& s) { s.StatisticId = 1; });
    }
};
RZ_INSTANTIATE_DB_TEST(CommandSurfacesTest);

// Walks submenus depth first and appends to `into`, so repeated calls build one list. An action
// without a name is left out, but its submenu is still searched.
void collect(const QList<QAction*>& actions, QList<QAction*>& into)
{
    for (QAction* a : actions) {
        if (a->menu()) collect(a->menu()->actions(), into);
        if (!a->objectName().isEmpty()) into << a;
    }
}

// Whether a command can be used is its own state, shown alike by its ribbon button, its menu
// item and its side bar entry: the data transfers and the report management among them.
TEST_P(CommandSurfacesTest, EverySurfaceShowsTheCommandsOwnState)
{
    for (bool admin : {false, true}) {
        SCOPED_TRACE(admin);
        auto w = window(admin);
        QList<QAction*> offered;
        for (QToolBar* bar : w->actions()->ribbon()->findChildren<QToolBar*>())
            collect(bar->actions(), offered);
        collect(w->menuBar()->actions(), offered);
        int compared = 0;
        for (QAction* twin : offered) {
            // Named actions that are not in the command table have nothing to be compared with.
            const shell::CommandDef* c = shell::findCommand(twin->objectName());
            if (!c) continue;
            QAction* command = w->actions()->action(twin->objectName());
            // A surface may carry the command's own action instead of a twin; comparing it with
            // itself would prove nothing, so it is not counted.
            if (twin == command) continue;
            EXPECT_EQ(twin->isEnabled(), command->isEnabled()) << c->name;
            EXPECT_EQ(twin->isVisible(), command->isVisible()) << c->name;
            ++compared;
        }
        // Keeps the loop from passing on an empty or nearly empty list: at least 21 real pairs are
        // needed for each user.
        EXPECT_GT(compared, 20);
        if (!admin) continue;
        for (const char* name : {"ActExport", "ActImport", "ActRepMngmt", "cmdNeedCalc"}) {
            for (QAction* twin : offered) {
                if (twin->objectName() != QLatin1String(name)) continue;
                EXPECT_EQ(twin->isEnabled(), w->actions()->action(QLatin1String(name))->isEnabled())
                    << name;
            }
        }
    }
}

} // namespace

// The reports page's group is titled by what it holds.
TEST_P(CommandSurfacesTest, TheReportsGroupIsTitledReports)
{
    auto w = window(true);
    w->resize(1366, 768);
    // isVisible() on the labels below is true only once the window holding them is shown.
    w->show();
    shell::RibbonBar* ribbon = w->actions()->ribbon();
    ribbon->setCurrentPage(QStringLiteral("گزارشات"));
    QStringList titles;
    for (QLabel* l : ribbon->pages()->currentWidget()->findChildren<QLabel*>(
             QStringLiteral("ribbonGroupTitle")))
        if (l->isVisible()) titles << l->text();
    // Comparing the whole list also requires that exactly one group title is visible.
    EXPECT_EQ(titles, QStringList(QStringLiteral("گزارشات")));
}
