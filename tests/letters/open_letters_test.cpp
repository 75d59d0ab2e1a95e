/*
 * Checks how the letter forms open inside an MDI area and what they then show. The fixture fills a
 * session for the demo region and year, and the opening tests derive the letter access from it and
 * hand both to openLettersOfPerson. They reach the opened form through the area's subwindow list
 * and read its header and row sets. Expected persons and counts are queried over the same
 * connection for year 6 and region 1301, so the session must name that same year and region.
 */
#include "core/session.h"
#include "db/connection.h"
#include "letters/check_signs_open.h"
#include "letters/letter_grants.h"
#include "letters/modal_replies.h"
#include "letters/open_letter_form.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"

#include <QMdiArea>
#include <QMdiSubWindow>

using namespace rztest;

class OpenLettersTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be tested again here before a() is used.
        if (IsSkipped() || HasFatalFailure()) return;
        session.RegionId = rztest::demo::kRegion;
        session.YearId = rztest::demo::kYear;
        session.YearNumber = 1405;
        session.UserId = rztest::demo::kClerk; // the demo letter user
        session.a = &a();
    }
    foundation::Session session;
};
RZ_INSTANTIATE_DB_TEST(OpenLettersTest);

TEST_P(OpenLettersTest, OpensOnOnePersonsLettersAndSaysWhenThereAreNone)
{
    const QVariant person =
        a().scalar(QStringLiteral("SELECT MIN(personnel_id) FROM b_significations_head "
                                  "WHERE year_id = 6 AND region_id = 1301"));
    // MIN over no rows gives NULL, so this stops the test when the demo data holds no letter to
    // open.
    ASSERT_FALSE(person.isNull());
    QMdiArea area;
    const auto allow = letterAccess(a(), session);
    // An id without letters must give false and leave the area empty, not open a blank form.
    EXPECT_FALSE(
        letters::openLettersOfPerson(&area, a(), session, allow, QVariant(qint64(987654321))));
    EXPECT_TRUE(area.subWindowList().isEmpty());
    ASSERT_TRUE(letters::openLettersOfPerson(&area, a(), session, allow, person));
    ASSERT_EQ(area.subWindowList().size(), 1);
    auto* form = qobject_cast<letters::TFrmSignification*>(area.subWindowList().first()->widget());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->sets().header().recordCount(), 1);
    EXPECT_EQ(form->sets().header()["personnel_id"].toLongLong(), person.toLongLong());
    // A second person reuses the open form.
    const QVariant other =
        a().scalar(QStringLiteral("SELECT MAX(personnel_id) FROM b_significations_head "
                                  "WHERE year_id = 6 AND region_id = 1301"));
    ASSERT_TRUE(letters::openLettersOfPerson(&area, a(), session, allow, other));
    EXPECT_EQ(area.subWindowList().size(), 1);
    EXPECT_EQ(form->sets().header()["personnel_id"].toLongLong(), other.toLongLong());
}

TEST_P(OpenLettersTest, NoPersonOpensTheFormOnItsDefaultFilterWithoutAsking)
{
    QMdiArea area;
    // Set up before the opening call, because a modal question would block inside that call; an
    // empty seen list then shows that nothing was asked.
    rztest::ModalReplies replies(a());
    const auto allow = letterAccess(a(), session);
    ASSERT_TRUE(letters::openLettersOfPerson(&area, a(), session, allow, QVariant()));
    EXPECT_TRUE(replies.seen.isEmpty()) << replies.texts().join(u'\n').toStdString();
    ASSERT_EQ(area.subWindowList().size(), 1);
    auto* form = qobject_cast<letters::TFrmSignification*>(area.subWindowList().first()->widget());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->sets().header().recordCount(),
              a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_head "
                                        "WHERE year_id = 6 AND region_id = 1301"))
                  .toInt());
}

TEST_P(OpenLettersTest, ReactivatedFormShowsRowsChangedMeanwhile)
{
    QMdiArea area;
    area.resize(1200, 800);
    area.show();
    const QVariant person =
        a().scalar(QStringLiteral("SELECT MIN(personnel_id) FROM b_significations_head "
                                  "WHERE year_id = 6 AND region_id = 1301"));
    const auto allow = letterAccess(a(), session);
    ASSERT_TRUE(letters::openLettersOfPerson(&area, a(), session, allow, person));
    QMdiSubWindow* letterWindow = area.subWindowList().first();
    auto* form = qobject_cast<letters::TFrmSignification*>(letterWindow->widget());
    DataSet& rows = form->sets().rows();
    ASSERT_FALSE(rows.isEmpty());
    const qint64 hid = form->sets().header()["id"].toLongLong();
    // Counted before the table is changed; rows refers to the form's own set, so a later count
    // shows what the form has reloaded.
    const int before = rows.recordCount();
    // another window (a batch run) changes the letter meanwhile
    auto* other = area.addSubWindow(new QWidget);
    other->show();
    area.setActiveSubWindow(other);
    // All rows of the letter are confirmed first and the one with the highest id is deleted next,
    // so the form should end with one row fewer and every remaining row confirmed.
    a().exec(QStringLiteral("UPDATE b_significations_detail SET isconfirmed = 1 WHERE hid = ?"),
             {hid});
    a().exec(QStringLiteral("DELETE FROM b_significations_detail WHERE id = (SELECT MAX(id) FROM "
                            "b_significations_detail WHERE hid = ?)"),
             {hid});
    // Nothing else happens between the SQL changes and the checks, so the new rows can only arrive
    // through this activation.
    area.setActiveSubWindow(letterWindow);
    EXPECT_EQ(form->sets().header()["id"].toLongLong(), hid); // the same letter
    EXPECT_EQ(rows.recordCount(), before - 1);
    // A letter that had a single row is empty now, and there would be no current row to read.
    if (!rows.isEmpty()) {
        EXPECT_EQ(rows["isconfirmed"].toInt(), 1);
    }
}

TEST_P(OpenLettersTest, RefusedBatchFilterIsToldInPersian)
{
    rztest::ModalReplies replies(a());
    // The refusal has two parts, a null result and exactly one message, so the caller must be
    // ready for null.
    EXPECT_EQ(letters::openCheckSigns(nullptr, a(), session, QStringLiteral(" and 1=1; drop"),
                                      false, false, {}),
              nullptr);
    ASSERT_EQ(replies.seen.size(), 1);
    EXPECT_TRUE(
        replies.seen[0].text.contains(QStringLiteral("شرط داده شده براي كنترل ابلاغها معتبر نيست")))
        << replies.seen[0].text.toStdString();
}
