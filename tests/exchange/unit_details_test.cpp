// The unit details download from the real site server: last downloads, the copies of the
// heads, annexes and statistics, the comparison by Usp_ImportOrgDetail and the letters it
// takes out of confirmation, on each backend.
#include "core/access.h"
#include "core/session.h"
#include "db/connection.h"
#include "exchange/site/unit_details.h"
#include "exchange/site/unit_details_form.h"
#include "letters/modal_replies.h"
#include "letters/open_letter_form.h"
#include "server/exchange/proc_import_org_detail.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"
#include "support/site_server.h"

#include <QCheckBox>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace exchange;

namespace
{

// Runs the download of unit heads, annexes and statistics twice over: directly through
// OrgDetailsDownload with recording hooks, and through the form with its check boxes and buttons.
// prepareStatistics sets up one unit whose figures differ from the site's and one whose figures
// match, each with a confirmed letter, so a comparison should affect exactly one letter. A
// download is prepared before it is started, and its results are read from the object's flags and
// from the tables. The rows in al_logs decide what is offered again, so tests that download twice
// clear them in between.
class UnitDetailsTest : public rztest::WithSiteServer<rztest::DemoDbTest>
{
protected:
    void SetUp() override
    {
        WithSiteServer<rztest::DemoDbTest>::SetUp();
        // A fatal failure or a skip inside the base SetUp only returns from that function, so it
        // is checked here before the connection is used.
        if (HasFatalFailure() || IsSkipped()) return;
        rztest::setDemoSession(s);
        s.StateId = rztest::demo::kState;
        s.StatisticId = 1;
        s.SendWindowOk = true;
        s.WorkAllowed = true;
        // The session keeps a pointer to the fixture's connection, so it must not be used after
        // that connection is gone.
        s.a = &a();
    }
    qint64 localInt(const QString& sql, const QVariantList& values = {})
    {
        return a().scalar(sql, values).toLongLong();
    }
    // Writes a past download into the log: secondsAgo is subtracted from the current time, so 1800
    // stands for half an hour ago.
    void logDownload(const QString& type, qint64 secondsAgo)
    {
        a().exec(QStringLiteral("INSERT INTO al_logs (type, userid, systemid, logdate, region_id) "
                                "VALUES (?, 1, 7, ?, 1301)"),
                 {type, QDateTime::currentDateTime().addSecs(-secondsAgo)});
    }
    // The site's units 130101 and 130102 here too, with statistics: 130101's differ from the
    // site's, 130102's are the same. Two confirmed letters: one at each unit.
    QList<qint64> prepareStatistics()
    {
        // Clears the region's statistics so that the rows inserted below are the ones the
        // comparison has to work with.
        a().exec(QStringLiteral("DELETE FROM b_org_details WHERE org_id IN (SELECT id FROM b_orgs "
                                "WHERE region_id = 1301)"));
        a().exec(QStringLiteral(
            "INSERT INTO b_orgs (id, name, region_id, section_id, organ_type_id, active, tajzie) "
            "VALUES (130101, 'دبستان شهيد رجايي', 1301, 1, 1, 1, 0), (130102, 'دبيرستان فردوسي', "
            "1301, 3, 1, 1, 0)"));
        const QString insert =
            QStringLiteral("INSERT INTO b_org_details (id, org_id, state_id, form_id, field_id, "
                           "group_id, base_id, course_id, year_id, "
                           "statistic_id, class_count, boyclass_count, girlclass_count, "
                           "coeducationalclass_count, sumclass_count, "
                           "boystudent_count, girlstudent_count, sumstudent_count, student_count) "
                           "VALUES (?, ?, 1, 1, 1, 1, ?, 1, 6, 1, "
                           "?, ?, 0, 0, ?, ?, 0, ?, ?)");
        // The nine values are id, unit, base_id, three class counts and three student counts. This
        // row gives unit 130101 four classes and 109 students in base 1.
        a().exec(insert, {900001, 130101, 1, 4, 4, 4, 109, 109, 109});
        a().exec(insert, {900002, 130101, 2, 3, 3, 3, 95, 95, 95});
        a().exec(insert, {900003, 130102, 1, 5, 5, 5, 150, 150, 150});
        // Takes letters that have detail lines and whose person exists in p_master_1. The order by
        // id fixes which letter goes to which unit, and so which index the tests may expect to
        // change.
        const db::Rows heads =
            a().query(QStringLiteral("SELECT h.id, h.personnel_id FROM b_significations_head h "
                                     "WHERE h.region_id = 1301 AND h.year_id = 6 AND "
                                     "EXISTS (SELECT 1 FROM b_significations_detail d WHERE d.hid "
                                     "= h.id) AND EXISTS (SELECT 1 FROM p_master_1 p "
                                     "WHERE p.f_cod = h.personnel_id) ORDER BY h.id LIMIT 2"));
        // A fatal assertion cannot be used in a function that returns a value, so callers that
        // need both letters check the size of the list again.
        EXPECT_EQ(heads.size(), 2);
        // Every confirmation in the region is removed first; otherwise letters of the demo data
        // could add to the number affected.
        a().exec(QStringLiteral(
            "UPDATE b_significations_head SET isconfirmed = 0 WHERE region_id = 1301"));
        a().exec(QStringLiteral(
            "UPDATE b_significations_detail SET isconfirmed = 0 WHERE hid IN (SELECT id FROM "
            "b_significations_head WHERE region_id = 1301)"));
        QList<qint64> ids;
        for (int i = 0; i < heads.size(); ++i) {
            const qint64 id = heads[i].integer(QStringLiteral("id"));
            ids << id;
            a().exec(
                QStringLiteral("UPDATE b_significations_head SET isconfirmed = 1 WHERE id = ?"),
                {id});
            // The first letter goes to the unit with differing figures, 130101, and the second to
            // the matching one, 130102. Head and details are both confirmed, since the comparison
            // is expected to clear both.
            a().exec(
                QStringLiteral(
                    "UPDATE b_significations_detail SET isconfirmed = 1, org_id = ? WHERE hid = ?"),
                {i == 0 ? 130101 : 130102, id});
        }
        return ids;
    }
    // Hooks that answer yes to each question and note the texts in shown: a question gets a
    // leading "?", and details follow the text after "|". They capture this, so they must not
    // outlive the fixture.
    OrgDetailsDownload::Hooks hooks()
    {
        OrgDetailsDownload::Hooks h;
        h.prompts.ask = [this](const QString& text) {
            shown << QStringLiteral("?") + text;
            return true;
        };
        h.prompts.message = [this](const QString& text) { shown << text; };
        h.prompts.details = [this](const QString& text, const QString& d) {
            shown << text + QStringLiteral("|") + d;
        };
        // Copies the function held by message at this moment, so message has to be assigned first.
        h.prompts.balloon = h.prompts.message;
        return h;
    }

    foundation::Session s;
    QStringList shown;
};

// Heads logged 30 minutes ago fall inside the one hour limit and are blocked, statistics logged
// two hours ago fall outside it, and annexes have no log row at all. That covers both sides of the
// limit and the case of no earlier download.
TEST_P(UnitDetailsTest, HeadsDownloadedHalfAnHourAgoAreNotOfferedAndNeitherIsTheComparison)
{
    logDownload(QStringLiteral("DownloadOrgHead"), 30 * 60);
    logDownload(QStringLiteral("DownloadOrgDetail"), 2 * 3600);
    rztest::ModalReplies replies(a());
    TFrmGetOrgDetailsFromWeb form(a(), s);
    EXPECT_FALSE(form.chkHeads->isEnabled());
    EXPECT_EQ(form.chkHeads->text(),
              QStringLiteral("مشخصات واحدهاي سازماني کمتر از يک ساعت پيش دريافت شده است."));
    EXPECT_TRUE(form.chkDetails->isEnabled());
    EXPECT_TRUE(form.chkAppends->isEnabled());
    EXPECT_FALSE(form.chkCompare->isEnabled());
    const QString memo = form.memo->toPlainText();
    EXPECT_TRUE(memo.contains(QStringLiteral("آخرين دريافت  مشخصات واحدهاي سازماني : ")))
        << memo.toStdString();
    EXPECT_TRUE(memo.contains(QStringLiteral("آخرين دريافت  امار واحدهاي سازماني : ")));
    // Annexes were not logged, so the memo has no line for them.
    EXPECT_FALSE(memo.contains(QStringLiteral("واحدهاي ضميمه :")));
    EXPECT_TRUE(memo.contains(QStringLiteral("تاريخ جاري سرور : ")));
    // The comparison check follows the heads and statistics choices.
    form.chkDetails->setChecked(true);
    EXPECT_TRUE(form.chkCompare->isChecked());
    form.chkDetails->setChecked(false);
    EXPECT_FALSE(form.chkCompare->isChecked());
}

// Dropping a column at the site breaks the copy of the heads alone. Download still returns true,
// so a caller has to look at the failure flag of each step to learn what went wrong.
TEST_P(UnitDetailsTest, AFailedTransferWritesNoLogAndTheNextStepsRun)
{
    // The site's units lack a column the region's have: the heads' copy fails.
    site().exec(QStringLiteral("ALTER TABLE b_orgs DROP COLUMN a_clinics"));
    prepareStatistics();
    OrgDetailsDownload d(a(), s);
    d.PrepareDownload();
    ASSERT_TRUE(d.Download({true, true, true, true}, hooks()));
    EXPECT_TRUE(d.headsFailed);
    EXPECT_FALSE(d.appendsFailed);
    EXPECT_FALSE(d.detailsFailed) << d.memo.join(u'\n').toStdString();
    const auto logs = [&](const char* type) {
        return localInt(
            QStringLiteral("SELECT COUNT(*) FROM al_logs WHERE type = ? AND region_id = 1301"),
            {QString::fromLatin1(type)});
    };
    // The log is what later blocks a repeated download. A failed step without a row can be tried
    // again at once, while the two that succeeded get one row each.
    EXPECT_EQ(logs("DownloadOrgHead"), 0);
    EXPECT_EQ(logs("DownloadOrgAttachment"), 1);
    EXPECT_EQ(logs("DownloadOrgDetail"), 1);
    EXPECT_EQ(localInt(QStringLiteral(
                  "SELECT class_count FROM b_org_details WHERE org_id = 130101 AND base_id = 1")),
              4);
    // prepareStatistics writes ids 900001 to 900003, so a row with this id shows that the site's
    // statistics arrived despite the failed heads.
    EXPECT_EQ(localInt(QStringLiteral("SELECT COUNT(*) FROM b_org_details WHERE id = 13010003")),
              1);
    EXPECT_EQ(shown.last(), QStringLiteral("دريافت داده ها از سايت تمام شد"));
    EXPECT_EQ(shown.filter(QStringLiteral("?")).size(), 2) << "both questions were asked";
}

// The province is taken from the session, so StateId is set before each download object is built.
// A province without rows at the site must count as a successful download and not as a failure.
TEST_P(UnitDetailsTest, TheStatisticsOfEveryProvinceCanBeDownloaded)
{
    // Province 1's table holds the demo's rows; those of the other provinces are there, empty
    // until the province sends.
    for (const int province : {1, 2, 37, 99}) {
        SCOPED_TRACE(province);
        s.StateId = province;
        OrgDetailsDownload d(a(), s);
        d.PrepareDownload();
        // The third choice is the statistics and the fourth the comparison; here the statistics
        // are fetched alone.
        ASSERT_TRUE(d.Download({false, false, true, false}, hooks()));
        EXPECT_FALSE(d.detailsFailed) << d.memo.join(u'\n').toStdString();
    }
}

// Both letters start confirmed. After the comparison the first has lost the mark on its head and
// on its details, because the figures of unit 130101 changed, while the second keeps it because
// those of 130102 are equal.
TEST_P(UnitDetailsTest, TheComparisonTakesTheLettersOfChangedUnitsOutOfConfirmation)
{
    const QList<qint64> letters = prepareStatistics();
    ASSERT_EQ(letters.size(), 2);
    OrgDetailsDownload d(a(), s);
    d.PrepareDownload();
    ASSERT_TRUE(d.Download({false, false, true, true}, hooks()));
    EXPECT_TRUE(d.comparisonReady);
    EXPECT_EQ(d.affectedLetters, 1);
    EXPECT_EQ(localInt(QStringLiteral("SELECT isconfirmed FROM b_significations_head WHERE id = ?"),
                       {letters[0]}),
              0);
    EXPECT_EQ(
        localInt(
            QStringLiteral(
                "SELECT COUNT(*) FROM b_significations_detail WHERE hid = ? AND isconfirmed = 1"),
            {letters[0]}),
        0);
    EXPECT_EQ(localInt(QStringLiteral("SELECT isconfirmed FROM b_significations_head WHERE id = ?"),
                       {letters[1]}),
              1);
    // The table of letters taken out of confirmation names the unit that caused it, which must be
    // the one with differing figures.
    EXPECT_EQ(
        localInt(QStringLiteral("SELECT org_id FROM %1").arg(server::kSignHeadDecompletedTable)),
        130101);
    // Stale rows of the copies never reach a second comparison: it finds nothing new.
    a().exec(QStringLiteral("DELETE FROM al_logs"));
    // The log was cleared so that the download just made does not count as recent. The local
    // statistics now equal the site's, so the same comparison has nothing left to affect.
    OrgDetailsDownload again(a(), s);
    again.PrepareDownload();
    ASSERT_TRUE(again.Download({false, false, true, true}, hooks()));
    EXPECT_EQ(again.affectedLetters, 0);
}

// Follows the user's path: download with comparison, open the report, open the list of affected
// letters, then open the letters of the selected person. It ends with the two negative cases, a
// person without letters in the current year and a download that changes nothing.
TEST_P(UnitDetailsTest, TheLettersButtonFollowsTheCountAndTheListOpensTheLetterForm)
{
    const QList<qint64> letters = prepareStatistics();
    rztest::ModalReplies replies(a());
    QMdiArea area;
    SignDecompletedHooks h;
    // Opens letters as windows inside area, so the number of its sub-windows shows whether a
    // letter form appeared. The access check uses the same connection and session as the form.
    h.openLetters = [&](const QVariant& code) {
        return letters::openLettersOfPerson(
            &area, a(), s, [&](int unit) { return foundation::HasAccess(a(), s, unit); }, code);
    };
    TFrmGetOrgDetailsFromWeb form(a(), s, h);
    form.show();
    // Ticking the statistics also ticks the comparison, which is what makes the affected letters
    // get counted.
    form.chkDetails->setChecked(true);
    ASSERT_TRUE(form.chkCompare->isChecked());
    form.btnDownload->click();
    EXPECT_FALSE(form.btnDownload->isEnabled());
    EXPECT_TRUE(form.btnReport->isVisible());
    EXPECT_TRUE(form.btnLetters->isEnabled()) << replies.texts().join(u'\n').toStdString();
    EXPECT_EQ(form.reportGrid->rowCount(), 3);
    form.btnReport->click();
    EXPECT_EQ(form.height(), 505);
    // Pictures are written only when the environment variable names a folder; an ordinary run
    // leaves no files.
    if (!qEnvironmentVariableIsEmpty("REZ_SCREENSHOTS"))
        form.grab().save(QDir(qEnvironmentVariable("REZ_SCREENSHOTS"))
                             .filePath(QStringLiteral("unit_details.png")));

    // Built after the download, since its rows come from what the comparison left behind: one
    // letter, shown with its person and the reason.
    TFrm_ViewSignDecompleted list(a(), s, h);
    list.show();
    ASSERT_EQ(list.grid->rowCount(), 1);
    const qint64 person =
        localInt(QStringLiteral("SELECT personnel_id FROM b_significations_head WHERE id = ?"),
                 {letters[0]});
    EXPECT_EQ(list.grid->item(0, 0)->text().toLongLong(), person);
    EXPECT_EQ(list.grid->item(0, 5)->text(), QStringLiteral("تغيير آمار واحد سازماني"));
    if (!qEnvironmentVariableIsEmpty("REZ_SCREENSHOTS"))
        list.grab().save(QDir(qEnvironmentVariable("REZ_SCREENSHOTS"))
                             .filePath(QStringLiteral("sign_decompleted.png")));
    list.openLetters();
    EXPECT_EQ(area.subWindowList().size(), 1);
    EXPECT_EQ(replies.count(QStringLiteral("هيچ ابلاغي پيدا نشد")), 0);

    // A person without letters of the year here: no letter form, the message.
    for (QMdiSubWindow* w : area.subWindowList())
        w->close();
    // This list is built while the letters still belong to year 6. They move to year 5 afterwards,
    // so the search made by openLetters comes back empty.
    TFrm_ViewSignDecompleted none(a(), s, h);
    a().exec(QStringLiteral("UPDATE b_significations_head SET year_id = 5 WHERE personnel_id = ?"),
             {person});
    none.openLetters();
    // The replies are counted over the whole test; the count was 0 before, so this one belongs to
    // the call just made.
    EXPECT_EQ(replies.count(QStringLiteral("هيچ ابلاغي پيدا نشد")), 1);

    // A download that affects nothing leaves the button disabled.
    a().exec(QStringLiteral("UPDATE b_significations_head SET year_id = 6 WHERE personnel_id = ?"),
             {person});
    // Without clearing the log, the statistics would count as downloaded within the hour and could
    // not be chosen again.
    a().exec(QStringLiteral("DELETE FROM al_logs"));
    TFrmGetOrgDetailsFromWeb second(a(), s, h);
    second.chkDetails->setChecked(true);
    second.btnDownload->click();
    // The first download already brought the local figures in line with the site, so the second
    // comparison affects no letter.
    EXPECT_FALSE(second.btnLetters->isEnabled());
}

} // namespace

RZ_INSTANTIATE_DB_TEST(UnitDetailsTest);
