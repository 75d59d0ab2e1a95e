/*
 * Drives the user, role-grant and element windows against a live test database, entering data
 * through their grids, navigators, trees and dialogs and then checking the stored rows with SQL.
 * The fixture supplies the session, the password service and the connection a(), which the windows
 * share with the checks, so a saved edit can be queried at once. Modal dialogs block the call that
 * opens them, so whatever answers a dialog is set up before the click that raises it. Several
 * tests build on their own earlier steps, such as a posted user id or a current tree item, so the
 * order of statements matters.
 */
#include "core/data_set.h"
#include "core/password_service.h"
#include "core/session.h"
#include "db/connection.h"
#include "letters/modal_replies.h"
#include "modal_answerer.h"
#include "orgs/dict_fixture.h"
#include "shell/access_elements_form.h"
#include "shell/roles_units_form.h"
#include "shell/users_form.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"
#include "support/modal_answer.h"
#include "support/typing.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/search_dialog.h"
#include "widgets/search_edit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using namespace rztest;

// The session and password service are members, while the forms that receive them are locals of
// the test bodies, so both outlive the forms.
class UsersFormsTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone, so it has to
        // be tested here before the session is filled in.
        if (IsSkipped() || HasFatalFailure()) return;
        s.UserId = rztest::demo::kClerk;
        s.UserCode = QStringLiteral("karbar1");
        s.StateId = 1;
        s.IsAdmin = true; // the administrator's windows, opened as karbar1
    }
    // An empty result converts to 0, so a zero count and a query that yields no value look the
    // same.
    int count(const QString& sql, const QVariantList& p = {}) { return a().scalar(sql, p).toInt(); }
    // Writes through the grid's model at the data set's current record, so the navigator must
    // already stand on the row to change, for instance after Insert. An unknown field gives an
    // invalid index and fails the assertion, which leaves this helper but not the calling test.
    void setCell(DataGrid* grid, const char* field, const QVariant& v)
    {
        const QModelIndex i = grid->model()->index(grid->dataSet()->recNo(),
                                                   grid->columnOfField(QString::fromLatin1(field)));
        ASSERT_TRUE(grid->model()->setData(i, v));
    }
    foundation::Session s;
    foundation::PasswordService passwords;
};
RZ_INSTANTIATE_DB_TEST(UsersFormsTest);

TEST_P(UsersFormsTest, AddAUserGiveARoleAndResetThePassword)
{
    shell::TFrmusersroles form(a(), s, passwords);
    // The form lives on the stack; letting close delete it would destroy it a second time at the
    // end of the scope.
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.resize(900, 650);
    form.show();
    // The administrator is never listed.
    EXPECT_EQ(form.QUsers->recordCount(), 1);

    form.navUsers->click(DataNavigator::Insert);
    setCell(form.gridUsers, "usercode", QStringLiteral("karbar2"));
    setCell(form.gridUsers, "name", QStringLiteral("كاربر دوم"));
    form.pages->setCurrentIndex(1);
    // The text boxes are filled directly, without the formula dialog. The two texts differ on
    // purpose: the SQL one is what the orgsqlstr check below expects to find.
    form.units.farsi->setPlainText(QStringLiteral("[منطقه] = 1301"));
    form.units.sql->setPlainText(QStringLiteral("O.region_id = 1301"));
    // A single Post has to store both the user row and its limits row, as the two queries that
    // follow confirm.
    form.navUsers->click(DataNavigator::Post);
    const int id = form.QUsers->value(QStringLiteral("id")).toInt();
    // Later queries are keyed by this id. An empty value would convert to 0 and stop the test
    // here.
    ASSERT_GT(id, 3);
    EXPECT_EQ(count(QStringLiteral(
                        "SELECT COUNT(*) FROM al_users WHERE id = ? AND must_change_password = 1"),
                    {id}),
              1);
    EXPECT_EQ(a().scalar(QStringLiteral(
                             "SELECT orgsqlstr FROM al_userrolesignreclimit WHERE user_id = ?"),
                         {id})
                  .toString(),
              QStringLiteral("O.region_id = 1301"));

    form.pages->setCurrentIndex(0);
    form.navRoles->click(DataNavigator::Insert);
    // findData returns -1 when no item carries role id 1, and the assertion then stops the test
    // before a bad index is signalled.
    const int roleIndex = form.cmbRole->findData(1);
    ASSERT_GE(roleIndex, 0);
    // Qt emits activated for a user's choice, not for a change of index made in code, so the
    // signal is raised by hand to run the form's handler.
    emit form.cmbRole->activated(roleIndex);
    form.navRoles->click(DataNavigator::Post);
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM al_usersroles WHERE user_id = ? AND role_id = 1 "
                             "AND assign_date IS NOT NULL"),
              {id}),
        1);

    form.pages->setCurrentIndex(2);
    // Fatal on purpose, because addRegion(0) below needs a candidate in row 0.
    ASSERT_EQ(form.gridCandidates->rowCount(), 2);
    form.addRegion(0);
    EXPECT_EQ(form.gridUserRegions->rowCount(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_user_regions WHERE user_id = ?"), {id}),
              1);

    // Makes the click start from a password other than the one it sets.
    passwords.setPassword(a(), id, QStringLiteral("secret1"));
    {
        // Must exist before the click, since the message box holds up mouseClick until it is
        // answered.
        ModalAnswerer answers;
        QTest::mouseClick(form.btnReset, Qt::LeftButton);
        EXPECT_EQ(answers.messages(), QStringList{QStringLiteral("رمز كاربر به 549 تغيير يافت")});
    }
    const QString stored =
        a().scalar(QStringLiteral("SELECT password FROM al_users WHERE id = ?"), {id}).toString();
    // The stored text goes back through the service instead of being compared as a string; the
    // expectation is on the mustChange flag.
    EXPECT_TRUE(passwords.verify(stored, true, QStringLiteral("549")).mustChange);

    EXPECT_TRUE(form.grab().save(testTempDir() + QStringLiteral("/users.png")));
}

TEST_P(UsersFormsTest, AUserWhoseLimitsFailToSaveIsNotSavedEither)
{
    shell::TFrmusersroles form(a(), s, passwords);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    // Dropped once the form is built, so that the limits part of the post fails while al_users can
    // still be written. The user row must then be rolled back with it.
    a().exec(QStringLiteral("DROP TABLE al_userrolesignreclimit"));
    form.navUsers->click(DataNavigator::Insert);
    setCell(form.gridUsers, "usercode", QStringLiteral("karbar2"));
    setCell(form.gridUsers, "name", QStringLiteral("كاربر دوم"));
    form.posts.sql->setPlainText(QStringLiteral("OP.id = 1"));
    {
        // the error is shown after the rollback, never while the write waits
        ModalReplies replies(a());
        form.navUsers->click(DataNavigator::Post);
        // Without this, the check on open transactions would also pass if no dialog had appeared
        // at all.
        ASSERT_EQ(replies.seen.size(), 1);
        EXPECT_EQ(replies.maxOpenTransactions(), 0);
    }
    EXPECT_EQ(a().transactionDepth(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_users WHERE usercode = 'karbar2'")), 0);
    // what was typed stays in the form, to be saved again
    EXPECT_EQ(form.QUsers->state(), DataSetState::Insert);
    EXPECT_EQ(form.QUsers->text(QStringLiteral("usercode")), QStringLiteral("karbar2"));
    // The connection is free again: another write goes through.
    a().exec(QStringLiteral("UPDATE al_users SET name = name WHERE id = 3"));
}

TEST_P(UsersFormsTest, RoleGrantTreeSavesExactlyTheTickedElements)
{
    // Grants go before the units they point to through unit_id. Emptying both tables leaves just
    // the three elements added below, which the exact id list and the count of refused grants
    // depend on.
    a().exec(QStringLiteral("DELETE FROM al_rolesunits"));
    a().exec(QStringLiteral("DELETE FROM al_units"));
    a().exec(QStringLiteral("INSERT INTO al_systems (id, name) VALUES (1, 'سيستم ساماندهي') ON "
                            "CONFLICT (id) DO NOTHING"));
    a().exec(QStringLiteral(
        "INSERT INTO al_roles (id, code, name, system_id) VALUES (2, '2', 'مدير منطقه', 1)"));
    shell::AccessElements elements(a());
    // A parent of -1 puts the element at the top level; the returned id then serves as parent for
    // the next two.
    const int top =
        elements.addElement(1, -1, {0, QStringLiteral("10"), QStringLiteral("اطلاعات پايه"), {}});
    const int child = elements.addElement(
        1, top, {0, QStringLiteral("11"), QStringLiteral("واحدهاي سازماني"), {}});
    const int second =
        elements.addElement(1, top, {0, QStringLiteral("12"), QStringLiteral("ابلاغها"), {}});

    shell::TFrmRolesUnits form(a(), s, 1, nullptr);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.resize(900, 500);
    form.show();
    // The expected order is a parent followed by its children in the order they were added.
    ASSERT_EQ(form.elementIds(), (QList<int>{top, child, second}));
    // Makes role 2 current, the role whose grants the later queries read.
    ASSERT_TRUE(form.QRoles->locate(QStringLiteral("id"), 2));

    // The tree's own top-level item is not among the element ids: top is its child 0, and child
    // sits one level deeper. This pointer is used again after editClick, so entering edit mode
    // must not rebuild the items.
    QTreeWidgetItem* childItem = form.tree->topLevelItem(0)->child(0)->child(0);
    EXPECT_FALSE(childItem->flags() & Qt::ItemIsUserCheckable); // not editing yet
    form.editClick();
    ASSERT_TRUE(form.editing());
    childItem->setCheckState(0, Qt::Checked);
    form.okClick();
    EXPECT_FALSE(form.editing());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_rolesunits WHERE role_id = 2 AND "
                                   "hasaccess = 1 AND unit_id = ?"),
                    {child}),
              1);
    // Saving writes a row for unticked elements too: of three, child gets hasaccess 1 and the
    // other two get 0. It also shows that ticking a child leaves its parent unticked.
    EXPECT_EQ(count(QStringLiteral(
                  "SELECT COUNT(*) FROM al_rolesunits WHERE role_id = 2 AND hasaccess = 0")),
              2);

    // Cancel drops unsaved ticks.
    form.editClick();
    // Ticks top, which was saved as refused, so that after the cancel the ticked set must be back
    // to child alone.
    form.tree->topLevelItem(0)->child(0)->setCheckState(0, Qt::Checked);
    form.cancelClick();
    EXPECT_EQ(form.tickedIds(), QSet<int>{child});
    EXPECT_TRUE(form.grab().save(testTempDir() + QStringLiteral("/roles.png")));
}

TEST_P(UsersFormsTest, ElementEditorAddsUnderTheSelectionAndDeletesOnlyOnYes)
{
    shell::TFrmSecurityUnits form(a(), nullptr);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.show();
    form.newClick();
    form.edtCode->setText(QStringLiteral("501"));
    form.edtName->setText(QStringLiteral("عنصر تازه"));
    form.okClick();
    EXPECT_EQ(form.mode(), shell::TFrmSecurityUnits::Browsing);
    // No value converts to 0, so the assertion below also catches an element that was not stored.
    const int id = a().scalar(QStringLiteral("SELECT id FROM al_units WHERE code = 501")).toInt();
    ASSERT_GT(id, 0);
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT parent_id FROM al_units WHERE id = ?"), {id}).toInt(),
        -1);
    // The new element has to be the current item, because deleteClick is called below without
    // selecting anything.
    EXPECT_EQ(form.tree->currentItem()->text(0), QStringLiteral("(501)عنصر تازه"));

    // Escape on the question keeps the element.
    QTimer::singleShot(50, [] {
        if (QWidget* w = QApplication::activeModalWidget()) QTest::keyClick(w, Qt::Key_Escape);
    });
    form.deleteClick();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_units WHERE id = ?"), {id}), 1);
    QTimer::singleShot(50, [] {
        // The button is found by its object name, so renaming it would leave the question
        // unanswered. This round also relies on the element still being current after the refusal.
        if (QWidget* w = QApplication::activeModalWidget())
            if (auto* yes = w->findChild<QPushButton*>(QStringLiteral("Yes"))) yes->click();
    });
    form.deleteClick();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_units WHERE id = ?"), {id}), 0);
}

TEST_P(UsersFormsTest, PersonSearchShowsPersianTitlesAndSearchBoxes)
{
    shell::TFrmusersroles form(a(), s, passwords);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.resize(900, 650);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QToolButton* person = nullptr;
    for (QToolButton* b : form.findChildren<QToolButton*>())
        if (b->toolTip() == QStringLiteral("نام پرسنل")) person = b;
    ASSERT_NE(person, nullptr);

    QStringList titles;
    int boxes = 0;
    int shownAfterSearch = -1;
    qint64 pickedKey = 0;
    // Runs while person->click() is blocked in the search dialog. The captured locals keep their
    // starting values if no dialog is found, and the expectations after the click then fail.
    QTimer::singleShot(0, [&] {
        // Polls up to 300 times with 10 ms waits, about three seconds. The cast gives null both
        // for no modal window and for one of another type, so either case keeps waiting.
        for (int tries = 0; tries < 300; ++tries) {
            auto* dlg = qobject_cast<TFarsiSearchDLG*>(QApplication::activeModalWidget());
            if (!dlg) {
                QTest::qWait(10);
                continue;
            }
            QTest::qWait(50);
            DataGrid* grid = dlg->grid();
            for (int c : grid->visibleColumns())
                titles << grid->model()->headerData(c, Qt::Horizontal).toString();
            boxes = int(dlg->searchBoxes().size());
            // Boxes are matched by name with the column index in it: if the name field were column
            // 1, its box would be txtFind1.
            for (TndSearchEdit* box : dlg->searchBoxes())
                if (box->objectName() ==
                    QStringLiteral("txtFind%1").arg(grid->columnOfField(QStringLiteral("name"))))
                    typeText(box, QStringLiteral("زهرا"));
            // Count and key are read before pickOne, while the search still narrows the list.
            shownAfterSearch = grid->dataSet()->recordCount();
            pickedKey = grid->dataSet()->value(QStringLiteral("f_cod")).toLongLong();
            const QString shot = qEnvironmentVariable("REZ_SCREENSHOT_DIR");
            // The backend name in the file name keeps a run on one database from overwriting the
            // picture of another.
            if (!shot.isEmpty())
                dlg->grab().save(shot + QStringLiteral("/person_search_%1.png")
                                            .arg(QString::fromStdString(backendName(GetParam()))));
            dlg->pickOne();
            return;
        }
    });
    person->click();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("كد پرسنلي"), QStringLiteral("نام")}));
    EXPECT_EQ(boxes, 2);
    EXPECT_EQ(shownAfterSearch,
              count(QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_nam = ?"),
                    {QStringLiteral("زهرا")}));
    // Rules out a match of 0 with 0 in the next check, as an empty personnel_id also converts to
    // 0.
    EXPECT_GT(pickedKey, 0);
    EXPECT_EQ(form.QUsers->value(QStringLiteral("personnel_id")).toLongLong(), pickedKey);
    // Closing the dialog lifted the search filter from the form's person list.
    EXPECT_EQ(form.QPersonnel->recordCount(),
              count(QStringLiteral("SELECT COUNT(*) FROM p_master_1")));
}

TEST_P(UsersFormsTest, FormulaButtonTakesTheEditorsTextsOnlyWhenAccepted)
{
    shell::TFrmusersroles form(a(), s, passwords);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.show();
    form.pages->setCurrentIndex(1);
    EXPECT_TRUE(form.units.farsi->isReadOnly());
    QString caption;
    answerNextModal([&](QWidget* w) {
        caption = w->windowTitle();
        auto* memo = w->findChild<QPlainTextEdit*>(QStringLiteral("memFormula"));
        memo->setPlainText(QStringLiteral("O.region_id = 1301"));
        w->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    });
    QTest::mouseClick(form.units.formula, Qt::LeftButton);
    EXPECT_EQ(caption, QStringLiteral("مشخصات عبارات شرط"));
    // Text typed without bracketed names reaches both boxes unchanged.
    EXPECT_EQ(form.units.farsi->toPlainText(), QStringLiteral("O.region_id = 1301"));
    EXPECT_EQ(form.units.sql->toPlainText(), QStringLiteral("O.region_id = 1301"));
    // Accepting the dialog must put the user record into edit state, so that the Post below saves
    // the condition.
    EXPECT_TRUE(form.QUsers->isEditing());
    form.navUsers->click(DataNavigator::Post);
    EXPECT_EQ(a().scalar(QStringLiteral(
                             "SELECT orgsqlstr FROM al_userrolesignreclimit WHERE user_id = 3"))
                  .toString(),
              QStringLiteral("O.region_id = 1301"));

    // A condition the database refuses leaves the stored one as it was.
    answerNextModal([&](QWidget* w) {
        w->findChild<QPlainTextEdit*>(QStringLiteral("memFormula"))
            ->setPlainText(QStringLiteral("O.no_such_column = 1"));
        w->setProperty("rzAnswered", true);
        // Set up before OK is pressed, because the refusal message opens inside that click and
        // would otherwise block it.
        answerInOrder({QStringLiteral("تاييد")});
        w->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    });
    QTest::mouseClick(form.units.formula, Qt::LeftButton);
    // The box must still hold the condition accepted in the first round.
    EXPECT_EQ(form.units.sql->toPlainText(), QStringLiteral("O.region_id = 1301"));
}
