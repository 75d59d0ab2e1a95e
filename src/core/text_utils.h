#pragma once

// Text and number helpers where the program's rules differ from Qt's defaults.

#include "platform/trim.h"

#include <QByteArray>
#include <QString>

class QDate;

// Copies source, replacing every occurrence of pattern. The search runs over a copy whose Latin
// letters a-z are upper-cased while the pattern is taken as it is, so callers pass upper-case
// patterns ("MASTER"); a pattern with lower-case letters never matches. An empty pattern returns
// the source.
QString ReplaceAllText(const QString& source, const QString& pattern, const QString& replacement);

// Overwrites each occurrence of pattern in place with a replacement of the same length; the search
// resumes where it overwrote, so an occurrence the new text forms with what follows is replaced
// too. Patterns and replacements of different lengths, or equal ones, leave the source unchanged.
QString OverwriteSameLength(const QString& source, const QString& pattern,
                            const QString& replacement);
QByteArray OverwriteSameLength(const QByteArray& source, const QByteArray& pattern,
                               const QByteArray& replacement);

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2). A value that
// is not finite or does not fit in 64 bits gives 0 with *ok false.
qint64 roundHalfEven(double value, bool* ok = nullptr);

// Weekday numbers. Sunday first: 1 Sunday ... 7 Saturday (the platform's numbering, which the
// calendar lays its month out from). Saturday first: 1 Saturday ... 7 Friday (the Persian week:
// calendar columns, weekday hours). 0 for an invalid date.
int dayOfWeekSundayFirst(const QDate& date);
int dayOfWeekSaturdayFirst(const QDate& date);
