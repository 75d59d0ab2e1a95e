// Numbers as the expression language shows them.

#include "expr/expr_number_format.h"
#include "support/qstring_printer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

// Checks the text a double is turned into: one table pairs finite values with their expected
// strings, and a second test covers NaN and the infinities. The rows fix the order of the work: a
// value is first rounded to ten significant digits, and the rounded value then decides between
// fixed and exponent notation.
TEST(ExprFormat, TenSignificantDigits)
{
    // Trailing zeros are dropped, negative zero loses its sign, and an exponent carries a sign and
    // at least two digits.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-1, "-1"},
        {100, "100"},
        {0.5, "0.5"},
        {-0.125, "-0.125"},
        {1.0 / 3, "0.3333333333"},
        {2.0 / 3, "0.6666666667"},
        {0.1 + 0.2, "0.3"},
        {123.456, "123.456"},
        {3.14159265358979, "3.141592654"},
        {1234567890, "1234567890"}, // ten integer digits: fixed
        {9999999999.4, "9999999999"},
        {-1234567890.4, "-1234567890"},
        {12345.67890123, "12345.6789"},
        {12345678901, "1.23456789e+10"}, // eleven: exponent
        {9999999999.6, "1e+10"},         // rounds up to eleven digits
        {1e10, "1e+10"},
        {1e15, "1e+15"},
        {1e100, "1e+100"},
        {-2.5e20, "-2.5e+20"},
        {0.00001, "0.00001"}, // at least 0.00001: fixed
        {0.000012345, "0.000012345"},
        {0.0001, "0.0001"},
        {0.0000099, "9.9e-06"},
        {-2.5e-7, "-2.5e-07"},
        {1e-100, "1e-100"},
        {5e-324, "4.940656458e-324"},
        {1.7976931348623157e308, "1.797693135e+308"},
        {40444, "40444"},
        {0.30000000000000004, "0.3"},
        {2.5, "2.5"},
        {0.00000999999999999, "0.00001"}, // rounded first, then placed
    };
    // The expected text doubles as the failure message, since all rows share one source line.
    for (const auto& c : cases)
        EXPECT_EQ(formatExpressionNumber(c.value), c.text) << c.text;
}

TEST(ExprFormat, NotANumber)
{
    // These values have no digits to round, so they get fixed words; only infinity shows a sign
    // here.
    EXPECT_EQ(formatExpressionNumber(std::numeric_limits<double>::quiet_NaN()), "nan");
    EXPECT_EQ(formatExpressionNumber(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(formatExpressionNumber(-std::numeric_limits<double>::infinity()), "-inf");
}
