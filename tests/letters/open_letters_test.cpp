#include "db/connection.h"
#include "core/session.h"
#include "letters/open_letter_form.h"
#include "support/db_fixture.h"

#include <QMdiArea>
#include <QMdiSubWindow>

using namespace rztest;

class OpenLettersTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        session.RegionId = 1301;
        session.YearId = 6;
        session.YearNumber = 1405;
        session.UserId = 1;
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
    ASSERT_FALSE(person.isNull());
    QMdiArea area;
    const auto allow = [](int) { return true; };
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
