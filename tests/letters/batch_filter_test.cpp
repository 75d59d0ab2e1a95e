/*
 * Checks how the limits of a check run turn into SQL conditions with bound values. One path parses
 * a ready filter text into a fragment and its parameters, or refuses it. The other builds the same
 * kind of filter from the fields of a dialog, together with a log flag and a refusal text. The
 * cases call both functions directly and share no state.
 */
#include "letters/check_signs_filter.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace letters;

TEST(BatchFilterTest, FixedFilterTextsBecomeBoundConditions)
{
    // Case and spacing of the input don't carry over: " and year_id =6 and org_id = 501" gives two
    // placeholders, with 6 and 501 in the same order. An empty text is a valid filter without
    // conditions, not a refusal.
    struct Case {
        const char* text;
        const char* sql;
        QVariantList params;
    } cases[] = {
        {"", "", {}},
        {" and year_id =6 and org_id = 501", " AND year_id = ? AND org_id = ?", {6, 501}},
        {" AND Personnel_id=9001 ", " AND personnel_id = ?", {9001}},
        {" and section_id = -1", " AND section_id = ?", {-1}},
    };
    for (const Case& c : cases) {
        const auto f = parseSignFilter(QString::fromUtf8(c.text));
        ASSERT_TRUE(f) << c.text;
        EXPECT_EQ(f->sql, QString::fromUtf8(c.sql)) << c.text;
        QVariantList expected;
        for (const QVariant& v : c.params)
            expected << QVariant(v.toLongLong());
        EXPECT_EQ(f->params, expected) << c.text;
    }
}

TEST(BatchFilterTest, OtherTextsAreRefused)
{
    // The last text has twenty digits, past the 64-bit maximum of about 9.2e18, so it must be
    // refused rather than bound as some other id.
    for (const char* text : {
             " and year_id = 6 or 1=1",
             " and year_id = '6'",
             " and letterno = 5",                      // not in the list
             " and year_id = 6; delete from al_users", // a second statement
             " and org_id in (select id from b_orgs)",
             "and",
             " and year_id = 6 and",
             " and org_id = 99999999999999999999",
         })
        EXPECT_FALSE(parseSignFilter(QString::fromUtf8(text))) << text;
}

TEST(BatchFilterTest, DialogConditionsInOrderAndLogOnlyForTheWholeYear)
{
    CheckSignsLimit none;
    CheckSignsCondition c = buildCheckSignsCondition(none, 6);
    EXPECT_EQ(c.filter.sql, QStringLiteral(" AND year_id = ?"));
    EXPECT_TRUE(c.logRun);

    CheckSignsLimit all;
    all.fromDate = QStringLiteral("1405/07/01");
    all.toDate = QStringLiteral("1405/07/30");
    all.fromNumber = QStringLiteral("  ب 10 ");
    all.toNumber = QStringLiteral("ب 20");
    all.orgId = 501;
    all.personnelId = 9001;
    all.postId = 1;
    all.sectionId = 2;
    c = buildCheckSignsCondition(all, 6);
    EXPECT_EQ(
        c.filter.sql,
        QStringLiteral(" AND year_id = ? AND letterdate >= ? AND letterdate < ? AND TRIM(letterno) "
                       ">= ? AND TRIM(letterno) <= ? AND org_id = ? AND personnel_id = ? AND "
                       "post_id = ? AND org_id IN (SELECT id FROM b_orgs WHERE section_id = ?)"));
    ASSERT_EQ(c.filter.params.size(), 9);
    EXPECT_EQ(c.filter.params[1].toDateTime(), QDateTime(QDate(2026, 9, 23), QTime(0, 0)));
    // The upper bound is exclusive and lies one day after the typed date: 1405/07/30 is
    // 2026-10-22, so the condition is "< 2026-10-23 00:00" and letters written during the last day
    // still count.
    EXPECT_EQ(c.filter.params[2].toDateTime(), QDateTime(QDate(2026, 10, 23), QTime(0, 0)));
    EXPECT_EQ(c.filter.params[3].toString(), QStringLiteral("ب 10"));
    EXPECT_FALSE(c.logRun);

    // Each single condition takes the log away; an empty date box sets none, and a typed date
    // that is no date is refused rather than widening the run to the whole year.
    CheckSignsLimit one;
    one.toNumber = QStringLiteral("5");
    EXPECT_FALSE(buildCheckSignsCondition(one, 6).logRun);
    CheckSignsLimit emptyDate;
    emptyDate.toDate = QStringLiteral("    /  /  ");
    EXPECT_TRUE(buildCheckSignsCondition(emptyDate, 6).logRun);
    EXPECT_TRUE(buildCheckSignsCondition(emptyDate, 6).refusal.isEmpty());
    // The three texts fail for different reasons: there is no month 13, the day has one digit
    // instead of two, and 1299 is below the accepted years although the date itself exists.
    for (const char* bad : {"1405/13/01", "1405/07/3", "1299/01/01"}) {
        CheckSignsLimit badDate;
        badDate.fromDate = QString::fromLatin1(bad);
        EXPECT_EQ(buildCheckSignsCondition(badDate, 6).refusal,
                  QStringLiteral("تاريخ وارد شده صحيح نمي باشد"))
            << bad;
        CheckSignsLimit badTo;
        badTo.toDate = QString::fromLatin1(bad);
        EXPECT_FALSE(buildCheckSignsCondition(badTo, 6).refusal.isEmpty()) << bad;
    }
    CheckSignsLimit blanks;
    blanks.fromNumber = QStringLiteral("   ");
    EXPECT_TRUE(buildCheckSignsCondition(blanks, 6).logRun);
}
