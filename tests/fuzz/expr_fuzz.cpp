// libFuzzer harness for the expression evaluator (built by scripts/fuzz-expr).
//
// Input: an expression text, a NUL byte, then the bytes bound to InputStr. Each input is
// compiled, evaluated, recompiled from the cache, evaluated after its variables were replaced,
// and a second expression is compiled on the same evaluator. Only ExpressionError may escape
// the evaluator; anything else, and every sanitizer report, is a finding.

#include "expr/expression_parser.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace
{

void evaluate(TExpressionParser& parser, const QString& text)
{
    try {
        const int index = parser.CompileExpression(text);
        parser.EvaluateExpression(index);
        parser.EvaluateAsText(index);
    } catch (const ExpressionError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = input.indexOf('\0');
    const QString text = QString::fromUtf8(split < 0 ? input : input.left(split));
    QByteArray inputStr = split < 0 ? QByteArray() : input.mid(split + 1);

    double a = 3, b = 0.5, x = -2;
    QByteArray other("89,07");
    TExpressionParser parser;
    parser.AddNumberVariable("a", &a);
    parser.AddNumberVariable("b", &b);
    parser.AddStringVariable("InputStr", &inputStr);

    evaluate(parser, text);
    evaluate(parser, text.toUpper()); // the cached entry
    try {
        parser.AddNumberVariable("x", &x);
        parser.AddNumberVariable("a", &b);
        parser.AddStringVariable("inputstr", &other);
    } catch (const ExpressionError&) {
    }
    for (int i = 0; i < parser.expressionCount(); ++i) {
        try {
            parser.EvaluateAsText(i);
        } catch (const ExpressionError&) {
        }
    }
    evaluate(parser, text + QStringLiteral("+x"));
    if (size % 7 == 0) {
        QStringList names;
        parser.ListFunctions(names);
    }
    return 0;
}
