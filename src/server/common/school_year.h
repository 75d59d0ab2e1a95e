#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace db
{
class Connection;
}

namespace server
{

class LookupMemo;

// The first and last day of a school year: Jalali 07/01 of its number to 06/31 of the next.
struct SchoolYearBounds {
    QDate first;
    QDate last;
    bool contains(const QDate& day) const { return day >= first && day <= last; }
};

// The Gregorian day of a Jalali date, with the calendar the client uses (its month table
// before 1408/01/01, the arithmetic calendar from then on); invalid outside 1300..1500 or
// for a day the month does not have.
QDate jalaliDay(int year, int month, int day);

// Jalali "yyyy/MM/dd" of a Gregorian day, with the calendar of jalaliDay; empty outside it.
QString jalaliText(const QDate& day);

// Bounds of the school year with the given number (al_education_years.item_id); a number
// below 1300 counts from 1300 (99 is 1399). Nullopt outside the calendar's range.
std::optional<SchoolYearBounds> schoolYearBounds(int yearNumber);

// Bounds of the school year with the given al_education_years id; nullopt when the year
// has no row or no usable number.
std::optional<SchoolYearBounds> schoolYearBoundsOf(db::Connection& a, int yearId,
                                                   LookupMemo* memo = nullptr);

} // namespace server
