#pragma once

#include "db/rows.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>

namespace db
{
class Connection;
}

namespace letters
{

// A period kept as a fractional number, split for display into whole units and the rest.
struct PeriodSplit {
    int whole = 0;
    int part = 0;
    bool operator==(const PeriodSplit&) const = default;
};

// Months as whole months and days (the fraction times 30, rounded half to even; 30 days
// carry into one more month).
PeriodSplit monthsAndDays(double months);
// Years as whole years and months (the fraction times 12, rounded half to even; 12 months
// carry into one more year).
PeriodSplit yearsAndMonths(double years);

// Which rank controls the employment type shows.
struct RankVisibility {
    bool alignerRank = false;  // "مرتبه همترازي"
    bool alignerGrade = false; // "پايه همترازي"
    bool group = false;        // "گروه"
    bool floor = false;        // "طبقه"
    bool grade = false;        // "پايه"
    bool rank = false;         // "مرتبه"
    bool degree = false;       // "درجه"
};
RankVisibility rankVisibility(int employmentType);

// A personnel column shown through the name of its code in a lookup table.
struct PersonnelLookup {
    const char* column;
    const char* table;
    const char* key;
    bool aliveUnitsOnly = false; // only units never dissolved
    bool emptyAsZero = false;    // an empty code is looked up as 0
    const char* nameColumn = "name";
    int codeType = 0; // al_CommCodes: the codes of this type only
};
const QList<PersonnelLookup>& personnelLookups();

// What the personnel details view shows of one person.
struct PersonnelInfo {
    db::Rows person;               // the personnel row; empty when there is none
    QHash<QString, QString> names; // lookup column -> name
    QByteArray photo;              // empty when there is none
    db::Rows education;
    db::Rows history;
    db::Rows statement;    // the items of the last statement in force
    QVariant statementSum; // their total; null without a statement
    db::Rows duties;
    db::Rows abets; // encouragements (f_tash 1) and punishments (0)
    int steps = 0;  // queries run, for the progress window
};

// A sum of money as the view shows it: digits grouped by three with commas.
QString formatAmount(const QVariant& amount);

// Reads a person with the lookups of the columns the row has; a lookup that fails is skipped.
// `step` runs after each query.
PersonnelInfo loadPersonnelInfo(db::Connection& a, qint64 personCode,
                                const std::function<void()>& step = {});

} // namespace letters
