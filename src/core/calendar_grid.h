#pragma once

// The month grid of the Jalali calendar picker, without widgets: seven columns from Saturday
// (column 0) to Friday (column 6), row 0 the weekday initials, rows 1 to 6 one week each.

#include <QString>
#include <QStringList>
#include <array>

struct JalaliMonthGrid {
    // Day numbers of rows 1 to 6, 0 for an empty cell.
    std::array<int, 42> days{};

    // 0 for row 0 and for empty cells.
    int dayAt(int column, int row) const
    {
        if (column < 0 || column > 6 || row < 1 || row > 6) return 0;
        return days[std::size_t((row - 1) * 7 + column)];
    }
};

constexpr int kCalendarColumns = 7;
constexpr int kCalendarRows = 7;

// Jalali year 1300..1500 and month 1..12; an empty grid for anything else.
JalaliMonthGrid layoutJalaliMonth(int year, int month);

// "ش" ... "ج", Saturday to Friday.
const QStringList& calendarWeekdayInitials();

// The Jalali text of a day cell: the year as typed, the month and day zero-padded; empty for an
// empty cell (day 0).
QString calendarCellDate(const QString& yearText, int month, int day);
