// The transfer icon of the main window and its notice inside the window, as table copies run
// against the real site server.
#include "core/session.h"
#include "db/connection.h"
#include "exchange/site/sync_class.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"
#include "shell/transfer_tray.h"
#include "support/demo_session.h"
#include "support/main_window_fixture.h"
#include "support/modal_answers.h"
#include "support/site_server.h"

#include <QDir>
#include <QFrame>
#include <QMdiArea>
#include <QSystemTrayIcon>
#include <QTest>
#include <gtest/gtest.h>

using namespace rztest;

namespace
{

class TransferTrayTest : public WithSiteServer<DemoMainWindowTest>
{
protected:
    std::unique_ptr<shell::Tadmin> window()
    {
        auto w = mainWindow(DemoUser::Clerk, [](foundation::Session& s) {
            s.StatisticId = 1;
            s.StateId = demo::kState;
        });
        w->resize(1366, 768);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }
    // What the icon and the notice showed at each change.
    struct Seen {
        bool active;
        bool animating;
        int images;
        QString hint;
        QString notice;
    };
};
RZ_INSTANTIATE_DB_TEST(TransferTrayTest);

} // namespace

TEST_P(TransferTrayTest, ACopyShowsItsHintAtTheTrayAndInTheWindow)
{
    auto w = window();
    shell::TransferTray* tray = w->transferTray();
    ASSERT_NE(tray, nullptr);
    EXPECT_FALSE(tray->active());
    EXPECT_TRUE(tray->notice()->isHidden());
    // Where the desktop has a tray the icon is there; the offscreen desktop has none.
    EXPECT_EQ(tray->trayIcon() != nullptr, QSystemTrayIcon::isSystemTrayAvailable());
    QList<Seen> seen;
    QObject::connect(tray, &shell::TransferTray::changed, [&] {
        seen.append(
            {tray->active(), tray->animating(), tray->images(), tray->hint(), tray->noticeText()});
    });
    // A receive from the command of the main window (its question answered Yes).
    {
        rztest::ModalAnswers answers(w->a);
        w->actions()->execute(QStringLiteral("ActRieciveHaghtadAllowed"));
    }
    const QString receiving = QStringLiteral("در حال دريافت اطلاعات غير موظف مجاز گروه ابلاغ");
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen[0].active);
    EXPECT_TRUE(seen[0].animating);
    EXPECT_EQ(seen[0].images, 0);
    EXPECT_EQ(seen[0].hint, receiving);
    EXPECT_EQ(seen[0].notice, receiving);
    // Over: the icon goes, and so does the notice.
    EXPECT_FALSE(seen[1].active);
    EXPECT_FALSE(seen[1].animating);
    EXPECT_TRUE(seen[1].notice.isEmpty());
    EXPECT_TRUE(tray->notice()->isHidden());

    // A run of copies (BeginTransfer ... EndTransfer) keeps the icon between them; a send shows
    // the sending frames.
    seen.clear();
    {
        exchange::TSyncClass sync(w->a, w->s);
        sync.BeginTransfer();
        exchange::TransferRequest r;
        r.TableName = QStringLiteral("b_haghtad_allowed");
        r.Direction = 2;
        r.ImportType = 2;
        r.Keys = {QStringLiteral("id")};
        r.WhereText = {QStringLiteral("F.region_id = ? AND F.year_id = ?"), {1301, 6}};
        sync.SyncRegionId = rztest::demo::kRegion;
        sync.TransferTable(r);
        EXPECT_FALSE(sync.Failed) << sync.LastError.toStdString();
        EXPECT_TRUE(tray->active());
        EXPECT_FALSE(tray->animating());
        sync.EndTransfer();
    }
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[0].hint, QStringLiteral("بروز رساني اطلاعات ..."));
    EXPECT_EQ(seen[0].notice, seen[0].hint);
    EXPECT_TRUE(seen[0].animating);
    EXPECT_EQ(seen[1].hint, QStringLiteral("درحال بروز رساني غير موظف مجاز گروه ابلاغ"));
    EXPECT_EQ(seen[1].images, 1);
    EXPECT_TRUE(seen[1].animating);
    EXPECT_TRUE(seen[2].active);
    EXPECT_FALSE(seen[2].animating);
    EXPECT_FALSE(seen[3].active);
    EXPECT_TRUE(seen[3].hint.isEmpty());
    EXPECT_EQ(seen[3].images, 0);
    EXPECT_TRUE(tray->notice()->isHidden());
    w->grab().save(QDir::tempPath() + QStringLiteral("/transfer_tray_%1.png")
                                          .arg(QString::fromStdString(backendName(backend()))));
}

TEST_P(TransferTrayTest, CopiesWithoutAMainWindowShowNothing)
{
    {
        auto w = window();
        EXPECT_TRUE(bool(exchange::transferTray().show));
    }
    EXPECT_FALSE(bool(exchange::transferTray().show));
}
