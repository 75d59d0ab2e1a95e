/*
 * Converts between Jalali and Gregorian dates and derives a school year's first and last day.
 * Conversions rest on nowruz, the Julian day of a year's first day, plus the month lengths; nowruz
 * and leapYear change method at the same year and must stay in step, or year ends would overlap or
 * leave gaps.
 */
#include "server/school_year.h"

#include "db/connection.h"
#include "server/lookup_memo.h"

namespace server
{

namespace
{

constexpr int kFirstArithmeticYear = 1408;
constexpr qint64 kArithmeticEpoch = 1948320;

qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Up to 1372 a remainder of 2 marks a leap year, afterwards 3: 1370 is leap, then 1375.
bool leapYear(int year)
{
    if (year < kFirstArithmeticYear - 1) {
        const int mod = year % 4;
        return year <= 1372 ? mod == 2 : mod == 3;
    }
    // 1407 is the table's last year; its Esfand 30 would lie past the switch.
    const qint64 r = (25 * qint64(year) + 11) % 33;
    return year >= kFirstArithmeticYear && r < 8;
}

int daysBeforeMonth(int month)
{
    return month <= 7 ? (month - 1) * 31 : 186 + (month - 7) * 30;
}

int monthLength(int year, int month)
{
    if (month < 1 || month > 12) return 0;
    if (month <= 6) return 31;
    if (month <= 11) return 30;
    return leapYear(year) ? 30 : 29;
}

// Farvardin 1: the day after the March threshold of the client's month table (20 March in
// Gregorian years divisible by 4 from 1996, else 21 March), arithmetic from 1408 on.
qint64 nowruz(int year)
{
    if (year < kFirstArithmeticYear) {
        const int g = year + 621;
        return QDate(g, 3, (g % 4 == 0 && g >= 1995) ? 20 : 21).toJulianDay();
    }
    return kArithmeticEpoch + 365 * qint64(year - 1) + floorDiv(8 * qint64(year) + 21, 33);
}

} // namespace

QDate jalaliDay(int year, int month, int day)
{
    // A month outside 1 to 12 has length 0, so any day in it is refused here.
    if (year < 1300 || year > 1500 || day < 1 || day > monthLength(year, month)) return {};
    return QDate::fromJulianDay(nowruz(year) + daysBeforeMonth(month) + day - 1);
}

QString jalaliText(const QDate& day)
{
    if (!day.isValid()) return {};
    // A Gregorian year touches two Jalali years, the later tried first: 2024-03-19 precedes
    // 1403/01/01 (20 March), so it falls to 1402 and gives 1402/12/29.
    for (int y = day.year() - 621; y >= day.year() - 622; --y) {
        const QDate first = jalaliDay(y, 1, 1);
        if (!first.isValid() || first > day) continue;
        for (int m = 12; m >= 1; --m) {
            const QDate start = jalaliDay(y, m, 1);
            if (!start.isValid() || start > day) continue;
            // The days after the calendar's last day belong to no month of it.
            if (int(start.daysTo(day)) >= monthLength(y, m)) return {};
            return QStringLiteral("%1/%2/%3")
                .arg(y, 4, 10, QLatin1Char('0'))
                .arg(m, 2, 10, QLatin1Char('0'))
                .arg(int(start.daysTo(day)) + 1, 2, 10, QLatin1Char('0'));
        }
    }
    return {};
}

std::optional<SchoolYearBounds> schoolYearBounds(int yearNumber)
{
    // Short numbers count from 1300: 85 becomes 1385, giving 1385/07/01 to 1386/06/31. For 1500
    // the end lies in 1501, so there are no bounds.
    if (yearNumber > 0 && yearNumber < 1300) yearNumber += 1300;
    const QDate first = jalaliDay(yearNumber, 7, 1);
    const QDate last = jalaliDay(yearNumber + 1, 6, 31);
    if (!first.isValid() || !last.isValid()) return std::nullopt;
    return SchoolYearBounds{first, last};
}

std::optional<SchoolYearBounds> schoolYearBoundsOf(db::Connection& a, int yearId, LookupMemo* memo)
{
    const db::Rows rows = lookup(
        a, memo, QStringLiteral("SELECT item_id FROM al_education_years WHERE id = ?"), {yearId});
    if (rows.isEmpty()) return std::nullopt;
    bool ok = false;
    const int number = rows.first().toInt(&ok);
    if (!ok) return std::nullopt;
    return schoolYearBounds(number);
}

} // namespace server
