/*
 * Opens the roles, access elements and users windows by triggering the main window's actions, then
 * works them through their own widgets and data set. What a test changes is checked twice: in the
 * window, and by a count read from the database through a(). The users window is opened before the
 * role is made, so the first test shows that an already open window picks the role up.
 */
#include "core/data_set.h"
#include "shell/access_elements_form.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"
#include "shell/roles_units_form.h"
#include "shell/users_form.h"
#include "support/db_fixture.h"
#include "support/main_window_fixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTreeWidget>

using namespace rztest;

namespace
{

class RolesWindowsTest : public DemoMainWindowTest
{
protected:
    std::unique_ptr<shell::Tadmin> adminWindow() { return shownAt1366(); }
};
RZ_INSTANTIATE_DB_TEST(RolesWindowsTest);

// Every caption of a tree shows whole.
void expectWholeCaptions(QTreeWidget* tree)
{
    ASSERT_NE(tree, nullptr);
    // sizeHintForColumn is public in QAbstractItemView but protected in QTreeView, hence the base
    // pointer.
    const QAbstractItemView* view = tree;
    EXPECT_GE(tree->columnWidth(0), view->sizeHintForColumn(0));
}

// The roles editor and the access elements open maximised with whole captions; a role made in
// the roles editor is offered at once by the open users window.
TEST_P(RolesWindowsTest, RoleWindowsOpenMaximisedAndANewRoleIsOfferedAtOnce)
{
    auto w = adminWindow();
    w->actions()->action(QStringLiteral("ActUsersRoles"))->trigger();
    auto* users = opened<shell::TFrmusersroles>(*w);
    ASSERT_NE(users, nullptr);
    for (const char* name : {"ActSecurityUnits", "ActRolesUnits"}) {
        w->actions()->action(QLatin1String(name))->trigger();
        QMdiSubWindow* sub = w->mdiArea()->activeSubWindow();
        ASSERT_NE(sub, nullptr) << name;
        EXPECT_TRUE(sub->isMaximized()) << name;
    }
    auto* roles = opened<shell::TFrmRolesUnits>(*w);
    ASSERT_NE(roles, nullptr);
    // Lets pending layout and resize events run before the column widths are measured.
    QTest::qWait(20);
    expectWholeCaptions(roles->tree);
    expectWholeCaptions(opened<shell::TFrmSecurityUnits>(*w)->tree);

    DataSet& list = *roles->QRoles;
    list.insert();
    list.set(QStringLiteral("name"), QStringLiteral("نقش تازه"));
    // The count below finds the row only once post() has written it.
    list.post();
    ASSERT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_roles WHERE name = 'نقش تازه'")).toInt(),
        1);

    // The list is opened as a user would open it, without reopening the users window; findText
    // gives -1 for a missing caption.
    users->cmbRole->showPopup();
    EXPECT_GE(users->cmbRole->findText(QStringLiteral("نقش تازه")), 0);
    users->cmbRole->hidePopup();
}

} // namespace

// Ctrl+W saves the element being written in the access elements window inside the main window.
TEST_P(RolesWindowsTest, CtrlWSavesTheElementInsideTheMainWindow)
{
    auto w = adminWindow();
    // Keyboard focus needs an active window, so this comes before edtName asks for focus.
    QApplication::setActiveWindow(w.get());
    w->actions()->action(QStringLiteral("ActSecurityUnits"))->trigger();
    auto* form = opened<shell::TFrmSecurityUnits>(*w);
    ASSERT_NE(form, nullptr);
    QTest::qWait(20);
    form->newClick();
    ASSERT_EQ(form->mode(), shell::TFrmSecurityUnits::New);
    form->edtCode->setText(QStringLiteral("502"));
    form->edtName->setText(QStringLiteral("عنصر با كليد"));
    form->edtName->setFocus();
    // The key goes to the field being edited; leaving New for Browsing and the row with code 502
    // together show the save.
    QTest::keyClick(form->edtName, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(form->mode(), shell::TFrmSecurityUnits::Browsing);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_units WHERE code = 502")).toInt(),
              1);
    EXPECT_TRUE(form->isVisible()) << "the window stays open";
}
