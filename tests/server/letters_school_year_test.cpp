/*
 * Holds the server's Jalali calendar functions against the client's ones, and checks the first and
 * last day of a school year with fixed dates. No database is needed.
 */
#include "platform/jalali.h"
#include "server/common/school_year.h"

#include <gtest/gtest.h>

// The server keeps its own small copy of the client's calendar; both must name the same days.
TEST(SchoolYear, JalaliDaysAgreeWithTheClientsCalendar)
{
    int compared = 0;
    for (int year = 1300; year <= 1500; ++year)
        for (int month = 1; month <= 12; ++month)
            for (int day = 1; day <= 31; ++day) {
                // Day 31 is tried in every month, so both sides must also agree on which days do
                // not exist.
                const QDate client = jalaliToDate(year, month, day);
                ASSERT_EQ(server::jalaliDay(year, month, day), client)
                    << year << "/" << month << "/" << day;
                compared += client.isValid();
            }
    // Two calendars that reject everything would agree as well. 201 years of at least 365 days
    // make 73365 or more, above the 73000 asked for here.
    EXPECT_GT(compared, 200 * 365);
}

TEST(SchoolYear, BoundsRunFromMehrFirstToShahrivarThirtyFirst)
{
    struct Case {
        int number;
        QDate first, last;
    } cases[] = {
        {1405, QDate(2026, 9, 23), QDate(2027, 9, 22)},
        {1399, QDate(2020, 9, 22), QDate(2021, 9, 22)},
        {99, QDate(2020, 9, 22), QDate(2021, 9, 22)}, // two digits count from 1300
        {1407, QDate(2028, 9, 22),
         QDate(2029, 9, 21)}, // across the switch to the arithmetic calendar
    };
    for (const Case& k : cases) {
        const auto b = server::schoolYearBounds(k.number);
        ASSERT_TRUE(b.has_value()) << k.number;
        EXPECT_EQ(b->first, k.first) << k.number;
        EXPECT_EQ(b->last, k.last) << k.number;
        EXPECT_EQ(b->first, EncodeJalaliDate(k.number, 7, 1)) << k.number;
        EXPECT_EQ(b->last, EncodeJalaliDate(k.number + 1, 6, 31)) << k.number;
    }
    // School year 1500 would end in 1501, past the last year compared above.
    EXPECT_FALSE(server::schoolYearBounds(1500).has_value());
    EXPECT_FALSE(server::schoolYearBounds(0).has_value());
}

TEST(LetterHistoryJalali, MatchesTheClientCalendar)
{
    for (QDate d(2019, 1, 1); d <= QDate(2031, 12, 31); d = d.addDays(1))
        ASSERT_EQ(server::jalaliText(d), DateTimeToJalali(d))
            << d.toString(Qt::ISODate).toStdString();
}
