#include "core/abort.h"
#include "core/access.h"
#include "core/data_set.h"
#include "core/region_scope.h"
#include "logged_window.h"
#include "shell/access_elements_logic.h"
#include "shell/all_parameters_form.h"
#include "shell/backup_form.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"
#include "shell/maintenance/database_maintenance.h"
#include "shell/maintenance/maintenance_texts.h"
#include "shell/maintenance_commands.h"
#include "shell/ribbon_bar.h"
#include "shell/roles_units_form.h"
#include "shell/side_group_bar.h"
#include "shell/users_form.h"
#include "shell/users_logic.h"
#include "support/grid_typing.h"
#include "support/role_users.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/search_dialog.h"

#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

using namespace rztest;

namespace
{

// Users of region 1302 whose one role holds exactly the access units named, logged in through
// the real login, beside the demo's administrator and the clerk of region 1301.
class RegionRankTest : public LoggedWindowTest
{
protected:
    // A user with a role of its own that grants `units`, in `regions`; password "pw".
    int makeUser(const QString& code, const QList<int>& units, const QList<int>& regions = {1302})
    {
        return makeRoleUser(a(), 100 + ++m_made, code, units, regions);
    }
    foundation::Session regionUser(const QString& code, int unit)
    {
        const foundation::Session s = login(code, QStringLiteral("pw"), 1302);
        EXPECT_EQ(s.RegionId, 1302);
        EXPECT_FALSE(s.IsAdmin);
        EXPECT_TRUE(foundation::HasAccess(a(), s, unit));
        return s;
    }
    // The main window at 1366x768 after the real login, with its surfaces built.
    std::unique_ptr<shell::Tadmin> window(const QString& user, const QString& password, int region)
    {
        return loggedWindow(user, password, region);
    }
    // Every item of the menu, the ribbon and the side bar that stands for the command.
    static QList<QAction*> surfaceItems(shell::Tadmin& w, const QString& name)
    {
        QList<QAction*> out;
        std::function<void(const QList<QAction*>&)> collect = [&](const QList<QAction*>& list) {
            for (QAction* act : list) {
                if (act->menu()) collect(act->menu()->actions());
                if (act->objectName() == name) out << act;
            }
        };
        collect(w.menuBar()->actions());
        for (QToolBar* bar : w.actions()->ribbon()->findChildren<QToolBar*>())
            collect(bar->actions());
        shell::SideGroupBar* side = w.actions()->sideBar();
        for (const QString& group : side->groupTitles())
            if (side->isGroupVisible(group)) collect(side->shownActions(group));
        return out;
    }
    static bool offered(shell::Tadmin& w, const QString& name)
    {
        for (QAction* act : surfaceItems(w, name))
            if (act->isVisible() && act->isEnabled()) return true;
        return false;
    }
    static int rowOf(DataSet& set, const QString& field, const QVariant& value)
    {
        for (int r = 0; r < set.recordCount(); ++r)
            if (set.value(r, set.fieldIndex(field)) == value) return r;
        return -1;
    }
    static QString refusal(const std::function<void()>& act)
    {
        try {
            act();
        } catch (const Abort& e) {
            return e.message();
        }
        return QStringLiteral("<accepted>");
    }
    int count(const QString& sql, const QVariantList& values = {})
    {
        return a().scalar(sql, values).toInt();
    }
    QString passwordOf(int user)
    {
        return a()
            .scalar(QStringLiteral("SELECT password FROM al_users WHERE id = ?"), {user})
            .toString();
    }

    int m_made = 0;
};
RZ_INSTANTIATE_DB_TEST(RegionRankTest);

} // namespace

// Restore and the copy of the whole database are offered to the administrator alone: a region
// user who holds their units finds them on no surface, and the commands refuse him anyway.
TEST_P(RegionRankTest, RestoreAndWholeCopyAreTheAdministratorsOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("rank.bak"));
    shell::maintenance::backupDatabase(a().settings(), file);
    const QString adminHash = passwordOf(demo::kAdmin);
    const QStringList commands = {QStringLiteral("ActRestore"), QStringLiteral("ActBackup")};
    for (const int unit : {908, 909}) {
        SCOPED_TRACE(unit);
        const QString code = QStringLiteral("k1302_%1").arg(unit);
        makeUser(code, {unit});
        const foundation::Session s = regionUser(code, unit);
        ModalAnswers answers;
        answers.files << file << file;
        {
            auto w = window(code, QStringLiteral("pw"), 1302);
            for (const QString& name : commands) {
                EXPECT_FALSE(w->actions()->action(name)->isVisible()) << name.toStdString();
                EXPECT_FALSE(offered(*w, name)) << name.toStdString();
                w->actions()->execute(name);
            }
            EXPECT_TRUE(w->mdiArea()->subWindowList().isEmpty());
        }
        EXPECT_EQ(answers.fileDialogs, 0);
        EXPECT_TRUE(answers.seen.isEmpty());

        // Called anyway, each refuses before it asks for a file.
        EXPECT_EQ(shell::restoreDatabaseCommand(a(), s, nullptr, {}),
                  shell::CommandOutcome::Cancelled);
        EXPECT_EQ(answers.fileDialogs, 0);
        ASSERT_EQ(answers.seen.size(), 1);
        EXPECT_TRUE(answers.seen[0].text.contains(QStringLiteral("تنها توسط مدير سيستم")));
        const QString copy = file + QStringLiteral(".copy");
        {
            shell::TBackupFrm form(a(), s);
            form.show();
            auto* path = form.findChild<QLineEdit*>(QStringLiteral("pathEdit"));
            ASSERT_NE(path, nullptr);
            path->setText(copy);
            QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("okButton")),
                              Qt::LeftButton);
        }
        EXPECT_FALSE(QFile::exists(copy));
        EXPECT_EQ(answers.seen.size(), 2);
        EXPECT_EQ(passwordOf(demo::kAdmin), adminHash);
    }

    // The administrator has both, and the restore asks first, naming the file and the whole
    // database; "No" replaces nothing.
    auto w = window(QStringLiteral("admin"), QStringLiteral("admin"), demo::kRegion);
    for (const QString& name : commands) {
        EXPECT_TRUE(w->actions()->action(name)->isVisible()) << name.toStdString();
        EXPECT_TRUE(offered(*w, name)) << name.toStdString();
    }
    const foundation::Session admin = this->admin();
    a().exec(QStringLiteral("UPDATE al_users SET name = ? WHERE id = ?"),
             {QStringLiteral("پس از پشتيبان"), demo::kClerk});
    ModalAnswers answers;
    answers.files << file;
    answers.answers << QStringLiteral("No");
    EXPECT_EQ(shell::restoreDatabaseCommand(a(), admin, nullptr, {}),
              shell::CommandOutcome::Cancelled);
    ASSERT_EQ(answers.seen.size(), 1);
    EXPECT_TRUE(answers.seen[0].text.contains(file));
    EXPECT_TRUE(answers.seen[0].text.contains(QStringLiteral("كل پايگاه داده")));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT name FROM al_users WHERE id = ?"), {demo::kClerk})
                  .toString(),
              QStringLiteral("پس از پشتيبان"));
}

// A region user with the users window sees and changes only the users of his own regions, and
// gives none of them (nor himself) a region, role or rank beyond his own.
TEST_P(RegionRankTest, UsersWindowKeepsToTheSessionUsersRegionsAndUnits)
{
    const int self = makeUser(QStringLiteral("k1302"), {11});
    const int mate = makeUser(QStringLiteral("k1302b"), {11});
    const int both = makeUser(QStringLiteral("k1302c"), {11}, {1301, 1302});
    const foundation::Session s = regionUser(QStringLiteral("k1302"), 11);
    const QString clerkHash = passwordOf(demo::kClerk);

    ModalAnswers answers;
    auto w = window(QStringLiteral("k1302"), QStringLiteral("pw"), 1302);
    w->actions()->execute(QStringLiteral("ActUsersRoles"));
    auto* form = opened<shell::TFrmusersroles>(*w);
    ASSERT_NE(form, nullptr);
    QStringList listed;
    for (int r = 0; r < form->QUsers->recordCount(); ++r)
        listed << form->QUsers->value(r, form->QUsers->fieldIndex(QStringLiteral("usercode")))
                      .toString();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("k1302"), QStringLiteral("k1302b")}));

    // A user coded "manager" (every region), however it is typed, is refused.
    for (const QString& code :
         {QStringLiteral("manager"), QStringLiteral("Manager"), QStringLiteral("m\u0430nager")}) {
        SCOPED_TRACE(code.toStdString());
        const int before = count(QStringLiteral("SELECT COUNT(*) FROM al_users"));
        answers.seen.clear();
        QTest::mouseClick(form->navUsers->button(DataNavigator::Insert), Qt::LeftButton);
        const int row = form->QUsers->recNo();
        typeIntoGridCell(form->gridUsers, row, QStringLiteral("usercode"), code);
        typeIntoGridCell(form->gridUsers, row, QStringLiteral("name"),
                         QStringLiteral("مدير استان"));
        QTest::mouseClick(form->navUsers->button(DataNavigator::Post), Qt::LeftButton);
        EXPECT_EQ(answers.seen.size(), 1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_users")), before);
        QTest::mouseClick(form->navUsers->button(DataNavigator::Cancel), Qt::LeftButton);
    }
    // Nor is a user renamed to it.
    answers.seen.clear();
    const int mateRow = rowOf(*form->QUsers, QStringLiteral("id"), mate);
    ASSERT_GE(mateRow, 0);
    typeIntoGridCell(form->gridUsers, mateRow, QStringLiteral("usercode"),
                     QStringLiteral("MANAGER"));
    QTest::mouseClick(form->navUsers->button(DataNavigator::Post), Qt::LeftButton);
    EXPECT_EQ(answers.seen.size(), 1);
    QTest::mouseClick(form->navUsers->button(DataNavigator::Cancel), Qt::LeftButton);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_users WHERE lower(usercode) = "
                                   "'manager'")),
              0);

    // The roles page offers only roles that grant nothing beyond his own units.
    clickGridCell(form->gridUsers, rowOf(*form->QUsers, QStringLiteral("id"), mate),
                  QStringLiteral("usercode"));
    QTabBar* tabs = form->pages->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    EXPECT_EQ(form->cmbRole->findData(1), -1) << "the clerk's role of region 1301";
    EXPECT_GE(form->cmbRole->findData(self), 0);
    // The regions page offers only his regions.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    EXPECT_EQ(form->gridCandidates->rowCount(), 0);

    // What the window does not offer, its logic refuses.
    const shell::UsersAdmin users(a(), m_passwords, s);
    shell::UserRoleValues clerkRole{{}, mate, 1, QDateTime::currentDateTime()};
    const auto refused = [&](const std::function<void()>& act) {
        return refusal(act) != QStringLiteral("<accepted>");
    };
    EXPECT_TRUE(refused([&] { users.checkUserRole(clerkRole, mate, true); }));
    shell::UserRoleValues ownRole{{}, self, 1, QDateTime::currentDateTime()};
    EXPECT_TRUE(refused([&] { users.checkUserRole(ownRole, self, true); }));
    EXPECT_TRUE(refused([&] { users.addRegion(self, 1301); }));
    EXPECT_TRUE(refused([&] { users.addRegion(mate, 1301); }));
    EXPECT_TRUE(refused([&] { users.addRegion(mate, 0); }));
    EXPECT_TRUE(refused([&] { users.resetPassword(demo::kClerk, QStringLiteral("karbar1")); }));
    EXPECT_TRUE(refused([&] { users.resetPassword(both, QStringLiteral("k1302c")); }));
    EXPECT_TRUE(refused([&] { users.deleteUser(demo::kClerk); }));
    EXPECT_TRUE(refused([&] {
        users.saveUser({demo::kClerk, QStringLiteral("karbar1"), QStringLiteral("تغيير"), {}}, {});
    }));
    EXPECT_TRUE(refused([&] {
        users.saveUser({{}, QStringLiteral("manager"), QStringLiteral("مدير"), {}}, {});
    }));
    EXPECT_EQ(passwordOf(demo::kClerk), clerkHash);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_user_regions WHERE region_id = 1301 "
                                   "AND user_id IN (?, ?)"),
                    {self, mate}),
              0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_usersroles WHERE role_id = 1")), 1);

    // His own region's user he still serves: a role of his units, and his region.
    shell::UserRoleValues given{{}, mate, self, QDateTime::currentDateTime()};
    EXPECT_EQ(refusal([&] { users.checkUserRole(given, mate, true); }),
              QStringLiteral("<accepted>"));
    EXPECT_EQ(refusal([&] { users.resetPassword(mate, QStringLiteral("k1302b")); }),
              QStringLiteral("<accepted>"));

    // The administrator keeps everything.
    const foundation::Session admin = this->admin();
    const shell::UsersAdmin all(a(), m_passwords, admin);
    EXPECT_NO_THROW(all.addRegion(mate, 1301));
    EXPECT_NO_THROW(all.resetPassword(demo::kClerk, QStringLiteral("karbar1")));
    EXPECT_NO_THROW(all.saveUser({{}, QStringLiteral("manager"), QStringLiteral("مدير"), {}}, {}));
}

// A region user with the roles editor cannot change a role a user of another region holds, nor
// grant a unit his own roles do not grant.
TEST_P(RegionRankTest, RolesEditorKeepsToTheSessionUsersRegionsAndUnits)
{
    makeUser(QStringLiteral("k1302"), {13});
    // A role held in region 1302 alone, which he may change.
    const int mate = makeUser(QStringLiteral("k1302b"), {});
    const foundation::Session s = regionUser(QStringLiteral("k1302"), 13);
    const int clerkRoleUnits = count(QStringLiteral("SELECT COUNT(*) FROM al_rolesunits WHERE "
                                                    "role_id = 1 AND hasaccess = 1"));

    ModalAnswers answers;
    auto w = window(QStringLiteral("k1302"), QStringLiteral("pw"), 1302);
    w->actions()->execute(QStringLiteral("ActRolesUnits"));
    auto* form = opened<shell::TFrmRolesUnits>(*w);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->QRoles->locate(QStringLiteral("id"), 1));
    form->editClick();
    EXPECT_FALSE(form->editing());
    ASSERT_EQ(answers.seen.size(), 1);
    EXPECT_TRUE(answers.seen[0].text.contains(QStringLiteral("مناطق ديگر")));

    // On his region's role, 4105 cannot be ticked; 13, his own, can.
    ASSERT_TRUE(form->QRoles->locate(QStringLiteral("id"), mate));
    form->editClick();
    ASSERT_TRUE(form->editing());
    QTreeWidgetItem* all = nullptr;
    QTreeWidgetItem* roles = nullptr;
    for (QTreeWidgetItemIterator it(form->tree); *it; ++it) {
        const int id = (*it)->data(0, Qt::UserRole).toInt();
        if (id == count(QStringLiteral("SELECT id FROM al_units WHERE code = 4105"))) all = *it;
        if (id == count(QStringLiteral("SELECT id FROM al_units WHERE code = 13"))) roles = *it;
    }
    ASSERT_NE(all, nullptr);
    ASSERT_NE(roles, nullptr);
    EXPECT_FALSE(all->flags() & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(roles->flags() & Qt::ItemIsUserCheckable);
    roles->setCheckState(0, Qt::Checked);
    form->okClick();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_rolesunits ru JOIN al_units u ON "
                                   "u.id = ru.unit_id WHERE ru.role_id = ? AND ru.hasaccess = 1"),
                    {mate}),
              1);

    // What the window does not offer, its logic refuses.
    const shell::RoleGrants grants(a(), s);
    const QList<int> tree = form->elementIds();
    const int unit4105 = count(QStringLiteral("SELECT id FROM al_units WHERE code = 4105"));
    QSet<int> clerkTicks = grants.grantedElements(1);
    const QString taken =
        refusal([&] { grants.saveRoleUnits(1, tree, clerkTicks + QSet{unit4105}); });
    EXPECT_TRUE(taken.contains(QStringLiteral("مناطق ديگر"))) << taken.toStdString();
    EXPECT_NE(refusal([&] { grants.saveRoleUnits(1, tree, {}); }), QStringLiteral("<accepted>"));
    EXPECT_NE(refusal([&] { grants.deleteRole(1); }), QStringLiteral("<accepted>"));
    const QString granted = refusal([&] { grants.saveRoleUnits(mate, tree, {unit4105}); });
    EXPECT_TRUE(granted.contains(QStringLiteral("4105"))) << granted.toStdString();
    // Renaming the clerk's role in the grid is refused too.
    answers.seen.clear();
    ASSERT_TRUE(form->QRoles->locate(QStringLiteral("id"), 1));
    form->QRoles->edit();
    form->QRoles->set(QStringLiteral("name"), QStringLiteral("نام ديگر"));
    EXPECT_THROW(form->QRoles->post(), Abort);
    form->QRoles->cancel();

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_roles WHERE id = 1 AND name = ?"),
                    {QStringLiteral("كاربر ناحيه")}),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_rolesunits WHERE role_id = 1 AND "
                                   "hasaccess = 1")),
              clerkRoleUnits);
    EXPECT_FALSE(foundation::HasAccess(a(), clerk(), foundation::AllRegionsUnit));

    // The administrator keeps everything.
    const foundation::Session admin = this->admin();
    const shell::RoleGrants every(a(), admin);
    EXPECT_NO_THROW(every.saveRoleUnits(1, tree, clerkTicks + QSet{unit4105}));
    EXPECT_TRUE(foundation::HasAccess(a(), clerk(), foundation::AllRegionsUnit));
}

// The school year and the statistics period belong to the whole database: read-only for a
// region user with the parameters window, refused in the save; the administrator and the
// province's manager change them.
TEST_P(RegionRankTest, YearAndPeriodAreTheAdministratorsAndTheManagers)
{
    makeUser(QStringLiteral("k1302"), {7});
    makeUser(QStringLiteral("manager"), {7}, {1301, 1302});
    const foundation::Session s = regionUser(QStringLiteral("k1302"), 7);
    a().exec(QStringLiteral("UPDATE b_significations_head SET isconfirmed = 1 WHERE year_id = ?"),
             {s.YearId});
    const QString confirmed = QStringLiteral(
        "SELECT COUNT(*) FROM b_significations_head WHERE isconfirmed = 1 AND region_id = 1301 "
        "AND year_id = ?");
    const int before = count(confirmed, {s.YearId});
    ASSERT_GT(before, 0);
    const QString period = QStringLiteral(
        "SELECT paramvalue FROM al_parameters WHERE paramname = 'THISYEARSTATISTIC'");
    const QString stored = a().scalar(period).toString();
    const int other = count(QStringLiteral("SELECT MIN(id) FROM b_statistic_types WHERE active = 1 "
                                           "AND id <> ?"),
                            {s.StatisticId});
    ASSERT_GT(other, 0);

    bool yearEnabled = true;
    bool periodEnabled = true;
    onModal<shell::TfrmAllParameters>([&](shell::TfrmAllParameters* f) {
        yearEnabled = f->YearList->isEnabled();
        periodEnabled = f->StatisticsList->isEnabled();
        QTest::mouseClick(f->btnCancel, Qt::LeftButton);
    });
    {
        auto w = window(QStringLiteral("k1302"), QStringLiteral("pw"), 1302);
        w->actions()->execute(QStringLiteral("ActAllParameters"));
        EXPECT_FALSE(w->terminated());
    }
    EXPECT_FALSE(yearEnabled);
    EXPECT_FALSE(periodEnabled);

    // Sent anyway, the change is refused before anything is written.
    const QString refusedText = refusal([&] {
        shell::saveAllParameters(a(), s, QStringLiteral("1"), s.YearId, other, true, nullptr);
    });
    EXPECT_EQ(refusedText, shell::yearAndPeriodRefusal());
    EXPECT_NE(refusal([&] { shell::markYearChosen(a(), s, s.YearId); }),
              QStringLiteral("<accepted>"));
    EXPECT_EQ(a().scalar(period).toString(), stored);
    EXPECT_EQ(count(confirmed, {s.YearId}), before);
    // Saving what is stored is his to do.
    EXPECT_NO_THROW(shell::saveAllParameters(a(), s, QStringLiteral("1"), s.YearId, s.StatisticId,
                                             false, nullptr));

    // The manager (every region) changes them.
    const foundation::Session manager =
        login(QStringLiteral("manager"), QStringLiteral("pw"), 1302);
    ASSERT_EQ(manager.RegionIdText, QStringLiteral("0"));
    const auto r = shell::saveAllParameters(a(), manager, QStringLiteral("1"), manager.YearId,
                                            other, true, nullptr);
    EXPECT_TRUE(r.confirmationsReset);
    EXPECT_EQ(a().scalar(period).toString(), QString::number(other));
    EXPECT_EQ(count(confirmed, {s.YearId}), 0);
    // And the administrator.
    const foundation::Session admin = this->admin();
    EXPECT_NO_THROW(shell::saveAllParameters(a(), admin, QStringLiteral("1"), admin.YearId,
                                             admin.StatisticId, true, nullptr));
}

// In the roles editor a region user changes, empties or deletes no role that a user he may not
// change holds: a richer user of his own region, a user of no region, the administrator.
TEST_P(RegionRankTest, RolesOfUsersBeyondHimStayAsTheyAre)
{
    makeUser(QStringLiteral("k1302"), {13});
    const int rich = makeUser(QStringLiteral("k1302r"), {11, 12, 13, 14, 20});
    const int bare = makeUser(QStringLiteral("k1302n"), {}, {});
    const int held = makeUser(QStringLiteral("k1302h"), {});
    // The administrator holds the role too.
    a().exec(QStringLiteral("INSERT INTO al_usersroles (id, user_id, role_id) VALUES (?, ?, ?)"),
             {300, demo::kAdmin, held});
    const foundation::Session s = regionUser(QStringLiteral("k1302"), 13);
    const QString grantsOf =
        QStringLiteral("SELECT COUNT(*) FROM al_rolesunits WHERE role_id = ? AND hasaccess = 1");

    ModalAnswers answers;
    auto w = window(QStringLiteral("k1302"), QStringLiteral("pw"), 1302);
    w->actions()->execute(QStringLiteral("ActRolesUnits"));
    auto* form = opened<shell::TFrmRolesUnits>(*w);
    ASSERT_NE(form, nullptr);
    const shell::RoleGrants grants(a(), s);
    for (const int role : {rich, bare, held}) {
        SCOPED_TRACE(role);
        const int units = count(grantsOf, {role});
        answers.seen.clear();
        ASSERT_TRUE(form->QRoles->locate(QStringLiteral("id"), role));
        form->editClick();
        EXPECT_FALSE(form->editing());
        EXPECT_EQ(answers.seen.size(), 1);
        // Deleted with the navigator's button, as a user deletes it.
        answers.seen.clear();
        QTest::mouseClick(form->navRoles->button(DataNavigator::Delete), Qt::LeftButton);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_roles WHERE id = ?"), {role}), 1);
        EXPECT_FALSE(answers.seen.isEmpty());
        // Sent anyway, emptying and deleting are refused.
        EXPECT_NE(refusal([&] { grants.saveRoleUnits(role, form->elementIds(), {}); }),
                  QStringLiteral("<accepted>"));
        EXPECT_NE(refusal([&] { grants.deleteRole(role); }), QStringLiteral("<accepted>"));
        EXPECT_EQ(count(grantsOf, {role}), units);
    }
    // A role of a user within his rank stays his to change.
    const int mate = makeUser(QStringLiteral("k1302m"), {13});
    EXPECT_EQ(refusal([&] { grants.saveRoleUnits(mate, form->elementIds(), {}); }),
              QStringLiteral("<accepted>"));
}

// A user of no region (his regions removed, or none given yet) is the administrator's alone: no
// region's holder of the users window sees or changes him. A user made in the window by a region
// user belongs to that user's region at once.
TEST_P(RegionRankTest, UsersOfNoRegionAreTheAdministratorsAlone)
{
    makeUser(QStringLiteral("k1302"), {11});
    const int bare = makeUser(QStringLiteral("k1302n"), {}, {});
    const foundation::Session s = regionUser(QStringLiteral("k1302"), 11);
    const QString bareHash = passwordOf(bare);

    ModalAnswers answers;
    auto w = window(QStringLiteral("k1302"), QStringLiteral("pw"), 1302);
    w->actions()->execute(QStringLiteral("ActUsersRoles"));
    auto* form = opened<shell::TFrmusersroles>(*w);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(rowOf(*form->QUsers, QStringLiteral("id"), bare), -1);

    const shell::UsersAdmin users(a(), m_passwords, s);
    EXPECT_NE(refusal([&] { users.resetPassword(bare, QStringLiteral("k1302n")); }),
              QStringLiteral("<accepted>"));
    EXPECT_NE(refusal([&] { users.addRegion(bare, 1302); }), QStringLiteral("<accepted>"));
    shell::UserRoleValues role{{}, bare, 100 + 1, QDateTime::currentDateTime()};
    EXPECT_NE(refusal([&] { users.checkUserRole(role, bare, true); }),
              QStringLiteral("<accepted>"));
    EXPECT_EQ(passwordOf(bare), bareHash);
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM al_user_regions WHERE user_id = ?"), {bare}), 0);

    // A user he makes in the window is of his region, listed, and his to change.
    answers.seen.clear();
    QTest::mouseClick(form->navUsers->button(DataNavigator::Insert), Qt::LeftButton);
    const int row = form->QUsers->recNo();
    typeIntoGridCell(form->gridUsers, row, QStringLiteral("usercode"), QStringLiteral("k1302new"));
    typeIntoGridCell(form->gridUsers, row, QStringLiteral("name"), QStringLiteral("كاربر تازه"));
    QTest::mouseClick(form->navUsers->button(DataNavigator::Post), Qt::LeftButton);
    EXPECT_TRUE(answers.seen.isEmpty());
    const int made = count(QStringLiteral("SELECT id FROM al_users WHERE usercode = 'k1302new'"));
    ASSERT_GT(made, 0);
    EXPECT_EQ(
        count(QStringLiteral("SELECT region_id FROM al_user_regions WHERE user_id = ?"), {made}),
        1302);
    EXPECT_EQ(refusal([&] { users.resetPassword(made, QStringLiteral("k1302new")); }),
              QStringLiteral("<accepted>"));

    // The administrator sees and serves him.
    const foundation::Session admin = this->admin();
    const shell::UsersAdmin all(a(), m_passwords, admin);
    EXPECT_NO_THROW(all.resetPassword(bare, QStringLiteral("k1302n")));
    EXPECT_NO_THROW(all.addRegion(bare, 1302));
}

// A right withdrawn (or the user deleted) while the users or roles window is open stops the
// window's next save and delete.
TEST_P(RegionRankTest, WithdrawnRightsStopTheOpenWindowsWrites)
{
    const int self = makeUser(QStringLiteral("k1302"), {11, 13});
    const int mate = makeUser(QStringLiteral("k1302b"), {});
    regionUser(QStringLiteral("k1302"), 11);
    ModalAnswers answers;
    auto w = window(QStringLiteral("k1302"), QStringLiteral("pw"), 1302);
    w->actions()->execute(QStringLiteral("ActUsersRoles"));
    w->actions()->execute(QStringLiteral("ActRolesUnits"));
    auto* users = opened<shell::TFrmusersroles>(*w);
    auto* roles = opened<shell::TFrmRolesUnits>(*w);
    ASSERT_NE(users, nullptr);
    ASSERT_NE(roles, nullptr);
    const QString userCount = QStringLiteral("SELECT COUNT(*) FROM al_users");
    const QString roleCount = QStringLiteral("SELECT COUNT(*) FROM al_roles");
    const auto withdraw = [&](int unit) {
        a().exec(QStringLiteral("DELETE FROM al_rolesunits WHERE role_id = ? AND unit_id IN "
                                "(SELECT id FROM al_units WHERE code = ?)"),
                 {self, unit});
    };
    const auto tryWrites = [&](const char* when) {
        SCOPED_TRACE(when);
        const int usersBefore = count(userCount), rolesBefore = count(roleCount);
        // A new user typed and saved.
        answers.seen.clear();
        QApplication::setActiveWindow(w.get());
        QTest::mouseClick(users->navUsers->button(DataNavigator::Insert), Qt::LeftButton);
        const int row = users->QUsers->recNo();
        typeIntoGridCell(users->gridUsers, row, QStringLiteral("usercode"),
                         QStringLiteral("k1302x"));
        typeIntoGridCell(users->gridUsers, row, QStringLiteral("name"),
                         QStringLiteral("كاربر ديگر"));
        QTest::mouseClick(users->navUsers->button(DataNavigator::Post), Qt::LeftButton);
        EXPECT_EQ(answers.seen.size(), 1) << answers.texts().join(u'\n').toStdString();
        QTest::mouseClick(users->navUsers->button(DataNavigator::Cancel), Qt::LeftButton);
        EXPECT_EQ(count(userCount), usersBefore);
        // A user of his region deleted.
        answers.seen.clear();
        ASSERT_TRUE(users->QUsers->locate(QStringLiteral("id"), mate));
        QTest::mouseClick(users->navUsers->button(DataNavigator::Delete), Qt::LeftButton);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_users WHERE id = ?"), {mate}), 1);
        // A new role, a renamed one and a deleted one.
        answers.seen.clear();
        roles->QRoles->insert();
        roles->QRoles->set(QStringLiteral("name"), QStringLiteral("نقش تازه"));
        EXPECT_THROW(roles->QRoles->post(), Abort);
        roles->QRoles->cancel();
        EXPECT_EQ(count(roleCount), rolesBefore);
        ASSERT_TRUE(roles->QRoles->locate(QStringLiteral("id"), mate));
        EXPECT_NE(refusal([&] { shell::RoleGrants(a(), w->s).deleteRole(mate); }),
                  QStringLiteral("<accepted>"));
        EXPECT_EQ(count(roleCount), rolesBefore);
    };
    withdraw(11);
    withdraw(13);
    tryWrites("the units withdrawn");
    a().exec(QStringLiteral("DELETE FROM al_usersroles WHERE user_id = ?"), {self});
    a().exec(QStringLiteral("DELETE FROM al_user_regions WHERE user_id = ?"), {self});
    a().exec(QStringLiteral("DELETE FROM al_users WHERE id = ?"), {self});
    tryWrites("the user deleted");
}

// The users window's person picker offers the persons of the session's region alone, and a
// person of another region typed in is refused.
TEST_P(RegionRankTest, ThePersonPickerKeepsToTheSessionsRegion)
{
    makeUser(QStringLiteral("k1302"), {11});
    const int mate = makeUser(QStringLiteral("k1302b"), {});
    const foundation::Session s = regionUser(QStringLiteral("k1302"), 11);
    ASSERT_GT(count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_mna = 1301")), 0);
    ASSERT_GT(count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_mna = 1302")), 0);

    ModalAnswers answers;
    auto w = window(QStringLiteral("k1302"), QStringLiteral("pw"), 1302);
    w->actions()->execute(QStringLiteral("ActUsersRoles"));
    auto* form = opened<shell::TFrmusersroles>(*w);
    ASSERT_NE(form, nullptr);
    // What the picker's list shows when "..." is clicked.
    QStringList offered;
    answers.whileOpen = [&] {
        auto* dlg = qobject_cast<TFarsiSearchDLG*>(QApplication::activeModalWidget());
        if (!dlg) return;
        QAbstractItemModel* rows = dlg->grid()->model();
        while (rows->canFetchMore({}))
            rows->fetchMore({});
        for (int r = 0; r < rows->rowCount(); ++r)
            for (int c = 0; c < rows->columnCount(); ++c)
                offered << rows->index(r, c).data().toString();
    };
    ASSERT_TRUE(form->QUsers->locate(QStringLiteral("id"), mate));
    QToolButton* person = nullptr;
    for (QToolButton* b : form->findChildren<QToolButton*>())
        if (b->toolTip() == QStringLiteral("نام پرسنل")) person = b;
    ASSERT_NE(person, nullptr);
    QTest::mouseClick(person, Qt::LeftButton);
    ASSERT_FALSE(offered.isEmpty()) << answers.texts().join(u'/').toStdString();
    const db::Rows foreign = a().query(
        QStringLiteral("SELECT f_cod FROM p_master_1 WHERE f_mna = 1301 ORDER BY f_cod LIMIT 3"));
    for (int i = 0; i < foreign.size(); ++i)
        EXPECT_FALSE(offered.contains(foreign[i].text(QStringLiteral("f_cod"))));
    const QString own =
        a().scalar(QStringLiteral("SELECT MIN(f_cod) FROM p_master_1 WHERE f_mna = 1302"))
            .toString();
    EXPECT_TRUE(offered.contains(own));

    // A code of region 1301 typed into the row is refused at the save.
    answers.seen.clear();
    const int row = rowOf(*form->QUsers, QStringLiteral("id"), mate);
    typeIntoGridCell(form->gridUsers, row, QStringLiteral("personnel_id"),
                     foreign[0].text(QStringLiteral("f_cod")));
    QTest::mouseClick(form->navUsers->button(DataNavigator::Post), Qt::LeftButton);
    EXPECT_EQ(answers.seen.size(), 1);
    QTest::mouseClick(form->navUsers->button(DataNavigator::Cancel), Qt::LeftButton);
    EXPECT_TRUE(a().scalar(QStringLiteral("SELECT personnel_id FROM al_users WHERE id = ?"), {mate})
                    .isNull());
    (void)s;
}
