#pragma once

// What both workbook writers share: sheet names Excel takes and its date-time record.

#include <QDateTime>
#include <QRegularExpression>
#include <QString>
#include <xlsxwriter.h>

namespace platform::xlsx
{

// Excel refuses []:*?/\ in sheet names and names longer than 31 characters.
inline QString sheetNameFor(const QString& name)
{
    QString s = name;
    s.replace(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\]")), QStringLiteral("_"));
    s = s.left(31);
    return s.isEmpty() ? QStringLiteral("Sheet1") : s;
}

inline lxw_datetime toLxw(const QDateTime& t)
{
    lxw_datetime d{};
    d.year = t.date().year();
    d.month = t.date().month();
    d.day = t.date().day();
    d.hour = t.time().hour();
    d.min = t.time().minute();
    d.sec = t.time().second();
    return d;
}

} // namespace platform::xlsx
