/*
 * Table-driven checks of helpers that replace and trim text, round doubles and number weekdays.
 * Each test runs its rows through a loop and compares the results with the expected ones; nothing
 * is shared between tests but utf8(), which turns the char tables into QStrings. No database is
 * needed.
 */
#include "core/text_utils.h"
#include "support/qstring_printer.h"

#include <QDate>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace
{
QString utf8(const char* s)
{
    return QString::fromUtf8(s);
}
} // namespace

TEST(TextUtils, ReplaceAllText)
{
    // The source is matched regardless of case, but the pattern has to be in upper case: MASTER
    // finds Master and master, while select finds nothing even in "select * from t". Replaced text
    // is not searched again, so AAAA with AA to A gives AA, not A. An empty pattern changes
    // nothing.
    const struct {
        const char *source, *pattern, *replacement, *result;
    } cases[] = {
        {"restore database x from disk = master", "MASTER", "12",
         "restore database x from disk = 12"},
        {"select * from Master where a='master'", "MASTER", "M", "select * from M where a='M'"},
        {"select * from t", "select", "x", "select * from t"},
        {"select * from t", "", "x", "select * from t"},
        {"a'b'c", "'", "''", "a''b''c"},
        {"f.a + F.b", "F.", "t.", "t.a + t.b"},
        {"نام & کد", "&", "و", "نام و کد"},
        {"AAAA", "AA", "A", "AA"},
        {"", "X", "Y", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceAllText(utf8(c.source), utf8(c.pattern), utf8(c.replacement)),
                  utf8(c.result))
            << c.source;
}

TEST(TextUtils, OverwriteSameLength)
{
    // Text is overwritten only when pattern and replacement have the same length, hence the padded
    // "1   " for TRUE; the longer rs_data_long leaves rs:data alone. The search does see what was
    // written: in aaa the first aa becomes ba, giving baa, and the aa now at the end becomes ba,
    // giving bba. Equal pattern and replacement must still come to an end.
    const struct {
        const char *source, *pattern, *replacement, *result;
    } cases[] = {{"<rs:data><z:row a='1'/></rs:data>", "rs:data", "rs_data",
                  "<rs_data><z:row a='1'/></rs_data>"},
                 {"<z:row x='TRUE' y='FALSE'/>", "TRUE", "1   ", "<z:row x='1   ' y='FALSE'/>"},
                 {"a='FALSE'", "FALSE", "0    ", "a='0    '"},
                 {"rs:data", "rs:data", "rs_data_long", "rs:data"},
                 {"aaa", "aa", "ba", "bba"},
                 {"abab", "ab", "ab", "abab"},
                 {"xyz", "", "", "xyz"}};
    for (const auto& c : cases) {
        EXPECT_EQ(OverwriteSameLength(utf8(c.source), utf8(c.pattern), utf8(c.replacement)),
                  utf8(c.result))
            << c.source;
        EXPECT_EQ(OverwriteSameLength(QByteArray(c.source), QByteArray(c.pattern),
                                      QByteArray(c.replacement)),
                  QByteArray(c.result))
            << c.source;
    }
}

TEST(TextUtils, TrimKeepsNoBreakSpace)
{
    // Control characters such as \x01 and \x1f are trimmed like spaces, but U+00A0 stays, whereas
    // QString::trimmed() would remove it.
    const QString nbsp(QChar(0x00A0));
    const struct {
        QString in, both, left, right;
    } cases[] = {{QStringLiteral("  ab \t"), QStringLiteral("ab"), QStringLiteral("ab \t"),
                  QStringLiteral("  ab")},
                 {QStringLiteral("123") + nbsp, QStringLiteral("123") + nbsp,
                  QStringLiteral("123") + nbsp, QStringLiteral("123") + nbsp},
                 {QStringLiteral("\x01x\x1f"), QStringLiteral("x"), QStringLiteral("x\x1f"),
                  QStringLiteral("\x01x")},
                 {QStringLiteral(" \n "), QString(), QString(), QString()},
                 {QString(), QString(), QString(), QString()}};
    for (const auto& c : cases) {
        EXPECT_EQ(trimText(c.in), c.both) << qPrintable(c.in);
        EXPECT_EQ(trimTextLeft(c.in), c.left) << qPrintable(c.in);
        EXPECT_EQ(trimTextRight(c.in), c.right) << qPrintable(c.in);
    }
}

TEST(TextUtils, RoundHalfEven)
{
    // Ties go to the even neighbour: 2.5 to 2, 3.5 to 4. Adding 0.5 and cutting off would fail for
    // 0.49999999999999994, whose sum rounds up to 1.0, and for 4503599627370497, where a double
    // has no room for the half.
    const struct {
        double value;
        qint64 rounded;
    } cases[] = {{2.5, 2},
                 {3.5, 4},
                 {-2.5, -2},
                 {-3.5, -4},
                 {0.5, 0},
                 {1.5, 2},
                 {2.4, 2},
                 {2.6, 3},
                 {-2.6, -3},
                 {0.0, 0},
                 {25.0, 25},
                 {0.49999999999999994, 0},
                 {4503599627370497.0, 4503599627370497},
                 {-9223372036854775808.0, INT64_MIN}};
    for (const auto& c : cases) {
        bool ok = false;
        EXPECT_EQ(roundHalfEven(c.value, &ok), c.rounded) << c.value;
        EXPECT_TRUE(ok) << c.value;
    }
    // NaN, infinity and values beyond qint64 give 0 with ok false; 9223372036854775808 is just one
    // too many. ok starts as true here and as false above, so a function that never set it would
    // fail.
    for (double bad :
         {std::nan(""), std::numeric_limits<double>::infinity(), 9223372036854775808.0, -1e19}) {
        bool ok = true;
        EXPECT_EQ(roundHalfEven(bad, &ok), 0);
        EXPECT_FALSE(ok) << bad;
    }
}

TEST(TextUtils, Weekdays)
{
    // 2024-03-16 was a Saturday.
    const struct {
        // Both numberings run from 1 to 7, so the Saturday is 7 counted from Sunday and 1 counted
        // from Saturday. An invalid date gives 0.
        QDate date;
        int sundayFirst, saturdayFirst;
    } cases[] = {{QDate(2024, 3, 16), 7, 1}, {QDate(2024, 3, 17), 1, 2}, {QDate(2024, 3, 18), 2, 3},
                 {QDate(2024, 3, 21), 5, 6}, {QDate(2024, 3, 22), 6, 7}, {QDate(), 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(dayOfWeekSundayFirst(c.date), c.sundayFirst) << qPrintable(c.date.toString());
        EXPECT_EQ(dayOfWeekSaturdayFirst(c.date), c.saturdayFirst) << qPrintable(c.date.toString());
    }
}
