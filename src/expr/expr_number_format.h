#pragma once

#include <QString>

// A value as the evaluator shows it: ten significant digits, no trailing zeros, "." only when
// there is a fraction; fixed-point while the value has at most ten integer digits and is at
// least 0.00001 in magnitude, otherwise d.ddde+XX. Independent of the locale.
QString formatExpressionNumber(double value);
