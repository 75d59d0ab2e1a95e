/*
 * Turns a date value into Jalali text and typed text back into a date. An empty optional means the
 * text was refused, while a null date inside it means a cleared field, so callers must tell the
 * two apart.
 */
#include "core/db_edit_logic.h"

#include "platform/jalali.h"

#include <QDateTime>
#include <QStringList>

QString jalaliEditText(const QVariant& value)
{
    if (value.isNull()) return QString();
    const QDateTime dt = value.toDateTime();
    return dt.isValid() ? DateTimeToJalali(dt.date()) : QString();
}

std::optional<QVariant> dateFromJalaliEditText(const QString& text)
{
    QString s = text;
    s.remove(u'_');
    s.remove(u' ');
    if (QString(s).remove(u'/').isEmpty()) return QVariant(QMetaType(QMetaType::QDateTime));
    const QStringList parts = s.split(u'/');
    if (parts.size() != 3) return std::nullopt;
    bool ok[3] = {};
    int year = parts[0].toInt(&ok[0]);
    const int month = parts[1].toInt(&ok[1]);
    const int day = parts[2].toInt(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2] || parts[1].size() > 2 || parts[2].size() > 2)
        return std::nullopt;
    // With blanks dropped, the year must have two or four characters: "14_3/05/10" becomes
    // "143/05/10" and is refused.
    if (parts[0].size() == 2)
        year = fullJalaliYear(year);
    else if (parts[0].size() != 4)
        return std::nullopt;
    const QDate date = jalaliToDate(year, month, day);
    if (!date.isValid()) return std::nullopt;
    return QVariant(QDateTime(date, QTime(0, 0)));
}
