#pragma once

// A compiled expression: its chain of steps and the words that only it uses.

#include "expr/expr_errors.h"
#include "expr/expr_words.h"

#include <QString>
#include <memory>
#include <vector>

struct CompiledExpression {
    QString text;
    // Steps point at each other's results: the vector is sized once and never grows.
    std::vector<EvalStep> steps;
    // Literal constants, folded constants and text words bound to their operands.
    std::vector<std::unique_ptr<TExprWord>> ownedWords;
    // Which leaf word each leaf argument reads, so that a replaced word can be followed.
    struct LeafReference {
        int step;
        int argument;
        TExprWord* word;
    };
    std::vector<LeafReference> leafReferences;
};

// Runs every step in order and gives the last result. Invalid operations, divisions by zero
// and overflows raise ExpressionMathError; the thread's floating-point flags are restored.
double runChain(std::vector<EvalStep>& steps);

// For step routines: a floating-point error already raised in this run is reported first, as
// it happened first.
void raisePendingMathError();
[[noreturn]] void raiseMathError(ExpressionMathError::Kind kind);
