#pragma once

#include "db/procedures.h"
#include "db/rows.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

class DataSet;

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace need
{

// The values of a working-table row that the row rule check reads.
struct NeedRowValues {
    QVariant personId; // null: no person
    int hours = 0;
    int trainGroupId = 0;
    int postId = 0;
    int trainFieldId = 0; // 0 for the non-teaching form
    int trainTypeId = 0;
    QVariant fromDate, thruDate;
    int employeeStatusId = 0;
    int personeliStatusId = 0;
    int tovraStatusId = 0;
    qint64 curId = 0;
    int recId = 0;
    QString postName;
    QString personName;
};

// The row's values from the current record of a working table (names without regard to
// case); `teaching` reads the teaching field too.
NeedRowValues rowValuesOf(const DataSet& set, bool teaching);

// The main letter the rule check compares the row with: the person's when Sp_GetSignInfo
// finds one, else the row itself in the unit.
struct MainLetter {
    int hours = 0;
    qint64 orgId = 0;
    int trainFieldId = 0;
    int trainGroupId = 0;
    int postId = 0;
    QString postDate; // as the rule check reads dates
    QString letterNo;
    QString letterDate;
    bool found = false;
};
MainLetter mainLetterFor(db::Connection& a, const NeedRowValues& row, qint64 orgId);

// A date-time as the rule check takes it: Gregorian "yyyy/MM/dd", with the time when it has
// one; empty for none.
QString checkDateText(const QVariant& value);

// The 35 inputs of SP_CheckRules for the row of a first-stage form.
db::ProcArgs ruleCheckArgs(const foundation::Session& s, const NeedRowValues& row,
                           const MainLetter& main, qint64 orgId);

// CHECKSIGNIFICATION as an integer; missing or not a number counts as 1.
int checkSignificationLevel(db::Connection& a);

// The error list of the broken rules: Row (from 1), RecID, Postid, PostName, PersonId,
// PersonName, Message; empty when the row breaks no rule.
db::Rows ruleErrorRows(db::Connection& a, const foundation::Session& s, const NeedRowValues& row,
                       qint64 orgId);

// The columns of the error list, in order.
QStringList ruleErrorColumns();

} // namespace need
