#pragma once

#include <QDate>
#include <QVariant>

namespace db
{
class Connection;
class ProcedureRegistry;
class Rows;
} // namespace db

namespace server
{

// b_get_nonSign_personnel and get_significate_detial.
void registerNextYearProcedures(db::ProcedureRegistry& registry);

// The persons of the region whose employment state needs a letter (darsad_eblagh above 0) and
// who have no letter row in force on the day: emp_name (employment type), vsh_name
// (employment state), f_cod, f_nam, f_fam, ordered by type, state and name.
db::Rows nonSignPersonnel(db::Connection& a, const QDate& day, int regionId);

// One value of the summary of a person's rows in the year letter table (b_significations) of
// a region and year, by the rule of the letter headers: 1 hours, 2 main unit, 3 main field,
// 4 main group, 5 post date (Jalali), 6 post of the letter, 7 the person's own post. Empty
// when there is nothing to show.
QVariant significateDetail(db::Connection& a, qint64 personnelId, int regionId, int yearId,
                           int item);

// A Jalali date kept as eight digits ("14050701"); invalid for any other text.
QDate dateFromJalaliDigits(const QString& digits);

} // namespace server
