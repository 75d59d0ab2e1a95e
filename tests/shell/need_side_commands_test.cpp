/*
 * Walks one administrator's window through a chain of forms in a single test, so later steps run
 * with the earlier forms already opened. Forms are fetched by type after their action or button,
 * and the counts are lower bounds on the demo data. The entry form is used twice with the same
 * unit, and switching its kind of posts leads to the other second-stage form.
 */
#include "core/data_set.h"
#include "letters/modal_replies.h"
#include "need/balance_report_form.h"
#include "need/need_entry_form.h"
#include "need/optional_needs_form.h"
#include "need/outsource_form.h"
#include "need/second_stage_form.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"
#include "support/db_fixture.h"
#include "support/main_window_fixture.h"
#include "support/shots.h"
#include "widgets/grouped_grid.h"
#include "widgets/lookup_combo.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

using namespace rztest;

namespace
{

class NeedSideCommandsTest : public DemoMainWindowTest
{
protected:
    std::unique_ptr<shell::Tadmin> adminWindow()
    {
        return mainWindow(DemoUser::Admin, [](foundation::Session& s) {
            s.YearNumber = demo::kYearNumber;
            s.YearName = QStringLiteral("1405-1406");
            s.SiteDate = QStringLiteral("2026/12/15");
        });
    }
};

TEST_P(NeedSideCommandsTest, TheAdminOpensTheBalanceOptionalNeedsPurchasedHoursAndSecondStage)
{
    auto w = adminWindow();
    w->resize(1500, 900);
    w->show();
    // Set up before the first action, so a message from any step is in seen for the check at the
    // end.
    ModalReplies replies(w->a);
    for (const char* name : {"ActRepBalance", "NeedMorabiParvarezhi", "aCTOUTSOURCES"}) {
        SCOPED_TRACE(name);
        QAction* act = w->actions()->action(QLatin1String(name));
        ASSERT_TRUE(act->isEnabled());
        act->trigger();
    }
    auto* balance = opened<need::TFrmBalanceRep>(*w);
    ASSERT_NE(balance, nullptr);
    // Called directly so that the grid's rows are counted after a computation the test itself
    // asked for.
    balance->recompute();
    EXPECT_GT(balance->BalanceGrid()->model()->rows().size(), 0);
    auto* optional = opened<need::TParvareshiMoavenToMorabi>(*w);
    ASSERT_NE(optional, nullptr);
    EXPECT_GT(optional->MoraghebQ()->recordCount(), 0); // the demo's caregivers
    EXPECT_GT(optional->NormQ()->recordCount(), 0);
    auto* outsource = opened<need::TfrmOutSource>(*w);
    ASSERT_NE(outsource, nullptr);
    EXPECT_GT(outsource->OutSourceQ()->recordCount(), 0);
    // Two forms were opened after this one, so it is brought forward for the picture. The area
    // activates sub-windows, hence the form's parent and not the form.
    w->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(balance->parentWidget()));
    w->grab().save(rztest::shotsDir() + QStringLiteral("need53_main_balance.png"));

    // The administrator's "ورود اصلاعات" opens the second-stage forms.
    w->actions()->action(QStringLiteral("ActRecSignByOrg"))->trigger();
    auto* entry = opened<need::TFrmSignByOrgLimit>(*w);
    ASSERT_NE(entry, nullptr);
    // isVisibleTo() asks whether the button would show with its form, whether or not the form
    // itself is on screen.
    EXPECT_TRUE(entry->BitBtn1()->isVisibleTo(entry));
    const qint64 unit =
        w->a
            .scalar(QStringLiteral(
                "SELECT MIN(org_id) FROM b_need WHERE region_id = 1301 AND post_id IS NOT NULL"))
            .toLongLong();
    entry->cmbOrg()->setKeyValue(unit);
    entry->BitBtn1Click();
    auto* slotForm = opened<need::TFrmRecSignOrgMinSecond>(*w);
    ASSERT_NE(slotForm, nullptr);
    EXPECT_GE(slotForm->RecList()->recordCount(), 5);
    w->grab().save(rztest::shotsDir() + QStringLiteral("need53_main_second_min.png"));
    // The unit stays as chosen; this alone makes the same click open the teaching form instead of
    // the one before.
    entry->teachingPosts()->setChecked(true);
    entry->BitBtn1Click();
    auto* teaching = opened<need::TFrmRecSignOrgNonMinSecond>(*w);
    ASSERT_NE(teaching, nullptr);
    EXPECT_GE(teaching->GroupList()->recordCount(), 1);
    w->grab().save(rztest::shotsDir() + QStringLiteral("need53_main_second_teaching.png"));
    EXPECT_TRUE(replies.seen.isEmpty()) << replies.texts().join(u'\n').toStdString();
}

} // namespace

RZ_INSTANTIATE_DB_TEST(NeedSideCommandsTest);
