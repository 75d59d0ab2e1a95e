/*
 * Small helpers that report database errors, name the computer, format a time and move a date on
 * by one Jalali year.
 */
#include "widgets/small_routines.h"

#include "core/data_errors.h"
#include "db/connection.h"
#include "db/error_text.h"
#include "db/values.h"
#include "platform/jalali.h"
#include "widgets/persian_dialogs.h"

#include <QSysInfo>

DataAction FormatDbError(db::Connection& a, const QString& message)
{
    const DataActionFailure f = describeDbError(a, message);
    ShowMessageWithDetails(f.message, f.details, MsgDlgButton::OK);
    return DataAction::Abort;
}

QString GetComputerNameText()
{
    return QSysInfo::machineHostName();
}

QString TimeToText(const QDateTime& dateTime)
{
    return dateTime.time().toString(QStringLiteral("HH:mm:ss"));
}

// Only the first four characters, the year, change: a text starting 1402 then starts 1403, with
// month and day kept. An unreadable date, a year before 1350 or a failed conversion back gives a
// null value.
QVariant NextYearDateSql(const QVariant& date)
{
    const QDate d = db::toDate(date);
    if (!d.isValid()) return {};
    const QString jalali = DateTimeToJalali(d);
    if (jalali.isEmpty() || jalali < QStringLiteral("1350")) return {};
    const QString next = QString::number(jalali.left(4).toInt() + 1) + jalali.mid(4);
    const QString gregorian = JalaliToGregorian(next);
    if (gregorian.isEmpty()) return {};
    return QDate::fromString(gregorian, QStringLiteral("yyyy/MM/dd"));
}
