// Scanning, priorities, associativity and the compile errors of the expression language.

#include "expr_test_support.h"
#include "support/qstring_printer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace exprtest;

namespace
{

// Pins down how expression text is read: grouping of operators, forms of numbers and names, the
// exact error messages, the exception classes, and the limit on depth. Expressions that should
// work go through a shared table runner which compares numbers, while faulty ones are compared by
// message text. Much of the grammar differs from ordinary mathematics, for example in power and
// sign, so the expected values are chosen to come out differently under the more usual grouping.
struct ValueCase {
    const char* text;
    double value;
};

// Walks the half-open range from begin to end, so tables of different lengths can share it. An
// expression error is recorded as a failure of its own row and the loop goes on, with the row's
// text attached by the trace. The tolerance grows with the expected value but does not drop below
// 1e-12.
void expectValues(const ValueCase* begin, const ValueCase* end)
{
    for (const ValueCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->text);
        try {
            const double value = evaluate(QString::fromUtf8(c->text));
            EXPECT_NEAR(value, c->value, 1e-12 * std::max(1.0, std::fabs(c->value)));
        } catch (const ExpressionError& error) {
            ADD_FAILURE() << error.what();
        }
    }
}

} // namespace

TEST(ExprGrammar, PrioritiesAndAssociativity)
{
    // Several rows are picked to tell two groupings apart. "1 or 0 and 0" is (1 or 0) and 0 = 0,
    // where a tighter "and" would give 1. "not 1 = 2" is not (1 = 2) = 1, where a tighter "not"
    // would compare 0 with 2 and give 0. "2 * 7 mod 4" is 14 mod 4 = 2, not 2 * 3 = 6.
    const ValueCase cases[] = {
        {"2*3+1", 7},
        {"1+2*3", 7},
        {"(1+2)*3", 9},
        {"8-3-2", 3}, // left-associative
        {"16/4/2", 2},
        {"2^3^2", 64}, // power too is left-associative
        {"-2^2", 4},   // a sign binds tighter than a power
        {"2^-1", 0.5},
        {"2*3^2", 18},
        {"10-2^2", 6},
        {"5!", 120},
        {"3!+1", 7},
        {"2+3!", 8},
        {"-3!", 1}, // (-3)! : factorial of 1 or less is 1
        {"200*10%", 20},
        {"50%", 0.5},
        {"7 div 2 * 2", 6},
        {"2 * 7 mod 4", 2},
        {"1 or 0 and 0", 0}, // equal priorities, from the left
        {"not 0 and 0", 0},  // not binds tighter than and
        {"not 1 = 2", 1},    // ... but looser than a comparison
        {"1 = 1 and 2 = 2", 1},
        {"3 in 1 + 2", 2}, // numeric in binds as tightly as a sign: (3 in 1) + 2
        {"x := 2 + 3", 5}, // assignment takes everything after it
        {"- - 2", 2},
        {"1 - -2", 3},
        {"1 - - -2", -1},
        {"1--2", 0}, // "--" is the decrement word: (1)-- , its extra operand unused
        {"2*-3", -6},
        {"+2", 2},
        {"-(2+1)", -3},
        {"max(-1, -2)", -1},
        {"not not 1", 1},
        {"(-2)^2", 4}, // integer power of a negative base
        {"(-2)^3", -8},
        {"2^0.5", std::numbers::sqrt2},
        {"2^2e-1", std::pow(2.0, 0.2)},
        {"((((1))))+((2))", 3},
        {"max(1, 2, 3)", 2}, // an extra argument is not evaluated
    };
    expectValues(std::begin(cases), std::end(cases));
}

TEST(ExprGrammar, Scanning)
{
    // Names and the exponent letter ignore case, and tabs and line breaks separate words as spaces
    // do. A name that is not known yet is no error: it becomes a variable with the value 0, which
    // is why "a1_b2 + 1" gives 1.
    const ValueCase cases[] = {
        {"$ff", 255},
        {"$FF", 255},
        {"$ffffffff", -1}, // read as a 32-bit integer
        {"$10 + 1", 17},
        {"$g", 0}, // "$" with a non-hex letter is a name
        {"2.5e2", 250},
        {"2E3", 2000},
        {".5", 0.5},
        {"1.", 1},
        {"1e-2", 0.01},
        {"1e+2", 100},
        {"1e-400", 0}, // underflow is no error
        {"1 +\t2\n", 3},
        {"  \t 4 ", 4},
        {"MAX(1, 2)", 2},
        {"PI", std::numbers::pi},
        {"Pi * 2", 2 * std::numbers::pi},
        {"unknown_name", 0},
        {"a1_b2 + 1", 1},
    };
    expectValues(std::begin(cases), std::end(cases));
}

TEST(ExprGrammar, ErrorTexts)
{
    // The messages are compared in full, so any change of wording fails here. "==", "=<" and "!="
    // are not words of the language and end in the error for two neighbouring operands. That
    // message shows the value that was read, not the source text, so $ff appears as 255. ")1+2("
    // has equal numbers of brackets but is still refused because of their order. A number too
    // large for a double, such as 1e400, is a math error, whereas a malformed one such as "2e" is
    // a conversion error.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"2 3", "Error in math expression: 2 two space limited variables/constants"},
        {"a == b", "Error in math expression: a two space limited variables/constants"},
        {"1 =< 2", "Error in math expression: 1 two space limited variables/constants"},
        {"$ff 1", "Error in math expression: 255 two space limited variables/constants"},
        {"3!=6", "Error in math expression: 3 two space limited variables/constants"},
        {"2^@3", "Error in math expression: @ two space limited variables/constants"},
        {"foo(1)", "Error in math expression: foo is an unknown function"},
        {"()", "Error in math expression: Empty brackets ()"},
        {"1+()", "Error in math expression: Empty brackets ()"},
        {"(1+2", "Unequal brackets"},
        {"1+2)", "Unequal brackets"},
        {")1+2(", "Unequal brackets"},
        {"(1)(2)", "Error in math expression: Missing operand between )("},
        {"(1)2", "Error in math expression: Missing operand between ) and constant/variable"},
        {"(1)pi", "Error in math expression: Missing operand between ) and constant/variable"},
        {"2(1)", "Error in math expression: Missing operand between constant/variable and ("},
        {"pi(1)", "Error in math expression: Missing operand between constant/variable and ("},
        {"2+", "Error in math expression: Syntax error: function or operand has too few arguments"},
        {"max(1)",
         "Error in math expression: Syntax error: function or operand has too few arguments"},
        {"sin",
         "Error in math expression: Syntax error: function or operand has too few arguments"},
        {"not -1",
         "Error in math expression: Syntax error: function or operand has too few arguments"},
        {"1,2", "Error in math expression: Syntax error in expression 1,2"},
        {"1+2,3", "Error in math expression: Syntax error in expression 1+2,3"},
        {"random(1)", "Error in math expression: Syntax error in expression random(1)"},
        {"2 max(1, 3)", "Error in math expression: Syntax error in expression 2 max(1, 3)"},
        {"max(1,2) min(1,2)",
         "Error in math expression: Syntax error in expression max(1,2) min(1,2)"},
        {"max + 1", "Error in math expression: Syntax error in expression max + 1"},
        {"not not", "Error in math expression: Syntax error in expression not not"},
        {"max(1,2,3,4,5,6,7)",
         "Error in math expression: Syntax error: function or operand has too many arguments"},
        {"'a' + 'b'", "+ is not a valid string operand"},
        {"'a' 1 'b'", "1 is not a valid string operand"},
        {"'abc'",
         "Error in math expression: 'abc' is a text outside a text comparison or text function"},
        {"max('a', 1)",
         "Error in math expression: 'a' is a text outside a text comparison or text function"},
        {"2e", "'2e' is not a valid floating point value"},
        {"1e+", "'1e+' is not a valid floating point value"},
        {".", "'.' is not a valid floating point value"},
        {"$100000000", "'$100000000' is not a valid integer value"},
        {"1e400", "Floating point overflow"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(QString::fromUtf8(c.text)), QString::fromUtf8(c.message)) << c.text;
}

TEST(ExprGrammar, ErrorTypes)
{
    // Callers can tell three failures apart by class: faulty structure, an unreadable number, and
    // a math error met while computing constants.
    TExpressionParser parser;
    EXPECT_THROW(parser.CompileExpression("2 3"), EParserException);
    EXPECT_THROW(parser.CompileExpression("(1"), EParserException);
    EXPECT_THROW(parser.CompileExpression("2e"), ExpressionConvertError);
    EXPECT_THROW(parser.CompileExpression("1/0"), ExpressionMathError);
    // Four failed compiles have left no entry behind.
    EXPECT_EQ(parser.expressionCount(), 0);
}

TEST(ExprGrammar, DeepInputIsRefusedNotCrashed)
{
    // Nested brackets, long operator chains and long runs of signs.
    QString nested;
    // Each pass opens one bracket inside the previous one, so the expression really is 5000 levels
    // deep.
    for (int i = 0; i < 5000; ++i)
        nested += QStringLiteral("1+(");
    // Closing every bracket gets the text past the check for unequal brackets, leaving depth as
    // the reason for refusal.
    nested += u'1' + QString(5000, u')');
    EXPECT_EQ(errorOf(nested),
              QStringLiteral("Error in math expression: Expression nested too deeply"));

    QString longSum = QStringLiteral("1");
    // A flat sum without brackets meets the same limit, because each operator takes the whole sum
    // before it as an operand.
    for (int i = 0; i < 5000; ++i)
        longSum += QStringLiteral("+1");
    EXPECT_EQ(errorOf(longSum),
              QStringLiteral("Error in math expression: Expression nested too deeply"));

    QString sum = QStringLiteral("x");
    // The counterpart that must still work: 901 terms of 0.5 add up to 450.5. Using a variable
    // keeps the sum from being computed at compile time, so the long chain is actually evaluated.
    for (int i = 0; i < 900; ++i)
        sum += QStringLiteral("+x");
    TExpressionParser parser;
    double x = 0.5;
    parser.AddNumberVariable("x", &x);
    EXPECT_EQ(parser.EvaluateExpression(parser.CompileExpression(sum)), 450.5);

    // Brackets with no operator between them do not count towards the depth, so 20000 pairs around
    // a single number are accepted.
    const QString brackets = QString(20000, u'(') + u'7' + QString(20000, u')');
    EXPECT_EQ(evaluate(brackets), 7);
    // The spaces keep the signs separate. Their number is odd, so the result is negative; an even
    // number would not show whether one had been lost.
    EXPECT_EQ(evaluate(QStringLiteral("- ").repeated(20001) + u'2'), -2);
    // Written without spaces the minus signs are decrement words: a long chain of them.
    EXPECT_EQ(errorOf(QString(20001, u'-') + u'2'),
              QStringLiteral("Error in math expression: Expression nested too deeply"));
    // The odd count serves the same purpose here: 20001 negations turn 0 into 1.
    EXPECT_EQ(evaluate(QStringLiteral("not ").repeated(20001) + u'0'), 1);
}
