#pragma once

#include <QDate>
#include <QString>
#include <QVariantList>

namespace db
{
class Connection;
class ProcedureRegistry;
} // namespace db

namespace server
{

// A Jalali date typed as "yyyy/MM/dd" (digits and slashes only) as a Gregorian day; invalid
// for any other text or a day the calendar does not have.
QDate jalaliInput(const QString& text);

// The criterion date the need forms and the balance start from, as Jalali text: the region's
// stored PAYROLLMONTH_STARTDATE of the year, else the first day of the payroll month
// (PAYROLLMONTH) in the school year (months 1 to 6 fall in its second Jalali year); empty when
// neither gives a day.
QString defaultCriterionDate(db::Connection& a, int yearId, int regionId);

// The school year the need procedures work in (parameter THISYEAR); throws DbError when unset.
int needYearId(db::Connection& a);

// The criterion day of a need procedure: the Jalali text given, else the default criterion
// date; throws DbError (in Persian) for a text that is not a date or when there is no day.
QDate needCriterionDay(db::Connection& a, const QVariant& jalali, int yearId, int regionId);

// The condition that a letter row (columns `start` and `end`) is in force on a day, as the row
// need compares periods; its values are `inForceParams(day)`.
QString inForceSql(const QString& start, const QString& end);
QVariantList inForceParams(const QDate& day);

// A row's hours as the need counts them: a row without field and hours stands for 36.
QString countedHoursSql(const QString& field, const QString& hours);

// A letter row's letter group as the need counts it (row alias d, header alias h): its own, or
// for a row without one (0) the first letter group of its unit's need lines of the group.
QString rowLetterGroupSql();

// The computation text of a balance figure, over SQL expressions of its parts (no persons
// when that expression is empty).
QString balanceTraceSql(const QString& need, const QString& persons, const QString& bound,
                        const QString& unbound, const QString& purchased, const QString& deviation);

// Replaces the balance of the region and year at the criterion day, in one transaction under
// a lock of the region and year. With `needRun` the region's change mark of the year is
// cleared where it exists. Returns the number of balance rows.
int computeBalance(db::Connection& a, int regionId, int yearId, const QDate& day, bool needRun);

// ComputeBalanceSP and the function Get_PersianDate.
void registerBalanceProcedures(db::ProcedureRegistry& registry);

} // namespace server
