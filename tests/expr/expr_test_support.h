#pragma once

// Small helpers shared by the expression tests.

#include "expr/expression_parser.h"

#include <QString>

namespace exprtest
{

inline double evaluate(const QString& text)
{
    TExpressionParser parser;
    return parser.EvaluateExpression(parser.CompileExpression(text));
}

inline QString evaluateText(const QString& text)
{
    TExpressionParser parser;
    return parser.EvaluateAsText(parser.CompileExpression(text));
}

// The message of the error compiling and evaluating the text raises; empty when none.
inline QString errorOf(const QString& text)
{
    try {
        TExpressionParser parser;
        parser.EvaluateExpression(parser.CompileExpression(text));
    } catch (const ExpressionError& error) {
        return error.message();
    }
    return {};
}

} // namespace exprtest
