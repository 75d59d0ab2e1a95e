/*
 * Drives the letter commands of the main window from the action down to the database row. One test
 * opens the two rule editors for a plain user and for the admin and compares what each may change,
 * one opens the templates and the wizard, and the last adds, changes, prints and deletes a letter
 * row as a plain user. Each test triggers an action, looks for the opened form among the window's
 * children and checks it through its data sets or by SQL. Modal dialogs hold up the calling code,
 * so timers started beforehand answer them from the event loop.
 */
#include "core/abort.h"
#include "core/access.h"
#include "core/data_set.h"
#include "letters/letter_form.h"
#include "letters/select_sign_form.h"
#include "letters/sign_rule_form.h"
#include "letters/sign_templates_form.h"
#include "letters/sign_wizard_form.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"
#include "support/db_fixture.h"
#include "support/main_window_fixture.h"
#include "widgets/data_navigator.h"
#include "widgets/lookup_combo.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace rztest;

namespace
{

class LetterRuleCommandsTest : public DemoMainWindowTest
{
protected:
    std::unique_ptr<shell::Tadmin> window(bool admin) { return mainWindow(admin); }
    // Gives role 1 the right with this code. The delete before the insert leaves a single row for
    // the role and unit, whether or not one was there before or had hasaccess 0.
    void grant(int code)
    {
        foundation::registerUnit(a(), {0, code, QStringLiteral("حق دسترسي %1").arg(code)});
        a().exec(QStringLiteral("DELETE FROM al_rolesunits WHERE role_id = 1 AND unit_id = ?"),
                 {code});
        a().exec(QStringLiteral(
                     "INSERT INTO al_rolesunits (role_id, unit_id, hasaccess) VALUES (1, ?, 1)"),
                 {code});
    }
};

TEST_P(LetterRuleCommandsTest, TheRuleEditorsOpenOnceAndOnlyTheAdminMayChangeRules)
{
    for (int unit : {102, 103, 111, 112, 113, 142, 143, 144})
        grant(unit);
    // The same grants stand in both passes, so the differences expected below follow from the
    // admin flag and not from a missing right.
    for (bool admin : {false, true}) {
        SCOPED_TRACE(admin);
        auto w = window(admin);
        for (const char* name : {"ActSignSqlRules", "ActSignsHoursMgmt"}) {
            QAction* act = w->actions()->action(QLatin1String(name));
            ASSERT_TRUE(act->isEnabled());
            ASSERT_TRUE(act->isVisible());
            act->trigger();
            act->trigger(); // the open editor comes forward again
        }
        // Two actions triggered twice make four triggers; two child windows show that the second
        // trigger of each opened nothing new.
        ASSERT_EQ(w->mdiArea()->subWindowList().size(), 2);
        // Both forms are cast to their common base so that one body checks them. A form that was
        // not found stays null through the cast and is caught by the first assertion.
        for (letters::SignRuleEditor* f :
             {static_cast<letters::SignRuleEditor*>(opened<letters::TFrmSignSqlRuleMgmt>(*w)),
              static_cast<letters::SignRuleEditor*>(opened<letters::TFrmSignHoursMgmt>(*w))}) {
            ASSERT_NE(f, nullptr);
            DataSet& rules = f->sets().rules();
            EXPECT_TRUE(rules.isActive());
            EXPECT_EQ(f->pane(letters::SignRuleSets::Row).formula->isEnabled(), admin);
            if (admin) {
                // Getting past insert() without an exception is the check; cancel() then drops the
                // new row before anything is posted.
                rules.insert();
                rules.cancel();
            } else {
                // The data set itself refuses, by throwing Abort, so the rule does not rest on the
                // disabled formula field alone.
                EXPECT_THROW(rules.insert(), Abort);
            }
        }
    }
}

TEST_P(LetterRuleCommandsTest, TemplatesAndTheWizardOpenFromTheirActions)
{
    auto w = window(true);
    w->actions()->action(QStringLiteral("ActSignTemplates"))->trigger();
    auto* templates = opened<letters::TSignTemlates>(*w);
    ASSERT_NE(templates, nullptr);
    EXPECT_TRUE(templates->sets().templates().isActive());
    w->actions()->action(QStringLiteral("ActSignWizard"))->trigger();
    auto* wizard = opened<letters::TFrmSignificationWizard2>(*w);
    ASSERT_NE(wizard, nullptr);
    // The test enters nothing in the wizard: 1301 has to be there from the opening.
    EXPECT_EQ(wizard->picker(letters::TFrmSignificationWizard2::Region)->KeyValue().toInt(), 1301);
}

TEST_P(LetterRuleCommandsTest, TheDemoLetterUserAddsChangesDeletesAndPrintsALetterRow)
{
    // the rights are at stake here, not the demo's need figures: the rule check is off
    a().exec(QStringLiteral("UPDATE al_parameters SET paramvalue = '0' WHERE paramname = "
                            "'CHECKSIGNIFICATION'"));
    auto w = window(false);
    w->resize(1200, 800);
    w->show();
    // the letter filter dialog is answered with its OK button
    auto* answer = new QTimer;
    // Polls every 10 ms, because the filter dialog comes up while the action is still being
    // triggered. The pointer is captured by value so that the handler can stop its own timer.
    QObject::connect(answer, &QTimer::timeout, [answer] {
        auto* filter = qobject_cast<letters::TSelectSignFrm*>(QApplication::activeModalWidget());
        if (!filter || !filter->isVisible()) return;
        answer->stop();
        // deleteLater() and not delete, since this code runs inside the timer's own signal.
        answer->deleteLater();
        // The click is queued, so it reaches the button after this handler has returned.
        for (QPushButton* b : filter->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("انتخاب"))
                QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
    });
    answer->start(10);
    w->actions()->action(QStringLiteral("ActSignification"))->trigger();
    auto* form = opened<letters::TFrmSignification>(*w);
    ASSERT_NE(form, nullptr);
    // isVisibleTo(form) asks whether a button would show with the form, so windows that cover or
    // hide the form do not change the answer.
    for (DataNavigator* n : {form->headerNavigator(), form->rowsNavigator()})
        for (DataNavigator::Button b :
             {DataNavigator::Insert, DataNavigator::Edit, DataNavigator::Delete})
            EXPECT_TRUE(n->button(b)->isVisibleTo(form)) << int(b);
    EXPECT_TRUE(form->printButton()->isVisibleTo(form));

    DataSet& h = form->sets().header();
    DataSet& r = form->sets().rows();
    ASSERT_FALSE(h.isEmpty());
    // a letter with room for one more hour under the region's rules
    const QVariant small = a().scalar(QStringLiteral(
        "SELECT MIN(id) FROM b_significations_head WHERE region_id = 1301 AND year_id = 6 AND "
        "COALESCE(hours, 0) <= 30"));
    // MIN over no rows gives null, which stops the test here if the demo data has no such letter.
    // A letter without hours counts as 0 and qualifies.
    ASSERT_FALSE(small.isNull());
    ASSERT_TRUE(h.locate(QStringLiteral("id"), small));
    const qint64 hid = h.value(QStringLiteral("id")).toLongLong();
    // Counts in the table and not in the data set, so a row still waiting in the form is not taken
    // for a saved one.
    const auto rows = [&] {
        return a()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail WHERE hid = ?"),
                    {hid})
            .toInt();
    };
    const int before = rows();
    // questions and notices of the save are answered as a user would
    auto* yes = new QTimer(form);
    // Answers a visible dialog once: the property is set before the click is queued, so the next
    // tick, 20 ms later, passes over a dialog that is still closing. The filter dialog is left to
    // its own timer.
    QObject::connect(yes, &QTimer::timeout, [] {
        QWidget* m = QApplication::activeModalWidget();
        if (!m || !m->isVisible() || qobject_cast<letters::TSelectSignFrm*>(m)) return;
        if (m->property("rzAnswered").toBool()) return;
        m->setProperty("rzAnswered", true);
        // A button named Yes is preferred; a notice without one gets the first button found.
        QPushButton* button = m->findChild<QPushButton*>(QStringLiteral("Yes"));
        const QList<QPushButton*> buttons = m->findChildren<QPushButton*>();
        if (!button && !buttons.isEmpty()) button = buttons.first();
        if (button) QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
    });
    yes->start(20);
    // add: a small extra-hours row in a unit of the region
    const qint64 unit =
        a().scalar(QStringLiteral("SELECT MIN(id) FROM b_orgs WHERE region_id = 1301 "
                                  "AND section_id = 2"))
            .toLongLong();
    r.append();
    r.set(QStringLiteral("org_id"), unit);
    r.set(QStringLiteral("post_id"), 1);
    r.set(QStringLiteral("train_field_id"), 201);
    r.set(QStringLiteral("hours"), 1);
    r.set(QStringLiteral("train_type_id"), 3);
    r.set(QStringLiteral("status_in_hokm"), 1);
    r.set(QStringLiteral("status_in_tovra"), 17);
    form->save();
    ASSERT_EQ(rows(), before + 1) << "added";
    // The test gave the row no id, so it is read back after the save; the steps below find the row
    // by it.
    const qint64 added = r.value(QStringLiteral("id")).toLongLong();
    // change
    ASSERT_TRUE(r.locate(QStringLiteral("id"), added));
    r.edit();
    r.set(QStringLiteral("hours"), 2);
    form->save();
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT hours FROM b_significations_detail WHERE id = ?"),
                         {added})
                  .toInt(),
              2);
    // print
    yes->stop();
    // The answering timer has to rest during the print, or it would click the first button of the
    // preview as well.
    int previews = 0;
    auto* preview = new QTimer(form);
    // Counts each preview dialog once, however many ticks it stays open, and closes it with a
    // queued reject.
    QObject::connect(preview, &QTimer::timeout, [&previews] {
        auto* d = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible() || d->property("seen").toBool()) return;
        d->setProperty("seen", true);
        ++previews;
        QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
    });
    preview->start(10);
    form->printButton()->click();
    // The count can be compared straight after click(), because the modal preview runs its event
    // loop, and with it the timer, inside that call.
    EXPECT_EQ(previews, 1);
    preview->stop();
    yes->start(20);
    // delete
    ASSERT_TRUE(r.locate(QStringLiteral("id"), added));
    // Turns off the navigator's own question; the answering timer runs again for other dialogs.
    form->rowsNavigator()->setConfirmDelete(false);
    form->rowsNavigator()->click(DataNavigator::Delete);
    // Lets queued events run before the table is counted.
    QTest::qWait(50);
    EXPECT_EQ(rows(), before) << "deleted";
    yes->stop();
}

} // namespace

RZ_INSTANTIATE_DB_TEST(LetterRuleCommandsTest);
