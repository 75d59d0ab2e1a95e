// Operators and numeric functions of the expression language, and their math errors.

#include "expr_test_support.h"
#include "support/qstring_printer.h"

#include <cfenv>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace exprtest;

namespace
{

// Runs the operators and numeric functions through compile and evaluation, checking results first
// and then the math errors they raise. Errors are looked at twice: for constant operands, which
// are computed while compiling, and for bound variables, where the failure waits until evaluation.
// The later tests cover side effects that a change to the evaluator could easily break: the
// caller's floating point flags, the order of steps around "if", and random words that must be
// drawn anew each time.
constexpr double pi = std::numbers::pi;

} // namespace

TEST(ExprFunctions, Values)
{
    // Integer operators, factorial, "not" and "if" first round their operand, with halves going to
    // the even neighbour, so 2.5 becomes 2 and 3.5 becomes 4. "not" and the condition of "if" then
    // look at the low eight bits only: 256 leaves 0 and counts as false, while -1 leaves 255 and
    // counts as true. In "randg(10, 0)" a spread of zero makes the random result predictable.
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"7 div 2", 3},
        {"-7 div 2", -3},
        {"7 mod 3", 1},
        {"-7 mod 3", -1},
        {"7 mod -3", 1},
        {"2.5 div 1", 2}, // 2.5 rounds to 2
        {"3.5 div 1", 4},
        {"round(2.5)", 2},
        {"round(3.5)", 4},
        {"round(-2.5)", -2},
        {"round(-2.6)", -3},
        {"trunc(-2.7)", -2},
        {"trunc(2.7)", 2},
        {"not 0", 1},
        {"not 1", 0},
        {"not 2", 3},
        {"not 256", 1}, // the low eight bits only
        {"not 0.4", 1},
        {"if(0.4, 1, 2)", 2},
        {"if(1.5, 1, 2)", 1},
        {"if(256, 1, 2)", 2},
        {"if(-1, 1, 2)", 1},
        {"3!", 6},
        {"0!", 1},
        {"1!", 1},
        {"2.5!", 2}, // factorial of Round(2.5) = 2
        {"170! > 7e306", 1},
        {"50%", 0.5},
        {"logN(2, 8)", 3},
        {"logn(10, 1000)", 3},
        {"max(2, 5)", 5},
        {"max(5, 2)", 5},
        {"min(2, 5)", 2},
        {"min(5, 2)", 2},
        {"sqr(3)", 9},
        {"sqrt(16)", 4},
        {"abs(-3)", 3},
        {"exp(0)", 1},
        {"ln(1)", 0},
        {"log10(1000)", 3},
        {"power(2, 10)", 1024},
        {"pow(2, 0.5)", std::numbers::sqrt2},
        {"intpower(2, 3.5)", 16}, // Round(3.5) = 4
        {"intpower(2, -1)", 0.5},
        {"sin(0)", 0},
        {"cos(0)", 1},
        {"tan(0)", 0},
        {"arcsin(1)", pi / 2},
        {"arccos(1)", 0},
        {"arctan(1)", pi / 4},
        {"arctan2(1, 1)", pi / 4},
        {"arctan2(1, -1)", 3 * pi / 4}, // the quadrant of the point (y, x) = (-1, 1)
        {"arctan2(-1, -1)", -3 * pi / 4},
        {"sinh(0)", 0},
        {"cosh(0)", 1},
        {"tanh(0)", 0},
        {"arcsinh(0)", 0},
        {"arccosh(1)", 0},
        {"arctanh(0)", 0},
        {"degtorad(180)", pi},
        {"radtodeg(pi)", 180},
        {"1 and 3", 1},
        {"6 and 3", 2},
        {"5 or 2", 7},
        {"5 xor 1", 4},
        {"-1 and 255", 255},
        {"2 > 1", 1},
        {"1 > 1", 0},
        {"1 >= 1", 1},
        {"1 <= 1", 1},
        {"1 < 2", 1},
        {"2 < 1", 0},
        {"1 <> 1", 0},
        {"1 <> 2", 1},
        {"1 = 1", 1},
        {"1e-31 = 0", 1}, // below the tolerance
        {"1e-29 = 0", 0},
        {"0 >= 1e-31", 1}, // x + 1e-30 >= y
        {"1e-31 <= 0", 1},
        {"2 in 2", 1},
        {"2 in 3", 0},
        {"randg(10, 0)", 10},
    };
    // The trace names the expression in each failure message, which the shared line number could
    // not do.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Catching inside the loop lets the remaining rows run after one of them throws.
        try {
            // The tolerance is absolute up to a magnitude of 1 and relative above it: 1024 may be
            // off by about 1e-9, 0.5 by 1e-12.
            EXPECT_NEAR(evaluate(c.text), c.value, 1e-12 * std::max(1.0, std::fabs(c.value)));
        } catch (const ExpressionError& error) {
            ADD_FAILURE() << error.what();
        }
    }
}

TEST(ExprFunctions, MathErrorsWhenFolding)
{
    // Two rows need working out. "2^0.5^1e6" groups from the left, giving 2^500000, which
    // overflows; grouped from the right it would be 2^0 = 1. In the "Integer overflow" row
    // $80000000 is read as the 32-bit value -2147483648, the product is -2^63, and dividing that
    // by -1 gives 2^63, one more than a signed 64-bit integer holds. 1e18! and 1e300! differ
    // because only the first still fits 64 bits after rounding.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"1/0", "Floating point division by zero"},
        {"0/0", "Invalid floating point operation"},
        {"ln(0)", "Floating point division by zero"},
        {"ln(-1)", "Invalid floating point operation"},
        {"log10(-1)", "Invalid floating point operation"},
        {"logN(1, 8)", "Floating point division by zero"},
        {"sqrt(-1)", "Invalid floating point operation"},
        {"arcsin(2)", "Invalid floating point operation"},
        {"arccosh(0.5)", "Invalid floating point operation"},
        {"arctanh(1)", "Floating point division by zero"},
        {"exp(1000)", "Floating point overflow"},
        {"sinh(1000)", "Floating point overflow"},
        {"cosh(-1000)", "Floating point overflow"},
        {"log10(0)", "Floating point division by zero"},
        {"intpower(0, -1)", "Floating point division by zero"},
        {"10^400", "Floating point overflow"},
        {"2^0.5^1e6", "Floating point overflow"},
        {"1e308*10", "Floating point overflow"},
        {"(-8)^(1/3)", "Invalid floating point operation"},
        {"0^-1", "Floating point division by zero"},
        {"171!", "Floating point overflow"},
        {"1e18!", "Floating point overflow"},
        {"1e300!", "Invalid floating point operation"}, // Round does not fit 64 bits
        {"round(1e19)", "Invalid floating point operation"},
        {"1e19 and 1", "Invalid floating point operation"},
        {"7 div 0", "Division by zero"},
        {"7 mod 0", "Division by zero"},
        {"7 div 0.4", "Division by zero"}, // Round(0.4) = 0
        {"$80000000 * 4294967296 div -1", "Integer overflow"},
        {"(1/0)!", "Floating point division by zero"}, // the first error counts
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(c.text), c.message) << c.text;
}

TEST(ExprFunctions, MathErrorsWhenEvaluating)
{
    // With x = 1 each of the four expressions fails when run, yet all must compile, because an
    // operand that is a variable cannot be computed in advance.
    double x = 1;
    TExpressionParser parser;
    parser.AddNumberVariable("x", &x);
    const int divide = parser.CompileExpression("1/(x-1)");
    const int log = parser.CompileExpression("ln(x-1)");
    const int div = parser.CompileExpression("x div (x-1)");
    const int factorial = parser.CompileExpression("(x+1e6)!");
    // 1/(x-1) divides by zero, ln(x-1) takes the logarithm of zero, and the last expression asks
    // for the factorial of 1000001, far beyond the range of a double.
    EXPECT_THROW(parser.EvaluateExpression(divide), ExpressionMathError);
    EXPECT_THROW(parser.EvaluateExpression(log), ExpressionMathError);
    // The kind is checked here because integer division by zero must stay distinct from the
    // floating point one; both are thrown as the same class.
    try {
        parser.EvaluateExpression(div);
        ADD_FAILURE() << "no error";
    } catch (const ExpressionMathError& error) {
        EXPECT_EQ(error.kind(), ExpressionMathError::Kind::IntegerDivisionByZero);
    }
    EXPECT_THROW(parser.EvaluateExpression(factorial), ExpressionMathError);
    // The same indices are evaluated again after their errors, so a failed evaluation must leave
    // the compiled expression usable. With x = 3 the results are 1/2, ln 2 and 3 div 2 = 1.
    x = 3;
    EXPECT_EQ(parser.EvaluateExpression(divide), 0.5);
    EXPECT_NEAR(parser.EvaluateExpression(log), std::log(2.0), 1e-15);
    EXPECT_EQ(parser.EvaluateExpression(div), 1);
}

TEST(ExprFunctions, CallersFloatingPointFlagsAreKept)
{
    double zero = 0;
    TExpressionParser parser;
    parser.AddNumberVariable("zero", &zero);
    const int index = parser.CompileExpression("1/zero");
    // The test starts with the inexact flag alone, so both a lost flag and an added one will show.
    std::feclearexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(FE_INEXACT);
    EXPECT_THROW(parser.EvaluateExpression(index), ExpressionMathError);
    // The division raised its own error flag on the way to the exception. The caller must see
    // neither that flag nor the loss of the earlier one.
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), FE_INEXACT);

    // An error flag the caller left set is not taken for an error of the evaluation.
    std::feraiseexcept(FE_DIVBYZERO | FE_OVERFLOW);
    // 1/4 is exact in binary, so this evaluation has no reason to raise a flag itself.
    zero = 4;
    EXPECT_EQ(parser.EvaluateExpression(index), 0.25);
    // FE_INVALID is in the mask to show that the evaluation added no error flag, while the two set
    // beforehand survive.
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID),
              FE_DIVBYZERO | FE_OVERFLOW);
    // The flags belong to the thread and would otherwise carry over into later tests.
    std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(ExprFunctions, BothBranchesOfIfAreComputed)
{
    // Starting from 0 matters for both expressions. In the first, 1/x fails although the condition
    // is false. In the second, a condition read before the assignment would choose 2.
    double x = 0;
    TExpressionParser parser;
    parser.AddNumberVariable("x", &x);
    // The unused branch still runs; its division by zero is an error.
    EXPECT_THROW(parser.EvaluateExpression(parser.CompileExpression("if(x, 1/x, 0)")),
                 ExpressionMathError);
    // The assignment runs before the if step, which reads x through its address afterwards.
    EXPECT_EQ(parser.EvaluateExpression(parser.CompileExpression("if(x, x := 5, 2)")), 5);
    EXPECT_EQ(x, 5);
}

TEST(ExprFunctions, RandomNumbersAreNeverFolded)
{
    // Both words are compiled once and evaluated many times. If the value were fixed while
    // compiling, low and high would be equal, and the two range checks at the end could not both
    // hold.
    TExpressionParser parser;
    const int uniform = parser.CompileExpression("random");
    const int normal = parser.CompileExpression("randg(100, 10)");
    // low starts at the top of the range and high at the bottom, so that the draws themselves set
    // both.
    double low = 1, high = 0, sum = 0;
    constexpr int n = 4000;
    for (int i = 0; i < n; ++i) {
        const double r = parser.EvaluateExpression(uniform);
        low = std::min(low, r);
        high = std::max(high, r);
        sum += parser.EvaluateExpression(normal);
    }
    EXPECT_GE(low, 0);
    EXPECT_LT(high, 1);
    // With 4000 even draws, the chance that none falls below 0.01 is 0.99^4000, roughly 3e-18, so
    // a failure here points to the generator and not to bad luck.
    EXPECT_LT(low, 0.01);
    EXPECT_GT(high, 0.99);
    // One standard error of the mean is 10/sqrt(4000), about 0.16.
    EXPECT_NEAR(sum / n, 100, 1.5); // ten standard errors
}
