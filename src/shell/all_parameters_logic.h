#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace shell
{

struct ParameterChoice {
    int id = 0;
    QString name;
};

// What the system parameters form shows.
struct AllParameters {
    QString stateId; // THISSTATE as stored
    QString stateName;
    QString version; // THISVERSION, empty when there is none
    QList<ParameterChoice> years;
    int yearIndex = -1; // THISYEAR's year, else the first
    QList<ParameterChoice> periods;
    int periodIndex = -1;
};

AllParameters loadAllParameters(db::Connection& a);

// Moving between year ids 18 and 19 (either way) leaves confirmations and change marks alone.
bool isYear18And19Move(int currentYearId, int chosenYearId);

// A year was chosen: marks the unit data of the session's region and year as changed.
void markYearChosen(db::Connection& a, const foundation::Session& s, int chosenYearId);

struct SaveAllParametersResult {
    bool confirmationsReset = false;
    bool headersImported = false;
    bool endProgram = false;
};

// Writes THISSTATE, THISYEAR and THISYEARSTATISTIC; when the year or period changed, resets
// the confirmations of the chosen year (and year 0) and, for year 19, creates the region's
// letter headers. Everything in one transaction. `notice` shows a tray notice.
SaveAllParametersResult
saveAllParameters(db::Connection& a, const foundation::Session& s, const QString& stateId,
                  int yearId, int periodId, bool changed,
                  const std::function<void(const QString&, const QString&)>& notice);

} // namespace shell
