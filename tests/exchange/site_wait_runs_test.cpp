// Runs of many site calls, each with the wait that "انصراف" cancels: against a site that takes
// the connection and never answers, the data update, the send window's check step and the unit
// passwords push each show the wait, and one cancel ends the whole run.

#include "core/session.h"
#include "db/connection.h"
#include "exchange/site/check_value_form.h"
#include "exchange/site/site_wait.h"
#include "exchange/site/sync_data_form.h"
#include "exchange/site/sync_schemas.h"
#include "exchange/site/unit_passwords_form.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"
#include "support/modal_answers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace exchange;

namespace
{

// Takes every connection on loopback and never answers.
class SilentSite
{
public:
    // Port 0 lets the system pick a free port, so runs side by side don't collide; port() tells
    // which one was given.
    SilentSite()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One newConnection signal can stand for several clients, so the queue is drained. The
            // sockets are neither read nor written nor closed, so a caller is connected and then
            // waits.
            while (QTcpSocket* s = m_server.nextPendingConnection())
                m_kept.push_back(s);
        });
    }
    int port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
    // Not owned here: the sockets are children of m_server and are deleted with it.
    std::vector<QTcpSocket*> m_kept;
};

// Clicks "انصراف" on each wait for the site as it shows, and counts them.
class WaitCanceller
{
public:
    WaitCanceller()
    {
        // The calls under test don't return until their run is over, so the click has to come from
        // a timer that fires while the wait keeps events going.
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                // A wait already clicked may stay visible for another tick; m_last keeps it from
                // being clicked and counted twice.
                if (w->objectName() != QLatin1String(SiteWait::windowName()) || !w->isVisible() ||
                    w == m_last)
                    continue;
                m_last = w;
                // Counted before the button is looked up, so a wait that lacks btnCancel still
                // shows in the count.
                ++waits;
                auto* cancel = w->findChild<QPushButton*>(QStringLiteral("btnCancel"));
                if (cancel) QTest::mouseClick(cancel, Qt::LeftButton);
            }
        });
        m_poll.start(20);
    }
    int waits = 0;

private:
    QTimer m_poll;
    // Becomes null when the widget is deleted, so a later wait that gets the same address is still
    // taken as new.
    QPointer<QWidget> m_last;
};

class SiteWaitRunsTest : public rztest::DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // A skip or fatal failure in the base SetUp leaves that function alone, so it is checked
        // here before anything uses the database.
        if (IsSkipped() || HasFatalFailure()) return;
        // Static, so each test and each backend in this process gets a folder of its own:
        // silent_1, silent_2 and so on.
        static int n = 0;
        const QString folder = rztest::testTempDir() + QStringLiteral("/silent_%1").arg(++n);
        QDir().mkpath(folder + QStringLiteral("/config"));
        qputenv("REZARORUZU_CONFIG", (folder + QStringLiteral("/config")).toUtf8());
        qputenv("REZARORUZU_DATA", (folder + QStringLiteral("/data")).toUtf8());
        QFile ini(folder + QStringLiteral("/config/rezaroruzuDat.Ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // A single arg() fills both %1 places, so both sections lead to the silent port. The file
        // is closed when SetUp ends, before a test body can read it.
        ini.write(QStringLiteral("[DataCenter]\nURL=127.0.0.1\nProxyPort=%1\n[SetadConnection]\n"
                                 "URL=127.0.0.1\nProxyPort=%1\n")
                      .arg(m_site.port())
                      .toUtf8());
        m_session.RegionId = rztest::demo::kRegion;
        m_session.YearId = rztest::demo::kYear;
        m_session.StatisticId = 1;
        m_session.UserId = 1;
        m_session.UserCode = QStringLiteral("admin");
        m_session.IsAdmin = true;
        m_session.RegionName = QStringLiteral("منطقه آزمايشي");
        m_session.a = &a();
    }
    int tableId(const QString& name)
    {
        return a()
            .scalar(QStringLiteral("SELECT id FROM al_tables WHERE table_name = ?"), {name})
            .toInt();
    }

    SilentSite m_site;
    foundation::Session m_session;
};
RZ_INSTANTIATE_DB_TEST(SiteWaitRunsTest);

} // namespace

TEST_P(SiteWaitRunsTest, TheDataUpdateStopsAtTheFirstCancel)
{
    // Two schemas over the same table, told apart by seq, so a run that went on after the cancel
    // would show a second wait.
    for (int seq : {1, 2}) {
        SyncSchema s;
        s.tableId = tableId(QStringLiteral("b_orgs"));
        s.seq = seq;
        s.startup = false;
        s.periodType = 2;
        s.periodCount = 3;
        // With import type 2 and a key in masterField[0] the rows are updated by key and no
        // question is asked, which leaves the cancel message as the sole one expected below.
        s.importType = 2;
        s.targetType = 2;
        s.masterField[0] =
            a().scalar(QStringLiteral("SELECT f.id FROM al_fields f JOIN al_tables t ON "
                                      "t.id = f.table_id WHERE t.table_name = 'b_orgs' AND "
                                      "f.field_name = 'id'"))
                .toInt();
        s.whereSql = QStringLiteral("F.region_id = 1301");
        // An empty answer means accepted. The call also fills in the schema's level, here 1, and
        // so has to come before the save.
        ASSERT_TRUE(prepareSyncSchema(s, 1, 0).isEmpty());
        saveSyncSchema(a(), s);
    }
    orgs::TFrmSyncData form(a(), m_session);
    form.OpenOverdueSchemas();
    form.show();
    ASSERT_EQ(form.grdSchemas->rowCount(), 2);
    form.selectAll(true);
    WaitCanceller cancel;
    rztest::ModalAnswers answers(a());
    form.runSelected();
    EXPECT_EQ(cancel.waits, 1);
    EXPECT_EQ(form.statusOf(0), QStringLiteral("خطا در انتقال"));
    // The cancelled row is marked as failed, while the row never reached keeps an empty status.
    EXPECT_EQ(form.statusOf(1), QString()) << "the second table is not asked for";
    EXPECT_EQ(answers.messages(),
              QStringList{QStringLiteral("بروز رساني به درخواست كاربر لغو شد")});
}

TEST_P(SiteWaitRunsTest, TheSendChecksStopAtTheFirstCancel)
{
    TFrmCheckValue form(a(), m_session);
    // The form lives on the stack, so closing it must not delete it.
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.show();
    WaitCanceller cancel;
    rztest::ModalAnswers answers(a());
    form.BtnCalculationClick();
    EXPECT_EQ(cancel.waits, 1);
    ASSERT_EQ(answers.messages().size(), 1) << answers.messages().join(u'\n').toStdString();
    EXPECT_TRUE(answers.messages()[0].contains(QStringLiteral("انتظار براي پاسخ سايت لغو شد")))
        << answers.messages()[0].toStdString();
    // A cancelled check counts as not passed: sending stays closed.
    EXPECT_FALSE(form.BtnSend->isEnabled());
    EXPECT_TRUE(form.BtnCalculation->isEnabled()) << "the check can be run again";
}

TEST_P(SiteWaitRunsTest, TheUnitPasswordsPushStopsAtTheFirstCancel)
{
    // Three units, so that a push that went on after the cancel would have more to ask the site
    // for.
    for (int id : {97001, 97002, 97003})
        a().exec(QStringLiteral("INSERT INTO b_orgs (id, name, region_id, state_id, section_id, "
                                "organ_type_id, org_types_id, status_id, tajzie) VALUES (?, ?, "
                                "1301, 1, 1, 1, 1, 1, 0)"),
                 {id, QStringLiteral("واحد %1").arg(id)});
    TGeneratePassword form(a(), m_session);
    form.OpenRegionOrgs();
    form.show();
    form.setOneUnit(false);
    WaitCanceller cancel;
    rztest::ModalAnswers answers(a());
    form.pushClick();
    EXPECT_EQ(cancel.waits, 1);
    ASSERT_EQ(answers.messages().size(), 1) << answers.messages().join(u'\n').toStdString();
    // Just the start is compared, as the message may go on after these words.
    EXPECT_TRUE(
        answers.messages()[0].startsWith(QStringLiteral("بروز آوري به درخواست كاربر لغو شد")))
        << answers.messages()[0].toStdString();
}
