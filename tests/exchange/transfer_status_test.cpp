// The send state of a region (Stp_WorkPermit) and the transfer status window against the real
// site server.
#include "core/session.h"
#include "db/connection.h"
#include "db/procedures.h"
#include "exchange/site/error_texts.h"
#include "exchange/site/sync_class.h"
#include "exchange/site/transfer_status_form.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"
#include "support/modal_answer.h"
#include "support/modal_answers.h"
#include "support/site_server.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>
#include <QTextOption>
#include <gtest/gtest.h>

using namespace exchange;

namespace
{

class WorkPermitTest : public rztest::DbTest
{
protected:
    int permit(const QDate& today, int start, int end)
    {
        return a()
            .call(QStringLiteral("Stp_WorkPermit"),
                  {{QStringLiteral("@ServerDate"), today.toString(QStringLiteral("yyyy/MM/dd"))},
                   {QStringLiteral("@StartDay"), start},
                   {QStringLiteral("@EndDay"), end},
                   {QStringLiteral("@LocalDate"), QString()},
                   {QStringLiteral("@ThisRegion_Id"), 1301}})
            .output(QStringLiteral("@st"))
            .toInt();
    }
    void sentOn(const QDate& day, int region = 1301)
    {
        a().exec(
            QStringLiteral(
                "INSERT INTO al_parameter_details (paramname_detail, paramvalue_detail, region_id) "
                "VALUES ('LastSendData', ?, ?)"),
            {day.toString(QStringLiteral("yyyy/MM/dd")), region});
    }
};
RZ_INSTANTIATE_DB_TEST(WorkPermitTest);

} // namespace

TEST_P(WorkPermitTest, StateFollowsTheLastSendAndTheWindow)
{
    // 2026-12-15 is 1405/09/24; 1405/09/01 is 2026-11-22.
    const QDate today(2026, 12, 15);
    a().exec(
        QStringLiteral("DELETE FROM al_parameter_details WHERE paramname_detail = 'LastSendData'"));
    EXPECT_EQ(permit(today, 0, 0), 3);   // never sent
    EXPECT_EQ(permit(today, 20, 28), 2); // inside the window, not sent this month
    sentOn(QDate(2026, 11, 1), 1302);    // another region's send counts for nothing
    EXPECT_EQ(permit(today, 0, 0), 3);
    sentOn(QDate(2026, 11, 1)); // 44 days ago, last month
    EXPECT_EQ(permit(today, 1, 10), 1);
    EXPECT_EQ(permit(today, 20, 28), 2);
    sentOn(QDate(2026, 11, 20)); // 25 days ago, last month, outside the window
    EXPECT_EQ(permit(today, 1, 10), 0);
    sentOn(QDate(2026, 11, 22)); // this month
    EXPECT_EQ(permit(today, 20, 28), 0);
}

namespace
{

class TransferStatusTest : public rztest::WithSiteServer<>
{
protected:
    void SetUp() override
    {
        WithSiteServer<>::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        m_session.RegionId = rztest::demo::kRegion;
        m_session.YearId = rztest::demo::kYear;
        m_session.UserCode = QStringLiteral("ali");
        m_session.a = &a();
    }
    foundation::Session m_session;
};
RZ_INSTANTIATE_DB_TEST(TransferStatusTest);

} // namespace

TEST_P(TransferStatusTest, ShowsTheSitesSettingsAndTheRegionsSends)
{
    m_siteDb->exec(QStringLiteral("DELETE FROM al_rangesendtable WHERE regionid = 1301"));
    m_siteDb->exec(QStringLiteral(
        "INSERT INTO al_rangesendtable (regionid, startday, endday, outsidetimestart, "
        "outsidetimeend) VALUES (1301, 20, 28, '08:00', '14:00')"));
    const QDateTime now = QDateTime::currentDateTime();
    for (const auto& [user, days] :
         {std::pair{QStringLiteral("ali"), 2}, std::pair{QStringLiteral("reza"), 5},
          std::pair{QStringLiteral("ali"), 45}})
        m_siteDb->exec(
            QStringLiteral("INSERT INTO paygah_logs (region_id, logdate, table_name, username, "
                           "recordcount) VALUES (1301, ?, 'b_orgs', ?, 12)"),
            {now.addDays(-days), user});

    TFrm_status_Transfer form(a(), m_session);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.show();
    QString shown;
    // The site holds no year settings in this run's demo, or does: either way the window goes on.
    const QPointer<QTimer> pending = answerNextModal([&](QWidget* w) {
        shown = dialogText(w);
        w->close();
    });
    form.readStatus();
    stopModalAnswer(pending);
    const QString text = form.mmoStatus->toPlainText();
    {
        // Persian lines read right to left, whatever they begin with.
        const QTextOption o = form.mmoStatus->document()->defaultTextOption();
        EXPECT_EQ(o.textDirection(), Qt::RightToLeft);
        EXPECT_EQ(o.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    }
    EXPECT_TRUE(text.contains(QStringLiteral("روز شروع مهلت ارسال := 20"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("زمان انتها در غير مهلت :=14:00")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(" ساعت جاري در روي سايت : "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("* راهنماي كاربر :"))) << text.toStdString();

    form.readSends();
    EXPECT_EQ(form.grdSends->rowCount(), 1);
    EXPECT_EQ(form.grdSends->item(0, 2)->text(), QStringLiteral("ali"));
    EXPECT_EQ(form.grdSends->item(0, 3)->text(), QStringLiteral("12"));
    // Every user's sends of the last 30 days (the demo site has sends of its own).
    const int all =
        m_siteDb
            ->scalar(
                QStringLiteral(
                    "SELECT COUNT(*) FROM paygah_logs WHERE region_id = 1301 AND logdate >= ?"),
                {now.addDays(-30)})
            .toInt();
    form.rdoAll->click();
    EXPECT_EQ(form.grdSends->rowCount(), all);
    EXPECT_GE(all, 2);

    // A region whose window starts on day 0 may not send.
    m_siteDb->exec(
        QStringLiteral("UPDATE al_rangesendtable SET startday = 0 WHERE regionid = 1301"));
    answerNextModal([&](QWidget* w) {
        shown = dialogText(w);
        w->close();
    });
    form.readStatus();
    EXPECT_EQ(shown, QStringLiteral("امكان ارسال اطلاعات براي منطقه وجود ندارد"));
}

TEST_P(TransferStatusTest, SendDetailsNameTablesByTitleAndFailInPersian)
{
    const QDateTime now = QDateTime::currentDateTime();
    m_siteDb->exec(QStringLiteral("DELETE FROM paygah_logs"));
    for (const char* table : {"b_haghtad_allowed", "b_orgs", "x_unknown"})
        m_siteDb->exec(QStringLiteral("INSERT INTO paygah_logs (region_id, logdate, table_name, "
                                      "username, recordcount) VALUES (1301, ?, ?, 'ali', 3)"),
                       {now.addDays(-1), QString::fromLatin1(table)});
    TFrm_status_Transfer form(a(), m_session);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.resize(1000, 600);
    form.show();
    form.pages->setCurrentIndex(1);
    QTest::mouseClick(form.btnSends, Qt::LeftButton);
    ASSERT_EQ(form.grdSends->rowCount(), 3);
    QStringList tables;
    for (int i = 0; i < 3; ++i)
        tables << form.grdSends->item(i, 1)->text();
    tables.sort();
    // The program's dictionary names the table the site has no title for; a table no dictionary
    // knows keeps its name.
    EXPECT_TRUE(tables.contains(QStringLiteral("غير موظف مجاز گروه ابلاغ")))
        << tables.join(u',').toStdString();
    EXPECT_FALSE(tables.contains(QStringLiteral("b_haghtad_allowed")));
    EXPECT_TRUE(tables.contains(QStringLiteral("x_unknown")));

    // A site whose log cannot be read: the reason in Persian, the database's text in the log.
    m_siteDb->exec(QStringLiteral("DROP TABLE paygah_logs"));
    QFile::remove(TSyncClass::logFolder() + QStringLiteral("/errors.log"));
    QString shown;
    answerNextModal([&](QWidget* w) {
        shown = dialogText(w);
        w->close();
    });
    QTest::mouseClick(form.btnSends, Qt::LeftButton);
    EXPECT_EQ(form.grdSends->rowCount(), 0);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("جزئيات ارسالها از سايت دريافت نشد")))
        << shown.toStdString();
    EXPECT_FALSE(holdsEnglish(shown)) << shown.toStdString();
}

// With the site down the first page says once what it could not read and why, and asks the
// site that gave no reply nothing more.
TEST_P(TransferStatusTest, ASiteThatIsDownIsSaidOnceWithTheReason)
{
    m_site->kill();
    TFrm_status_Transfer form(a(), m_session);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.show();
    rztest::ModalAnswers answers;
    form.readStatus();
    ASSERT_EQ(answers.seen.size(), 1) << answers.texts().join(u'\n').toStdString();
    const QString shown = answers.seen.first().text;
    EXPECT_TRUE(shown.contains(QStringLiteral("سيستم قادر به دريافت تنظيمات آمار از سايت نيست: ")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("سايت در دسترس نيست"))) << shown.toStdString();
    EXPECT_FALSE(holdsEnglish(shown)) << shown.toStdString();
    EXPECT_TRUE(form.mmoStatus->toPlainText().contains(QStringLiteral("سايت در دسترس نيست")));
}
