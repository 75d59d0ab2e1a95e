/*
 * Lays out a Jalali month as 42 day numbers and turns a day back into date text; cells and weekday
 * initials both start at Saturday.
 */
#include "core/calendar_grid.h"

#include "core/text_utils.h"
#include "platform/jalali.h"

JalaliMonthGrid layoutJalaliMonth(int year, int month)
{
    JalaliMonthGrid grid;
    const QDate first = jalaliToDate(year, month, 1);
    if (!first.isValid()) return grid;
    const int weekday = dayOfWeekSundayFirst(first); // 1 Sunday ... 7 Saturday
    const int length = jalaliMonthLength(year, month);
    // The start is the day number that the Saturday cell of the first week would have. Day 1 on
    // Sunday (1) starts at 0 and leaves one blank cell; on Friday (6) it starts at -5 and leaves
    // six.
    int counter = weekday == 7 ? 1 : 1 - weekday;
    for (int& cell : grid.days) {
        cell = counter >= 1 && counter <= length ? counter : 0;
        ++counter;
    }
    return grid;
}

const QStringList& calendarWeekdayInitials()
{
    static const QStringList initials = {
        QStringLiteral("ش"), QStringLiteral("ي"), QStringLiteral("د"), QStringLiteral("س"),
        QStringLiteral("چ"), QStringLiteral("پ"), QStringLiteral("ج")};
    return initials;
}

QString calendarCellDate(const QString& yearText, int month, int day)
{
    if (day <= 0) return {};
    const auto twoDigits = [](int n) {
        return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    };
    return yearText + QLatin1Char('/') + twoDigits(month) + QLatin1Char('/') + twoDigits(day);
}
