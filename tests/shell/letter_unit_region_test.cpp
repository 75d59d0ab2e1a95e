// A letter row's unit typed by its code in the letter form is held to the region the unit
// picker offers: a region-1302 user in the main window types another region's unit and is told
// so; his own region's unit is saved.
#include "letters/letter_form.h"
#include "letters/letter_sets.h"
#include "letters/select_sign_form.h"
#include "region_clerk.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"
#include "support/modal_answers.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/keyboard_layout.h"

#include <QAction>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

using namespace rztest;

namespace
{

// Keeps the main window as a member so that it outlives the helpers and is destroyed at a known
// moment. A test logs in first, passes the session to openWindow(), and then calls
// openLetterForm(), which needs that window.
class LetterUnitRegionTest : public RegionClerkTest
{
protected:
    void TearDown() override
    {
        // The window has its own connection to the fixture's database, so it goes before the base
        // class tears down.
        w.reset();
        RegionClerkTest::TearDown();
    }
    // The main window at 1366x768 with the session of `s`.
    void openWindow(const foundation::Session& s)
    {
        w = std::make_unique<shell::Tadmin>();
        w->askOnClose = false;
        w->setKeyboard(std::make_unique<platform::RecordingKeyboardLayout>());
        w->a.open(database().settings());
        w->s = s;
        // The assigned session still points to the connection it was made with. It is turned to
        // the window's own connection before applySession() works with it.
        w->s.a = &w->a;
        w->actions()->applySession();
        w->resize(1366, 768);
        w->show();
        QApplication::setActiveWindow(w.get());
    }
    // The letter form from its action, its filter answered with "انتخاب".
    letters::TFrmSignification* openLetterForm()
    {
        // The answer is set up before the trigger: the filter is modal, so code after trigger()
        // would come too late to answer it.
        rztest::onModal<letters::TSelectSignFrm>([](letters::TSelectSignFrm* filter) {
            for (QPushButton* b : filter->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("انتخاب"))
                    QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
        });
        QAction* act = w->actions()->action(QStringLiteral("ActSignification"));
        // A failed EXPECT does not leave the function. Triggering a disabled action does nothing
        // in Qt, so the search below would then find no form and return null, which the test
        // asserts against.
        EXPECT_TRUE(act->isEnabled());
        act->trigger();
        // The filter dialog was the active window while it was open, so the main window is made
        // active again for the clicks and keys that follow.
        QApplication::setActiveWindow(w.get());
        for (QMdiSubWindow* sub : w->mdiArea()->subWindowList())
            if (auto* f = qobject_cast<letters::TFrmSignification*>(sub->widget())) return f;
        return nullptr;
    }
    // A code typed into a cell of the rows: a click, F2, the digits, Enter.
    static void typeInCell(DataGrid* grid, int row, const QString& field, const QString& text)
    {
        // The column is looked up by field name, so the test does not depend on the order of the
        // grid's columns.
        const QModelIndex i = grid->model()->index(row, grid->columnOfField(field));
        // A cell scrolled out of sight has no point in the viewport to click, so the grid is
        // scrolled before visualRect() is asked.
        grid->scrollTo(i);
        QApplication::setActiveWindow(grid->window());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(i).center());
        QTest::keyClick(grid, Qt::Key_F2);
        QWidget* editor = grid->indexWidget(grid->currentIndex());
        // A failed ASSERT leaves this helper but not the test that called it, which then goes on
        // to its own checks.
        ASSERT_NE(editor, nullptr) << "F2 opened no editor on " << field.toStdString();
        // With the old text selected, the typed digits replace it and are not added to it.
        if (auto* line = qobject_cast<QLineEdit*>(editor)) line->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
    }

    std::unique_ptr<shell::Tadmin> w;
};
RZ_INSTANTIATE_DB_TEST(LetterUnitRegionTest);

} // namespace

TEST_P(LetterUnitRegionTest, AUnitTypedByItsCodeIsOfTheLettersRegion)
{
    // The clerk's rights, in region 1302.
    addRegionUser(QStringLiteral("نقش ابلاغ"),
                  QStringLiteral("id IN (SELECT ru.unit_id FROM al_rolesunits ru, al_usersroles "
                                 "ur WHERE ru.role_id = ur.role_id AND ur.user_id = 3 AND "
                                 "ru.hasaccess = 1)"));
    const foundation::Session s = login(QStringLiteral("karbar2"), QStringLiteral("pw78"), 1302);
    ASSERT_EQ(s.RegionId, 1302);
    // MIN gives the same person on each run, and null if region 1302 has none.
    const QVariant person =
        a().scalar(QStringLiteral("SELECT MIN(f_cod) FROM p_master_1 WHERE f_mna = 1302"));
    ASSERT_FALSE(person.isNull());
    // The letter is written straight to the table before the form opens. Its fixed id lets the
    // test find it in the header and count its rows alone.
    a().exec(QStringLiteral("INSERT INTO b_significations_head (id, personnel_id, year_id, "
                            "region_id, state_id) VALUES (880001, ?, ?, 1302, 1)"),
             {person, s.YearId});
    // A filled row of the same region lends its values, so the unit is what differs between the
    // cases and a refusal can be put down to it. ORDER BY keeps the choice of row steady.
    const db::Rows like = a().query(
        QStringLiteral("SELECT post_id, train_field_id, hours, train_type_id, start_date, "
                       "end_date FROM b_significations_detail WHERE post_id IS NOT NULL AND "
                       "train_field_id IS NOT NULL AND train_type_id IS NOT NULL AND hours > 0 "
                       "AND start_date IS NOT NULL AND end_date IS NOT NULL AND org_id IN "
                       "(SELECT id FROM b_orgs WHERE region_id = 1302) ORDER BY id"));
    ASSERT_FALSE(like.isEmpty());
    openWindow(s);
    letters::TFrmSignification* form = openLetterForm();
    ASSERT_NE(form, nullptr);
    DataSet& h = form->sets().header();
    DataSet& r = form->sets().rows();
    ASSERT_TRUE(h.locate(QStringLiteral("id"), 880001));

    struct Case {
        const char* unit;
        bool saved;
    };
    // The unit of the other region comes first, so the second case also shows that a refusal does
    // not block the next row.
    for (const Case& c : {Case{"1301001", false}, Case{"1302001", true}}) {
        SCOPED_TRACE(c.unit);
        QTest::mouseClick(form->rowsNavigator()->button(DataNavigator::Insert), Qt::LeftButton);
        ASSERT_EQ(r.state(), DataSetState::Insert);
        // The order must match the columns of the SELECT above, because values are copied by
        // position: index 2, for example, is hours in both.
        const QStringList fields = {QStringLiteral("post_id"),    QStringLiteral("train_field_id"),
                                    QStringLiteral("hours"),      QStringLiteral("train_type_id"),
                                    QStringLiteral("start_date"), QStringLiteral("end_date")};
        for (int i = 0; i < fields.size(); ++i)
            r.set(fields[i], like.value(0, i));
        // The unit alone goes through the grid's editor and not through r.set(), since typing the
        // code is what is being tested.
        typeInCell(form->rowsGrid(), r.recNo(), QStringLiteral("org_id"), QLatin1String(c.unit));
        // Made anew in each pass, so messages() holds the notices of this case. It has to exist
        // before the Post click that brings them up.
        rztest::ModalAnswers answers(w->a);
        answers.answers = {QStringLiteral("OK"), QStringLiteral("OK")};
        QTest::mouseClick(form->rowsNavigator()->button(DataNavigator::Post), Qt::LeftButton);
        // Each unit is used by one case, so the count is 1 after a save and 0 after a refusal.
        const int written =
            a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail WHERE hid = "
                                      "880001 AND org_id = ?"),
                       {QLatin1String(c.unit)})
                .toInt();
        EXPECT_EQ(written, c.saved ? 1 : 0) << answers.messages().join(u'\n').toStdString();
        if (!c.saved) {
            EXPECT_TRUE(answers.messages().join(u'\n').contains(
                QStringLiteral("واحد سازماني انتخاب شده در اين منطقه وجود ندارد")))
                << answers.messages().join(u'\n').toStdString();
            // A refused row may still be in editing, and has to be dropped before the next pass
            // clicks Insert.
            if (r.isEditing()) r.cancel();
        }
        // Holds for the refusal and the save alike: no transaction may be recorded as open while a
        // message waits for its answer.
        EXPECT_EQ(answers.maxOpenTransactions(), 0);
    }
}
