/*
 * Drives the main window on demo data and checks which actions show, which are enabled and what
 * running them does. A test builds a window for one kind of user, changes rights or parameters in
 * the database, and starts commands by name or through their menu entries. Visibility is settled
 * when the window is built, so a changed right needs a new window to show, while the handlers ask
 * the database again when they run. Fake forms registered under real form names count how often
 * they are created. A modal dialog blocks the command that opened it, so its answer is armed on a
 * timer before the command runs.
 */
#include "core/abort.h"
#include "core/session.h"
#include "db/connection.h"
#include "exchange/files/import_map_form.h"
#include "exchange/files/import_schema_form.h"
#include "fake_forms.h"
#include "letters/year_letters_form.h"
#include "orgs/create_table_form.h"
#include "orgs/org_form.h"
#include "orgs/sql_console_form.h"
#include "orgs/table_browser_form.h"
#include "server/demo/demo_data.h"
#include "shell/about_form.h"
#include "shell/main_actions.h"
#include "shell/main_commands.h"
#include "shell/main_window.h"
#include "shell/ribbon_bar.h"
#include "shell/side_group_bar.h"
#include "shell/small_forms.h"
#include "support/main_window_fixture.h"
#include "support/modal_answers.h"
#include "support/shots.h"
#include "support/site_server.h"
#include "widgets/window_notice.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTest>

using namespace rztest;

namespace
{

// RegionUser and Maintenance both start from the demo clerk; window() then strips the user and
// region from the second.
enum class Who { Admin, RegionUser, Maintenance };

// The grants of the demo region role.
const QSet<int> kDemoGrants = {14, 16, 20, 21, 24,  27,  28,  31, 32,
                               36, 42, 44, 66, 146, 147, 158, 159};

// Commands without the secured flag are dropped whatever pick says, because the result is compared
// with the visible actions of mainActionList().
QSet<QString> namesWhere(const std::function<bool(const shell::CommandDef&)>& pick)
{
    QSet<QString> names;
    for (const shell::CommandDef& c : shell::mainCommands())
        if (c.secured && pick(c)) names << QString::fromLatin1(c.name);
    return names;
}

// Reads the action's own visible flag, which does not depend on the window being on screen, so the
// caller need not show it. The object name of an action is its command name, which makes the
// result comparable with namesWhere().
QSet<QString> visibleActions(shell::Tadmin& w)
{
    QSet<QString> names;
    for (QAction* a : w.actions()->mainActionList())
        if (a->isVisible()) names << a->objectName();
    return names;
}

// Clicks the button with the caption in the next modal dialog, after typing into its line edit.
std::shared_ptr<QString> answerModal(const QString& button, const QString& typed = QString())
{
    // Shared with the timer's handler, since the class name becomes known only after this function
    // has returned. It stays empty when no dialog came up.
    auto seen = std::make_shared<QString>();
    // The timer fires inside the event loop that the modal dialog runs, while the test itself is
    // blocked in the command. Arm it only when a dialog will follow: otherwise it keeps polling
    // and answers the next one that appears.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, button, typed, seen] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        // Stopping first means one timer answers one dialog. It is deleted later because this code
        // runs inside its own signal.
        timer->stop();
        timer->deleteLater();
        *seen = QString::fromLatin1(modal->metaObject()->className());
        // The first line edit found is overwritten even when nothing was passed to type, which
        // leaves it empty.
        if (auto* edit = modal->findChild<QLineEdit*>()) edit->setText(typed);
        // No button named: the window is closed as its close button would.
        for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
            if (!button.isEmpty() && b->text() == button) {
                // Queued, so the click runs after this handler has returned. A direct click that
                // opened a further dialog would keep the handler on the stack until that one
                // closed.
                QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
                return;
            }
        modal->close();
    });
    timer->start(10);
    return seen;
}

// "caption[entries]" of a menu from its first entry after the last separator.
QString storedReports(const QMenu* menu)
{
    // The menu's fixed commands stand before the last separator and are skipped. In a list of x,
    // separator, y, separator, z the start index ends at 4 and only z is read; without a separator
    // the whole menu is read, as in a sub-menu.
    QList<QAction*> actions = menu->actions();
    int from = 0;
    for (int i = 0; i < actions.size(); ++i)
        if (actions[i]->isSeparator()) from = i + 1;
    QStringList parts;
    for (int i = from; i < actions.size(); ++i) {
        QAction* a = actions[i];
        // A sub-menu is written as "caption[...]" by recursion. A plain entry is "caption#id",
        // followed by "!" when it is enabled, so "x#3!" is the enabled entry x whose data is 3.
        if (a->menu())
            parts << a->text() + QStringLiteral("[") + storedReports(a->menu()) +
                         QStringLiteral("]");
        else
            parts << a->text() + QStringLiteral("#") + a->data().toString() +
                         (a->isEnabled() ? QStringLiteral("!") : QString());
    }
    return parts.join(QLatin1Char(' '));
}

// Builds the three parts of a registration: the class to look for among open windows, the function
// that creates the form, and the one called when an open form is reused. Form must be FakeListForm
// or derive from it, because the reuse part casts without a check.
template <class Form> shell::FormFactory factoryOf()
{
    return {&Form::staticMetaObject,
            [](const shell::CommandDef&, QWidget* parent) -> QWidget* { return new Form(parent); },
            [](QWidget* form, const shell::CommandDef&) {
                ++static_cast<FakeListForm*>(form)->reused;
            }};
}

} // namespace

class MainActionsTest : public DemoMainWindowTest
{
protected:
    // The session is adjusted through a callback handed to the fixture. Region 1301 is the demo
    // region; passing 0 gives a user without a region. The maintenance login ignores the region
    // argument and sets 0 itself.
    std::unique_ptr<shell::Tadmin> window(Who who, int region = 1301)
    {
        return mainWindow(who == Who::Admin ? DemoUser::Admin : DemoUser::Clerk,
                          [who, region](foundation::Session& s) {
                              s.StatisticId = 1;
                              s.RegionId = region;
                              if (who != Who::Maintenance) return;
                              // the maintenance login: no user and no region
                              s.UserId = 0;
                              s.UserCode.clear();
                              s.IsAdmin = false;
                              s.RegionId = 0;
                              s.MasterLogin = true;
                          });
    }
    // Deleting first leaves exactly one row for role 1 and this unit, whether or not one existed.
    // Refusing a right stores a row with hasaccess 0 instead of leaving the row out. Windows
    // already open keep the visibility they have.
    void grant(int code, bool granted)
    {
        a().exec(QStringLiteral("DELETE FROM al_rolesunits WHERE role_id = 1 AND unit_id = ?"),
                 {code});
        a().exec(QStringLiteral(
                     "INSERT INTO al_rolesunits (role_id, unit_id, hasaccess) VALUES (1, ?, ?)"),
                 {code, granted ? 1 : 0});
    }
};
RZ_INSTANTIATE_DB_TEST(MainActionsTest);

TEST_P(MainActionsTest, VisibilityFollowsUnitsAndRegion)
{
    const QSet<QString> all = namesWhere([](const shell::CommandDef&) { return true; });
    const QSet<QString> groupOne =
        namesWhere([](const shell::CommandDef& c) { return c.group == 1; });
    // Group 1 holds the commands that need a region. The names are spelled out here so that a
    // command moved in or out of the group is noticed, since the checks below use the group only
    // as a computed set.
    EXPECT_EQ(groupOne, (QSet<QString>{"ActSignWizard", "ActRecSignByOrg", "ActSignification",
                                       "ActFetchOrgDetails", "ActTables", "ActImportSchema",
                                       "ActImportMap"}));
    // The temporary window lives until the names have been copied out of it, so the comparison
    // never touches a destroyed action.
    EXPECT_EQ(visibleActions(*window(Who::Admin)), all);
    EXPECT_EQ(visibleActions(*window(Who::Admin, 0)), all - groupOne) << "also for the admin";
    // The maintenance login has no region either, so group 1 is gone here too, and so are the
    // commands tagged -100.
    EXPECT_EQ(visibleActions(*window(Who::Maintenance)),
              namesWhere([](const shell::CommandDef& c) { return c.tag != -100 && c.group != 1; }));
    // Tag 0 marks a command that needs no grant; any other tag must be among the granted units.
    EXPECT_EQ(visibleActions(*window(Who::RegionUser)), namesWhere([](const shell::CommandDef& c) {
                  return c.tag == 0 || kDemoGrants.contains(c.tag);
              }));

    // Holding 20 but not 27: the letter command shows, the template-letter one does not.
    grant(27, false);
    const QSet<QString> shown = visibleActions(*window(Who::RegionUser));
    EXPECT_TRUE(shown.contains(QStringLiteral("ActSignification")));
    EXPECT_FALSE(shown.contains(QStringLiteral("ActSignWizard")));
}

TEST_P(MainActionsTest, SurfacesShowOnlyWhatTheUserMayUse)
{
    grant(101, true); // a rule editor, but its page is the admin's
    auto user = window(Who::RegionUser);
    shell::RibbonBar* ribbon = user->actions()->ribbon();
    shell::SideGroupBar* side = user->actions()->sideBar();
    // The grant makes the action itself visible, yet the page, side group and menu that hold it
    // stay hidden. The two levels are decided separately, so checking the action alone would not
    // show what the user sees.
    EXPECT_TRUE(user->actions()->action(QStringLiteral("ActSignRuleMgmtUnit"))->isVisible());
    EXPECT_FALSE(ribbon->isPageShown(QStringLiteral("قوانين ساماندهي")));
    EXPECT_FALSE(side->isGroupVisible(QStringLiteral("قوانين ساماندهي")));
    EXPECT_FALSE(user->actions()->sectionMenu(QStringLiteral("rules"))->menuAction()->isVisible());
    // The ribbon page is spelled with the Persian kaf and the side group below with the Arabic
    // one. Both titles serve as lookup keys, so making the spellings alike here would ask for a
    // title that does not exist.
    EXPECT_EQ(ribbon->shownGroups(QStringLiteral("مديريت کلان")),
              QStringList{QStringLiteral("دسترسي کاربران")});
    QStringList management;
    for (QAction* a : side->shownActions(QStringLiteral("مديريت كلان")))
        management << a->objectName();
    // The password change is the one action left in this group, which the next step relies on:
    // taking away unit 14 empties the group.
    EXPECT_EQ(management, QStringList{QStringLiteral("ActChangePass")});
    EXPECT_FALSE(side->isGroupVisible(QStringLiteral("ساماندهي سال بعد")));

    // Without the password change nothing of the group is left: group, menu and page go.
    grant(14, false);
    // The ribbon and side bar pointers above came from the window replaced here, so the checks
    // below fetch both again through the new one.
    user = window(Who::RegionUser);
    EXPECT_FALSE(user->actions()->sideBar()->isGroupVisible(QStringLiteral("مديريت كلان")));
    EXPECT_FALSE(
        user->actions()->sectionMenu(QStringLiteral("management"))->menuAction()->isVisible());
    EXPECT_FALSE(user->actions()->ribbon()->isPageShown(QStringLiteral("مديريت کلان")));
    // A group that still has usable commands stays, so the loss of one right does not empty the
    // whole side bar.
    EXPECT_TRUE(user->actions()->sideBar()->isGroupVisible(QStringLiteral("ابلاغ")));

    auto admin = window(Who::Admin);
    EXPECT_TRUE(admin->actions()->ribbon()->isPageShown(QStringLiteral("قوانين ساماندهي")));
    EXPECT_TRUE(admin->actions()->sideBar()->isGroupVisible(QStringLiteral("مديريت كلان")));
    // The admin starts on the ابلاغ page, although other pages such as the rules are shown as
    // well.
    EXPECT_EQ(admin->actions()->ribbon()->pages()->tabText(
                  admin->actions()->ribbon()->pages()->currentIndex()),
              QStringLiteral("ابلاغ"));
}

TEST_P(MainActionsTest, OnlyBuiltCommandsAreEnabled)
{
    auto w = window(Who::Admin);
    // Collected over the whole command table, unsecured commands such as cmdExit included, and
    // with the admin's window so that missing rights play no part.
    QSet<QString> enabled;
    for (const shell::CommandDef& c : shell::mainCommands())
        if (w->actions()->action(QString::fromLatin1(c.name))->isEnabled())
            enabled << QString::fromLatin1(c.name);
    // The comparison below is exact in both directions: a command that gains a form must be added
    // here, and one that loses its form must be taken out.
    const QSet<QString> built{"ActChangePass",
                              "ActReqNewOrg",
                              "ActReqDestroyedOrg",
                              "ActRecieveMonhalOrgs",
                              "ActFetchOrgDetails",
                              "Act_Daryaft",
                              "act_karbaran",
                              "ActAllParameters",
                              "ActUsersRoles",
                              "ActSecurityUnits",
                              "ActRolesUnits",
                              "ActCheckSigns",
                              "ActSignification",
                              "actLetterMng",
                              "ActTables",
                              "ActOrgs",
                              "ActPrintSigns",
                              "ActRieciveHaghtadAllowed",
                              "act_rooneveshtEblagh",
                              "ActSignRuleMgmtUnit",
                              "actSamandehiHours",
                              "cmdLinkManager",
                              "ActSiteTester",
                              "ActGetOffLineData",
                              "ActGeneratePass",
                              "cmdStatusTransfer",
                              "act_SendDataToSite",
                              "cmdCloseForm600",
                              "ActRecievHaghtad_prs",
                              "cmdSendSurplus",
                              "cmdReceiveSurplus",
                              "cmdLicenses",
                              "ActSyncSchemaRegion",
                              "ActSyncSchemaSetad",
                              "ActSyncSchemaState",
                              "ActSync",
                              "ActSyncVersion",
                              "actSQL1",
                              "cmdCreateTable",
                              "ActListDeletedSigns",
                              "ActListOrgSigns",
                              "ActBackup",
                              "ActRestore",
                              "cmdReindex",
                              "cmdNeedCalc",
                              "cmdCascade",
                              "cmdTileVertical",
                              "cmdTileHorizontal",
                              "cmdVersionHistory",
                              "cmdAbout",
                              "cmdExit",
                              "ActImportSchema",
                              "ActImportMap",
                              "ActExport",
                              "ActImport",
                              "ActRepMngmt",
                              "cmdExamPrimary",
                              "cmdExamGuidance",
                              "cmdExamSecondary",
                              "cmdExamPreUniversity",
                              "cmdPayrollUnits",
                              "cmdPayrollPosts",
                              "cmdPayrollMajors",
                              "cmdPayrollFields",
                              "actForms600",
                              "ActRepOrgStatistic",
                              "ActRepOrgNotHasDetails",
                              "ActRepOrgHasDetails",
                              "ActOrgsCapacityNorms",
                              "ActOrgClassCapacity",
                              "ActSignsHoursMgmt",
                              "ActSignSqlRules",
                              "ActSignTemplates",
                              "ActSignWizard",
                              "ActRecSignByOrg",
                              "ActSignsNextYear",
                              "ActCopyToNextYear",
                              "ActPrintNextYear",
                              "ActDeleteSamandehi",
                              "ActSamanStatus",
                              "ActYearLetters",
                              "ActGrpManagement",
                              "ActNonSignPersonnels",
                              "ActRepBalance",
                              "NeedMorabiParvarezhi",
                              "aCTOUTSOURCES",
                              "act_RPG"};
    // Two large sets are hard to compare by eye, so a failure prints both differences.
    EXPECT_EQ(enabled, built)
        << "enabled but not listed: "
        << QStringList((enabled - built).values()).join(QLatin1Char(' ')).toStdString()
        << "; listed but disabled: "
        << QStringList((built - enabled).values()).join(QLatin1Char(' ')).toStdString();
    QAction* orgs = w->actions()->action(QStringLiteral("ActOrgs"));
    EXPECT_EQ(orgs->text(), QStringLiteral("واحدهاي سازماني"));
    // The action carries its unit number as data, here 16.
    EXPECT_EQ(orgs->data().toInt(), 16);
    QAction* regionNorms = w->actions()->action(QStringLiteral("ActRegionNorms"));
    EXPECT_FALSE(regionNorms->isEnabled());
    // The command is disabled only for want of a form. Registering one under the expected name
    // enables the action at once, in the window that is already open.
    w->actions()->registerForm(QStringLiteral("TshowTables"), factoryOf<FakeListForm>());
    EXPECT_TRUE(regionNorms->isEnabled());
    EXPECT_EQ(w->actions()->action(QStringLiteral("act_RPG"))->shortcut(),
              QKeySequence(Qt::Key_F10));
    EXPECT_EQ(w->actions()->action(QStringLiteral("actSQL1"))->shortcut(),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F8));
}

TEST_P(MainActionsTest, HandlersTestTheUnitsAgain)
{
    auto w = window(Who::RegionUser);
    // Fakes stand in for the real forms, so a form that opens shows up as a higher counter and
    // nothing else has to be inspected.
    w->actions()->registerForm(QStringLiteral("TFrmListOrgHasDetails"), factoryOf<FakeListForm>());
    w->actions()->registerForm(QStringLiteral("TFrmBalanceRep"), factoryOf<FakeDerivedListForm>());
    w->actions()->registerForm(QStringLiteral("TfrmOnlineUser"), factoryOf<FakeListForm>());
    FakeListForm::created = 0;

    // A hidden action does nothing, however it is triggered.
    w->actions()->action(QStringLiteral("act_karbaran"))->trigger();
    EXPECT_EQ(FakeListForm::created, 0);
    // Visibility stays as set after the login; the handler asks again.
    grant(44, false);
    // The window was built while unit 44 was still granted, so its action is still visible here.
    // The counter staying at 0 shows that the handler read the grant afresh.
    w->actions()->execute(QStringLiteral("ActRepOrgHasDetails"));
    EXPECT_EQ(FakeListForm::created, 0);
    // The balance report carries unit 0 and tests 158 itself.
    w->actions()->execute(QStringLiteral("ActRepBalance"));
    EXPECT_EQ(FakeListForm::created, 1);
    grant(158, false);
    // An open window would simply be reused and the counter would stay at 1 even with the right in
    // place. Closing it first makes the unchanged counter proof of the refusal.
    w->mdiArea()->closeAllSubWindows();
    w->actions()->execute(QStringLiteral("ActRepBalance"));
    EXPECT_EQ(FakeListForm::created, 1);
}

TEST_P(MainActionsTest, ExchangeEditorsAndSyncWindowsOpenFromTheirMenus)
{
    // One row per menu entry: the menu section, the command, the unit that guards it, the end of
    // the form's class name, and whether the form opens as a modal dialog or as a window in the
    // MDI area.
    struct Case {
        const char* section;
        const char* command;
        int unit;
        const char* form;
        bool modal;
    };
    const Case cases[] = {{"update", "ActSync", 43, "TFrmSyncData", true},
                          {"update", "ActSyncSchemaRegion", 150, "TFrmSyncSchema", false},
                          {"update", "ActSyncSchemaState", 151, "TFrmSyncSchema", false},
                          {"update", "ActSyncSchemaSetad", 152, "TFrmSyncSchema", false},
                          {"update", "ActSyncVersion", 30, "TFrmSyncVersions", false},
                          {"admin", "ActImportSchema", 3, "TImportSchemaFrm", false},
                          {"admin", "ActImportMap", 4, "TimportMapFrm", false}};
    // Finds an entry by its object name, since captions may be reworded. A hidden entry is found
    // as well, which the first half of each case needs; null means the command is not on the menu
    // at all.
    const auto entry = [](QMenu* menu, const char* command) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->objectName() == QLatin1String(command)) return a;
        return nullptr;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Without the command's unit its entry is on the menu but not shown.
        grant(c.unit, false);
        auto w = window(Who::RegionUser);
        QAction* item = entry(w->actions()->sectionMenu(QString::fromLatin1(c.section)), c.command);
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(item->isVisible());

        // The right is read when the window is built, so a second window is needed to see the
        // entry appear.
        grant(c.unit, true);
        w = window(Who::RegionUser);
        w->resize(1366, 768);
        w->show();
        QMenu* menu = w->actions()->sectionMenu(QString::fromLatin1(c.section));
        EXPECT_TRUE(menu->menuAction()->isVisible());
        item = entry(menu, c.command);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isVisible());
        EXPECT_TRUE(item->isEnabled());
        if (c.modal) {
            // No button is named, so the dialog is just closed. The trigger returns only after
            // that, which is why the class name can be read on the next line.
            const auto seen = answerModal(QString());
            item->trigger();
            EXPECT_TRUE(seen->endsWith(QLatin1String(c.form))) << seen->toStdString();
        } else {
            item->trigger();
            ASSERT_NE(w->mdiArea()->activeSubWindow(), nullptr);
            // The class name reported by Qt includes the namespace, as in
            // "exchange::TImportSchemaFrm", so only its end is compared.
            EXPECT_TRUE(QString::fromLatin1(
                            w->mdiArea()->activeSubWindow()->widget()->metaObject()->className())
                            .endsWith(QLatin1String(c.form)));
        }
    }
}

TEST_P(MainActionsTest, OneWindowsAreReusedByExactClass)
{
    auto w = window(Who::Admin);
    // The two commands get a form class and a class derived from it, which tells an exact class
    // match from one that also accepts subclasses.
    w->actions()->registerForm(QStringLiteral("TFrmListOrgHasDetails"), factoryOf<FakeListForm>());
    w->actions()->registerForm(QStringLiteral("TFrmListOrgNotHasDetails"),
                               factoryOf<FakeDerivedListForm>());
    FakeListForm::created = 0;
    // The derived form opens first. If the search for an open window accepted subclasses, the next
    // command would find it and the counter would stop at 1.
    w->actions()->execute(QStringLiteral("ActRepOrgNotHasDetails"));
    w->actions()->execute(QStringLiteral("ActRepOrgHasDetails"));
    EXPECT_EQ(FakeListForm::created, 2) << "an open derived window does not stand for its base";
    w->actions()->execute(QStringLiteral("ActRepOrgHasDetails"));
    w->actions()->execute(QStringLiteral("ActRepOrgNotHasDetails"));
    EXPECT_EQ(FakeListForm::created, 2);
    ASSERT_EQ(w->mdiArea()->subWindowList().size(), 2);
    // After two runs of each command, every window was created once and reused once.
    for (QMdiSubWindow* sub : w->mdiArea()->subWindowList())
        EXPECT_EQ(static_cast<FakeListForm*>(sub->widget())->reused, 1);
    // Reuse also brings the window to the front: the last command run was the one with the derived
    // form.
    EXPECT_EQ(w->mdiArea()->activeSubWindow()->widget()->metaObject(),
              &FakeDerivedListForm::staticMetaObject);

    // Closed windows are created again.
    w->mdiArea()->closeAllSubWindows();
    // The count rises from 2 to 3, so a closed window is no longer found as open.
    w->actions()->execute(QStringLiteral("ActRepOrgHasDetails"));
    EXPECT_EQ(FakeListForm::created, 3);
}

TEST_P(MainActionsTest, RuleEditorsAreReadOnlyForAllButTheAdmin)
{
    a().exec(QStringLiteral("INSERT INTO al_logs (type) VALUES ('T')"));
    grant(101, true);
    for (Who who : {Who::RegionUser, Who::Admin}) {
        auto w = window(who);
        // The rule form needs the window's database, so its factory captures w by reference. That
        // holds because the command runs while w is alive. The reuse function is left empty, as
        // each window runs the command once.
        w->actions()->registerForm(QStringLiteral("TSignRuleMgmt"),
                                   {&FakeRuleForm::staticMetaObject,
                                    [&w](const shell::CommandDef&, QWidget* parent) -> QWidget* {
                                        return new FakeRuleForm(w->a, parent);
                                    },
                                    {}});
        w->actions()->execute(QStringLiteral("ActSignRuleMgmtUnit"));
        ASSERT_EQ(w->mdiArea()->subWindowList().size(), 1);
        auto* form = static_cast<FakeRuleForm*>(w->mdiArea()->subWindowList().first()->widget());
        const bool locked = who != Who::Admin;
        EXPECT_EQ(form->save->isEnabled(), !locked);
        if (locked) {
            // A locked form refuses on two levels: the save button is disabled, and starting an
            // edit on the rows throws Abort. Checking the button alone would miss edits that begin
            // in the dataset.
            EXPECT_THROW(form->rows->edit(), Abort);
        } else {
            // The admin's edit is cancelled again, so no open edit is left when the window is
            // destroyed at the end of the pass.
            form->rows->edit();
            form->rows->cancel();
        }
    }
}

TEST_P(MainActionsTest, SqlConsoleNeedsTheMaintenanceCode)
{
    auto w = window(Who::RegionUser);
    // The fake replaces the real console, so the counter alone tells whether the prompt let the
    // user through.
    w->actions()->registerForm(QStringLiteral("TSQLFrm"), factoryOf<FakeListForm>());
    FakeListForm::created = 0;
    answerModal(QStringLiteral("تاييد"), QStringLiteral("wrong"));
    w->actions()->execute(QStringLiteral("actSQL1"));
    EXPECT_EQ(FakeListForm::created, 0);
    // The right code is typed but the prompt is cancelled, so the button decides and not the text
    // left in the field.
    answerModal(QStringLiteral("انصراف"), rztest::demo::kMaintenanceCode);
    w->actions()->execute(QStringLiteral("actSQL1"));
    EXPECT_EQ(FakeListForm::created, 0) << "a cancelled prompt";
    // A new answer is armed for every run, because the earlier attempts leave nothing behind and
    // the prompt comes up again.
    answerModal(QStringLiteral("تاييد"), rztest::demo::kMaintenanceCode);
    w->actions()->execute(QStringLiteral("actSQL1"));
    EXPECT_EQ(FakeListForm::created, 1);
}

TEST_P(MainActionsTest, ChangedYearEndsTheProgramBeforeTheForm)
{
    auto w = window(Who::Admin);
    w->actions()->registerForm(QStringLiteral("TOrgForm"), factoryOf<FakeListForm>());
    FakeListForm::created = 0;
    // The stored year changes behind the open window, whose session keeps the year of its login.
    // The command must notice the difference before it opens a form that would work on the wrong
    // year.
    a().exec(
        QStringLiteral("UPDATE al_parameters SET paramvalue = '7' WHERE paramname = 'THISYEAR'"));
    // The notice about the changed year is modal and is confirmed here; without an armed answer
    // the next line would never return.
    answerModal(QStringLiteral("بلي"));
    w->actions()->execute(QStringLiteral("ActOrgs"));
    EXPECT_TRUE(w->terminated());
    EXPECT_EQ(FakeListForm::created, 0);
    w->actions()->execute(QStringLiteral("ActOrgs"));
    EXPECT_EQ(FakeListForm::created, 0) << "nothing runs once the program ends";
    // The queued end of the program stops the loop it meets; let it stop one of ours, so that
    // later dialogs of this test binary still run. The fallback timer dies with this test, so
    // that it cannot end a dialog of a later one.
    QObject scope;
    QTimer::singleShot(2000, &scope, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

TEST_P(MainActionsTest, SiteDownloadNeedsItsYearAndPeriod)
{
    // The stored year has to match the session's, or the command would end the program as in the
    // test before this one.
    a().exec(
        QStringLiteral("UPDATE al_parameters SET paramvalue = '19' WHERE paramname = 'THISYEAR'"));
    for (int year : {19, 20}) {
        auto w = window(Who::Admin);
        w->s.YearId = year;
        w->s.StatisticId = 11;
        // The stored year follows the session's year to 20. The refusal can then come only from
        // the rule that wants year 19 with period 11, and the window must not terminate.
        if (year == 20)
            a().exec(QStringLiteral(
                "UPDATE al_parameters SET paramvalue = '20' WHERE paramname = 'THISYEAR'"));
        w->actions()->registerForm(QStringLiteral("TFrmGetOrgDetailsFromWeb"),
                                   {&FakeDialog::staticMetaObject,
                                    [](const shell::CommandDef&, QWidget* parent) -> QWidget* {
                                        return new FakeDialog(parent);
                                    },
                                    {}});
        // The counter is static and survives the pass, so it is reset before each run: 1 is
        // expected for year 19 and 0 for year 20.
        FakeDialog::created = 0;
        w->actions()->execute(QStringLiteral("ActFetchOrgDetails"));
        EXPECT_EQ(FakeDialog::created, year == 19 ? 1 : 0) << year;
        EXPECT_FALSE(w->terminated());
    }
}

TEST_P(MainActionsTest, TheYearLetterTableOpensForAPickedYear)
{
    auto w = window(Who::RegionUser);
    EXPECT_TRUE(w->actions()->action(QStringLiteral("ActYearLetters"))->isVisible());
    int listed = 0;
    auto* timer = new QTimer;
    // answerModal() can only type and press a button, and here a row has to be picked first, hence
    // a handler of its own. Capturing listed by reference is sound because execute() returns only
    // after the chooser has closed.
    QObject::connect(timer, &QTimer::timeout, [timer, &listed] {
        auto* chooser = qobject_cast<shell::TSelectFrm*>(QApplication::activeModalWidget());
        if (!chooser || !chooser->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        listed = chooser->List->count();
        // The year is matched by the key stored with the row, not by caption or position, so a
        // reordered list still gives year 6.
        for (int i = 0; i < chooser->List->count(); ++i)
            if (chooser->List->item(i)->data(Qt::UserRole).toInt() == 6)
                chooser->List->setCurrentRow(i);
        // The form keeps its own flag beside the dialog result. No button is pressed here, so both
        // are set by hand.
        chooser->Accepted = true;
        chooser->accept();
    });
    timer->start(10);
    w->actions()->execute(QStringLiteral("ActYearLetters"));
    EXPECT_EQ(listed, 8); // the demo's seven years and the site's year
    letters::TeblaghFrm* form = nullptr;
    for (QMdiSubWindow* sub : w->mdiArea()->subWindowList())
        if (auto* f = qobject_cast<letters::TeblaghFrm*>(sub->widget())) form = f;
    ASSERT_NE(form, nullptr);
    // The form must arrive with its regions already loaded, not merely open.
    EXPECT_TRUE(form->regions().isActive());
    EXPECT_FALSE(form->regions().isEmpty());
}

TEST_P(MainActionsTest, PermittedNonStaffComeFromTheDataCentre)
{
    // The site is a server started by the test on the same backend, so the download needs no
    // outside network.
    rztest::SiteServer site(backend());
    ASSERT_TRUE(site.started()) << site.error().toStdString();
    // The backend name is part of the path, so runs on different databases do not share settings.
    // Whatever an earlier run left there is removed first.
    const QString root =
        testTempDir() + QStringLiteral("/haghtad_%1").arg(rztest::backendName(backend()).c_str());
    QDir(root).removeRecursively();
    QDir().mkpath(root + QStringLiteral("/config"));
    // The folders and the settings file are put in place before the window is built, so that the
    // program finds the test server's address and port instead of a user's own settings.
    qputenv("REZARORUZU_CONFIG", (root + QStringLiteral("/config")).toUtf8());
    qputenv("REZARORUZU_DATA", (root + QStringLiteral("/data")).toUtf8());
    QFile ini(root + QStringLiteral("/config/rezaroruzuDat.Ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[DataCenter]\nURL=%1\nProxyPort=%2\n")
                  .arg(site.url())
                  .arg(site.port())
                  .toUtf8());
    ini.close();

    auto w = window(Who::RegionUser);
    w->resize(1000, 700);
    w->show();
    // A row of the region that the site does not hold: the download replaces it only after Yes.
    a().exec(QStringLiteral("INSERT INTO b_haghtad_allowed (id, region_id, year_id, personnel_id) "
                            "VALUES (990001, 1301, 6, 1999)"));
    // Returns 1 while the local row exists and 0 once the download has replaced it.
    const auto local = [&] {
        return a()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM b_haghtad_allowed WHERE id = 990001"))
            .toInt();
    };
    {
        rztest::ModalAnswers answers(a());
        // Refusing must leave the local row alone, which the count after this block confirms.
        answers.answers = {QStringLiteral("No")};
        w->actions()->execute(QStringLiteral("ActRieciveHaghtadAllowed"));
        ASSERT_EQ(answers.messages().size(), 1);
        EXPECT_TRUE(answers.messages()[0].contains(QStringLiteral("جايگزين مي شود")));
        // No transaction may be open while the question waits, or the user's pause would hold
        // locks in the database.
        EXPECT_EQ(answers.maxOpenTransactions(), 0);
    }
    EXPECT_EQ(local(), 1);
    {
        // No answer is listed this time, and the vanished row shows that the question was then
        // accepted. The new scope also starts with an empty message list.
        rztest::ModalAnswers answers(a());
        w->actions()->execute(QStringLiteral("ActRieciveHaghtadAllowed"));
        EXPECT_EQ(answers.messages().size(), 1);
    }
    EXPECT_EQ(local(), 0);
    // The two persons come from the site. Together with the vanished local row this shows a
    // replacement rather than a merge, and it agrees with the 2 rows named in the notice.
    EXPECT_EQ(
        a()
            .scalar(QStringLiteral(
                "SELECT COUNT(*) FROM b_haghtad_allowed WHERE region_id = 1301 AND year_id = 6 "
                "AND personnel_id IN (1001, 1002)"))
            .toInt(),
        2);
    auto* notice = w->findChild<WindowNotice*>(QStringLiteral("windowNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->title(), QStringLiteral("سيستم ورناس"));
    EXPECT_TRUE(notice->text().contains(QStringLiteral("تعداد 2 سطر از سايت دريافت شد.")))
        << notice->text().toStdString();
    // The picture is for looking at; whether saving it worked is not checked.
    notice->grab().save(rztest::shotsDir() +
                        QStringLiteral("haghtad_notice_%1.png")
                            .arg(QString::fromStdString(rztest::backendName(backend()))));
}

TEST_P(MainActionsTest, AboutBoxShowsTheProgramVersion)
{
    auto w = window(Who::RegionUser);
    QString version;
    QStringList texts;
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, &version, &texts] {
        auto* about = qobject_cast<shell::TfrmAbout*>(QApplication::activeModalWidget());
        if (!about) return;
        timer->stop();
        timer->deleteLater();
        // The texts are copied before the box is accepted, as its labels cannot be relied on
        // afterwards.
        version = about->lblVersion->text();
        texts = {about->lblProduct->text(), about->lblMaker->text(), about->lblAddress->text()};
        about->accept();
    });
    timer->start(10);
    w->actions()->execute(QStringLiteral("cmdAbout"));
    // The version is pinned as text, so raising the program's version means changing this line
    // too.
    EXPECT_EQ(version, QStringLiteral("نسخه 4.26.2"));
    // every text is Persian: no placeholder, no Latin word
    ASSERT_EQ(texts.size(), 3);
    for (const QString& t : texts) {
        EXPECT_FALSE(t.isEmpty());
        EXPECT_FALSE(t.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << t.toStdString();
    }
}

TEST_P(MainActionsTest, TilesFillTheArea)
{
    auto w = window(Who::Admin);
    w->resize(1000, 700);
    w->show();
    // Sizes are only settled once the window is on screen, so the tiling is not measured before
    // that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->actions()->registerForm(QStringLiteral("TFrmListOrgHasDetails"), factoryOf<FakeListForm>());
    w->actions()->registerForm(QStringLiteral("TFrmListOrgNotHasDetails"),
                               factoryOf<FakeDerivedListForm>());
    w->actions()->execute(QStringLiteral("ActRepOrgHasDetails"));
    w->actions()->execute(QStringLiteral("ActRepOrgNotHasDetails"));
    // The viewport is the space the sub-windows can use, so their sizes are measured against it
    // and not against the main window.
    const QRect area = w->mdiArea()->viewport()->rect();
    w->actions()->execute(QStringLiteral("cmdTileVertical"));
    for (QMdiSubWindow* sub : w->mdiArea()->subWindowList()) {
        // Vertical tiling stacks the windows: full width, shared height. The horizontal command
        // below is the reverse.
        EXPECT_EQ(sub->width(), area.width());
        // An odd height cannot be halved evenly: 601 gives tiles of 300 and 301, both within 1 of
        // 300.5.
        EXPECT_NEAR(sub->height(), area.height() / 2.0, 1.0);
    }
    w->actions()->execute(QStringLiteral("cmdTileHorizontal"));
    for (QMdiSubWindow* sub : w->mdiArea()->subWindowList()) {
        EXPECT_EQ(sub->height(), area.height());
        EXPECT_NEAR(sub->width(), area.width() / 2.0, 1.0);
    }

    // The window menu lists the open windows after its own commands.
    QMenu* windows = w->actions()->windowMenu();
    // The list is refilled each time the menu is about to show. Sending the signal twice shows
    // that a second opening does not add the windows again.
    QMetaObject::invokeMethod(windows, "aboutToShow");
    QMetaObject::invokeMethod(windows, "aboutToShow");
    QStringList entries;
    // Window entries are recognised by being checkable, so their titles do not matter. Expected
    // are the three layout commands and the two open forms.
    for (QAction* a : windows->actions())
        if (!a->isSeparator()) entries << (a->isCheckable() ? QStringLiteral("window") : a->text());
    EXPECT_EQ(entries, (QStringList{QStringLiteral("آبشاري"), QStringLiteral("کاشي عمودي"),
                                    QStringLiteral("کاشي افقي"), QStringLiteral("window"),
                                    QStringLiteral("window")}));
}

TEST_P(MainActionsTest, StoredReportsFillTheReportMenu)
{
    auto w = window(Who::RegionUser);
    QMenu* reports = w->actions()->sectionMenu(QStringLiteral("reports"));
    // Entries carry their stored ids and show their templates.
    EXPECT_EQ(storedReports(reports),
              QStringLiteral(
                  "گزارشهاي بدون دسته بندي[فهرست پرسنل منطقه#1!] "
                  "گزارشات ابلاغ[ابلاغهاي صادر شده#2! ابلاغهاي تاييد شده[ابلاغهاي چاپ شده#3!]] "
                  "گزارشات آماري[واحدهاي بدون آمار#4!]"));
    // The action's object name is built from the report's stored id, here 3.
    EXPECT_NE(reports->findChild<QAction*>(QStringLiteral("mnu3")), nullptr);
    // Building again must not append a second copy. The expected four "#" stand for the four
    // reports listed above, while folders add none.
    w->actions()->BuildReportMenu();
    EXPECT_EQ(storedReports(reports).count(QStringLiteral("#")), 4) << "built once";

    // Reports in folder 0 belong to no category. Without them the heading that gathers them must
    // go too, instead of staying as an empty sub-menu.
    a().exec(QStringLiteral("DELETE FROM rb_item WHERE folder_id = 0"));
    w = window(Who::RegionUser);
    EXPECT_FALSE(storedReports(w->actions()->sectionMenu(QStringLiteral("reports")))
                     .contains(QStringLiteral("گزارشهاي بدون دسته بندي")));
}

TEST_P(MainActionsTest, MaintenanceAndParametersOpenFromTheirCommands)
{
    auto w = window(Who::Admin);
    // The index rebuild runs on the session's database and reports its end.
    QString told;
    auto* timer = new QTimer;
    // Gathers the text of all labels in the message before closing it, so the check does not
    // depend on which label holds the sentence.
    QObject::connect(timer, &QTimer::timeout, [timer, &told] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        for (QLabel* l : modal->findChildren<QLabel*>())
            told += l->text();
        modal->close();
    });
    timer->start(10);
    w->actions()->execute(QStringLiteral("cmdReindex"));
    EXPECT_TRUE(told.contains(QStringLiteral("بازسازي ايندكس ها با موفقيت به اتمام رسيد")))
        << told.toStdString();

    // Unlike the index rebuild, the backup opens as a window in the MDI area and returns at once,
    // so no answer is armed.
    w->actions()->execute(QStringLiteral("ActBackup"));
    ASSERT_EQ(w->mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(QString::fromLatin1(
                  w->mdiArea()->subWindowList().first()->widget()->metaObject()->className()),
              QStringLiteral("shell::TBackupFrm"));

    // The parameter form is modal. The class name it leaves in seen proves that this dialog, and
    // not some other message, was cancelled.
    const auto seen = answerModal(QStringLiteral("انصراف"));
    w->actions()->execute(QStringLiteral("ActAllParameters"));
    EXPECT_EQ(*seen, QStringLiteral("shell::TfrmAllParameters"));
    EXPECT_FALSE(w->terminated()) << "cancelling the parameters changes nothing";
}

TEST_P(MainActionsTest, LayoutAndMapEditorsOpenOnce)
{
    auto w = window(Who::Admin);
    // Each command is paired with the class it opens, so both editors go through the same steps:
    // open, remember the window, run again, and expect the same pointer.
    for (const auto& [name, meta] :
         {std::pair{"ActImportSchema", &exchange::TImportSchemaFrm::staticMetaObject},
          std::pair{"ActImportMap", &exchange::TimportMapFrm::staticMetaObject}}) {
        w->actions()->execute(QString::fromLatin1(name));
        // Lets work that the form queued while opening finish before the window is looked up.
        QApplication::processEvents();
        QWidget* first = w->actions()->openFormOf(*meta);
        ASSERT_NE(first, nullptr) << name;
        w->actions()->execute(QString::fromLatin1(name));
        EXPECT_EQ(w->actions()->openFormOf(*meta), first) << name;
    }
    // The cast needs no check, since the loop has already found an open form of exactly this
    // class.
    auto* maps = static_cast<exchange::TimportMapFrm*>(
        w->actions()->openFormOf(exchange::TimportMapFrm::staticMetaObject));
    EXPECT_EQ(maps->QMaps->recordCount(), 3); // the import map and the two export maps
}

TEST_P(MainActionsTest, TablesActionOpensOneSystemTablesWindow)
{
    auto w = window(Who::Admin);
    w->actions()->execute(QStringLiteral("ActTables"));
    QWidget* first = w->actions()->openFormOf(orgs::TFrmtables::staticMetaObject);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("جداول سيستم"));
    // Running the command again must bring back the same window, so the pointer is compared and
    // not just the class.
    w->actions()->execute(QStringLiteral("ActTables"));
    EXPECT_EQ(w->actions()->openFormOf(orgs::TFrmtables::staticMetaObject), first);
}

TEST_P(MainActionsTest, OrgsActionOpensOneUnitRegisterOnTheRegion)
{
    auto w = window(Who::Admin);
    w->actions()->execute(QStringLiteral("ActOrgs"));
    // The cast gives access to the form's own register, and a null result covers both a window
    // that did not open and one of another class.
    auto* first =
        qobject_cast<orgs::TOrgForm*>(w->actions()->openFormOf(orgs::TOrgForm::staticMetaObject));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("واحدهاي سازماني"));
    EXPECT_EQ(first->reg().list().recordCount(), 10); // the alive, active units of 1301
    w->actions()->execute(QStringLiteral("ActOrgs"));
    EXPECT_EQ(w->actions()->openFormOf(orgs::TOrgForm::staticMetaObject), first);
}

TEST_P(MainActionsTest, TableBuilderImportsTheTableChosenInTheListChooser)
{
    // A table made directly in the database is unknown to the program's own table list, which is
    // what the import chooser offers.
    a().exec(QStringLiteral("CREATE TABLE t_chosen (id INTEGER PRIMARY KEY, region_id INTEGER)"));
    auto w = window(Who::Admin);
    w->actions()->execute(QStringLiteral("cmdCreateTable"));
    auto* form = qobject_cast<orgs::TFrmCreateTable*>(
        w->actions()->openFormOf(orgs::TFrmCreateTable::staticMetaObject));
    ASSERT_TRUE(form);
    // The MDI area wraps the form in a sub-window, so the maximised state is found on the parent.
    EXPECT_TRUE(qobject_cast<QMdiSubWindow*>(form->parentWidget())->isMaximized());
    // The chooser: pick the table and accept; then the notice.
    QStringList offered;
    // One timer serves two dialogs in a row: it keeps running after the chooser and stops at the
    // notice that follows.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, &offered] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal->property("rzSeen").toBool()) return;
        // The queued click takes effect later than the next tick may come. The mark keeps the same
        // dialog from being handled, and clicked, a second time.
        modal->setProperty("rzSeen", true);
        if (auto* chooser = qobject_cast<shell::TSelectFrm*>(modal)) {
            for (int i = 0; i < chooser->List->count(); ++i) {
                offered << chooser->List->item(i)->text();
                // The loop runs on after the match, so the collected list is complete for the
                // checks below.
                if (offered.last() == QLatin1String("t_chosen")) chooser->List->setCurrentRow(i);
            }
        } else {
            timer->stop();
            timer->deleteLater();
        }
        for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
            if (b->text() == QStringLiteral("تاييد")) {
                QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
                return;
            }
        modal->close();
    });
    timer->start(10);
    form->btnImport->click();
    // A table the program already knows, such as b_orgs, is not offered again.
    EXPECT_TRUE(offered.contains(QStringLiteral("t_chosen")));
    EXPECT_FALSE(offered.contains(QStringLiteral("b_orgs")));
    // The import also records the columns, and region_id gets a Persian title instead of its raw
    // name.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT f.field_title FROM al_fields f JOIN al_tables t "
                                        "ON t.id = f.table_id WHERE t.table_name = 't_chosen' "
                                        "AND f.field_name = 'region_id'"))
                  .toString(),
              QStringLiteral("سازمان"));
}

TEST_P(MainActionsTest, SqlConsoleOpensMaximisedAfterTheMaintenanceCode)
{
    auto w = window(Who::Maintenance);
    // Even the maintenance login is asked for the code, so the answer is armed here as well.
    answerModal(QStringLiteral("تاييد"), rztest::demo::kMaintenanceCode);
    w->actions()->execute(QStringLiteral("actSQL1"));
    auto* console =
        qobject_cast<orgs::TSQLFrm*>(w->actions()->openFormOf(orgs::TSQLFrm::staticMetaObject));
    ASSERT_TRUE(console);
    EXPECT_EQ(console->windowTitle(), QStringLiteral("فرم SQL"));
    EXPECT_TRUE(qobject_cast<QMdiSubWindow*>(console->parentWidget())->isMaximized());

    // Persian captions, each action with the key that runs it.
    QStringList captions;
    // The object tabs are read before the result tabs, which fixes the order of the six captions
    // expected below.
    for (QTabWidget* tabs : {console->ObjectTabs, console->ResultTabs})
        for (int i = 0; i < tabs->count(); ++i)
            captions << tabs->tabText(i);
    EXPECT_EQ(captions, QStringList({QStringLiteral("جدولها"), QStringLiteral("نماها"),
                                     QStringLiteral("توابع"), QStringLiteral("رويه ها"),
                                     QStringLiteral("نتيجه"), QStringLiteral("سابقه اجرا")}));
    EXPECT_EQ(console->ActRun->text(), QStringLiteral("اجرا (F5)"));
    EXPECT_EQ(console->ActExecute->text(), QStringLiteral("اجراي دستور (Ctrl+F5)"));
    w->resize(1366, 768);
    w->show();
    w->activateWindow();
    // Key presses reach the editor and its shortcuts only in an active window, so going on without
    // one would fail for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    console->Editor->setFocus();
    // No unit has the id -1, so the statement runs and reports 0 rows while the demo data stays as
    // it is.
    console->Editor->setPlainText(QStringLiteral("UPDATE b_orgs SET name = name WHERE id = -1"));
    {
        ModalAnswers answers;
        // Ctrl+F5 runs a statement that returns no rows and answers with a count; F5 alone, used
        // below, runs a query and fills the result.
        QTest::keyClick(console->Editor, Qt::Key_F5, Qt::ControlModifier);
        EXPECT_EQ(answers.messages(), QStringList(QStringLiteral("0 رديف تغيير كرد")));
    }
    // The message took the focus; the user comes back to the editor.
    QApplication::setActiveWindow(w.get());
    console->Editor->setFocus();
    console->Editor->setPlainText(QStringLiteral("SELECT 7 AS seven"));
    QTest::keyClick(console->Editor, Qt::Key_F5);
    // A query that failed leaves the dataset closed, so the console's log is printed to show the
    // database's own message.
    ASSERT_TRUE(console->Query->isActive()) << console->Log->toPlainText().toStdString();
    EXPECT_EQ(console->Query->value(0, 0).toInt(), 7);
}
