#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace db
{
class Connection;
}

// The data action of a failed post: the post is abandoned without the standard box.
enum class DataAction { Fail, Abort, Retry };

// Shows a database error as the message with details (the Persian description, or the raw
// text when there is none) and returns Abort.
DataAction FormatDbError(db::Connection& a, const QString& message);

// This computer's name, empty when it cannot be had.
QString GetComputerNameText();

// The time of day as "hh:mm:ss" (24-hour), whatever the machine's locale.
QString TimeToText(const QDateTime& dateTime);

// The same day one school year later, ready to bind: null for a null date or a day before
// Jalali 1350, and null too when the next year has no such day (Esfand 30 of a leap year).
QVariant NextYearDateSql(const QVariant& date);
