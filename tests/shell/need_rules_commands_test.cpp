#include "core/abort.h"
#include "core/data_set.h"
#include "letters/modal_replies.h"
#include "need/need_entry_form.h"
#include "need/need_teaching_form.h"
#include "need/need_wait_form.h"
#include "need/samandehi_form.h"
#include "need/sign_rule_mgmt_form.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"
#include "support/db_fixture.h"
#include "widgets/lookup_combo.h"

#include <QAction>
#include <QCheckBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

using namespace rztest;

namespace
{

class NeedRulesCommandsTest : public DemoDbTest
{
protected:
    std::unique_ptr<shell::Tadmin> window(bool admin)
    {
        auto w = std::make_unique<shell::Tadmin>();
        w->askOnClose = false;
        w->a.open(database().settings());
        w->s.YearId = 6;
        w->s.YearNumber = 1405;
        w->s.RegionId = 1301;
        w->s.StateId = 1;
        w->s.RegionName = QStringLiteral("ناحيه يك");
        w->s.StateName = QStringLiteral("استان نمونه");
        w->s.UserId = admin ? 1 : 3;
        w->s.UserCode = admin ? QStringLiteral("admin") : QStringLiteral("karbar1");
        w->s.IsAdmin = admin;
        w->actions()->applySession();
        return w;
    }
    template <class Form> Form* opened(shell::Tadmin& w)
    {
        for (QMdiSubWindow* sub : w.mdiArea()->subWindowList())
            if (auto* f = qobject_cast<Form*>(sub->widget())) return f;
        return nullptr;
    }
};

TEST_P(NeedRulesCommandsTest, TheAdminOpensTheRuleWindowsAndRunsTheDemoNeed)
{
    auto w = window(true);
    w->resize(1500, 900);
    w->show();
    for (const char* name : {"ActSignRuleMgmtUnit", "actSamandehiHours", "cmdNeedCalc"})
        EXPECT_TRUE(w->actions()->action(QLatin1String(name))->isEnabled()) << name;

    w->actions()->action(QStringLiteral("ActSignRuleMgmtUnit"))->trigger();
    auto* rules = opened<need::TSignRuleMgmt>(*w);
    ASSERT_NE(rules, nullptr);
    EXPECT_EQ(rules->sets().classes().recordCount(), 2);
    EXPECT_FALSE(rules->sets().classes().isReadOnly());
    w->grab().save(QStringLiteral("/tmp/need54_main_rules.png"));
    rules->sets().classes().last();
    rules->innerPages->setCurrentIndex(1);
    EXPECT_EQ(rules->chart().nodes().size(), 4);
    w->grab().save(QStringLiteral("/tmp/need54_main_chart.png"));
    rules->pages->setCurrentIndex(1);
    EXPECT_EQ(rules->sets().hours().recordCount(), 27);
    w->grab().save(QStringLiteral("/tmp/need54_main_hours.png"));

    w->actions()->action(QStringLiteral("actSamandehiHours"))->trigger();
    auto* hours = opened<need::TFrmHoursHoursMgmt>(*w);
    ASSERT_NE(hours, nullptr);
    EXPECT_EQ(hours->sets().rules().recordCount(), 4);
    w->grab().save(QStringLiteral("/tmp/need54_main_samandehi.png"));
    hours->pages->setCurrentIndex(1);
    EXPECT_EQ(hours->sets().siteRules().recordCount(), 1);
    w->grab().save(QStringLiteral("/tmp/need54_main_samandehi_site.png"));

    ModalReplies replies(w->a);
    w->actions()->action(QStringLiteral("cmdNeedCalc"))->trigger();
    auto* run = w->findChild<need::TFRMwait_Need*>();
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(run->isVisible());
    replies.whileOpen = [&] { run->grab().save(QStringLiteral("/tmp/need54_main_run.png")); };
    QTest::mouseClick(run->btnCalc, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!run->isVisible(), 60000);
    EXPECT_TRUE(run->thread()->success()) << run->lblError->text().toStdString();
    EXPECT_EQ(run->log->toPlainText().split(u'\n').size(), 6);
    // The run's messages are checked in the window's own tests; here the run closed the window.
    EXPECT_TRUE(run->canClose());
    EXPECT_FALSE(w->s.OrgDetailsChanged);

    // The demo units' need comes from the rules, and the teaching form shows it.
    EXPECT_GT(w->a.scalar(QStringLiteral("SELECT COUNT(*) FROM b_need WHERE region_id = 1301 AND "
                                         "trace LIKE 'درجه بندي%'")).toInt(), 0);
    EXPECT_GT(w->a.scalar(QStringLiteral("SELECT COUNT(*) FROM b_need WHERE region_id = 1301 AND "
                                         "trace LIKE 'ساعات تدريس%'")).toInt(), 0);
    EXPECT_GT(w->a.scalar(QStringLiteral("SELECT COUNT(*) FROM b_need WHERE region_id = 1301 AND "
                                         "org_id IS NULL")).toInt(), 0);
    const qint64 unit = w->a.scalar(QStringLiteral(
        "SELECT MIN(org_id) FROM b_need WHERE region_id = 1301 AND post_id IS NULL AND org_id IS NOT NULL")).toLongLong();
    ASSERT_GT(unit, 0);
    w->actions()->action(QStringLiteral("ActRecSignByOrg"))->trigger();
    auto* entry = opened<need::TFrmSignByOrgLimit>(*w);
    ASSERT_NE(entry, nullptr);
    entry->cmbOrg()->setKeyValue(unit);
    entry->teachingPosts()->setChecked(true);
    entry->BtnOkClick();
    auto* teaching = opened<need::TFrmRecSignOrgNonMin>(*w);
    ASSERT_NE(teaching, nullptr);
    EXPECT_GE(teaching->groups()->recordCount(), 1);
    w->grab().save(QStringLiteral("/tmp/need54_main_teaching.png"));
}

TEST_P(NeedRulesCommandsTest, OthersSeeTheRuleWindowsReadOnly)
{
    auto w = window(false);
    w->a.exec(QStringLiteral("INSERT INTO al_rolesunits (role_id, unit_id, hasaccess) SELECT 1, id, 1 "
                             "FROM al_units WHERE code IN (100, 101, 102, 103)"));
    w->actions()->applySession();
    w->show();
    QAction* act = w->actions()->action(QStringLiteral("ActSignRuleMgmtUnit"));
    ASSERT_TRUE(act->isEnabled());
    act->trigger();
    auto* rules = opened<need::TSignRuleMgmt>(*w);
    ASSERT_NE(rules, nullptr);
    EXPECT_THROW(rules->sets().classes().insert(), Abort);
    EXPECT_FALSE(rules->actCopy->isEnabled());
    w->actions()->action(QStringLiteral("actSamandehiHours"))->trigger();
    auto* hours = opened<need::TFrmHoursHoursMgmt>(*w);
    ASSERT_NE(hours, nullptr);
    EXPECT_THROW(hours->sets().rules().edit(), Abort);
}

} // namespace

RZ_INSTANTIATE_DB_TEST(NeedRulesCommandsTest);
