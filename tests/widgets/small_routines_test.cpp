/*
 * Checks two helpers against fixed values: one moves a date a year ahead in the Jalali calendar,
 * the other writes a time as text. Inputs and expected dates start as Jalali text and are
 * converted to Gregorian, so the year step is judged in Jalali terms.
 */
#include "platform/jalali.h"
#include "widgets/small_routines.h"

#include <gtest/gtest.h>

TEST(SmallRoutines, NextYearDate)
{
    const QDate mehr1390 = QDate::fromString(JalaliToGregorian(QStringLiteral("1390/07/01")),
                                             QStringLiteral("yyyy/MM/dd"));
    const QDate mehr1391 = QDate::fromString(JalaliToGregorian(QStringLiteral("1391/07/01")),
                                             QStringLiteral("yyyy/MM/dd"));
    // Two invalid QDates compare equal, so a failed conversion must stop the test before the
    // comparisons.
    ASSERT_TRUE(mehr1390.isValid());
    EXPECT_EQ(NextYearDateSql(QDateTime(mehr1390, QTime(13, 5))).toDate(), mehr1391);
    // The same day given as ISO text must lead to the same result as a QDateTime.
    EXPECT_EQ(
        NextYearDateSql(mehr1390.toString(QStringLiteral("yyyy-MM-ddT00:00:00.000"))).toDate(),
        mehr1391);
    EXPECT_TRUE(NextYearDateSql(QVariant()).isNull());
    const QDate before1350 = QDate::fromString(JalaliToGregorian(QStringLiteral("1349/12/29")),
                                               QStringLiteral("yyyy/MM/dd"));
    EXPECT_TRUE(NextYearDateSql(before1350).isNull());
    // Esfand 30 of a leap year has no day in the next year: no date, never a made-up one.
    const QDate esfand30 = QDate::fromString(JalaliToGregorian(QStringLiteral("1399/12/30")),
                                             QStringLiteral("yyyy/MM/dd"));
    // A null result below means something only if the input is a real date.
    ASSERT_TRUE(esfand30.isValid());
    EXPECT_TRUE(NextYearDateSql(esfand30).isNull());
}

TEST(SmallRoutines, TimeToTextIgnoresLocale)
{
    EXPECT_EQ(TimeToText(QDateTime(QDate(2024, 1, 1), QTime(7, 5, 9))), QStringLiteral("07:05:09"));
    // An afternoon hour stays in 24-hour form.
    EXPECT_EQ(TimeToText(QDateTime(QDate(2024, 1, 1), QTime(19, 45, 0))),
              QStringLiteral("19:45:00"));
}
