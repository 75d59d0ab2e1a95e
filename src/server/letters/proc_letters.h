#pragma once

#include "db/rows.h"

#include <QList>
#include <optional>

namespace db
{
class Connection;
class ProcedureRegistry;
} // namespace db

namespace server
{

// SP_CheckRules, FindSignHInfo, UpdateSignHInfo, Usp_Sign_head_Get_Next_Letter and
// Sp_UpdateIsConfiremd.
void registerLetterProcedures(db::ProcedureRegistry& registry);

struct SignCheckInput;

// What SP_CheckRules does with the row it read from its arguments: the row's errors, listed
// as the procedure returns them; in batch mode a row that passes is confirmed.
db::Rows checkRules(db::Connection& a, const SignCheckInput& row);
// True while SP_CheckRules is the one registered here (a registry may replace it).
bool checkRulesIsOwn();

struct HeaderNumbering {
    int done = 0;         // headers gone through, numbered or passed over
    int numbered = 0;     // headers that got a number
    bool stopped = false; // the caller's region's counter gave no number
};

// Numbers the headers in their order, in one transaction, each as Usp_Sign_head_Get_Next_Letter
// numbers one: a header with rows, all of them confirmed, no number yet and (for a caller of a
// region) of the caller's region takes the next number of its region's counter; each counter
// is read and locked once and written once. A caller of a region stops at the first header
// its counter gives no number; the headers numbered before it keep theirs.
HeaderNumbering numberHeaders(db::Connection& a, const QList<qint64>& headers, int callerRegion);

// Confirms every header of the region (and of the school year, when given) that has rows,
// all of them confirmed, and clears the flag of the others.
void updateHeaderConfirmation(db::Connection& a, int regionId, std::optional<int> yearId = {});

} // namespace server
