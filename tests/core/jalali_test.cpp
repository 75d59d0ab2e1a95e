/*
 * Checks the conversions between Gregorian and Jalali dates and the helpers that read typed or
 * shortened dates. Tables of known days pin the edges and the refused texts; loops then walk the
 * days and candidate texts of 1300 to 1500 and hold the functions against each other and, where
 * they apply, against Qt's and ICU's calendars. The text conversions answer bad input with an
 * empty string, while EncodeJalaliDate, ParseDateTimeText and IsJalaliLeapYear throw
 * DateConversionError.
 */
#include "platform/jalali.h"
#include "support/qstring_printer.h"

#include <QCalendar>
#include <gtest/gtest.h>
#include <memory>
#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace
{

struct TextCase {
    const char* in;
    const char* out;
};

QString q(const char* s)
{
    // An empty literal gives an empty string, which QString compares equal to the null QString()
    // of some expectations.
    return QString::fromUtf8(s);
}

// ICU's Persian calendar is the arithmetic 33-year calendar.
class IcuPersian
{
public:
    IcuPersian()
    {
        UErrorCode status = U_ZERO_ERROR;
        // The calendar adopts the time zone object, so nothing here deletes it. UTC keeps the
        // midnights set by fromDate on their own day.
        cal_.reset(icu::Calendar::createInstance(icu::TimeZone::createTimeZone("UTC"),
                                                 icu::Locale("fa_IR@calendar=persian"), status));
        EXPECT_TRUE(U_SUCCESS(status));
    }
    JalaliDate fromDate(const QDate& date)
    {
        UErrorCode status = U_ZERO_ERROR;
        // ICU counts milliseconds from 1970-01-01, Julian day 2440588: 1970-01-02 gives
        // 86400000.0, and earlier days give negative times.
        cal_->setTime(double(date.toJulianDay() - 2440588) * 86400000.0, status);
        return {cal_->get(UCAL_EXTENDED_YEAR, status), cal_->get(UCAL_MONTH, status) + 1,
                cal_->get(UCAL_DATE, status)};
    }

private:
    std::unique_ptr<icu::Calendar> cal_;
};

} // namespace

TEST(Jalali, GregorianToJalaliKnownDays)
{
    // The form is strict, but the day may exceed the month's length: February 2031 has 28 days, so
    // 2031/02/30 lands on 2 March, the same 1409/12/11 as 2031/03/02.
    const TextCase cases[] = {
        {"2024/03/19", "1402/12/29"},
        {"2024/03/20", "1403/01/01"},
        {"1996/03/19", "1374/12/29"},
        {"1996/03/20", "1375/01/01"},
        {"1997/03/20", "1375/12/30"},
        {"1992/03/20", "1370/12/30"},
        {"1921/03/20", "1299/12/29"},
        {"1921/03/21", "1300/01/01"},
        {"2000/01/01", "1378/10/11"},
        {"2009/12/31", "1388/10/10"},
        {"2024/02/30", "1402/12/11"},
        {"2024/03/01", "1402/12/11"},
        // The table's own years before 1960: 1300 has no Esfand 30 there.
        {"1922/03/21", "1301/01/01"},
        {"1922/03/20", "1300/12/29"},
        // Around the switch to the arithmetic calendar.
        {"2029/03/19", "1407/12/29"},
        {"2029/03/20", "1408/01/01"},
        {"2030/03/20", "1408/12/30"},
        {"2030/03/21", "1409/01/01"},
        {"2121/03/21", "1500/01/01"},
        // A day past the month's end moves on linearly on both sides of the switch.
        {"2031/02/30", "1409/12/11"},
        {"2031/03/02", "1409/12/11"},
        // Refused text.
        {"2024/13/01", ""},
        {"2024/00/10", ""},
        {"2024/01/32", ""},
        {"2024/3/5", ""},
        {"1299/12/31", ""},
        {"2501/01/01", ""},
        {"abcd/ef/gh", ""},
        {"", ""},
        {"2024-03-20", ""},
        {" 2024/03/20", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(GregorianToJalali(q(c.in)), q(c.out)) << c.in;
}

TEST(Jalali, JalaliToGregorianKnownDays)
{
    // This direction is stricter about the day: 1399/12/30 converts, but 1400/12/30 is refused
    // because 1400 is not leap.
    const TextCase cases[] = {{"1300/01/01", "1921/03/21"},
                              {"1403/01/01", "2024/03/20"},
                              {"1389/07/01", "2010/09/23"},
                              {"1399/12/30", "2021/03/20"},
                              {"1407/12/29", "2029/03/19"},
                              {"1408/01/01", "2029/03/20"},
                              {"1408/12/30", "2030/03/20"},
                              {"1478/12/10", "2100/02/28"},
                              {"1500/01/01", "2121/03/21"},
                              {"1299/12/29", ""},
                              {"1501/01/01", ""},
                              {"1400/12/30", ""},
                              {"1407/12/30", ""},
                              {"1399/7/15", ""},
                              {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(JalaliToGregorian(q(c.in)), q(c.out)) << c.in;
}

TEST(Jalali, IsValidJalaliDate)
{
    // Months 1 to 6 have 31 days, 7 to 11 have 30 and Esfand 29 or 30, so 1399/06/31 passes and
    // 1399/07/31 does not.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"1399/12/30", true},   {"1400/12/30", false}, {"1370/12/30", true},  {"1374/12/30", false},
        {"1399/07/31", false},  {"1399/06/31", true},  {"1399/7/15", false},  {"1399/00/10", false},
        {"1399/13/01", false},  {"1399/01/00", false}, {"1399/12/31", false}, {"1299/01/01", false},
        {"1500/12/29", true},   {"1501/01/01", false}, {"1399-01-01", false}, {"13a9/01/01", false},
        {"1399/01/01 ", false}, {"1407/12/30", false}, {"1408/12/30", true}};
    for (const auto& c : cases)
        EXPECT_EQ(IsValidJalaliDate(q(c.text)), c.valid) << c.text;
}

TEST(Jalali, LeapYears)
{
    // Leap years usually lie four apart but sometimes five, as from 1370 to 1375 and from 1403 to
    // 1408. A plain every-fourth-year rule would mark 1374 and 1407.
    const struct {
        int year;
        bool leap;
    } cases[] = {{1300, false}, {1302, true},  {1370, true},  {1371, false}, {1372, false},
                 {1373, false}, {1374, false}, {1375, true},  {1399, true},  {1403, true},
                 {1406, false}, {1407, false}, {1408, true},  {1412, true},  {1436, true},
                 {1437, false}, {1469, true},  {1470, false}, {1500, false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsJalaliLeapYear(c.year), c.leap) << c.year;
    EXPECT_THROW(IsJalaliLeapYear(1299), DateConversionError);
    EXPECT_THROW(IsJalaliLeapYear(1501), DateConversionError);
}

// A year is leap exactly when the day after its Esfand 29 is Esfand 30.
TEST(Jalali, LeapYearsAgreeWithTheConversions)
{
    for (int year = 1300; year <= 1500; ++year) {
        const QString g = JalaliToGregorian(QStringLiteral("%1/12/29").arg(year));
        ASSERT_FALSE(g.isEmpty()) << year;
        const QDate next = ParseDateTimeText(g).date().addDays(1);
        // For 1403 the next day is 2025/03/20, which reads 1403/12/30. After 1500 it lies past the
        // valid range, but neither an empty text nor 1501/01/01 ends in /12/30.
        const bool esfand30 = GregorianToJalali(DateTimeToDateText(next)).endsWith(u"/12/30");
        EXPECT_EQ(IsJalaliLeapYear(year), esfand30) << year;
    }
}

// Every day of the valid range: consecutive Jalali days, both directions agreeing, and the
// real calendar matched wherever the table has been right (from 1339/01/01) and after the switch.
TEST(Jalali, EveryDayOfTheValidRange)
{
    const QCalendar jalaliCalendar(QCalendar::System::Jalali);
    IcuPersian icu;
    const QDate first(1921, 3, 21);
    // Earlier days are not compared with Qt or ICU, but they still have to follow one another and
    // convert back.
    const QDate tableRightFrom(1960, 3, 21);
    const QDate last = jalaliToDate(1500, 12, 29);
    ASSERT_TRUE(last.isValid());
    // The eve of 1300/01/01, so the first day passes the same check as the rest. That needs
    // jalaliMonthLength to give 29 for Esfand 1299, a year outside the valid range.
    JalaliDate previous{1299, 12, 29};
    int days = 0;
    for (QDate g = first; g <= last; g = g.addDays(1), ++days) {
        const JalaliDate j = dateToJalali(g);
        const bool nextInMonth =
            j.year == previous.year && j.month == previous.month && j.day == previous.day + 1;
        // The day returns to 1 only after the month's last day, with the month moving on by one or
        // wrapping into the next year, as from 1403/12/30 to 1404/01/01.
        const bool firstOfNextMonth =
            j.day == 1 && previous.day == jalaliMonthLength(previous.year, previous.month) &&
            ((j.year == previous.year && j.month == previous.month + 1) ||
             (j.year == previous.year + 1 && j.month == 1 && previous.month == 12));
        // ASSERT stops at the first wrong day; the loop covers over seventy thousand, and one slip
        // could repeat on many of them.
        ASSERT_TRUE(nextInMonth || firstOfNextMonth) << qPrintable(g.toString(Qt::ISODate));
        previous = j;

        ASSERT_EQ(jalaliToDate(j), g) << qPrintable(g.toString(Qt::ISODate));
        const QString text = GregorianToJalali(DateTimeToDateText(g));
        ASSERT_EQ(text, jalaliText(j));
        ASSERT_EQ(JalaliToGregorian(text), DateTimeToDateText(g));

        if (g >= tableRightFrom && g < jalaliArithmeticStart()) {
            const QCalendar::YearMonthDay p = jalaliCalendar.partsFromDate(g);
            ASSERT_EQ(j, (JalaliDate{p.year, p.month, p.day}))
                << qPrintable(g.toString(Qt::ISODate));
        }
        if (g >= tableRightFrom) {
            ASSERT_EQ(j, icu.fromDate(g)) << qPrintable(g.toString(Qt::ISODate));
        }
    }
    EXPECT_EQ(days, first.daysTo(last) + 1);
}

// Every text IsValidJalaliDate accepts has a Gregorian day, and nothing else has one.
TEST(Jalali, EveryValidTextConverts)
{
    int valid = 0;
    for (int y = 1299; y <= 1501; ++y) {
        for (int m = 0; m <= 13; ++m) {
            for (int d = 0; d <= 32; ++d) {
                const QString j = QString::asprintf("%04d/%02d/%02d", y, m, d);
                const QString g = JalaliToGregorian(j);
                if (IsValidJalaliDate(j)) {
                    ++valid;
                    ASSERT_FALSE(g.isEmpty()) << qPrintable(j);
                    // Getting the same text back means that no two valid texts share a Gregorian
                    // day; the count below relies on this.
                    ASSERT_EQ(GregorianToJalali(g), j);
                } else {
                    ASSERT_TRUE(g.isEmpty()) << qPrintable(j);
                }
            }
        }
    }
    // As many distinct days as the range holds, so no day lacks a valid text.
    EXPECT_EQ(valid, jalaliToDate(1300, 1, 1).daysTo(jalaliToDate(1500, 12, 29)) + 1);
}

TEST(Jalali, ShortJalaliToGregorian)
{
    const QString day = JalaliToGregorian(QStringLiteral("1399/07/15"));
    const QString newYear1399 = JalaliToGregorian(QStringLiteral("1399/01/01"));
    const QString newYear1403 = JalaliToGregorian(QStringLiteral("1403/01/01"));
    const QString newYear1314 = JalaliToGregorian(QStringLiteral("1314/01/01"));
    // A two-digit year gets 13 in front, so 14 means 1314, not 1414. A year alone stands for its
    // first day, and so does 1399/7/15, whose unpadded month is not read. The shorter 1399/7/5
    // gives nothing.
    const struct {
        const char* in;
        QString out;
    } cases[] = {{"990715", day},
                 {"99/07/15", day},
                 {"13990715", day},
                 {"1399/07/15", day},
                 {"99", newYear1399},
                 {"1399", newYear1399},
                 {"14", newYear1314},
                 {"1399/7/15", newYear1399},
                 {"1399/07/5", newYear1399},
                 {"1399/7/5", QString()},
                 {"1403", newYear1403},
                 {"1403/7/15", newYear1403},
                 {"14030101", newYear1403},
                 {"", QString()},
                 {"1399/13/01", QString()}};
    for (const auto& c : cases)
        EXPECT_EQ(ShortJalaliToGregorian(q(c.in)), c.out) << c.in;
}

TEST(Jalali, PadShortJalaliDate)
{
    // A two-digit year gets 13 here too. A text that does not fit, such as 9/7/5 or 1399/07/155,
    // comes back unchanged, so the result need not be a valid date.
    const TextCase cases[] = {{"99/7/5", "1399/07/05"},       {"1399/07/5", "1399/07/05"},
                              {"990705", "990705"},           {"1399/7/5", "1399/07/05"},
                              {"99/07/05", "1399/07/05"},     {"1403/01/01", "1403/01/01"},
                              {"1399/7/15", "1399/07/15"},    {"9/7/5", "9/7/5"},
                              {"1399/07/155", "1399/07/155"}, {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(PadShortJalaliDate(q(c.in)), q(c.out)) << c.in;
}

TEST(Jalali, TypedJalaliDate)
{
    // Here 03 becomes 1403, not the 1303 a fixed 13 would give. Outer blanks and one-digit parts
    // are accepted; digits without slashes are not, though ShortJalaliToGregorian takes 990715.
    const struct {
        const char* in;
        QDate out; // invalid: no date
    } cases[] = {
        {"1403/01/01", QDate(2024, 3, 20)},
        {" 99/7/5 ", QDate(2020, 9, 26)},
        {"03/01/15", QDate(2024, 4, 3)}, // a two-digit year is the nearest one
        {"03/1/15", QDate(2024, 4, 3)},
        {"1399/7/15", QDate(2020, 10, 6)},
        {"1403/13/01", QDate()},
        {"1399/07/31", QDate()},
        {"990705", QDate()},
        {"", QDate()},
        {"abc", QDate()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(typedJalaliDate(q(c.in)).value_or(QDate()), c.out) << c.in;
}

TEST(Jalali, FullJalaliYearIsTheNearestOne)
{
    // Candidates lie a hundred years apart, so the choice turns at 50: in 1404, 54 is equally far
    // from 1354 and 1454, while 55 is 49 from 1355 and 51 from 1455. The result may pass the last
    // convertible year, as 1520 does.
    const struct {
        int typed, current, year;
    } cases[] = {
        {3, 1404, 1403},  {99, 1404, 1399}, {4, 1404, 1404},  {54, 1404, 1354}, // a tie: earlier
        {55, 1404, 1355}, {0, 1404, 1400},  {98, 1402, 1398}, {2, 1398, 1402},
        {30, 1480, 1430}, {31, 1480, 1431}, {20, 1480, 1520},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fullJalaliYear(c.typed, c.current), c.year) << c.typed << " in " << c.current;
    // In 1454 the year 1503 would be nearer, 49 away against 51, and in 1353 the tie would go to
    // 1303.
    EXPECT_EQ(fullJalaliYear(3), 1403); // holds from 1354 to 1453
}

TEST(Jalali, EncodeJalaliDate)
{
    EXPECT_EQ(EncodeJalaliDate(1389, 7, 1), QDate(2010, 9, 23));
    EXPECT_EQ(toDateValue(EncodeJalaliDate(1389, 7, 1)), 40444.0);
    EXPECT_EQ(EncodeJalaliDate(99, 7, 15), QDate(2020, 10, 6));
    EXPECT_EQ(EncodeJalaliDate(1408, 1, 1), QDate(2029, 3, 20));
    // JalaliToGregorian answers the same date with an empty text; here the failure is an
    // exception, not an invalid QDate.
    EXPECT_THROW(EncodeJalaliDate(1400, 12, 30), DateConversionError);
    EXPECT_THROW(EncodeJalaliDate(1399, 13, 1), DateConversionError);
    EXPECT_THROW(EncodeJalaliDate(1501, 1, 1), DateConversionError);
}

TEST(Jalali, DateValueTexts)
{
    EXPECT_EQ(DateTimeToJalali(QDate(2024, 3, 20)), u"1403/01/01");
    EXPECT_EQ(DateTimeToJalali(QDateTime(QDate(2024, 3, 19), QTime(23, 59))), u"1402/12/29");
    EXPECT_EQ(DateTimeToJalali(QDate()), QString());
    EXPECT_EQ(DateTimeToDateText(QDate(2024, 3, 5)), u"2024/03/05");
    EXPECT_EQ(DateTimeToDateText(QDateTime(QDate(987, 1, 2), QTime(1, 0))), u"0987/01/02");
    EXPECT_EQ(TodayJalali(), DateTimeToJalali(QDate::currentDate()));
    EXPECT_TRUE(IsValidJalaliDate(TodayJalali()));
}

TEST(Jalali, ParseDateTimeText)
{
    EXPECT_EQ(ParseDateTimeText(QStringLiteral("2024/03/20")),
              QDateTime(QDate(2024, 3, 20), QTime(0, 0)));
    // One-digit months and days are read here, though GregorianToJalali refuses them. A missing
    // time means midnight, missing seconds mean zero.
    EXPECT_EQ(ParseDateTimeText(QStringLiteral("2024/3/5 13:45:10")),
              QDateTime(QDate(2024, 3, 5), QTime(13, 45, 10)));
    EXPECT_EQ(ParseDateTimeText(QStringLiteral("2024/03/05 08:30")),
              QDateTime(QDate(2024, 3, 5), QTime(8, 30)));
    // The day must exist, so 2024/02/30 throws although GregorianToJalali accepts it. Leftover
    // text after the date is refused too.
    for (const char* bad : {"", "2024/02/30", "2024/13/01", "24/03/05", "2024-03-05",
                            "2024/03/05 25:00", "2024/03/05 x", "1403/1/1/1", "abcd/01/01"})
        EXPECT_THROW(ParseDateTimeText(q(bad)), DateConversionError) << bad;
}

TEST(Jalali, DigitsAndBetween)
{
    EXPECT_EQ(DateTextToDigits(QStringLiteral("1403/07/15")), u"14030715");
    // Both ends count as inside. Reversed bounds are not swapped, so the last row is false.
    const struct {
        const char *date, *from, *to;
        bool between;
    } cases[] = {{"1403/07/15", "1403/07/15", "1403/07/15", true},
                 {"1403/07/15", "1403/01/01", "1403/12/29", true},
                 {"1402/12/29", "1403/01/01", "1403/12/29", false},
                 {"1404/01/01", "1403/01/01", "1403/12/29", false},
                 {"1403/07/15", "1403/12/29", "1403/01/01", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsDateBetween(q(c.date), q(c.from), q(c.to)), c.between) << c.date;
    EXPECT_THROW(IsDateBetween(QStringLiteral("1403/xx/15"), QStringLiteral("1403/01/01"),
                               QStringLiteral("1403/12/29")),
                 DateConversionError);
    // An empty bound is not an open end; it throws like an unreadable date.
    EXPECT_THROW(
        IsDateBetween(QStringLiteral("1403/01/15"), QString(), QStringLiteral("1403/12/29")),
        DateConversionError);
}

TEST(Jalali, MonthNamesAndLongText)
{
    ASSERT_EQ(JalaliMonthNames().size(), 12);
    // The yeh in these names is the Arabic one, and QString compares code points, so a Persian yeh
    // typed here would fail.
    EXPECT_EQ(JalaliMonthName(1), q("فروردين"));
    EXPECT_EQ(JalaliMonthName(12), q("اسفند"));
    EXPECT_EQ(JalaliMonthName(0), QString());
    EXPECT_EQ(JalaliMonthName(13), QString());
    EXPECT_EQ(JalaliLongDateText(QStringLiteral("1399/07/05")), q("05 مهر 1399"));
    EXPECT_EQ(JalaliLongDateText(QStringLiteral("1403/10/01")), q("01 دي 1403"));
    // The date is not validated: month 13 has an empty name, which leaves two blanks in the text.
    EXPECT_EQ(JalaliLongDateText(QStringLiteral("1399/13/05")), q("05  1399"));
}

TEST(Jalali, DateValues)
{
    // A date value counts days from 1899-12-30 with the time as fraction, so 18:00 adds 0.75.
    // Before that day the fraction still measures time since midnight: 06:00 on 1899-12-29 is day
    // -1 and a quarter, written -1.25, not -0.75.
    const struct {
        QDateTime dateTime;
        double value;
    } cases[] = {{QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
                 {QDateTime(QDate(2010, 9, 23), QTime(0, 0)), 40444.0},
                 {QDateTime(QDate(2010, 9, 23), QTime(18, 0)), 40444.75},
                 {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
                 {QDateTime(QDate(1899, 12, 30), QTime(12, 0)), 0.5}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(toDateValue(c.dateTime), c.value) << c.value;
        EXPECT_EQ(dateTimeFromDateValue(c.value), c.dateTime) << c.value;
        EXPECT_EQ(dateFromDateValue(c.value), c.dateTime.date()) << c.value;
    }
    EXPECT_EQ(toDateValue(QDate(2010, 9, 23)), 40444.0);
    EXPECT_FALSE(dateFromDateValue(std::nan("")).isValid());
}
