#pragma once

// Conversions of the data-aware edit between field values and the typed text.

#include <QString>
#include <QVariant>
#include <optional>

// The edit mask of a date field: a four-digit year (or two digits, completed with "13"),
// month and day.
inline constexpr const char* kJalaliDateEditMask = "!9999/99/00;1;_";

// The Jalali text of a date value ("" for null).
QString jalaliEditText(const QVariant& value);

// The date typed as Jalali text: a null date for an empty text (separators and blanks only),
// the day at midnight for "1403/05/10" or "89/7/1" (a two-digit year is 13yy), nothing for a
// text that is no Jalali date.
std::optional<QVariant> dateFromJalaliEditText(const QString& text);
