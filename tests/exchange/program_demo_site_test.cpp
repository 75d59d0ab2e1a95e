#include "db/connection.h"
#include "support/db_fixture.h"
#include "support/site_server.h"

#include <QProcessEnvironment>

using namespace rztest;

// The demo site that scripts/site starts beside the program's demo database: the program's
// units, regions and the rows its exchange windows read are there under the same codes.
class ProgramDemoSiteTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        site = std::make_unique<SiteServer>(backend(), true, QProcessEnvironment(),
                                            QStringList{QStringLiteral("--program-units")});
        ASSERT_TRUE(site->started()) << site->error().toStdString();
        siteDb = std::make_unique<db::Connection>();
        siteDb->open(site->database());
    }
    void TearDown() override
    {
        siteDb.reset();
        site.reset();
        DemoDbTest::TearDown();
    }

    std::unique_ptr<SiteServer> site;
    std::unique_ptr<db::Connection> siteDb;
};
RZ_INSTANTIATE_DB_TEST(ProgramDemoSiteTest);

TEST_P(ProgramDemoSiteTest, TheSiteKnowsTheProgramsUnitsAndRegions)
{
    const db::Rows units =
        a().query(QStringLiteral("SELECT id, name, region_id, section_id FROM b_orgs ORDER BY id"));
    ASSERT_GT(units.size(), 0);
    for (int i = 0; i < units.size(); ++i) {
        const db::Rows there = siteDb->query(
            QStringLiteral("SELECT name, region_id, section_id FROM b_orgs WHERE id = ?"),
            {units.value(i, 0)});
        ASSERT_EQ(there.size(), 1) << units.value(i, 0).toLongLong();
        EXPECT_EQ(there.value(0, 0).toString(), units.value(i, 1).toString());
        EXPECT_EQ(there.value(0, 1).toInt(), units.value(i, 2).toInt());
        EXPECT_EQ(there.value(0, 2).toInt(), units.value(i, 3).toInt());
    }
    // A copy of the regions keeps their types.
    const db::Rows regions =
        a().query(QStringLiteral("SELECT code, region_type_id FROM b_regions ORDER BY code"));
    for (int i = 0; i < regions.size(); ++i)
        EXPECT_EQ(
            siteDb
                ->scalar(QStringLiteral("SELECT region_type_id FROM b_regions WHERE code = ?"),
                         {regions.value(i, 0)})
                .toInt(),
            regions.value(i, 1).toInt())
            << regions.value(i, 0).toInt();
}

// The unit details and the committee permits are read in the site's year 1390-1391 and its
// period 11, which the program's demo database offers beside its own year.
TEST_P(ProgramDemoSiteTest, TheSitesYearHoldsStatisticsAndPermitsOfTheProgramsRegion)
{
    ASSERT_EQ(
        a().scalar(QStringLiteral("SELECT name FROM al_education_years WHERE id = 19")).toString(),
        QStringLiteral("1390-1391"));
    const db::Rows units =
        a().query(QStringLiteral("SELECT id FROM b_orgs WHERE region_id = 1301 ORDER BY id"));
    for (int i = 0; i < units.size(); ++i)
        EXPECT_GT(siteDb
                      ->scalar(QStringLiteral("SELECT COUNT(*) FROM b_org_details1 WHERE org_id = "
                                              "? AND year_id = 19 AND statistic_id = 11"),
                               {units.value(i, 0)})
                      .toInt(),
                  0)
            << units.value(i, 0).toLongLong();
    EXPECT_GT(siteDb
                  ->scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_license WHERE "
                                          "region_id = 1301 AND year_id = 19"))
                  .toInt(),
              0);
}
