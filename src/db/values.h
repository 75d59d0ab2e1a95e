#pragma once

#include "db/connection_settings.h"

#include <QDateTime>
#include <QVariant>

namespace db
{

// The value as it is bound on the given backend: dates and times in one canonical form
// (ISO-8601 local text on SQLite, a timestamp literal on PostgreSQL), booleans as 0/1.
QVariant toDbValue(const QVariant& value, Driver driver);
// True for what the drivers bind as NULL: a null value, a null text or a null byte array.
bool bindsAsNull(const QVariant& value);

// Reads a stored date-time whatever the backend returned (QDateTime, QDate or ISO text);
// an invalid QDateTime for null or unreadable values.
QDateTime toDateTime(const QVariant& value);
QDate toDate(const QVariant& value);
// The date of a text given in UTF-8, as toDate() reads the same text.
QDate toDateFromUtf8(QByteArrayView utf8);
// Reads exactly "yyyy-MM-dd" with an optional "THH:mm:ss[.zzz]" or " HH:mm:ss[.zzz]" (no
// spaces around it) into a valid date and time; false for any other text.
bool readCanonicalUtf8(QByteArrayView utf8, QDate* date, QTime* time);

} // namespace db
