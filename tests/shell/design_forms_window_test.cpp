// The statistical form designer opened from the main window at 1366x768: an existing form's
// listing conditions are changed the ordinary way, after "ويرايش".
#include "core/data_set.h"
#include "orgs/design_org_forms.h"
#include "support/main_window_fixture.h"
#include "support/modal_answers.h"
#include "widgets/data_navigator.h"
#include "widgets/formula_form.h"
#include "widgets/keyboard_layout.h"

#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace rztest;

namespace
{

// Gives both tests the same start: form 4711 is current in the designer, its conditions page is in
// front, and editing has not begun.
class DesignFormsWindowTest : public FreshMainWindowTest
{
protected:
    // A new form's listing conditions page in the designer opened from its command, as a user
    // reaches it; null when the designer did not open on the form.
    orgs::TDesignOrgForms* conditionsPageOfANewForm()
    {
        // The insert names no condition columns, so a condition read back from this row later must
        // have come from the designer's save.
        a().exec(QStringLiteral("INSERT INTO b_org_detail_forms (id, code, name) VALUES (4711, "
                                "'t1', ?)"),
                 {QStringLiteral("فرم آزمايشي")});
        w = shownMainWindow(DemoUser::Admin);
        w->setKeyboard(std::make_unique<platform::RecordingKeyboardLayout>());
        w->actions()->action(QStringLiteral("actForms600"))->trigger();
        // Lets the event loop run briefly so the designer can finish opening before it is looked
        // up.
        QTest::qWait(30);
        orgs::TDesignOrgForms* form = shownForm<orgs::TDesignOrgForms>(*w);
        if (!form || !form->forms().locate(QStringLiteral("id"), 4711)) return nullptr;
        QTabBar* tabs = form->Pages->tabBar();
        // Ties the index to the page's title, so a reordering of the pages shows up here and not
        // as a puzzling failure later.
        EXPECT_EQ(tabs->tabText(kConditionsPage), QStringLiteral("شرطهاي ليست کردن رشته و پايه"));
        // Clicks the middle of the tab as a user would; the return below then checks that the
        // click really changed the page.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(kConditionsPage).center());
        return form->Pages->currentIndex() == kConditionsPage ? form : nullptr;
    }
    // Counted from zero, so this is the fourth tab.
    static constexpr int kConditionsPage = 3;
    // Held by the fixture because the helper returns a plain pointer to a form inside this window;
    // a local window would be destroyed on return and leave that pointer dangling.
    std::unique_ptr<shell::Tadmin> w;
};
RZ_INSTANTIATE_DB_TEST(DesignFormsWindowTest);

TEST_P(DesignFormsWindowTest, TheFormulaButtonsFollowTheFormsEditState)
{
    orgs::TDesignOrgForms* form = conditionsPageOfANewForm();
    ASSERT_NE(form, nullptr);
    // With the size fixed at 5, the loops over the buttons cannot pass by being empty, and at(2)
    // below is within range.
    ASSERT_EQ(form->FormulaButtons.size(), 5);
    for (QPushButton* b : std::as_const(form->FormulaButtons))
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();

    QTest::mouseClick(form->FormsNavigator->button(DataNavigator::Edit), Qt::LeftButton);
    ASSERT_TRUE(form->forms().isEditing());
    for (QPushButton* b : std::as_const(form->FormulaButtons))
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();

    // the grade list's condition, typed in the formula editor and saved with the form
    QString typedSql;
    // Must be set up before the click that opens the editor, since that click does not return
    // until the modal editor has closed. By then typedSql is filled.
    onModal<orgs::TFrmFormula>([&typedSql](orgs::TFrmFormula* editor) {
        QTest::keyClicks(editor->memFormula, QStringLiteral("G.id > 0"));
        typedSql = editor->currentSql();
        QTest::mouseClick(editor->btnOk, Qt::LeftButton);
    });
    QTest::mouseClick(form->FormulaButtons.at(2), Qt::LeftButton);
    // Looks for "id > 0" without the "G." that was typed, leaving the alias in the generated SQL
    // open.
    ASSERT_TRUE(typedSql.contains(QStringLiteral("id > 0"))) << typedSql.toStdString();
    QTest::mouseClick(form->FormsNavigator->button(DataNavigator::Post), Qt::LeftButton);
    EXPECT_FALSE(form->forms().isEditing());
    const db::Rows saved = a().query(QStringLiteral("SELECT base_condition, base_condition_title "
                                                    "FROM b_org_detail_forms WHERE id = 4711"));
    ASSERT_EQ(saved.size(), 1);
    // The two columns hold different things: base_condition the SQL the editor produced,
    // base_condition_title the text as typed.
    EXPECT_EQ(saved.value(0, 0).toString(), typedSql);
    EXPECT_EQ(saved.value(0, 1).toString().trimmed(), QStringLiteral("G.id > 0"));
    // and the buttons are off again once the form is saved
    for (QPushButton* b : std::as_const(form->FormulaButtons))
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
}

// "مشاهده Sql" in the formula editor a condition button opens shows the statement as
// information: the box carries the information icon, not the error icon.
TEST_P(DesignFormsWindowTest, TheFormulaEditorShowsItsSqlAsInformation)
{
    orgs::TDesignOrgForms* form = conditionsPageOfANewForm();
    ASSERT_NE(form, nullptr);
    QTest::mouseClick(form->FormsNavigator->button(DataNavigator::Edit), Qt::LeftButton);
    ASSERT_TRUE(form->forms().isEditing());

    // Filled in by the handlers while the modal windows are up and judged after the outer click
    // returns, because a failed ASSERT inside a lambda would leave only that lambda.
    QImage icon;
    QImage information;
    QImage error;
    QString memo;
    bool boxShown = false;
    onModal<orgs::TFrmFormula>([&](orgs::TFrmFormula* editor) {
        const auto picture = [&](QStyle::StandardPixmap kind, QSize size) {
            return editor->style()->standardIcon(kind).pixmap(size).toImage();
        };
        QTest::keyClicks(editor->memFormula, QStringLiteral("G.id > 0"));
        // The editor is modal as well and can be offered to this handler while it waits for the
        // box. Returning false passes it over; otherwise it would be taken for the box and closed.
        answerModals({[&, editor](QWidget* box) {
            if (box == editor) return false;
            boxShown = true;
            if (auto* image = box->findChild<QLabel*>(QStringLiteral("Image")))
                icon = image->pixmap().toImage();
            // QImage equality needs the same size and format, so the style's icon is drawn at the
            // size of the box's icon and converted to its format before comparing.
            information = picture(QStyle::SP_MessageBoxInformation, icon.size())
                              .convertToFormat(icon.format());
            error =
                picture(QStyle::SP_MessageBoxCritical, icon.size()).convertToFormat(icon.format());
            if (auto* details = box->findChild<QPlainTextEdit*>(QStringLiteral("details")))
                memo = details->toPlainText();
            // Closing the box lets the click on BtnShowSql return, so that the editor's Cancel can
            // be pressed next.
            box->close();
            return true;
        }});
        QTest::mouseClick(editor->BtnShowSql, Qt::LeftButton);
        QTest::mouseClick(editor->btnCancel, Qt::LeftButton);
    });
    QTest::mouseClick(form->FormulaButtons.at(2), Qt::LeftButton);
    ASSERT_TRUE(boxShown);
    // A box without an "Image" label leaves icon null and stops the test here.
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon, information);
    // Also fails if the style drew both icons alike, in which case the match above would prove
    // nothing.
    EXPECT_NE(icon, error);
    EXPECT_TRUE(memo.contains(QStringLiteral("id > 0"))) << memo.toStdString();
    // Ends the edit begun above without saving the form.
    QTest::mouseClick(form->FormsNavigator->button(DataNavigator::Cancel), Qt::LeftButton);
}

} // namespace
