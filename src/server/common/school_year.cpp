/*
 * Converts between Jalali and Gregorian days and derives the bounds of a school year, either from
 * its number or from its row id, which is first resolved to a number.
 */
#include "server/common/school_year.h"

#include "db/connection.h"
#include "platform/jalali.h"
#include "server/common/lookup_memo.h"

namespace server
{

QDate jalaliDay(int year, int month, int day)
{
    return ::jalaliToDate(year, month, day);
}

QString jalaliText(const QDate& day)
{
    const JalaliDate jalali = ::dateToJalali(day);
    // Converting back tests the range: a day whose Jalali date is not accepted gives empty text.
    if (!::jalaliToDate(jalali).isValid()) return {};
    return ::jalaliText(jalali);
}

std::optional<SchoolYearBounds> schoolYearBounds(int yearNumber)
{
    // 99 becomes 1399, so the year runs from 1399/07/01 to 1400/06/31.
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
