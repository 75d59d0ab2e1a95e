/*
 * Checks seeded demo letters in a database through SQL counts, stored procedures and server
 * functions. Rows read from the letters view go through ruleErrors into SP_CheckRules, and the
 * tests then look at what the procedures left in the header and detail tables. Several tests write
 * to the database while the expected counts are absolute, so each test relies on starting from the
 * seeded state. The batch steps build on each other: rows are checked first, then headers are
 * updated, then numbers are drawn.
 */
#include "db/connection.h"
#include "db/values.h"
#include "server/demo/demo_data_letters.h"
#include "server/letters/sign_check.h"
#include "server/letters/sign_summary.h"
#include "server/need/need_run.h"
#include "support/db_fixture.h"

#include <QSet>

using namespace rztest;

class LetterDemoTest : public DemoDbTest
{
public:
    // Reduces a query to one integer. QVariant::toInt gives 0 for a null or non-numeric value, so
    // an expected 0 is clearest with COUNT queries, which yield a number even when no row matches.
    int count(const QString& sql, const QVariantList& params = {})
    {
        return a().scalar(sql, params).toInt();
    }
    // Each row's first error of the rule check, "row id: message".
    QStringList ruleErrors(const db::Rows& rows)
    {
        // Dates travel as text in the same slash form as the fixed @StartDateYear and @EndDateYear
        // below; an invalid date becomes an empty string.
        const auto text = [](const QVariant& v) {
            return db::toDate(v).toString(QStringLiteral("yyyy/MM/dd"));
        };
        // Collects failures instead of stopping at the first, so one run shows every rejected row.
        // An empty list means that no row was rejected, which is also the result for an empty
        // input.
        QStringList failed;
        for (int i = 0; i < rows.size(); ++i) {
            const db::Row r = rows[i];
            // Parameter and column names cross over here: @post_id takes mainpost_id while
            // @Dpost_id takes the row's own post_id, and likewise @hours takes hours while @Dhours
            // takes dhours. @SignId is the detail id did, not the header id. The year bounds and
            // @ThisRegion_multi are constants, so callers pass only rows of region 1301 and year
            // 6.
            const db::ProcArgs args = {{"@letterNo", r.text("letterno")},
                                       {"@letterDate", text(r["letterdate"])},
                                       {"@Year_id", r["year_id"]},
                                       {"@region_id", r["region_id"]},
                                       {"@personnel_id", r["personnel_id"]},
                                       {"@hours", r["hours"]},
                                       {"@mainOrg_id", r["mainorg_id"]},
                                       {"@mainTrain_Field_id", r.integer("maintrain_field_id")},
                                       {"@mainTrain_Type_id", r.integer("maintrain_type_id")},
                                       {"@mainTrain_Group_id", r.integer("maintrain_group_id")},
                                       {"@post_id", r.integer("mainpost_id")},
                                       {"@post_date", text(r["mainpost_date"])},
                                       {"@org_id", r["org_id"]},
                                       {"@train_field_id", r.integer("train_field_id")},
                                       {"@train_type_id", r["train_type_id"]},
                                       {"@start_date", text(r["start_date"])},
                                       {"@end_date", text(r["end_date"])},
                                       {"@train_group_id", r["train_group_id"]},
                                       {"@Dhours", r["dhours"]},
                                       {"@status_in_hokm", r.integer("status_in_hokm")},
                                       {"@Dpost_id", r["post_id"]},
                                       {"@status_in_personeli", r.integer("status_in_personeli")},
                                       {"@status_in_tovra", r.integer("status_in_tovra")},
                                       {"@taraz_group", r.integer("taraz_group")},
                                       {"@isconfirmed", r.integer("isconfirmed") == 1},
                                       {"@state_id", r.integer("state_id")},
                                       {"@grp", r.integer("grp")},
                                       {"@SignDQ_State", 0},
                                       {"@SignId", r.integer("did")},
                                       {"@User_id", 3},
                                       {"@StartDateYear", "2026/09/23"},
                                       {"@EndDateYear", "2027/09/22"},
                                       {"@SignificationForm", 2},
                                       {"@ThisRegion_multi", 1301},
                                       {"@IsMultiRegion", 1}};
            // The call does more than report: the batch test finds no unconfirmed rows once it has
            // run over them. Calling this helper therefore changes the data that later queries
            // see.
            const db::Rows errors = a().call(QStringLiteral("SP_CheckRules"), args).rows();
            // No result rows means the letter row passed. When there are several errors, only the
            // first message is kept.
            if (!errors.isEmpty())
                failed << QStringLiteral("%1 (unit %2, group %3, post %4): %5")
                              .arg(r.integer("did"))
                              .arg(r.integer("org_id"))
                              .arg(r.integer("train_group_id"))
                              .arg(r.integer("post_id"))
                              .arg(errors[0].text("Message"));
        }
        return failed;
    }
};
RZ_INSTANTIATE_DB_TEST(LetterDemoTest);

TEST_P(LetterDemoTest, DemoRegionsHoldUnitsPersonsAndLetters)
{
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_orgs WHERE region_id = 1301"), 12);
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_orgs WHERE region_id = 1302"), 8);
    EXPECT_GE(count("SELECT COUNT(*) FROM p_master_1 WHERE f_mna IN (1301, 1302)"), 400);
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_significations_head WHERE region_id = 1301"), 480);
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_significations_head WHERE region_id = 1302"), 160);
    // 960 detail rows over 480 headers is an average of two rows per letter.
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM b_significations_detail d INNER JOIN b_significations_head h "
              "ON h.id = d.hid WHERE h.region_id = 1301"),
        960);
    EXPECT_EQ(count("SELECT COUNT(*) FROM p_master_1 WHERE f_nam IS NULL OR f_fam IS NULL"), 0);
    // The query has no ORDER BY, so any person of the region may come back. Testing the script of
    // the first letter instead of a fixed name keeps the result independent of that choice.
    const QString name =
        a().scalar(QStringLiteral("SELECT f_fam FROM p_master_1 WHERE f_mna = 1301")).toString();
    EXPECT_TRUE(name.at(0).script() == QChar::Script_Arabic) << name.toStdString();
    // Each view reads.
    for (const char* view : {"b_significations_head_v", "b_significations_v", "b_sign_detail_repv",
                             "b_sign_detail_head_repv", "b_significations_head_archive_v",
                             "b_personnels_v", "b_personnels", "b_orgs_search_view"})
        EXPECT_NO_THROW(
            a().query(QStringLiteral("SELECT * FROM %1 LIMIT 1").arg(QLatin1String(view))))
            << view;
}

TEST_P(LetterDemoTest, SummariesNumbersAndConfirmationsAreConsistent)
{
    const db::Rows heads =
        a().query(QStringLiteral("SELECT id, hours, mainorg_id, post_id, letterno, isconfirmed, "
                                 "region_id FROM b_significations_head ORDER BY id"));
    // A set drops duplicates, so its final size matches the number of lettered headers only if no
    // number occurs twice across both regions.
    QSet<QString> numbers;
    for (int i = 0; i < heads.size(); ++i) {
        const db::Row h = heads[i];
        const qint64 id = h.integer("id");
        // The header stores values that can be derived from its detail rows. Recomputing them here
        // shows that the stored hours, main unit and post agree with those rows.
        const server::SignSummary s = server::summarizeSignRows(server::loadSignRows(a(), id));
        ASSERT_EQ(h.integer("hours"), s.hours) << id;
        ASSERT_EQ(h.integer("mainorg_id"), s.mainOrgId) << id;
        ASSERT_EQ(h.integer("post_id"), s.postId) << id;
        const int unconfirmed = count(
            "SELECT COUNT(*) FROM b_significations_detail WHERE hid = ? AND isconfirmed = 0", {id});
        // A header is confirmed exactly when none of its detail rows is unconfirmed; one open row
        // is enough to keep it open.
        ASSERT_EQ(h.integer("isconfirmed") == 1, unconfirmed == 0) << id;
        // Holds in both directions: a confirmed header must have a number, and an open one must
        // not have one yet.
        ASSERT_EQ(!h.text("letterno").isEmpty(), h.integer("isconfirmed") == 1) << id;
        if (!h.text("letterno").isEmpty()) numbers.insert(h.text("letterno"));
    }
    EXPECT_EQ(numbers.size(),
              count("SELECT COUNT(*) FROM b_significations_head WHERE letterno IS NOT NULL"));
    // The region's counter must equal the count of numbered headers, so each number issued moved
    // it by one and the seeding left no gap.
    EXPECT_EQ(count("SELECT serial FROM al_letter_mng WHERE region_id = 1301"),
              count("SELECT COUNT(*) FROM b_significations_head WHERE region_id = 1301 AND "
                    "letterno IS NOT NULL"));
}

// The batch road: every unconfirmed row of region 1301 passes the check in batch mode and is
// confirmed, the headers follow, and every confirmed header gets a number.
TEST_P(LetterDemoTest, DemoLettersPassTheBatchCheckAndGetNumbers)
{
    // COALESCE counts a null disconfirmed as 0, so such rows are picked up as still open.
    const db::Rows rows = a().query(
        QStringLiteral("SELECT * FROM b_significations_v WHERE COALESCE(disconfirmed, 0) = 0 "
                       "AND region_id = 1301 AND year_id = 6 ORDER BY did"));
    // Stops here on a wrong count, because ruleErrors would also return an empty list for no rows
    // and the next check would prove nothing.
    ASSERT_EQ(rows.size(), 240);
    const QStringList failed = ruleErrors(rows);
    ASSERT_TRUE(failed.isEmpty()) << failed.join(QLatin1Char('\n')).toStdString();
    // Leaves out the year filter used above, so it also shows that the region has no open rows in
    // another year.
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_significations_v WHERE COALESCE(disconfirmed, 0) = 0 "
                    "AND region_id = 1301"),
              0);
    // Carries the confirmation from the detail rows up to their headers, so it has to follow the
    // rule check.
    a().call(QStringLiteral("Sp_UpdateIsConfiremd"), {{"@region_id", 1301}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_significations_head WHERE region_id = 1301 AND "
                    "isconfirmed = 0"),
              0);
    const db::Rows open =
        a().query(QStringLiteral("SELECT id FROM b_significations_head WHERE region_id = 1301 "
                                 "AND letterno IS NULL"));
    // Of 480 headers, 360 already have a number and 120 are left, which fits the 240 open rows at
    // two per letter.
    EXPECT_EQ(open.size(), 120);
    // The output parameter goes in as 0 and must come back as 1, so an untouched value cannot pass
    // for success.
    for (int i = 0; i < open.size(); ++i)
        EXPECT_EQ(
            a().call(QStringLiteral("Usp_Sign_head_Get_Next_Letter"),
                     {{"@Hid", open.value(i, 0)}, {"@region_id", 1301}, {"@returned_value", 0}})
                .output("@returned_value")
                .toInt(),
            1);
    // COUNT(DISTINCT) ignores nulls, so 480 proves both that every header now has a number and
    // that no two share one.
    EXPECT_EQ(
        count("SELECT COUNT(DISTINCT letterno) FROM b_significations_head WHERE region_id = 1301"),
        480);
}

// The demo's statistics hold the classes its letters teach: the need run computes a need that
// every letter of the school year still fits.
TEST_P(LetterDemoTest, DemoLettersStillPassAfterTheNeedRun)
{
    // Unlike the batch test, this takes confirmed rows as well, so the whole year is checked.
    const QString sql = QStringLiteral(
        "SELECT * FROM b_significations_v WHERE region_id = 1301 AND year_id = 6 ORDER BY did");
    // Sets the baseline: with no errors before the need run, any error afterwards comes from a
    // state that the run changed. The query is executed again below so that the second pass reads
    // current values.
    ASSERT_TRUE(ruleErrors(a().query(sql)).isEmpty());
    server::runNeed(a(), 1301, 6, {});
    const QStringList failed = ruleErrors(a().query(sql));
    EXPECT_TRUE(failed.isEmpty()) << failed.size() << "\n"
                                  << failed.join(QLatin1Char('\n')).toStdString();
}

// Region 1301 already holds letters, so new rows must be added beside them without key clashes.
// Region 1501 then covers generation with default options.
TEST_P(LetterDemoTest, GeneratorContinuesAfterExistingKeys)
{
    server::RegionOptions o;
    o.rowsPerLetter = 3;
    // 50 persons with 2 letters each give 100 letters, and 3 rows per letter give 300 rows. Added
    // to the 480 seeded headers, that makes the 580 expected below.
    const server::RegionCounts c = server::generateRegion(a(), 1301, 50, 2, o);
    EXPECT_EQ(c.persons, 50);
    EXPECT_EQ(c.letters, 100);
    EXPECT_EQ(c.rows, 300);
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_significations_head WHERE region_id = 1301"), 580);
    const server::RegionCounts d = server::generateRegion(a(), 1501, 30, 1);
    EXPECT_EQ(d.units, 3);
    // The region must be registered exactly once, neither left out nor duplicated.
    EXPECT_EQ(count("SELECT COUNT(*) FROM b_regions WHERE code = 1501"), 1);
    // 30 persons with one letter each give 30 letters, of which half carry a number, all
    // different.
    EXPECT_EQ(
        count("SELECT COUNT(DISTINCT letterno) FROM b_significations_head WHERE region_id = 1501 "
              "AND letterno IS NOT NULL"),
        15);
}
