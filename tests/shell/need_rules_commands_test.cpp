/*
 * Drives the rule windows and the need calculation through the main window's own actions, as the
 * demo administrator in some tests and as a clerk in others. Each test builds its window with a
 * preset session, triggers actions by name and then looks up the form by its type. Where rights
 * matter, rows are first written to al_rolesunits and applySession() is called before the actions
 * are used. The checks read the data behind the forms: record counts, b_need rows after a run, and
 * table contents before and after edits that have to be refused.
 */
#include "core/abort.h"
#include "core/data_set.h"
#include "letters/modal_replies.h"
#include "need/need_entry_form.h"
#include "need/need_teaching_form.h"
#include "need/need_wait_form.h"
#include "need/samandehi_form.h"
#include "need/sign_rule_mgmt_form.h"
#include "need/train_group_chart_view.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"
#include "support/db_fixture.h"
#include "support/main_window_fixture.h"
#include "support/shots.h"
#include "widgets/lookup_combo.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace rztest;

namespace
{

class NeedRulesCommandsTest : public DemoMainWindowTest
{
protected:
    // The flag changes just the demo user; year, state and region are set alike, so a difference
    // between the two windows comes from the user.
    std::unique_ptr<shell::Tadmin> window(bool admin)
    {
        return mainWindow(admin ? DemoUser::Admin : DemoUser::Clerk, [](foundation::Session& s) {
            s.YearNumber = demo::kYearNumber;
            s.StateId = demo::kState;
            s.RegionName = QStringLiteral("ناحيه يك");
            s.StateName = QStringLiteral("استان نمونه");
        });
    }
};

TEST_P(NeedRulesCommandsTest, TheAdminOpensTheRuleWindowsAndRunsTheDemoNeed)
{
    auto w = window(true);
    w->resize(1500, 900);
    w->show();
    // Checked before the triggers, since a disabled action ignores trigger() and the test would
    // then fail later with a less telling null form.
    for (const char* name : {"ActSignRuleMgmtUnit", "actSamandehiHours", "cmdNeedCalc"})
        EXPECT_TRUE(w->actions()->action(QLatin1String(name))->isEnabled()) << name;

    w->actions()->action(QStringLiteral("ActSignRuleMgmtUnit"))->trigger();
    auto* rules = opened<need::TSignRuleMgmt>(*w);
    ASSERT_NE(rules, nullptr);
    // The exact counts here and below (2 classes, 4 nodes, 27 hours, 4 rules and 1 site rule) are
    // the demo data's and have to follow it when it changes.
    EXPECT_EQ(rules->sets().classes().recordCount(), 2);
    EXPECT_FALSE(rules->sets().classes().isReadOnly());
    w->grab().save(rztest::shotsDir() + QStringLiteral("need54_main_rules.png"));
    // Moves to the second of the two classes before the chart is read; the four nodes are expected
    // with that record current.
    rules->sets().classes().last();
    rules->innerPages->setCurrentIndex(1);
    EXPECT_EQ(rules->chart().nodes().size(), 4);
    w->grab().save(rztest::shotsDir() + QStringLiteral("need54_main_chart.png"));
    rules->pages->setCurrentIndex(1);
    EXPECT_EQ(rules->sets().hours().recordCount(), 27);
    w->grab().save(rztest::shotsDir() + QStringLiteral("need54_main_hours.png"));

    w->actions()->action(QStringLiteral("actSamandehiHours"))->trigger();
    auto* hours = opened<need::TFrmHoursHoursMgmt>(*w);
    ASSERT_NE(hours, nullptr);
    EXPECT_EQ(hours->sets().rules().recordCount(), 4);
    w->grab().save(rztest::shotsDir() + QStringLiteral("need54_main_samandehi.png"));
    hours->pages->setCurrentIndex(1);
    EXPECT_EQ(hours->sets().siteRules().recordCount(), 1);
    w->grab().save(rztest::shotsDir() + QStringLiteral("need54_main_samandehi_site.png"));

    ModalReplies replies(w->a);
    w->actions()->action(QStringLiteral("cmdNeedCalc"))->trigger();
    // findChild also returns a hidden window, so visibility is asserted on its own.
    auto* run = w->findChild<need::TFRMwait_Need*>();
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(run->isVisible());
    replies.whileOpen = [&] {
        run->grab().save(rztest::shotsDir() + QStringLiteral("need54_main_run.png"));
    };
    QTest::mouseClick(run->btnCalc, Qt::LeftButton);
    // The wait keeps the event loop going while the calculation runs. The window hides rather than
    // being destroyed, which is why its thread, label and log can still be read below.
    QTRY_VERIFY_WITH_TIMEOUT(!run->isVisible(), 60000);
    EXPECT_TRUE(run->thread()->success()) << run->lblError->text().toStdString();
    // Splitting gives one part more than there are line breaks: 6 parts mean five breaks, and an
    // empty last line would count as a part.
    EXPECT_EQ(run->log->toPlainText().split(u'\n').size(), 6);
    // The run's messages are checked in the window's own tests; here the run closed the window.
    EXPECT_TRUE(run->canClose());
    EXPECT_FALSE(w->s.OrgDetailsChanged);

    // The demo units' need comes from the rules, and the teaching form shows it.
    EXPECT_GT(w->a.scalar(QStringLiteral("SELECT COUNT(*) FROM b_need WHERE region_id = 1301 AND "
                                         "trace LIKE 'درجه بندي%'"))
                  .toInt(),
              0);
    EXPECT_GT(w->a.scalar(QStringLiteral("SELECT COUNT(*) FROM b_need WHERE region_id = 1301 AND "
                                         "trace LIKE 'ساعات تدريس%'"))
                  .toInt(),
              0);
    EXPECT_GT(w->a.scalar(QStringLiteral("SELECT COUNT(*) FROM b_need WHERE region_id = 1301 AND "
                                         "org_id IS NULL"))
                  .toInt(),
              0);
    // MIN over no rows is NULL, which toLongLong() turns into 0, so the assertion below also
    // catches a run that left no unit a need without a post.
    const qint64 unit =
        w->a.scalar(QStringLiteral("SELECT MIN(org_id) FROM b_need WHERE region_id = 1301 AND "
                                   "post_id IS NULL AND org_id IS NOT NULL"))
            .toLongLong();
    ASSERT_GT(unit, 0);
    w->actions()->action(QStringLiteral("ActRecSignByOrg"))->trigger();
    auto* entry = opened<need::TFrmSignByOrgLimit>(*w);
    ASSERT_NE(entry, nullptr);
    // The unit and the kind of posts are set before BtnOkClick(), which opens the form for them;
    // with teachingPosts checked that is the teaching form.
    entry->cmbOrg()->setKeyValue(unit);
    entry->teachingPosts()->setChecked(true);
    entry->BtnOkClick();
    auto* teaching = opened<need::TFrmRecSignOrgNonMin>(*w);
    ASSERT_NE(teaching, nullptr);
    EXPECT_GE(teaching->groups()->recordCount(), 1);
    w->grab().save(rztest::shotsDir() + QStringLiteral("need54_main_teaching.png"));
}

TEST_P(NeedRulesCommandsTest, OthersSeeTheRuleWindowsReadOnly)
{
    auto w = window(false);
    // Grants role 1 the units with codes 100 to 103, taking their ids from al_units so that none
    // is written here. applySession() has to come after the insert for the actions to follow the
    // new rows.
    w->a.exec(
        QStringLiteral("INSERT INTO al_rolesunits (role_id, unit_id, hasaccess) SELECT 1, id, 1 "
                       "FROM al_units WHERE code IN (100, 101, 102, 103)"));
    w->actions()->applySession();
    w->show();
    QAction* act = w->actions()->action(QStringLiteral("ActSignRuleMgmtUnit"));
    ASSERT_TRUE(act->isEnabled());
    act->trigger();
    auto* rules = opened<need::TSignRuleMgmt>(*w);
    ASSERT_NE(rules, nullptr);
    // The refusal is expected from the data set itself, by a thrown Abort, so a path that goes
    // round the disabled button is stopped too.
    EXPECT_THROW(rules->sets().classes().insert(), Abort);
    EXPECT_FALSE(rules->actCopy->isEnabled());
    w->actions()->action(QStringLiteral("actSamandehiHours"))->trigger();
    auto* hours = opened<need::TFrmHoursHoursMgmt>(*w);
    ASSERT_NE(hours, nullptr);
    EXPECT_THROW(hours->sets().rules().edit(), Abort);
}

TEST_P(NeedRulesCommandsTest, UnderTheLockTheChartAndTheChoicesChangeNothing)
{
    auto w = window(false);
    w->a.exec(
        QStringLiteral("INSERT INTO al_rolesunits (role_id, unit_id, hasaccess) SELECT 1, id, 1 "
                       "FROM al_units WHERE code IN (100, 101, 102, 103)"));
    w->actions()->applySession();
    w->resize(1366, 768);
    w->show();
    // Turns each row into one comma-joined text, with NULL as an empty part: 2, 5, NULL gives
    // "2,5,". Two such lists then compare whole tables.
    const auto stored = [&](const char* sql) {
        QStringList out;
        for (const QVariantList& v : w->a.query(QLatin1String(sql)).values) {
            QStringList row;
            for (const QVariant& x : v)
                row << x.toString();
            out << row.join(u',');
        }
        return out;
    };
    // Sorted by all the selected columns, so the lists differ when the rows do and not through the
    // order the database returns them in.
    const char* chartSql = "SELECT classifies_id, child_traingroupsid, parent_traingroupsid FROM "
                           "al_train_groups_chart ORDER BY 1, 2, 3";
    const char* choicesSql = "SELECT samandehi_id, course_id, field_id, grade_id FROM "
                             "b_samandehi_cond ORDER BY 1, 2, 3, 4";
    const QStringList chartBefore = stored(chartSql), choicesBefore = stored(choicesSql);

    w->actions()->action(QStringLiteral("ActSignRuleMgmtUnit"))->trigger();
    auto* rules = opened<need::TSignRuleMgmt>(*w);
    ASSERT_NE(rules, nullptr);
    rules->sets().classes().last();
    rules->innerPages->setCurrentIndex(1);
    const QList<need::ChartNode> nodes = rules->chart().nodes();
    // At least three nodes make nodes[1] and nodes.last() different ones, so the drop below has a
    // separate source and target.
    ASSERT_GE(nodes.size(), 3);
    // Answers the choice of a group at once with the first one offered, or 0 for an empty list, so
    // the insert is not given up for want of a choice.
    rules->pickGroup = [](const QList<std::pair<int, QString>>& groups) {
        return groups.isEmpty() ? 0 : groups.first().first;
    };
    // Added, dragged under another, deleted, and confirmed: as a user would try.
    rules->chartView->setCurrentNode(nodes.last().id);
    // Each change is tried by click and by direct call: a click on a disabled button does nothing
    // and so proves nothing about the method behind it.
    QTest::mouseClick(rules->btnChartInsert, Qt::LeftButton);
    rules->chartInsert();
    // Stands for a drag with the mouse. The handler may be unset under the lock, and calling an
    // empty one would fail.
    if (rules->chartView->onDrop) rules->chartView->onDrop(nodes.last().id, nodes[1].id);
    rules->chartView->setCurrentNode(nodes.last().id);
    QTest::mouseClick(rules->btnChartDelete, Qt::LeftButton);
    rules->chartDelete();
    QTest::mouseClick(rules->btnChartSave, Qt::LeftButton);
    rules->chartSave();
    EXPECT_EQ(rules->chart().nodes().size(), nodes.size());
    EXPECT_EQ(stored(chartSql), chartBefore);

    w->actions()->action(QStringLiteral("actSamandehiHours"))->trigger();
    auto* hours = opened<need::TFrmHoursHoursMgmt>(*w);
    ASSERT_NE(hours, nullptr);
    int dialogs = 0;
    hours->onChoiceDialog = [&](need::TFrmHourMngConditionMaker& d) {
        ++dialogs;
        // Put off until the event loop runs, so the clicks reach a dialog that is already up. With
        // the dialog as context, the call is dropped if the dialog goes first.
        QTimer::singleShot(0, &d, [&d] {
            QTest::mouseClick(d.btnAll, Qt::LeftButton);
            for (int i = 0; i < d.list->count(); ++i)
                d.list->item(i)->setCheckState(Qt::Checked);
            QTest::mouseClick(d.btnOk, Qt::LeftButton);
            d.okClick();
            // Ends the dialog even when the lock refuses OK; otherwise the test would wait in it.
            d.reject();
        });
    };
    ModalReplies replies(w->a);
    for (int i = 0; i < hours->sets().rules().recordCount(); ++i) {
        hours->sets().rules().moveTo(i);
        hours->openChoices(need::RuleChoice::Grade);
        hours->openChoices(need::RuleChoice::Course);
    }
    // Without a dialog opened, the comparison below would hold without having tested anything.
    EXPECT_GT(dialogs, 0);
    EXPECT_EQ(stored(choicesSql), choicesBefore);
}

TEST_P(NeedRulesCommandsTest, TheRunsMessagesShowAboveItsWindowAndTheWindowCloses)
{
    auto w = window(true);
    w->resize(1366, 768);
    w->show();
    // The statistics changed: the run ends with its success message and the indicator's.
    w->a.exec(QStringLiteral("DELETE FROM al_parameter_details WHERE paramname_detail = "
                             "'CHANGEORGDETAILS'"));
    ModalReplies replies(w->a);
    w->actions()->action(QStringLiteral("cmdNeedCalc"))->trigger();
    auto* run = w->findChild<need::TFRMwait_Need*>();
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(run->isVisible());
    QStringList covered;
    replies.whileOpen = [&] {
        QWidget* message = QApplication::activeModalWidget();
        // A window kept on top covers a message that is neither its own nor kept on top.
        const bool onTop = run->isVisible() && (run->windowFlags() & Qt::WindowStaysOnTopHint);
        const bool above =
            (message->windowFlags() & Qt::WindowStaysOnTopHint) || run->isAncestorOf(message);
        // Collected rather than asserted here, so a failure names all the covered messages
        // together. The message has to be in seen before whileOpen is called.
        if (onTop && !above) covered << replies.seen.last().text;
    };
    QTest::mouseClick(run->btnCalc, Qt::LeftButton);
    // Two waits, because the second message may come after the window has hidden: up to 60 seconds
    // for the calculation, then 5 for that message.
    QTRY_VERIFY_WITH_TIMEOUT(replies.seen.size() >= 1 && !run->isVisible(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(replies.seen.size() >= 2, 5000);
    EXPECT_TRUE(run->thread()->success()) << run->lblError->text().toStdString();
    EXPECT_TRUE(replies.seen[0].text.contains(QStringLiteral("محاسبه نياز با موفقيت انجام شد")));
    EXPECT_TRUE(covered.isEmpty()) << covered.join(u'\n').toStdString();
    EXPECT_FALSE(run->isVisible());
}

TEST_P(NeedRulesCommandsTest, TheRunFollowsTheAdministratorsUnitOnEverySurface)
{
    for (const bool admin : {false, true}) {
        auto w = window(admin);
        // Old rows go first and then role 1 gets every unit, so a missing grant cannot be why the
        // clerk is not offered the command.
        w->a.exec(QStringLiteral("DELETE FROM al_rolesunits"));
        w->a.exec(QStringLiteral(
            "INSERT INTO al_rolesunits (role_id, unit_id, hasaccess) SELECT 1, id, 1 "
            "FROM al_units"));
        w->actions()->applySession();
        w->resize(1366, 768);
        w->show();
        // The menu, the ribbon and the side bar each offer the command through an action of
        // its name.
        int offered = 0;
        for (QAction* act : w->findChildren<QAction*>(QStringLiteral("cmdNeedCalc")))
            offered += act->isVisible() && act->isEnabled() ? 1 : 0;
        if (admin)
            EXPECT_GT(offered, 0);
        else
            EXPECT_EQ(offered, 0);
        // Triggered all the same (a shortcut, a stale menu), it opens nothing for others.
        w->actions()->action(QStringLiteral("cmdNeedCalc"))->trigger();
        auto* run = w->findChild<need::TFRMwait_Need*>();
        // One comparison serves both passes: the clerk's passes with no window or a hidden one,
        // the administrator's needs a visible one.
        EXPECT_EQ(run != nullptr && run->isVisible(), admin) << admin;
        if (run) run->btnCancel->click();
    }
}

} // namespace

RZ_INSTANTIATE_DB_TEST(NeedRulesCommandsTest);
