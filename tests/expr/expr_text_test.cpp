// Text comparisons, text functions and the decoders of fixed-record fields, on raw bytes.

#include "expr/expr_text_functions.h"
#include "expr_test_support.h"
#include "support/qstring_printer.h"

#include <QDate>
#include <cmath>
#include <gtest/gtest.h>

namespace
{

// Takes unsigned values so that bytes of 0x80 and above can be listed in braces without a
// narrowing error, and appends them one by one so that zero bytes stay in the result.
QByteArray bytes(std::initializer_list<unsigned char> values)
{
    QByteArray result;
    for (unsigned char v : values)
        result.append(char(v));
    return result;
}

// Evaluates text with InputStr holding input.
double withInput(const QByteArray& input, const char* text)
{
    // The parser gets this copy's address and reads it while evaluating, so the copy has to live
    // until EvaluateExpression returns.
    QByteArray inputStr = input;
    TExpressionParser parser;
    parser.AddStringVariable("InputStr", &inputStr);
    return parser.EvaluateExpression(parser.CompileExpression(QString::fromUtf8(text)));
}

// Gives the message of the ExpressionError raised, or an empty text when the expression evaluates.
// No expected message is empty, so a case that raises nothing fails its comparison.
QString errorWithInput(const QByteArray& input, const char* text)
{
    try {
        withInput(input, text);
    } catch (const ExpressionError& error) {
        return error.message();
    }
    return {};
}

// One expression evaluated with InputStr holding input.
struct InputCase {
    // A plain literal given here ends at its first NUL, so inputs holding zero bytes are built
    // with bytes().
    QByteArray input;
    const char* text;
    double value;
};

// The error is caught inside the loop, so an expression that throws is reported and the cases
// after it still run. The doubles are compared exactly, which works because the expected values
// are whole numbers.
template <std::size_t N> void expectTextValues(const InputCase (&cases)[N])
{
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            EXPECT_EQ(withInput(c.input, c.text), c.value) << c.input.toHex().constData();
        } catch (const ExpressionError& error) {
            ADD_FAILURE() << error.what();
        }
    }
}

// 1389/07/01 is 23 September 2010.
constexpr double kMehr1389 = 40444;

} // namespace

// A comparison gives 1 or 0. The bytes of InputStr keep their case, so XY in the input differs
// from 'XY' in the expression. For in, the constant is cut at its commas and the input must equal
// one whole item; an empty input matches the empty item inside 'a,,b' or after the last comma of
// 'a,b,'.
TEST(ExprText, Comparisons)
{
    const InputCase cases[] = {
        // Text constants are lower-cased with the rest of the expression.
        {"xy", "InputStr = 'XY'", 1},
        {"XY", "InputStr = 'XY'", 0},
        {"XY", "InputStr <> 'xy'", 1},
        {"b", "InputStr in 'a,b,c'", 1},
        {"B", "InputStr in 'a,b,c'", 0},
        {"a,b", "InputStr in 'a,b,c'", 0},
        {"c", "InputStr in 'a,b,c'", 1},
        {"", "InputStr in 'a,,b'", 1},
        {"", "InputStr in 'a,b,'", 1},
        {"", "InputStr in 'a,b'", 0},
        {"abc", "InputStr < 'abd'", 1},
        {"b", "InputStr > 'abc'", 1},
        {"ab", "InputStr <= 'ab'", 1},
        {"ab", "InputStr >= 'abc'", 0},
        {"abc", "InputStr >= 'ab'", 1},
        {"\x80", "InputStr > '~'", 1},  // bytes compare unsigned
        {"'ab'", "InputStr = 'ab'", 1}, // one pair of enclosing quotes is removed
        {"'ab", "InputStr = 'ab", 1},   // an unclosed constant keeps its quote
        {"", "'' = ''", 1},
        {"abc", "'abc' = InputStr and InputStr <> 'x'", 1},
        {QString::fromUtf8("سلام").toUtf8(), "InputStr = 'سلام'", 1},
    };
    expectTextValues(cases);
}

// Positions count from 1 and each byte is read as two four-bit halves, so byte 2 of 45 67 89 gives
// 6 and 7. ConvertHalfDigit takes a count of bytes and adds each half to ten times the value so
// far: AB gives 10 * 10 + 11 = 111. A count past the end stops at the last byte, and one of zero
// or less gives 0.
TEST(ExprText, Functions)
{
    const QByteArray packed = bytes({0x45, 0x67, 0x89});
    const InputCase cases[] = {
        {packed, "ConvertHalfDigit(InputStr, '3')", 456789},
        {packed, "HHalf(InputStr, '2')", 6},
        {packed, "LHalf(InputStr, '2')", 7},
        {packed, "ByteVal(InputStr, '1')", 69},
        {packed, "ByteVal(InputStr, '3')", 0x89},
        {packed, "HHALF(INPUTSTR, '3') * 10 + lhalf(inputstr, '3')", 89},
        {bytes({0x25, 0x80}), "ConvertHalfDigit(InputStr, '2')", 2580},
        {bytes({0xAB, 0x01}), "ConvertHalfDigit(InputStr, '1')", 111}, // halves above 9 add
        {packed, "ConvertHalfDigit(InputStr, '1')", 45},
        {packed, "ConvertHalfDigit(InputStr, '0')", 0},
        {packed, "ConvertHalfDigit(InputStr, '-2')", 0},
        {packed, "ConvertHalfDigit(InputStr, ' +3')", 456789},
        // Outside the text: no byte is read.
        {packed, "ConvertHalfDigit(InputStr, '100')", 456789},
        {packed, "HHalf(InputStr, '0')", 0},
        {packed, "LHalf(InputStr, '4')", 0},
        {packed, "ByteVal(InputStr, '-1')", 0},
        {packed, "ByteVal(InputStr, '2147483647')", 0},
        {packed, "ByteVal(InputStr, '-2147483648')", 0},
        {"", "HHalf(InputStr, '1')", 0},
        {"", "ConvertHalfDigit(InputStr, '5')", 0},
        {bytes({0x00, 0x27, 0x00}), "ByteVal(InputStr, '2')", 0x27},
        {bytes({0x27, 0x45, 0x27}), "ByteVal(InputStr, '1')", 0x45}, // quotes removed
        {"abc", "pos('b', InputStr)", 2},
        {"abc", "pos('x', InputStr)", 0},
        {"abc", "pos('', InputStr)", 0},
        {"abc", "pos(InputStr, 'xxabcabc')", 3},
        {"abc", "pos(InputStr)", 0}, // a missing operand is an empty text
        {"abc", "pos('a', 'ba') + pos('c', InputStr) * 10", 32},
    };
    expectTextValues(cases);
}

// ThreeByteToDate reads the halves as the digits of year, month and day, so 89 07 01 is
// 1389/07/01. LongToDate reads three bytes as a number, low byte first: 4D 97 0D is 0x0D974D =
// 890701, with the same digits. Both ignore bytes after the third and give 0 for fewer than three
// bytes or for digits that make no date.
TEST(ExprText, Dates)
{
    const InputCase cases[] = {
        {bytes({0x89, 0x07, 0x01}), "ThreeByteToDate(InputStr)", kMehr1389},
        {bytes({0x89, 0x07, 0x01, 0xFF}), "ThreeByteToDate(InputStr)", kMehr1389},
        {bytes({0x89, 0x07, 0x01}), "ThreeByteToDate(InputStr, 'x')", kMehr1389}, // unused
        {bytes({0x89, 0x13, 0x01}), "ThreeByteToDate(InputStr)", 0},              // month 13
        {bytes({0x89, 0x07, 0x31}), "ThreeByteToDate(InputStr)", 0},              // Mehr has 30
        {bytes({0x89, 0x0A, 0x01}), "ThreeByteToDate(InputStr)", 0},              // half above 9
        {bytes({0x00, 0x00, 0x00}), "ThreeByteToDate(InputStr)", 0},
        {bytes({0x89, 0x07}), "ThreeByteToDate(InputStr)", 0},
        {"", "ThreeByteToDate(InputStr)", 0},
        {bytes({0x8D, 0xF4, 0xD3}), "LongToDate(InputStr)", kMehr1389}, // 13,890,701
        {bytes({0x4D, 0x97, 0x0D}), "LongToDate(InputStr)", kMehr1389}, // 890,701
        {bytes({0x4D, 0x97, 0x0D, 0x01}), "LongToDate(InputStr)", kMehr1389},
        {bytes({0xFF, 0xFF, 0xFF}), "LongToDate(InputStr)", 0}, // 16777215: no date
        {bytes({0x05, 0x00, 0x00}), "LongToDate(InputStr)", 0}, // one digit
        {bytes({0x4D, 0x97}), "LongToDate(InputStr)", 0},
        {"", "LongToDate(InputStr)", 0},
    };
    expectTextValues(cases);
    // Checks the constant against Qt's calendar: date values count days from 30 December 1899.
    EXPECT_EQ(QDate(1899, 12, 30).addDays(qint64(kMehr1389)), QDate(2010, 9, 23));
    EXPECT_EQ(jalaliTextToDateValue("1300/01/01"), QDate(1899, 12, 30).daysTo(QDate(1921, 3, 21)));
    // The twelfth month has at most 30 days, so day 31 gives 0.
    EXPECT_EQ(jalaliTextToDateValue("1399/12/31"), 0);
    EXPECT_EQ(jalaliTextToDateValue(""), 0);
}

// Number operands may start with blanks and a sign, but a trailing blank, a fraction or a value
// beyond 32 bits is refused: 2147483648 is one more than the largest int. Syntax errors quote the
// expression as written, while an error about a variable names it lower-cased.
TEST(ExprText, Errors)
{
    const QByteArray packed = bytes({0x45, 0x67, 0x89});
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"HHalf(InputStr, 'x')", "'x' is not a valid integer value"},
        {"HHalf(InputStr, '')", "'' is not a valid integer value"},
        {"HHalf(InputStr)", "'' is not a valid integer value"},
        {"ByteVal(InputStr, '2 ')", "'2 ' is not a valid integer value"},
        {"ByteVal(InputStr, '1.0')", "'1.0' is not a valid integer value"},
        {"ByteVal(InputStr, '2147483648')", "'2147483648' is not a valid integer value"},
        {"ConvertHalfDigit(InputStr, '99999999999')", "'99999999999' is not a valid integer value"},
        {"InputStr", "Error in math expression: inputstr is a text outside a text comparison or "
                     "text function"},
        {"InputStr + 1", "Error in math expression: inputstr is a text outside a text comparison "
                         "or text function"},
        // No quote can be written inside a text constant.
        {"InputStr = ''''", "Error in math expression: '' is a text outside a text comparison or "
                            "text function"},
        {"InputStr - 'a'", "- is not a valid string operand"},
        {"pos('a' 'b')", "Error in math expression: Syntax error in expression pos('a' 'b')"},
        {"pos(InputStr, 'a' + 1)",
         "Error in math expression: Syntax error in expression pos(InputStr, 'a' + 1)"},
        {"pos('a', 'b', 'c')", ", is not a valid string operand"},
        {"hhalf(1, 2)", "Error in math expression: Syntax error in expression hhalf(1, 2)"},
        {") pos ( 'a' , 'b'", "Unequal brackets"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorWithInput(packed, c.text), QString::fromUtf8(c.message)) << c.text;

    // With constant operands the error comes while compiling.
    TExpressionParser parser;
    EXPECT_THROW(parser.CompileExpression("hhalf('abc', 'x')"), ExpressionConvertError);
    EXPECT_EQ(parser.expressionCount(), 0);
}

// Nothing is recompiled between the changes of the variable. For 89 07 02 the date moves on by one
// day and the digits give 890702 + 1; for an empty input they give 0 and 0 + 1.
TEST(ExprText, TextVariablesAreReadWhenEvaluating)
{
    QByteArray input = bytes({0x89, 0x07, 0x01});
    TExpressionParser parser;
    parser.AddStringVariable("InputStr", &input);
    const int date = parser.CompileExpression("ThreeByteToDate(InputStr)");
    const int digits = parser.CompileExpression("ConvertHalfDigit(InputStr, '3') + 1");
    const int constant = parser.CompileExpression("pos('b', 'abc')"); // folded
    EXPECT_EQ(parser.EvaluateExpression(date), kMehr1389);
    EXPECT_EQ(parser.EvaluateExpression(digits), 890702);
    // The assignment can give input a new buffer, so the parser has to go through the QByteArray
    // at the registered address and not keep a pointer to its bytes.
    input = bytes({0x89, 0x07, 0x02});
    EXPECT_EQ(parser.EvaluateExpression(date), kMehr1389 + 1);
    EXPECT_EQ(parser.EvaluateExpression(digits), 890703);
    input.clear();
    EXPECT_EQ(parser.EvaluateExpression(date), 0);
    EXPECT_EQ(parser.EvaluateExpression(digits), 1);
    EXPECT_EQ(parser.EvaluateExpression(constant), 2);
}

TEST(ExprText, ByteLevelRoutines)
{
    // The decoders work on any bytes and never look past the view they are given.
    const QByteArray buffer = bytes({0x12, 0x34, 0x56, 0x78});
    // The view covers two of four bytes that really exist, so reading too far would show as a
    // wrong value: a count of 4 would give 12345678 instead of 1234, and byte 3 would give 0x56
    // instead of 0.
    const QByteArrayView first2(buffer.constData(), 2);
    EXPECT_EQ(textConvertHalfDigit(first2, "4"), 1234);
    EXPECT_EQ(textByteValue(first2, "3"), 0);
    EXPECT_EQ(textHighHalf(first2, "2"), 3);
    EXPECT_EQ(textLowHalf(first2, "2"), 4);
    EXPECT_EQ(textThreeByteToDate(first2, {}), 0);
    EXPECT_EQ(textLongToDate(first2, {}), 0);
    EXPECT_EQ(textToInteger("-17"), -17);
    EXPECT_THROW(textToInteger("+"), ExpressionConvertError);
    EXPECT_THROW(textToInteger("0x10"), ExpressionConvertError);
}
