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
    QString version; // the program's version
    QList<ParameterChoice> years;
    int yearIndex = -1; // THISYEAR's year, else the first
    QList<ParameterChoice> periods;
    int periodIndex = -1;
};

AllParameters loadAllParameters(db::Connection& a);

// Moving between year ids 18 and 19 (either way) leaves confirmations and change marks alone.
bool isYear18And19Move(int currentYearId, int chosenYearId);

// The year and period of the whole database are the administrator's and the manager's: the
// refusal anyone else gets.
QString yearAndPeriodRefusal();

// A year was chosen: marks the unit data of the session's region and year as changed (Abort
// for anyone but the administrator and the manager).
void markYearChosen(db::Connection& a, const foundation::Session& s, int chosenYearId);

// New values of the keys that decide who is administrator or maintainer, each typed twice; an
// empty pair leaves its key as it is.
struct NewGuardKeys {
    QString adminKey, adminKeyAgain;
    QString maintenanceCode, maintenanceCodeAgain;
};
// The message refusing the typed pairs (a pair that differs), or empty.
QString guardKeysRefusal(const NewGuardKeys& keys);

struct SaveAllParametersResult {
    bool confirmationsReset = false;
    bool headersImported = false;
    bool endProgram = false;
};

// Writes THISSTATE, THISYEAR and THISYEARSTATISTIC; when the year or period changed, resets
// the confirmations of the chosen year (and year 0) and, for year 19, creates the region's
// letter headers. Everything in one transaction. `notice` shows a tray notice. New keys are
// stored first, by the administrator alone (Abort for anyone else or for pairs that differ).
// Anyone but the administrator and the manager saves the stored values unchanged, or is
// refused (Abort) before anything is written.
SaveAllParametersResult
saveAllParameters(db::Connection& a, const foundation::Session& s, const QString& stateId,
                  int yearId, int periodId, bool changed,
                  const std::function<void(const QString&, const QString&)>& notice,
                  const NewGuardKeys& keys = {});

} // namespace shell
