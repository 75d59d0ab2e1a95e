#pragma once

#include <QDate>
#include <QList>
#include <QString>

namespace db
{
class Connection;
class ProcCall;
} // namespace db

namespace server
{

class LookupMemo;

// Type of a rule-check result row. Every type but Warning fails the row.
enum SignCheckType {
    RuleBroken = 1,        // a user rule of b_SignRules fired
    NeedExceeded = 2,      // the row takes the unit's remaining need below zero
    OutsideUserLimits = 3, // post, unit or person outside the user's letter limits
    OutsideSchoolYear = 4, // the row's period leaves its school year
    ConditionFailed = 6,   // a stored condition could not be run
    Warning = 8,           // listed, does not fail the row
};

// Calling modes of SP_CheckRules.
enum SignCheckMode { LetterFormMode = 1, BatchMode = 2 };

// One letter row with the header as it would be with it: the procedure's parameters.
struct SignCheckInput {
    QString letterNo;
    QDate letterDate;
    int yearId = 0;
    int regionId = 0;
    qint64 personnelId = 0;
    int hours = 0;
    qint64 mainOrgId = 0;
    int mainTrainFieldId = 0;
    int mainTrainTypeId = 0;
    int mainTrainGroupId = 0;
    int postId = 0;
    QDate postDate;
    qint64 orgId = 0;
    int trainFieldId = 0;
    int trainTypeId = 0;
    QDate startDate;
    QDate endDate;
    int trainGroupId = 0;
    int dHours = 0;
    int statusInHokm = 0;
    int dPostId = 0;
    int statusInPersoneli = 0;
    int statusInTovra = 0;
    int tarazGroup = 0;
    bool isConfirmed = false;
    int stateId = 0;
    int grp = 0;
    int signDqState = 0;
    qint64 signId = 0;
    int userId = 0;
    QDate startDateYear;
    QDate endDateYear;
    int mode = LetterFormMode;
    int thisRegion = 0;

    bool operator==(const SignCheckInput&) const = default;
};

struct SignCheckError {
    QString message;
    int type = RuleBroken;
};

// Reads the procedure's parameters; date texts are Gregorian "yyyy/MM/dd" with an optional
// time (ISO text and date values are read too), empty text is no date.
SignCheckInput signCheckInput(const db::ProcCall& call);
QDate dateFromText(const QVariant& value);

// Checks the row: the user rules in scope and in force, the unit's need, the user's letter
// limits and the school year. No result means the row passed. Reads only; the lookups into
// rules, limits, parameters, school years and teaching groups go through the memo if given.
QList<SignCheckError> checkSignRow(db::Connection& a, const SignCheckInput& row,
                                   LookupMemo* memo = nullptr);

// Checks several rows at once, each as checkSignRow does: result i belongs to rows[i]. Each
// rule and limit runs once over the rows and the need is read for all of them together.
QList<QList<SignCheckError>> checkSignRows(db::Connection& a, const QList<SignCheckInput>& rows,
                                           LookupMemo* memo = nullptr);

bool failsRow(const QList<SignCheckError>& errors);

} // namespace server
