#pragma once

// What both workbook writers share: sheet names Excel takes and its date-time record.

#include "platform/xlsx_library.h"
#include "platform/xlsx_writer.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QString>
#include <QVariant>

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

inline void check(lxw_error e)
{
    if (e != LXW_NO_ERROR) throw XlsxError(QString::fromUtf8(lxw().lxw_strerror(e)));
}

// One value in its cell: numbers as numbers, flags as booleans, dates and date-times with
// their formats (a date-time at midnight as a date), anything else as text; null and empty
// text leave the cell empty.
inline void writeCell(lxw_worksheet* sheet, int row, int col, const QVariant& v,
                      lxw_format* dateFormat, lxw_format* dateTimeFormat)
{
    if (v.isNull() || !v.isValid()) return;
    const lxw_row_t r = lxw_row_t(row);
    const lxw_col_t c = lxw_col_t(col);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        check(lxw().worksheet_write_number(sheet, r, c, v.toDouble(), nullptr));
        return;
    case QMetaType::Bool:
        check(lxw().worksheet_write_boolean(sheet, r, c, v.toBool(), nullptr));
        return;
    case QMetaType::QDate: {
        lxw_datetime d = toLxw(QDateTime(v.toDate(), QTime(0, 0)));
        check(lxw().worksheet_write_datetime(sheet, r, c, &d, dateFormat));
        return;
    }
    case QMetaType::QDateTime: {
        const QDateTime t = v.toDateTime();
        lxw_datetime d = toLxw(t);
        check(lxw().worksheet_write_datetime(
            sheet, r, c, &d, t.time() == QTime(0, 0) ? dateFormat : dateTimeFormat));
        return;
    }
    default: {
        const QByteArray text = v.toString().toUtf8();
        if (!text.isEmpty())
            check(lxw().worksheet_write_string(sheet, r, c, text.constData(), nullptr));
    }
    }
}

} // namespace platform::xlsx
