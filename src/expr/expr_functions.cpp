/*
 * Computes the numeric operators and functions of the expression language and builds the words
 * that name them. A routine reads its operands through the addresses in the step and leaves its
 * value in the step's result, so routines share no state of their own apart from the global random
 * generator. Those that need whole numbers pass operands through roundArgument, which raises an
 * error for values outside 64 bits. The tables tie names to routines, and standardExpressionWords
 * turns their rows into word objects owned by the returned vector.
 */
#include "expr/expr_functions.h"

#include "core/text_utils.h"
#include "expr/expr_chain.h"
#include "expr/expr_text_functions.h"

#include <QRandomGenerator>
#include <cmath>
#include <limits>
#include <numbers>

namespace
{

using Kind = ExpressionMathError::Kind;

constexpr double kTolerance = 1e-30;
// 171! no longer fits in a double.
constexpr qint64 kLargestFactorial = 170;

// First operand, read afresh through its address. The pointer is not checked, here or in y and z,
// so the argument count in a table row must cover every operand its routine reads.
double x(const EvalStep& s)
{
    return *s.args[0];
}
double y(const EvalStep& s)
{
    return *s.args[1];
}
double z(const EvalStep& s)
{
    return *s.args[2];
}
double flag(bool value)
{
    return value ? 1.0 : 0.0;
}

// Operators
void stepIncrement(EvalStep& s)
{
    // The new value is written back through the operand's address, so the operand itself changes
    // and the result is the value after the step.
    s.result = ++*s.args[0];
}
void stepDecrement(EvalStep& s)
{
    s.result = --*s.args[0];
}
// The operand is rounded first, so 4.5 becomes 4 and gives 24. 0 and 1 skip the loop and give 1.
// The limit is tested before the loop, which also keeps a huge operand from running it for a very
// long time.
void stepFactorial(EvalStep& s)
{
    const qint64 n = roundArgument(x(s));
    if (n > kLargestFactorial) raiseMathError(Kind::Overflow);
    double product = 1;
    for (qint64 i = 2; i <= n; ++i)
        product *= double(i);
    s.result = product;
}
void stepPercent(EvalStep& s)
{
    s.result = x(s) * 0.01;
}
void stepNegate(EvalStep& s)
{
    s.result = -x(s);
}
void stepIdentity(EvalStep& s)
{
    s.result = x(s);
}
void stepPower(EvalStep& s)
{
    s.result = std::pow(x(s), y(s));
}
// Differs from stepPower in rounding the exponent: with x = 2 and y = 2.5 the exponent becomes 2
// and the result is 4.
void stepIntPower(EvalStep& s)
{
    s.result = std::pow(x(s), double(roundArgument(y(s))));
}
void stepMultiply(EvalStep& s)
{
    s.result = x(s) * y(s);
}
// Has no zero test, unlike stepDiv: floating-point division by zero yields an infinity or NaN here
// and no exception is thrown at this point.
void stepDivide(EvalStep& s)
{
    s.result = x(s) / y(s);
}
// Rounds both operands, then truncates the quotient toward zero: 7.5 div 2 becomes 8 / 2 = 4, and
// -7 div 2 gives -3.
void stepDiv(EvalStep& s)
{
    const qint64 a = roundArgument(x(s));
    const qint64 b = roundArgument(y(s));
    if (b == 0) raiseMathError(Kind::IntegerDivisionByZero);
    // The lowest 64-bit value has no positive counterpart, so dividing it by -1 would overflow,
    // which is undefined behaviour for integers.
    if (b == -1 && a == std::numeric_limits<qint64>::min()) raiseMathError(Kind::IntegerOverflow);
    s.result = double(a / b);
}
// The remainder takes the sign of the left operand: -7 mod 3 gives -1.
void stepMod(EvalStep& s)
{
    const qint64 a = roundArgument(x(s));
    const qint64 b = roundArgument(y(s));
    if (b == 0) raiseMathError(Kind::IntegerDivisionByZero);
    // Any whole number divides by -1 without remainder. Answering 0 directly avoids the lowest
    // 64-bit value % -1, which is undefined in C++.
    s.result = b == -1 ? 0.0 : double(a % b);
}
void stepAdd(EvalStep& s)
{
    s.result = x(s) + y(s);
}
void stepSubtract(EvalStep& s)
{
    s.result = x(s) - y(s);
}
void stepGreater(EvalStep& s)
{
    s.result = flag(x(s) > y(s));
}
// The margin is added to the side that must be larger, so values equal within kTolerance pass.
// stepLessEqual mirrors this, while the strict comparisons use no margin.
void stepGreaterEqual(EvalStep& s)
{
    s.result = flag(x(s) + kTolerance >= y(s));
}
void stepLessEqual(EvalStep& s)
{
    s.result = flag(y(s) + kTolerance >= x(s));
}
void stepLess(EvalStep& s)
{
    s.result = flag(x(s) < y(s));
}
void stepNotEqual(EvalStep& s)
{
    s.result = flag(std::fabs(x(s) - y(s)) > kTolerance);
}
void stepEqual(EvalStep& s)
{
    s.result = flag(std::fabs(x(s) - y(s)) < kTolerance);
}
// Flips the lowest bit of the low byte, so 1 gives 0 and 0 gives 1. Other bits of that byte stay:
// 2 gives 3, which stepIf still takes as true.
void stepNot(EvalStep& s)
{
    s.result = double((roundArgument(x(s)) & 0xFF) ^ 1);
}
// Works on the bits of the rounded operands, as do stepOr and stepXor: 6 and 3 gives 2. For the 0
// and 1 that comparisons produce this equals the logical operation.
void stepAnd(EvalStep& s)
{
    s.result = double(roundArgument(x(s)) & roundArgument(y(s)));
}
void stepOr(EvalStep& s)
{
    s.result = double(roundArgument(x(s)) | roundArgument(y(s)));
}
void stepXor(EvalStep& s)
{
    s.result = double(roundArgument(x(s)) ^ roundArgument(y(s)));
}
// Stores the right operand through the left operand's address and also returns it, so an
// assignment can serve as a value in a larger expression.
void stepAssign(EvalStep& s)
{
    s.result = *s.args[0] = y(s);
}

// Functions
void stepRandom(EvalStep& s)
{
    s.result = QRandomGenerator::global()->generateDouble();
}
void stepRandG(EvalStep& s)
{
    // Marsaglia's polar method.
    QRandomGenerator* generator = QRandomGenerator::global();
    double u, v, sum;
    // Draws points in the square from -1 to 1 until one falls inside the unit circle. Zero is
    // refused because the formula below takes its logarithm and divides by it.
    do {
        u = 2 * generator->generateDouble() - 1;
        v = 2 * generator->generateDouble() - 1;
        sum = u * u + v * v;
    } while (sum >= 1 || sum == 0);
    // With sum between 0 and 1 the logarithm is negative, so the root is taken of a positive
    // number. The product with u is a standard normal value, then scaled by y and shifted by x.
    s.result = x(s) + y(s) * u * std::sqrt(-2 * std::log(sum) / sum);
}
void stepExp(EvalStep& s)
{
    s.result = std::exp(x(s));
}
// The condition is rounded and cut to its low byte, so 0.4 counts as false and so does 256. The
// routine merely selects a value and has no say in whether y or z gets computed.
void stepIf(EvalStep& s)
{
    s.result = (roundArgument(x(s)) & 0xFF) != 0 ? y(s) : z(s);
}
void stepSqr(EvalStep& s)
{
    s.result = x(s) * x(s);
}
void stepSqrt(EvalStep& s)
{
    s.result = std::sqrt(x(s));
}
void stepAbs(EvalStep& s)
{
    s.result = std::fabs(x(s));
}
void stepRound(EvalStep& s)
{
    s.result = double(roundArgument(x(s)));
}
// Stays in floating point, so values beyond 64 bits pass through, whereas stepRound raises an
// error for them.
void stepTrunc(EvalStep& s)
{
    s.result = std::trunc(x(s));
}
void stepLn(EvalStep& s)
{
    s.result = std::log(x(s));
}
void stepLog10(EvalStep& s)
{
    s.result = std::log10(x(s));
}
// The base comes first: x = 2 and y = 8 give 3 / 1 = 3.
void stepLogN(EvalStep& s)
{
    s.result = std::log2(y(s)) / std::log2(x(s));
}
// A comparison with NaN is false, so if either operand is NaN this returns y; stepMin returns x in
// that case.
void stepMax(EvalStep& s)
{
    s.result = x(s) >= y(s) ? x(s) : y(s);
}
void stepMin(EvalStep& s)
{
    s.result = x(s) > y(s) ? y(s) : x(s);
}
void stepSin(EvalStep& s)
{
    s.result = std::sin(x(s));
}
void stepCos(EvalStep& s)
{
    s.result = std::cos(x(s));
}
void stepTan(EvalStep& s)
{
    s.result = std::tan(x(s));
}
void stepArcSin(EvalStep& s)
{
    s.result = std::asin(x(s));
}
void stepArcCos(EvalStep& s)
{
    s.result = std::acos(x(s));
}
void stepArcTan(EvalStep& s)
{
    s.result = std::atan(x(s));
}
// The first operand is the vertical coordinate: x = 1 and y = 0 give pi / 2.
void stepArcTan2(EvalStep& s)
{
    s.result = std::atan2(x(s), y(s));
}
void stepSinh(EvalStep& s)
{
    s.result = std::sinh(x(s));
}
void stepCosh(EvalStep& s)
{
    s.result = std::cosh(x(s));
}
void stepTanh(EvalStep& s)
{
    s.result = std::tanh(x(s));
}
void stepArcSinh(EvalStep& s)
{
    s.result = std::asinh(x(s));
}
void stepArcCosh(EvalStep& s)
{
    s.result = std::acosh(x(s));
}
void stepArcTanh(EvalStep& s)
{
    s.result = std::atanh(x(s));
}
void stepDegToRad(EvalStep& s)
{
    s.result = x(s) * (std::numbers::pi / 180);
}
void stepRadToDeg(EvalStep& s)
{
    s.result = x(s) * (180 / std::numbers::pi);
}

// One operator row. A smaller priority binds tighter, and logical decides whether the word reports
// a logical or a numeric result.
struct OperatorDef {
    const char* name;
    int priority;
    int arguments;
    bool logical;
    StepRoutine routine;
};

// The unary signs have names of their own, "-@" and "+@", because the word list holds one word per
// name. By priority, * (30) binds before + (40), and "not" (60) is looser than the comparisons
// (50), so "not a = b" negates the comparison. For numbers "in" is plain equality; the list form
// exists for texts.
const OperatorDef kOperators[] = {
    {"++", 5, 1, false, stepIncrement},    {"--", 5, 1, false, stepDecrement},
    {"!", 10, 1, false, stepFactorial},    {"%", 10, 1, false, stepPercent},
    {"-@", 10, 1, false, stepNegate},      {"+@", 10, 1, false, stepIdentity},
    {"in", 10, 2, true, stepEqual},        {"^", 20, 2, false, stepPower},
    {"^@", 20, 2, false, stepIntPower},    {"*", 30, 2, false, stepMultiply},
    {"/", 30, 2, false, stepDivide},       {"div", 30, 2, false, stepDiv},
    {"mod", 30, 2, false, stepMod},        {"+", 40, 2, false, stepAdd},
    {"-", 40, 2, false, stepSubtract},     {">", 50, 2, true, stepGreater},
    {">=", 50, 2, true, stepGreaterEqual}, {"<=", 50, 2, true, stepLessEqual},
    {"<", 50, 2, true, stepLess},          {"<>", 50, 2, true, stepNotEqual},
    {"=", 50, 2, true, stepEqual},         {"not", 60, 1, true, stepNot},
    {"and", 70, 2, true, stepAnd},         {"or", 70, 2, true, stepOr},
    {"xor", 70, 2, true, stepXor},         {":=", 200, 2, false, stepAssign},
};

struct FunctionDef {
    const char* name;
    int arguments;
    StepRoutine routine;
    const char* description;
};

// Names may be in mixed case, as in "logN": the word stores them in lower case and the list looks
// them up without regard to case. "power" and "pow" share the routine of the operator "^".
const FunctionDef kFunctions[] = {
    {"exp", 1, stepExp, "e to the power x"},
    {"if", 3, stepIf, "y when x is true, else z"},
    {"sqr", 1, stepSqr, "x squared"},
    {"sqrt", 1, stepSqrt, "square root"},
    {"abs", 1, stepAbs, "absolute value"},
    {"round", 1, stepRound, "nearest integer, halves to even"},
    {"trunc", 1, stepTrunc, "integer part"},
    {"ln", 1, stepLn, "natural logarithm"},
    {"log10", 1, stepLog10, "logarithm to base 10"},
    {"logN", 2, stepLogN, "logarithm of y to base x"},
    {"power", 2, stepPower, "x to the power y"},
    {"pow", 2, stepPower, "x to the power y"},
    {"intpower", 2, stepIntPower, "x to the integer power y"},
    {"max", 2, stepMax, "the larger of x and y"},
    {"min", 2, stepMin, "the smaller of x and y"},
    {"sin", 1, stepSin, "sine"},
    {"cos", 1, stepCos, "cosine"},
    {"tan", 1, stepTan, "tangent"},
    {"arcsin", 1, stepArcSin, "inverse sine"},
    {"arccos", 1, stepArcCos, "inverse cosine"},
    {"arctan", 1, stepArcTan, "inverse tangent"},
    {"arctan2", 2, stepArcTan2, "angle of the point (y, x)"},
    {"sinh", 1, stepSinh, "hyperbolic sine"},
    {"cosh", 1, stepCosh, "hyperbolic cosine"},
    {"tanh", 1, stepTanh, "hyperbolic tangent"},
    {"arcsinh", 1, stepArcSinh, "inverse hyperbolic sine"},
    {"arccosh", 1, stepArcCosh, "inverse hyperbolic cosine"},
    {"arctanh", 1, stepArcTanh, "inverse hyperbolic tangent"},
    {"degtorad", 1, stepDegToRad, "degrees to radians"},
    {"radtodeg", 1, stepRadToDeg, "radians to degrees"},
};

struct TextFunctionDef {
    const char* name;
    TextRoutine routine;
    const char* description;
};

// These routines take two byte texts instead of numeric addresses, hence a separate table without
// an argument count.
const TextFunctionDef kTextFunctions[] = {
    {"pos", textPos, "position of a text in another"},
    {"HHalf", textHighHalf, "high half of a byte"},
    {"LHalf", textLowHalf, "low half of a byte"},
    {"ByteVal", textByteValue, ""},
    {"ConvertHalfDigit", textConvertHalfDigit, ""},
    {"ThreeByteToDate", textThreeByteToDate, ""},
    {"LongToDate", textLongToDate, ""},
};

} // namespace

// Whole values within range are returned at once; fractions, NaN and values out of range go on to
// roundHalfEven. 2.5 gives 2 and 3.5 gives 4.
qint64 roundArgument(double value)
{
    // Logical values, counts and flags are whole numbers already.
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    // The range must be tested before the cast, since converting a double that does not fit is
    // undefined. The upper bound is exclusive because 2^63 is one more than the largest qint64.
    // NaN fails both comparisons.
    if (value >= -kLimit && value < kLimit) {
        const auto whole = qint64(value);
        if (double(whole) == value) return whole;
    }
    bool ok = false;
    const qint64 rounded = roundHalfEven(value, &ok);
    if (!ok) raiseMathError(Kind::InvalidOperation);
    return rounded;
}

// Builds fresh words on every call, so evaluators need not share them. The separator text becomes
// the name of the comma word.
std::vector<std::unique_ptr<TExprWord>> standardExpressionWords(const QString& argumentSeparator)
{
    std::vector<std::unique_ptr<TExprWord>> words;
    words.push_back(std::make_unique<TLeftBracket>());
    words.push_back(std::make_unique<TRightBracket>());
    words.push_back(std::make_unique<TComma>(argumentSeparator));
    words.push_back(std::make_unique<TConstant>(QStringLiteral("pi"), std::numbers::pi,
                                                QStringLiteral("the number pi")));
    for (const OperatorDef& op : kOperators) {
        const QString name = QString::fromLatin1(op.name);
        // The class carries the result kind: TBooleanFunction reports LogicalKind, TFunction the
        // default NumberKind.
        if (op.logical)
            words.push_back(std::make_unique<TBooleanFunction>(name, QString(), op.priority, true,
                                                               op.arguments, op.routine));
        else
            words.push_back(std::make_unique<TFunction>(name, QString(), op.priority, true,
                                                        op.arguments, op.routine));
    }
    // The varying class reports CanVary, which keeps folding from freezing one random number into
    // the compiled expression.
    words.push_back(std::make_unique<TVaryingFunction>(
        QStringLiteral("random"), QStringLiteral("uniform random number from 0 up to 1"), 0, false,
        0, stepRandom));
    words.push_back(std::make_unique<TVaryingFunction>(
        QStringLiteral("randg"), QStringLiteral("normal random number, mean x, deviation y"), 0,
        false, 2, stepRandG));
    for (const FunctionDef& f : kFunctions)
        words.push_back(std::make_unique<TFunction>(QString::fromLatin1(f.name),
                                                    QString::fromLatin1(f.description), 0, false,
                                                    f.arguments, f.routine));
    // Created without operands, so these are templates; compiling binds copies to the operands of
    // a call.
    for (const TextFunctionDef& f : kTextFunctions)
        words.push_back(std::make_unique<TSimpleStringFunction>(
            QString::fromLatin1(f.name), QString::fromLatin1(f.description), f.routine));
    return words;
}
