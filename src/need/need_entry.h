#pragma once

#include <QString>

namespace db
{
class Connection;
}

namespace need
{

// The checks of "ورود ابلاغ", in their order: the first failing one's message, empty when
// all pass. The school year is the session's (al_education_years id).
enum class EntryProblem { None, BadDate, OutsideYear, NoUnit };
struct EntryCheck {
    EntryProblem problem = EntryProblem::None;
    QString message;
};
EntryCheck checkEntry(db::Connection& a, int yearId, const QString& dateText, bool unitChosen);

// The message of a unit not chosen.
QString noUnitMessage();

} // namespace need
