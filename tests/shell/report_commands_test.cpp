#include "core/data_set.h"
#include "reports/report_layout.h"
#include "reports/report_layout_renderer.h"
#include "reports/report_list_form.h"
#include "reports/report_template_store.h"
#include "reports/report_viewer.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"
#include "support/db_fixture.h"
#include "support/main_window_fixture.h"
#include "support/modal_answers.h"
#include "support/shots.h"
#include "support/wait_for.h"

#include <QAction>
#include <QDialog>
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

// A stored report whose typed statement the clerk may not run, opened from the reports menu of
// the main window: the refusal is said in a message over the empty page, not only in the
// status bar.
TEST_P(ReportCommandsTest, AStoredReportsRefusedStatementIsToldInAMessage)
{
    reports::ReportLayout layout = reports::emptyReportLayout(QStringLiteral("کاربران"));
    reports::LayoutElement value;
    value.kind = reports::LayoutElementKind::Field;
    value.field = QStringLiteral("c1");
    layout.detail.elements << value;
    layout.data.sql = QStringLiteral("SELECT usercode AS c1 FROM al_users");
    const int item = reports::createStoredItem(a(), 0, QStringLiteral("کاربران"), layout);
    ASSERT_GT(item, 0);
    auto w = shownAt1366(DemoUser::Clerk);
    QAction* entry = w->findChild<QAction*>(QStringLiteral("mnu") + QString::number(item));
    ASSERT_NE(entry, nullptr);
    ModalAnswers answers(a());
    entry->trigger();
    ASSERT_TRUE(waitFor([&] { return !answers.seen.isEmpty(); }, 10000));
    ASSERT_EQ(answers.seen.size(), 1) << answers.texts().join(u'\n').toStdString();
    EXPECT_TRUE(answers.seen[0].text.contains(QStringLiteral("مجاز نيست")))
        << answers.seen[0].text.toStdString();
    EXPECT_EQ(answers.maxOpenTransactions(), 0);
    auto* viewer = w->findChild<reports::ReportViewer*>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->renderer().rowCount(), 0);
    viewer->close();
}

// A report stored while the report management is open shows in the reports menu as soon as the
// management closes, without a new login.
TEST_P(ReportCommandsTest, AReportStoredInTheManagementShowsInTheMenuAtOnce)
{
    auto w = shownAt1366(DemoUser::Admin);
    int item = 0;
    bool open = false;
    onModal<QDialog>([&](QDialog* management) {
        open = true;
        reports::ReportLayout layout = reports::emptyReportLayout(QStringLiteral("تازه"));
        layout.data.sql = QStringLiteral("SELECT usercode AS c1 FROM al_users");
        item = reports::createStoredItem(a(), 0, QStringLiteral("گزارش تازه"), layout);
        management->reject();
    });
    w->actions()->action(QStringLiteral("ActRepMngmt"))->trigger();
    ASSERT_TRUE(open);
    ASSERT_GT(item, 0);
    QAction* entry = w->findChild<QAction*>(QStringLiteral("mnu") + QString::number(item));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("گزارش تازه"));
    // each stored report stands once in the menu
    EXPECT_EQ(w->findChildren<QAction*>(QStringLiteral("mnu") + QString::number(item)).size(), 1);
}
