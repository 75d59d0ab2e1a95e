// Evaluations per second of a statistical-form check compiled once and evaluated against the
// fields of a row bound as number variables. Argument: evaluations of the number check
// (default 5000000); a fifth of them as text, one in 250 compiles.

#include "expr/expression_parser.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace
{

// Times one check three ways: evaluated as a number, evaluated as text, and compiled in a new
// parser. The two evaluation loops share one parser and one compiled index, and vary the row by
// writing to locals of main whose addresses the parser was given. Both add into one checksum,
// printed at the end.
constexpr const char* kCheck = "(boys1 + girls1 + boys2 + girls2) = total and boys1 >= 0 and "
                               "girls1 >= 0 and classes * 40 >= total and if(classes > 0, "
                               "total / classes, 0) <= 35";

template <class F> double perSecond(long long count, F&& body)
{
    const auto start = std::chrono::steady_clock::now();
    for (long long i = 0; i < count; ++i)
        body(i);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return double(count) / elapsed.count();
}

} // namespace

int main(int argc, char** argv)
{
    // At least 250, so that evaluations / 250 still gives one compile; text that is no number
    // reads as 0 and becomes 250 too.
    const long long evaluations = argc > 1 ? std::max(250LL, std::atoll(argv[1])) : 5'000'000;
    double boys1 = 12, girls1 = 14, boys2 = 11, girls2 = 13, total = 50, classes = 2;
    TExpressionParser parser;
    parser.AddNumberVariable("boys1", &boys1);
    parser.AddNumberVariable("girls1", &girls1);
    parser.AddNumberVariable("boys2", &boys2);
    parser.AddNumberVariable("girls2", &girls2);
    parser.AddNumberVariable("total", &total);
    parser.AddNumberVariable("classes", &classes);
    const int index = parser.CompileExpression(kCheck);

    double trueCount = 0;
    const double numbers = perSecond(evaluations, [&](long long i) {
        boys1 = double(i % 20);
        // 38 is 14 + 11 + 13, so the sum equals total on every pass; total peaks at 57, within 2 *
        // 40 and 28.5 a class.
        total = boys1 + 38;
        trueCount += parser.EvaluateExpression(index);
    });
    const double texts = perSecond(evaluations / 5, [&](long long i) {
        // Cycles through 12, 13 and 14 while total keeps its last value, so the sum matches only
        // at 13.
        girls2 = double(i % 3 + 12);
        trueCount += parser.EvaluateAsText(index).size();
    });
    // Building and destroying the parser is timed as well.
    const double compiles = perSecond(evaluations / 250, [&](long long) {
        TExpressionParser fresh;
        fresh.CompileExpression(kCheck);
    });

    std::printf("check: %s\n", kCheck);
    std::printf("EvaluateExpression: %.0f evaluations per second\n", numbers);
    std::printf("EvaluateAsText:     %.0f evaluations per second\n", texts);
    std::printf("new evaluator + CompileExpression: %.0f per second\n", compiles);
    std::printf("(checksum %.0f)\n", trueCount);
    return 0;
}
