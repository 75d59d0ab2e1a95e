/*
 * Tests the windows that run the need calculation and keep its rules, with a database behind them.
 * A run goes from the wait window through a thread to the stored need rows, ticks and messages;
 * the rule windows are driven through their data sets, buttons and hooks, and the tables are read
 * back afterwards. Locked forms, user rights, band copies, the group chart and a download from a
 * local test server are covered too. Modal dialogs block their caller, so replies or hooks have to
 * be in place before the call that opens them.
 */
#include "core/abort.h"
#include "core/data_set.h"
#include "letters/modal_replies.h"
#include "need/diagram/diagram.h"
#include "need/diagram/graph_object.h"
#include "need/need_wait_form.h"
#include "need/samandehi_form.h"
#include "need/sign_rule_mgmt_form.h"
#include "need/train_group_chart_view.h"
#include "server/letters_fixture.h"
#include "support/modal_answers.h"
#include "support/shots.h"
#include "support/site_server.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/form_lock.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace rztest;

// Adds to the letters fixture one class with id 1 for region 1301, state 1 and section 2. The
// helpers below write under that class, so tests can refer to bands and staff rows by plain
// numbers.
class NeedRulesWindowsTest : public LettersDbTest
{
public:
    void SetUp() override
    {
        LettersDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        session = letterSession();
        session.StateId = 1;
        session.StateName = QStringLiteral("استان يك");
        session.RegionName = QStringLiteral("ناحيه يك");
        param("THISYEAR", "6");
        param("THISYEARSTATISTIC", "1");
        param("PAYROLLMONTH", "7");
        // The run is expected to set this flag itself. A row left from the seed data would hide a
        // run that never wrote it.
        a().exec(QStringLiteral("DELETE FROM al_parameters WHERE paramname = 'CHANGEORGDETAILS'"));
        a().exec(
            QStringLiteral("INSERT INTO b_classifies (id, name, region_id, state_id, "
                           "section_id, orgsqltext, orgusertext) VALUES (1, 'دبيرستانها', 1301, "
                           "1, 2, 'O.section_id = 2', '[مقطع] = متوسطه دوره اول')"));
    }
    void param(const char* name, const char* value)
    {
        a().exec(QStringLiteral("DELETE FROM al_parameters WHERE paramname = ?"),
                 {QLatin1String(name)});
        a().exec(QStringLiteral("INSERT INTO al_parameters (paramname, paramvalue) VALUES (?, ?)"),
                 {QLatin1String(name), QLatin1String(value)});
    }
    // Band ids equal their priorities, 1 to count, with upper limits of 100, 200, 300 and so on.
    // The order of the bands is therefore the order of their ids.
    void bands(int count)
    {
        for (int i = 1; i <= count; ++i)
            a().exec(
                QStringLiteral("INSERT INTO b_classify_details (id, classifies_id, channel_id, "
                               "priority, to_count) VALUES (?, 1, 1, ?, ?)"),
                {i, i, i * 100});
    }
    void staff(int id, int band, int group, int cnt)
    {
        a().exec(
            QStringLiteral("INSERT INTO b_classify_hrs (id, classifiy_detail_id, grp, post_id, "
                           "train_group_id, cnt, hours) VALUES (?, ?, 1, 1, ?, ?, 24)"),
            {id, band, group, cnt});
    }
    int staffOf(int band)
    {
        return a()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM b_classify_hrs WHERE "
                                   "classifiy_detail_id = ?"),
                    {band})
            .toInt();
    }
    static void save(QWidget* w, const QString& name)
    {
        w->grab().save(rztest::shotsDir() + QStringLiteral("need54_%1.png").arg(name));
    }
    static bool post(DataSet& set)
    {
        // Abort is how a data set refuses a post, and here it becomes false. Other exceptions pass
        // through and fail the test, so a database error is not mistaken for a refusal.
        try {
            set.post();
            return true;
        } catch (const Abort&) {
            return false;
        }
    }
    foundation::Session session;
};
RZ_INSTANTIATE_DB_TEST(NeedRulesWindowsTest);

TEST_P(NeedRulesWindowsTest, RunTicksEveryStepLogsSixLinesAndCloses)
{
    a().exec(
        QStringLiteral("INSERT INTO b_samandehi (id, title, grp, hours, number_employees, "
                       "train_group_id, region_id, state_id, hour_type) VALUES (1, 'كارشناس', 1, "
                       "44, 1, 53, 1301, 1, 1)"));
    // The 99 hours serve as a marker: no rule gives that number, so the row can only vanish when
    // the run replaces the region's old need.
    a().exec(QStringLiteral("INSERT INTO b_need (region_id, org_id, train_group_id, year_id, grp, "
                            "hours) VALUES (1301, 501, 2, 6, 1, 99)"));
    need::TFRMwait_Need w(a(), session);
    bool refreshed = false;
    // Starts as false and is set from the callback's argument, so the check at the end fails both
    // when the callback never comes and when it reports no change.
    w.indicatorRefreshed = [&](bool changed) { refreshed = changed; };
    w.prepare();
    w.show();
    EXPECT_EQ(w.progress->value(), 50);
    // Nothing is shown done before the run starts.
    EXPECT_EQ(w.progress->value(), w.progress->minimum());
    EXPECT_FALSE(w.btnExit->isVisible());
    ModalReplies replies(a());
    QStringList ticked;
    // The ticks are read while the first message is open, when the window still stands behind it;
    // after the run the window closes by itself. Once something has been caught, later calls
    // return at once, so the list is not filled twice.
    replies.whileOpen = [&] {
        if (!ticked.isEmpty()) return;
        for (QCheckBox* box : w.steps)
            if (box->isChecked()) ticked << box->text();
        save(&w, QStringLiteral("wait_done"));
    };
    QTest::mouseClick(w.btnCalc, Qt::LeftButton);
    EXPECT_FALSE(w.btnCalc->isEnabled());
    w.close(); // refused while the run goes on
    EXPECT_TRUE(w.isVisible());
    // The work goes on in a thread, so the test has to keep events running and wait. The window
    // closing by itself marks the end, and the messages get a wait of their own.
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(replies.seen.size() >= 2, 5000);
    EXPECT_TRUE(w.thread()->success());
    EXPECT_EQ(ticked.size(), 7);
    // The bar runs from 50 to 58, so the value before the start is its minimum and not a
    // half-finished state.
    EXPECT_EQ(w.progress->value(), 58);
    EXPECT_EQ(w.progress->value(), w.progress->maximum());
    EXPECT_EQ(w.log->toPlainText().split(u'\n').size(), 6);
    // Year 6 and payroll month 7 from the parameters give the date 1405/07/01.
    EXPECT_TRUE(w.lblDate->text().endsWith(QStringLiteral("1405/07/01")));
    EXPECT_EQ(w.lblTime->text(), QStringLiteral("محاسبات تمام شد"));
    EXPECT_TRUE(replies.seen[0].text.contains(QStringLiteral("محاسبه نياز با موفقيت انجام شد")));
    EXPECT_TRUE(replies.seen[1].text.contains(QStringLiteral("آمار دانش آموزي")));
    EXPECT_TRUE(refreshed);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT paramvalue FROM al_parameters WHERE paramname = "
                                        "'CHANGEORGDETAILS'"))
                  .toString(),
              QStringLiteral("1"));
    // The flag is kept twice: once for the whole database and once per region and year.
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT paramvalue_detail FROM al_parameter_details WHERE "
                                  "paramname_detail = 'CHANGEORGDETAILS' AND region_id = 1301 "
                                  "AND year_id = 6"))
            .toString(),
        QStringLiteral("1"));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_need WHERE hours = 99")).toInt(),
              0);
    // The one rule stored above, 44 hours for group 53, gives one need row and one balance row for
    // the region.
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_need WHERE region_id = 1301")).toInt(),
        1);
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_balance WHERE region_id = 1301")).toInt(),
        1);
}

TEST_P(NeedRulesWindowsTest, FailingFirstProcedureLeavesOnlyTheFirstTickAndExit)
{
    // The class condition is part of the SQL that the procedure runs, so a column that does not
    // exist makes it fail in the database.
    a().exec(QStringLiteral("UPDATE b_classifies SET orgsqltext = 'O.no_such_column = 2'"));
    a().exec(QStringLiteral("INSERT INTO b_need (region_id, org_id, train_group_id, year_id, grp, "
                            "hours) VALUES (1301, 501, 2, 6, 1, 99)"));
    need::TFRMwait_Need w(a(), session);
    w.prepare();
    w.show();
    ModalReplies replies(a());
    QTest::mouseClick(w.btnCalc, Qt::LeftButton);
    // The exit button appears only when a run has failed, which makes it the sign that the thread
    // has finished.
    QTRY_VERIFY_WITH_TIMEOUT(w.btnExit->isVisible(), 30000);
    EXPECT_FALSE(w.btnCalc->isVisible());
    EXPECT_FALSE(w.btnCancel->isVisible());
    EXPECT_TRUE(w.lblError->isVisible());
    EXPECT_TRUE(w.lblError->text().contains(QStringLiteral("دبيرستانها")))
        << w.lblError->text().toStdString();
    // The first step is ticked although its procedure failed, so a tick here does not mean that
    // the step succeeded.
    EXPECT_TRUE(w.steps[0]->isChecked());
    for (int i = 1; i < w.steps.size(); ++i)
        EXPECT_FALSE(w.steps[i]->isChecked()) << i;
    EXPECT_TRUE(replies.seen.isEmpty());
    save(&w, QStringLiteral("wait_failed"));
    w.close();
    // Closing the window is still refused after the failure; the exit button is the way out.
    EXPECT_TRUE(w.isVisible());
    QTest::mouseClick(w.btnExit, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    // The marker row is still there: a failed run must not cost the region its earlier need.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_need WHERE hours = 99")).toInt(),
              1);
}

TEST_P(NeedRulesWindowsTest, SamandehiBasisDecidesWhatIsShown)
{
    need::TFrmHoursHoursMgmt w(a(), session);
    w.OpenSamandehiRules();
    w.show();
    DataSet& rules = w.sets().rules();
    // The new row stays unposted through the checks below, up to the post with hours and title
    // further down.
    rules.insert();
    w.updateBasisControls();
    EXPECT_EQ(rules.value(QStringLiteral("hour_type")).toInt(), 1);
    EXPECT_FALSE(w.conditionTabs->isVisible());
    EXPECT_FALSE(w.btnCourse->isVisible());
    struct Case {
        int basis;
        // Basis 2 has a condition but no course, field or grade choices. Basis 1 comes last so
        // that parts already shown have to be hidden again.
        bool condition, choices;
    } cases[] = {{3, true, true}, {2, true, false}, {4, true, true}, {1, false, false}};
    for (const Case& c : cases) {
        w.basis->button(c.basis)->click();
        w.updateBasisControls();
        EXPECT_EQ(rules.value(QStringLiteral("hour_type")).toInt(), c.basis);
        EXPECT_EQ(w.conditionTabs->isVisible(), c.condition) << c.basis;
        EXPECT_EQ(w.coefficientBox->isVisible(), c.condition) << c.basis;
        EXPECT_EQ(w.vahedBox->isVisible(), c.choices) << c.basis;
        for (QPushButton* b : {w.btnCourse, w.btnField, w.btnGrade})
            EXPECT_EQ(b->isVisible(), c.choices) << c.basis;
    }
    // No hours, then 0 hours: refused, the row stays in editing.
    for (const QVariant& hours : {QVariant(), QVariant(0)}) {
        rules.set(QStringLiteral("hours"), hours);
        ModalReplies replies(a());
        // guarded() turns the refusal into false and lets the message through. Empty and 0 are
        // tried separately, since a check for null alone would let 0 pass.
        EXPECT_FALSE(w.grid->guarded([&] { rules.post(); }));
        EXPECT_TRUE(rules.isEditing());
        ASSERT_EQ(replies.seen.size(), 1);
        EXPECT_TRUE(replies.seen[0].text.contains(QStringLiteral("مقدار ساعت را وارد نماييد")));
    }
    for (int g = 1; g <= 9; ++g)
        a().exec(QStringLiteral("INSERT INTO al_grades (id, name) VALUES (?, ?)"),
                 {g, QStringLiteral("پايه %1").arg(g)});
    // Choices of a rule that has not been posted do nothing.
    int dialogs = 0;
    w.onChoiceDialog = [&](need::TFrmHourMngConditionMaker&) { ++dialogs; };
    // Choices are stored under the rule's id, which a new row does not have before its post, so no
    // dialog may open.
    w.openChoices(need::RuleChoice::Grade);
    EXPECT_EQ(dialogs, 0);
    w.basis->button(3)->click();
    rules.set(QStringLiteral("hours"), 2);
    rules.set(QStringLiteral("title"), QStringLiteral("مشاوره بازاي دانش آموز"));
    ASSERT_TRUE(post(rules));
    // New rules are stored under region 1000 and state 0, although the session's StateId is 1. The
    // id is filled in by the post too.
    EXPECT_EQ(rules.value(QStringLiteral("region_id")).toInt(), 1000);
    EXPECT_EQ(rules.value(QStringLiteral("state_id")).toInt(), 0);
    EXPECT_FALSE(rules.isNull(QStringLiteral("id")));
    w.updateBasisControls();
    save(&w, QStringLiteral("samandehi_rules"));

    // Grades: only up to 6; tick two, then untick all.
    const qint64 rule = rules.value(QStringLiteral("id")).toLongLong();
    // openChoices blocks until the dialog closes. The hook is called before that, so it can only
    // queue its work; the zero timer then fires inside the dialog's event loop. The dialog as
    // context drops the call should it be destroyed first.
    w.onChoiceDialog = [&](need::TFrmHourMngConditionMaker& d) {
        ++dialogs;
        QTimer::singleShot(0, &d, [&d] {
            save(&d, QStringLiteral("samandehi_condition"));
            EXPECT_EQ(d.list->count(), 6);
            // OK stays disabled until a tick changes, so nothing is written when nothing was
            // chosen anew.
            EXPECT_FALSE(d.btnOk->isEnabled());
            // List positions count from 0 and grades from 1: positions 1 and 3 are grades 2 and 4,
            // the pair read back after the dialog.
            d.list->item(1)->setCheckState(Qt::Checked);
            d.list->item(3)->setCheckState(Qt::Checked);
            EXPECT_TRUE(d.list->item(1)->text().startsWith(QStringLiteral("2          ")));
            d.okClick();
        });
    };
    w.openChoices(need::RuleChoice::Grade);
    EXPECT_EQ(need::chosenItems(a(), need::RuleChoice::Grade, rule), (QList<int>{2, 4}));
    w.onChoiceDialog = [&](need::TFrmHourMngConditionMaker& d) {
        QTimer::singleShot(0, &d, [&d] {
            EXPECT_EQ(d.list->item(1)->checkState(), Qt::Checked);
            QTest::mouseClick(d.btnNone, Qt::LeftButton);
            QTest::mouseClick(d.btnOk, Qt::LeftButton);
        });
    };
    // A course choice is added next to the grades. Both kinds live in one table, so unticking the
    // grades must remove only grade rows, and this one has to survive.
    a().exec(QStringLiteral("INSERT INTO b_samandehi_cond (samandehi_id, course_id) VALUES (?, 1)"),
             {rule});
    w.openChoices(need::RuleChoice::Grade);
    EXPECT_TRUE(need::chosenItems(a(), need::RuleChoice::Grade, rule).isEmpty());
    EXPECT_EQ(need::chosenItems(a(), need::RuleChoice::Course, rule), QList<int>{1});

    // The site page: the region's and province's rows only.
    a().exec(
        QStringLiteral("INSERT INTO b_samandehi_setad (id, title, hours, region_id, state_id, "
                       "mojavez_no, orgusertext, orgsqltext) VALUES (5, 'قانون سايت', 8, 1301, 1, "
                       "'م/12', '[مقطع] = ابتدايي', 'O.section_id = 1'), (6, 'ديگر', 8, 1401, 2, "
                       "'', '', '')"));
    w.pages->setCurrentIndex(1);
    // Row 6 belongs to region 1401 and state 2, so only row 5 is listed.
    EXPECT_EQ(w.sets().siteRules().recordCount(), 1);
    EXPECT_EQ(w.siteUser->toPlainText(), QStringLiteral("[مقطع] = ابتدايي"));
    EXPECT_TRUE(w.lblRegion->text().contains(QStringLiteral("ناحيه يك")));
    save(&w, QStringLiteral("samandehi_site"));
}

TEST_P(NeedRulesWindowsTest, LockedWindowsRefuseEveryChange)
{
    need::TFrmHoursHoursMgmt hours(a(), session);
    hours.OpenSamandehiRules();
    // The lock is put on after the rules have been opened, so it has to reach data sets that are
    // already active.
    foundation::LockFormReadOnly(&hours);
    EXPECT_THROW(hours.sets().rules().insert(), Abort);
    EXPECT_FALSE(hours.sets().rules().isEditing());
    {
        // No row appears; the user is told why.
        rztest::ModalAnswers answers;
        // On an empty table, picking a basis would need a new row. The lock stops that, and the
        // user gets one message instead of an exception.
        hours.basis->button(3)->click();
        EXPECT_TRUE(hours.sets().rules().isEmpty());
        ASSERT_EQ(answers.messages().size(), 1);
        EXPECT_TRUE(answers.messages()[0].contains(QStringLiteral("فقط مدير سيستم")));
    }
    // An empty rights function does not hold anything back, as the class page test adds a band
    // with one. The refusals below therefore come from the lock.
    need::TSignRuleMgmt rules(a(), session, {});
    rules.OpenRuleManagement();
    foundation::LockFormReadOnly(&rules);
    EXPECT_THROW(rules.sets().classes().insert(), Abort);
    EXPECT_FALSE(rules.sets().classes().isEditing());
    EXPECT_THROW(rules.sets().classes().edit(), Abort);
    EXPECT_THROW(rules.sets().hours().insert(), Abort);
    EXPECT_FALSE(rules.actCopy->isEnabled());
}

TEST_P(NeedRulesWindowsTest, RightsDecideAddingEditingAndDeleting)
{
    // Unit 101 allows adding, 102 editing and 103 deleting. Each case grants a different number of
    // units, so the size is enough to name it in a failure.
    const struct {
        QList<int> granted;
        bool insert, edit, remove;
    } cases[] = {{{102, 103}, false, true, true},
                 {{101, 102, 103}, true, true, true},
                 {{101}, true, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.granted.size());
        need::TSignRuleMgmt w(a(), session, [&](int unit) { return c.granted.contains(unit); });
        w.OpenRuleManagement();
        for (DataNavigator* n : {w.classNav, w.bandNav, w.staffNav, w.hoursNav}) {
            // The window is never shown in this test, so isVisible() would be false for each
            // button. isHidden() reports what was set on the button itself.
            EXPECT_EQ(!n->button(DataNavigator::Insert)->isHidden(), c.insert);
            EXPECT_EQ(!n->button(DataNavigator::Edit)->isHidden(), c.edit);
            EXPECT_EQ(!n->button(DataNavigator::Delete)->isHidden(), c.remove);
        }
        for (DataGrid* g : {w.classGrid, w.bandGrid, w.staffGrid, w.hoursGrid})
            EXPECT_EQ(g->editTriggers() != QAbstractItemView::NoEditTriggers, c.edit);
    }
}

TEST_P(NeedRulesWindowsTest, ClassPageBandsCopyAndChannel)
{
    bands(3);
    staff(1, 1, 2, 1);
    staff(2, 1, 3, 2);
    staff(3, 2, 4, 1);
    need::TSignRuleMgmt w(a(), session, {});
    w.OpenRuleManagement();
    w.show();
    EXPECT_EQ(w.cmbChannel->count(), 3);
    EXPECT_EQ(w.memUser->toPlainText(), QStringLiteral("[مقطع] = متوسطه دوره اول"));
    DataSet& b = w.sets().bands();
    ASSERT_EQ(b.recordCount(), 3);
    // Two rows are the staff of band 1, which is the current band once the window has opened.
    EXPECT_EQ(w.sets().staff().recordCount(), 2);
    // On the first band the first band's rows go into the second.
    b.first();
    w.copyBand();
    // Copying adds and does not replace: band 2 had one row of its own and gets two from band 1,
    // which makes 3.
    EXPECT_EQ(staffOf(2), 3);
    EXPECT_EQ(b.recNo(), 1);
    // On the last band the band before it goes into the last.
    b.last();
    w.copyBand();
    // Band 3 started empty and now has the three rows that band 2 holds since the first copy. Band
    // 1 keeps its two, so the source of a copy is left as it was.
    EXPECT_EQ(staffOf(3), 3);
    EXPECT_EQ(staffOf(1), 2);
    save(&w, QStringLiteral("rules_classes"));

    // F8: the class id on the clipboard and in a message.
    {
        ModalReplies replies(a());
        // The action is triggered directly, so no window needs the keyboard focus for the
        // shortcut.
        w.actClassId->trigger();
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("1"));
        EXPECT_EQ(replies.seen.size(), 1);
    }
    // A band without a channel stays in editing.
    b.append();
    b.set(QStringLiteral("priority"), 9);
    // An index of -1 means that nothing is selected in the combo box, which is the state the post
    // has to refuse.
    w.cmbChannel->setCurrentIndex(-1);
    ModalReplies replies(a());
    EXPECT_FALSE(w.bandGrid->guarded([&] { b.post(); }));
    EXPECT_TRUE(b.isEditing());
    ASSERT_EQ(replies.seen.size(), 1);
    EXPECT_TRUE(replies.seen[0].text.contains(QStringLiteral("يک کانال را انتخاب کنيد")));
    // The unfinished band is dropped before the page changes, so it cannot be posted or asked
    // about there.
    b.cancel();
    w.pages->setCurrentIndex(1);
    EXPECT_TRUE(w.btnFilter->isVisible());
    save(&w, QStringLiteral("rules_hours"));
}

TEST_P(NeedRulesWindowsTest, ChartRootFirstGroupMovesAndSave)
{
    need::TSignRuleMgmt w(a(), session, {});
    w.OpenRuleManagement();
    w.show();
    w.innerPages->setCurrentIndex(1);
    // No stored chart and no distribution: the root alone.
    QList<need::ChartNode> nodes = w.chart().nodes();
    ASSERT_EQ(nodes.size(), 1);
    // The root has the id -1, the same number that a top-level group carries as its parent. Its
    // text ends with the number of the class.
    EXPECT_EQ(nodes[0].id, -1);
    EXPECT_TRUE(nodes[0].text.endsWith(QStringLiteral(" - شماره 1")))
        << nodes[0].text.toStdString();
    // With distribution rows: the first group under the root.
    bands(1);
    // Group 3 is inserted before group 2, and the chart takes 3: the first group is the first one
    // in the distribution, not the lowest number.
    staff(1, 1, 3, 1);
    staff(2, 1, 2, 1);
    // The chart is not rebuilt when rows change behind the window, so it has to be created again.
    w.CreateChart();
    nodes = w.chart().nodes();
    ASSERT_EQ(nodes.size(), 2);
    EXPECT_EQ(nodes[1].id, 3);
    EXPECT_EQ(nodes[1].parent, -1);
    EXPECT_EQ(nodes[1].text, QStringLiteral("علوم تجربي كد 3"));
    // Insert is refused on the root once the chart has more than it; a node without a group
    // is not added.
    int asked = 0;
    // Only group 2 is offered, since group 3 already has a box. Returning 0 stands for no choice,
    // and the counter tells a question that was refused from one that was never asked.
    w.pickGroup = [&](const QList<std::pair<int, QString>>& groups) {
        ++asked;
        EXPECT_EQ(groups.size(), 1);
        return 0;
    };
    w.chartView->setCurrentNode(-1);
    w.chartInsert();
    EXPECT_EQ(asked, 0);
    w.chartView->setCurrentNode(3);
    w.chartInsert();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(w.chart().nodes().size(), 2);
    w.pickGroup = [&](const QList<std::pair<int, QString>>& groups) {
        // value(0) gives a default pair when the list is empty, so the hook then answers 0,
        // meaning no group, and does not read past the end.
        return groups.value(0).first;
    };
    w.chartView->setCurrentNode(3);
    w.chartInsert();
    ASSERT_EQ(w.chart().nodes().size(), 3);
    // Group 2 was added last but is listed at index 1, before group 3, so nodes should be found by
    // id and not by the order in which they were added.
    EXPECT_EQ(w.chart().nodes()[1].id, 2);
    EXPECT_EQ(w.chart().nodes()[1].parent, 3);
    // Boxes 200 x 60, 22 apart.
    EXPECT_EQ(w.chartView->boxOf(2).size(), QSize(200, 60));
    // The gap runs from the parent's lower edge, top + 60, to the child's top.
    EXPECT_EQ(w.chartView->boxOf(2).top() - (w.chartView->boxOf(3).top() + 60), 22);
    // The root is never deleted; a drop on the root moves a box there.
    w.chartView->setCurrentNode(-1);
    w.chartDelete();
    EXPECT_EQ(w.chart().nodes().size(), 3);
    w.chartView->onDrop(2, -1);
    EXPECT_EQ(w.chart().nodes()[1].parent, -1);
    // A node cannot become its own parent; that would cut it off from the root and leave a loop in
    // the tree.
    EXPECT_FALSE(w.chart().moveNode(3, 3));
    save(w.innerPages, QStringLiteral("rules_chart"));
    w.chartSave();
    // Three nodes are on the chart but two rows are stored. The root is no row of its own and
    // appears only as the parent -1.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_train_groups_chart WHERE "
                                        "classifies_id = 1"))
                  .toInt(),
              2);
    // A failed save keeps the user's chart.
    a().exec(QStringLiteral("DROP TABLE al_train_groups_chart"));
    // Dropping the table makes the save fail in the database. The message is shown, and the three
    // nodes stay in memory for the user.
    ModalReplies replies(a());
    w.chartSave();
    ASSERT_EQ(replies.seen.size(), 1);
    EXPECT_TRUE(replies.seen[0].text.contains(QStringLiteral("خطا در ثبت اطلاعات")));
    EXPECT_EQ(w.chart().nodes().size(), 3);
}

TEST_P(NeedRulesWindowsTest, DownloadAddsTheSiteRulesOfTheRegion)
{
    SiteServer site(backend());
    ASSERT_TRUE(site.started()) << site.error().toStdString();
    // The process id keeps parallel runs apart and the counter keeps the runs within one process
    // apart, such as the same test on another database.
    static int n = 0;
    const QString folder =
        testTempDir() +
        QStringLiteral("/need54_%1_%2").arg(QCoreApplication::applicationPid()).arg(++n);
    QDir().mkpath(folder + QStringLiteral("/config"));
    // Settings are found through these variables, so they have to be set, and the file written,
    // before the download button is pressed.
    qputenv("REZARORUZU_CONFIG", (folder + QStringLiteral("/config")).toUtf8());
    qputenv("REZARORUZU_DATA", (folder + QStringLiteral("/data")).toUtf8());
    QFile ini(folder + QStringLiteral("/config/rezaroruzuDat.Ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral(
                  "[DataCenter]\nURL=%1\nProxyPort=%2\n[SetadConnection]\nURL=%1\nProxyPort=%2\n")
                  .arg(site.url())
                  .arg(site.port())
                  .toUtf8());
    // Closing writes the buffered text out. An open file could still look empty to the code that
    // reads the settings.
    ini.close();
    session.UserCode = QStringLiteral("admin");

    need::TFrmHoursHoursMgmt w(a(), session);
    w.OpenSamandehiRules();
    w.show();
    w.pages->setCurrentIndex(1);
    EXPECT_EQ(w.sets().siteRules().recordCount(), 0); // a region with no site rules
    {
        ModalReplies replies(a());
        QTest::mouseClick(w.btnDownload, Qt::LeftButton);
        ASSERT_EQ(replies.seen.size(), 1);
        EXPECT_TRUE(replies.seen[0].text.contains(
            QStringLiteral("دريافت داده ها از سايت به صورت كامل انجام شد")))
            << replies.seen[0].text.toStdString();
    }
    // The list goes from 0 to 1 without being reopened by the test, so the window itself refreshes
    // it after a download.
    ASSERT_EQ(w.sets().siteRules().recordCount(), 1);
    EXPECT_EQ(w.sets().siteRules().value(QStringLiteral("title")).toString(),
              QStringLiteral("مشاوره دبستانها"));
    EXPECT_EQ(w.siteUser->toPlainText(), QStringLiteral("[مقطع] = ابتدايي"));
    EXPECT_TRUE(
        w.memDownload->toPlainText().contains(QStringLiteral("درحال دريافت قوانين ساماندهي")));
    save(&w, QStringLiteral("samandehi_download"));

    // A failed download names the sync's error; the rows received stay.
    {
        // Opening for writing only empties the old file, and the end of the block closes it before
        // the click. The new address is a local port where no server is expected, so the
        // connection fails.
        QFile again(folder + QStringLiteral("/config/rezaroruzuDat.Ini"));
        ASSERT_TRUE(again.open(QIODevice::WriteOnly));
        again.write(QStringLiteral("[DataCenter]\nURL=127.0.0.1\nProxyPort=1\n").toUtf8());
    }
    ModalReplies replies(a());
    QTest::mouseClick(w.btnDownload, Qt::LeftButton);
    // One message again, now with the error appended to its fixed opening words, which is why only
    // the start of the text is compared.
    ASSERT_EQ(replies.seen.size(), 1);
    EXPECT_TRUE(replies.seen[0].text.startsWith(QStringLiteral("خطا در دريافت اطلاعات : ")))
        << replies.seen[0].text.toStdString();
    EXPECT_EQ(w.sets().siteRules().recordCount(), 1);
}
