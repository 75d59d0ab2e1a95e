// The rule windows (classification rules, organising hours, letter edit and hours rules) as a
// region's user opens them from the main window: his region's rules and those every region
// shares, never another region's; a change he tries is refused with the reason.

#include "core/data_set.h"
#include "letters/sign_rule_form.h"
#include "logged_window.h"
#include "need/samandehi_form.h"
#include "need/sign_rule_mgmt_form.h"
#include "support/modal_answers.h"
#include "widgets/data_grid.h"

#include <QAction>
#include <QTest>
#include <algorithm>

using namespace rztest;

namespace
{

// Gives both tests the same rows, with ids that tell the regions apart: among the classes 11 is
// the country's, 12 region 1302's and 13 the province's. An id list therefore shows at once whose
// rules a window let through.
class RuleWindowsRegionTest : public LoggedWindowTest
{
protected:
    void SetUp() override
    {
        LoggedWindowTest::SetUp();
        // A fatal failure or a skip in the base SetUp returns from that function alone, so it is
        // checked here before the database is used.
        if (HasFatalFailure() || IsSkipped()) return;
        // The windows' units and the letter rules' add, edit and delete units.
        addRegionUser(QStringLiteral("قوانين ساماندهي"),
                      QStringLiteral("code IN (100, 101, 102, 103, 111, 112, 113, 142, 143, 144)"));
        // The country's (1000), the province's (0) and region 1302's rules beside the demo's
        // rules of region 1301.
        a().exec(QStringLiteral(
            "INSERT INTO b_classifies (id, name, state_id, region_id) VALUES (11, 'طبقه کشور', "
            "0, 1000), (12, 'طبقه ناحيه دو', 1, 1302), (13, 'طبقه استان', 1, 0)"));
        // Here 11 is shared by the country and 12 belongs to region 1302.
        a().exec(QStringLiteral("INSERT INTO b_samandehi (id, title, grp, hours, state_id, "
                                "region_id) VALUES (11, 'ساعت کشور', 1, 10, 0, 1000), (12, "
                                "'ساعت ناحيه دو', 1, 12, 1, 1302)"));
        a().exec(QStringLiteral(
            "INSERT INTO b_signrules (id, priority, errorcode, errormessage, state_id, region_id, "
            "signdsqltext, signdusertext) VALUES (7, 4, 107, 'قانون ناحيه دو', 1, 1302, "
            "'SD.hours > 30', '[ساعت] > 30')"));
        // Rule 5 belongs to region 1301 and rule 7 to region 1302, so a user of 1302 should be
        // shown 7 and not 5.
        a().exec(QStringLiteral(
            "INSERT INTO b_signhoursrules (id, trainhours, description, state_id, region_id) "
            "VALUES (5, 20, 'ساعت ناحيه يك', 1, 1301), (7, 22, 'ساعت ناحيه دو', 1, 1302)"));
    }

    // Collects the id of each record, looked up by field name. Sorting makes the comparison
    // independent of the window's row order; a record listed twice still shows as a repeated id,
    // and an empty set gives an empty list.
    static QList<int> ids(DataSet& d)
    {
        QList<int> out;
        for (int i = 0; i < d.recordCount(); ++i)
            out << d.value(i, d.fieldIndex(QStringLiteral("id"))).toInt();
        std::sort(out.begin(), out.end());
        return out;
    }

    // Types into the first row's cell of the column as a user does; the refusal is noted.
    static QStringList tryChange(DataGrid* grid, const QString& column)
    {
        // Stands before the first key, so that a message raised at any of the steps below is
        // noted.
        ModalAnswers answers;
        grid->setFocus();
        // Needs at least one row; on an empty grid this index is invalid and no cell becomes
        // current.
        grid->setCurrentIndex(grid->model()->index(0, grid->columnOfField(column)));
        QTest::keyClicks(grid, QStringLiteral("5"));
        // Typing may have opened an editor that took the focus from the grid, so Return goes to
        // whichever widget holds it now.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::qWait(100);
        return answers.messages();
    }
};
RZ_INSTANTIATE_DB_TEST(RuleWindowsRegionTest);

} // namespace

// Goes through four windows in the same way: open by action, compare the listed ids, try a change
// in the first row, and look for the reason in the refusal. The user is signed in for region 1302,
// so rows of region 1301 must be absent from the lists.
TEST_P(RuleWindowsRegionTest, ARegionsUserSeesItsOwnAndTheSharedRulesAndIsToldWhyHeCannotChange)
{
    auto w = loggedWindow(QStringLiteral("karbar2"), QStringLiteral("pw78"), 1302,
                          [](foundation::Session& s) { s.StateId = demo::kState; });
    // The part of the message that gives the reason; the refusals are searched for it, so the
    // words around it may differ between windows.
    const QString why = QStringLiteral("فقط مدير سيستم");
    // A missing or disabled action is reported under its name without ending the test here; the
    // ASSERT_NE on the window that follows stops it. Events are processed so that work queued by
    // the trigger is done before the window is looked up.
    const auto open = [&](const char* action) {
        QAction* act = w->actions()->action(QLatin1String(action));
        EXPECT_TRUE(act && act->isEnabled()) << action;
        if (act) act->trigger();
        QApplication::processEvents();
    };

    open("ActSignRuleMgmtUnit");
    auto* classes = opened<need::TSignRuleMgmt>(*w);
    ASSERT_NE(classes, nullptr);
    // Country, own region and province; classes 1 and 2, which the administrator's test lists, are
    // left out.
    EXPECT_EQ(ids(classes->sets().classes()), (QList<int>{11, 12, 13}));
    const QStringList classSaid = tryChange(classes->classGrid, QStringLiteral("name"));
    // Exactly one refusal is expected, and the assertion also guards the [0] below against an
    // empty list.
    ASSERT_EQ(classSaid.size(), 1);
    EXPECT_TRUE(classSaid[0].contains(why)) << classSaid[0].toStdString();

    open("actSamandehiHours");
    auto* hours = opened<need::TFrmHoursHoursMgmt>(*w);
    ASSERT_NE(hours, nullptr);
    EXPECT_EQ(ids(hours->sets().rules()), (QList<int>{11, 12}));
    const QStringList hoursSaid = tryChange(hours->grid, QStringLiteral("title"));
    ASSERT_EQ(hoursSaid.size(), 1);
    EXPECT_TRUE(hoursSaid[0].contains(why)) << hoursSaid[0].toStdString();

    open("ActSignSqlRules");
    auto* edits = opened<letters::TFrmSignSqlRuleMgmt>(*w);
    ASSERT_NE(edits, nullptr);
    // Rule 7 is the one added for region 1302. Rule 5 is missing here, though the administrator's
    // list has it.
    EXPECT_EQ(ids(edits->sets().rules()), (QList<int>{1, 3, 7}));
    const QStringList editSaid = tryChange(edits->grid(), QStringLiteral("priority"));
    ASSERT_EQ(editSaid.size(), 1);
    EXPECT_TRUE(editSaid[0].contains(why)) << editSaid[0].toStdString();

    open("ActSignsHoursMgmt");
    auto* signHours = opened<letters::TFrmSignHoursMgmt>(*w);
    ASSERT_NE(signHours, nullptr);
    // Of the two rules added in SetUp, 7 is listed and 5, of region 1301, is not.
    EXPECT_EQ(ids(signHours->sets().rules()), (QList<int>{1, 3, 7}));
    const QStringList signHoursSaid = tryChange(signHours->grid(), QStringLiteral("trainhours"));
    ASSERT_EQ(signHoursSaid.size(), 1);
    EXPECT_TRUE(signHoursSaid[0].contains(why)) << signHoursSaid[0].toStdString();

    // Nothing was written.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT name FROM b_classifies WHERE id = 11")).toString(),
              QStringLiteral("طبقه کشور"));
    // The key typed was 5, so a change that reached this rule's priority would no longer read 1.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT priority FROM b_signrules WHERE id = 1")).toInt(),
              1);
}

// The administrator lists and changes every region's rules.
TEST_P(RuleWindowsRegionTest, TheAdministratorSeesEveryRegionsRules)
{
    auto w = loggedWindow(QStringLiteral("admin"), QStringLiteral("admin"), demo::kRegion,
                          [](foundation::Session& s) { s.StateId = demo::kState; });
    w->actions()->action(QStringLiteral("ActSignSqlRules"))->trigger();
    QApplication::processEvents();
    auto* edits = opened<letters::TFrmSignSqlRuleMgmt>(*w);
    ASSERT_NE(edits, nullptr);
    // The same window that gave the region's user 1, 3 and 7 now lists rule 5 too.
    EXPECT_EQ(ids(edits->sets().rules()), (QList<int>{1, 3, 5, 7}));
    w->actions()->action(QStringLiteral("ActSignRuleMgmtUnit"))->trigger();
    QApplication::processEvents();
    auto* classes = opened<need::TSignRuleMgmt>(*w);
    ASSERT_NE(classes, nullptr);
    // Classes 1 and 2 join the three added in SetUp, so no region's rows are held back.
    EXPECT_EQ(ids(classes->sets().classes()), (QList<int>{1, 2, 11, 12, 13}));
}
