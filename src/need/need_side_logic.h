#pragma once

#include <QString>
#include <optional>

class DataSet;

namespace db
{
class Connection;
class DbError;
} // namespace db

namespace need
{

// The purchased-hours window's one-row message.
QString oneOutsourceRowMessage();

// The first of the purchased-hours checks that the current row of the set fails (start date,
// end date, teaching group, unit, hours, persons), or empty when it passes them all.
QString outsourceRowProblem(const DataSet& d);

// A refusal of a unique index or key, on either backend.
bool isUniqueViolation(const db::DbError& e);

// The figures stored for an optional need of subject 2 by the unit's section: besetValint2,
// besetValint and besetValint1; none for a section without them.
struct SubjectTwoValues {
    int valInt2, valInt, valInt1;
};
std::optional<SubjectTwoValues> subjectTwoValues(int sectionId);

// The permitted hour reductions of caregivers (MinMoragheb and MaxMoragheb, 2 and 5 when a
// parameter is missing, empty or unreadable).
struct CaregiverLimits {
    int min = 2;
    int max = 5;
};
CaregiverLimits readCaregiverLimits(db::Connection& a);

// Withdraws the confirmation of the person's letter headers and rows of the current year
// (THISYEAR), in a transaction of its own that is committed when it returns.
void unconfirmPersonLetters(db::Connection& a, qint64 personnelId);

// What posting a caregiver row asks for.
struct CaregiverPost {
    bool unconfirm = false; // withdraw the person's confirmations first
    bool lowered = false;   // say that the hours were lowered
    QString refusal;        // refuse the post with this message (after the above)
};
CaregiverPost caregiverPost(const QVariant& oldHours, const QVariant& hours,
                            const QVariant& permitNo, const QVariant& permitDate,
                            const CaregiverLimits& limits);
QString loweredHoursMessage();

} // namespace need
