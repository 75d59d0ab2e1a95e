#pragma once

// The words every evaluator starts with: brackets, separator, pi, operators, numeric functions
// and the text-function templates.

#include "expr/expr_words.h"

#include <memory>
#include <vector>

std::vector<std::unique_ptr<TExprWord>> standardExpressionWords(const QString& argumentSeparator);

// Round of the language: nearest integer, halves to even, as a 64-bit integer. A value that does
// not fit raises the invalid-operation error.
qint64 roundArgument(double value);
