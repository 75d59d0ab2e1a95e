#pragma once

// Turns an expression text into a chain of steps: scanning, bracket check, pre-pass, binding of
// text operands, tree building, argument check, constant folding and linearising.

#include "expr/expr_chain.h"
#include "expr/expr_words.h"

#include <QString>
#include <memory>

// Deeper trees (brackets in brackets, or very long chains of one operator) are refused, so that
// no input can exhaust the stack.
constexpr int kMaxExpressionDepth = 1000;

// Raises EParserException (and the conversion and math errors of folding). Names that no word
// defines become generated variables in words, even when compiling fails.
std::unique_ptr<CompiledExpression> compileExpressionText(const QString& text, TExpressList& words,
                                                          QChar decimalSeparator, bool optimize);
