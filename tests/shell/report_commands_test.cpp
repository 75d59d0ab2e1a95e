#include "core/data_set.h"
#include "reports/report_list_form.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"
#include "support/db_fixture.h"
#include "support/main_window_fixture.h"
#include "support/shots.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>

using namespace rztest;

namespace
{

class ReportCommandsTest : public DemoMainWindowTest
{
protected:
    // the demo region user holds unit 66
    std::unique_ptr<shell::Tadmin> window(bool admin)
    {
        return mainWindow(admin ? DemoUser::Admin : DemoUser::Clerk,
                          [admin](foundation::Session& s) {
                              s.RegionIdText = admin ? QStringLiteral("0") : QStringLiteral("1301");
                          });
    }
};
RZ_INSTANTIATE_DB_TEST(ReportCommandsTest);

} // namespace

TEST_P(ReportCommandsTest, TheReportListOpensOnceMaximisedOnSystemSeven)
{
    for (bool admin : {false, true}) {
        SCOPED_TRACE(admin ? "admin" : "region user");
        auto w = window(admin);
        w->resize(1300, 800);
        w->show();
        QAction* act = w->actions()->action(QStringLiteral("act_RPG"));
        ASSERT_TRUE(act->isEnabled());
        act->trigger();
        act->trigger();
        int found = 0;
        reports::TfrmRPG* form = nullptr;
        for (QMdiSubWindow* sub : w->mdiArea()->subWindowList())
            if (auto* f = qobject_cast<reports::TfrmRPG*>(sub->widget())) {
                form = f;
                ++found;
                EXPECT_TRUE(sub->isMaximized());
            }
        ASSERT_EQ(found, 1);
        EXPECT_EQ(form->systemId(), 7);
        // The demo's reports belong to region 0: the admin's list.
        EXPECT_EQ(form->list()->recordCount() > 0, admin);
        if (admin) w->grab().save(rztest::shotsDir() + QStringLiteral("rptlist_main.png"));
    }
}
