#pragma once

// Text comparisons and text functions, including the decoders of fixed-record fields. Texts are
// raw bytes; no byte outside a text is ever read.

#include "expr/expr_words.h"

#include <QByteArrayView>
#include <QString>

// The comparison routine of "=", "<>", "<", ">", "<=", ">=" or "in"; nullptr for another word.
TextRoutine textComparisonRoutine(const QString& word);

// Position (from 1) of a in b, 0 when none or when a is empty.
double textPos(QByteArrayView a, QByteArrayView b);
// High or low four bits, or the value, of the n-th byte of s (n written as an integer text);
// 0 when there is no n-th byte.
double textHighHalf(QByteArrayView s, QByteArrayView n);
double textLowHalf(QByteArrayView s, QByteArrayView n);
double textByteValue(QByteArrayView s, QByteArrayView n);
// The packed decimal digits of the first c bytes of s (as many as s has).
double textConvertHalfDigit(QByteArrayView s, QByteArrayView c);
// Dates as days since 1899-12-30; 0 when the bytes hold no valid Jalali date or s is shorter
// than three bytes.
double textThreeByteToDate(QByteArrayView s, QByteArrayView unused);
double textLongToDate(QByteArrayView s, QByteArrayView unused);

// The integer of a position or count text; ExpressionConvertError when it is none.
int textToInteger(QByteArrayView text);
// Jalali "yyyy/MM/dd" to days since 1899-12-30; 0 when it does not convert.
double jalaliTextToDateValue(const QString& jalali);
