#pragma once

// What the typed edit decides about its text, apart from the widget.

#include <QChar>
#include <QString>

enum TKindType { ktString, ktInteger, ktFloat, ktDate, ktTime, ktTelephone, ktLetter };

// Whether a typed printable character may go into an edit of the kind holding `text`.
bool varEditAccepts(TKindType kind, QChar c, const QString& text);

// Completes a Jalali date typed short: "89/7/1" -> "1389/07/01" (with yearAutoComplete),
// "1389/7/12" -> "1389/07/12". Texts of other lengths than 5 to 10 come back trimmed.
QString completeJalaliDateText(const QString& text, bool yearAutoComplete);

// Completes a float when the edit is left: "12." -> "12.00" (digits 2), ".5" -> "0.5",
// "." -> "". An empty text stays empty unless blankAutoComplete.
QString completeFloatText(const QString& text, int digits, bool blankAutoComplete);

// Persian spacing: trimmed, zero-width non-joiners become spaces, runs of spaces one space,
// and no space after a letter that never joins the next one.
QString CompressSpacing(const QString& text);

// The digits of a text; "" when it has none.
QString digitsOf(const QString& text);
// Digits grouped by thousands with the separator ("1234567" -> "1,234,567"); a text without
// digits, or whose number is 0, gives "".
QString thousandGroupedText(const QString& text, QChar separator);

// The changed-value test: whether current differs from start (without regard to case unless
// caseSensitive).
bool varEditValueDiffers(const QString& start, const QString& current, bool caseSensitive);
