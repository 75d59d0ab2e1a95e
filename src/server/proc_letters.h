#pragma once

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

// Confirms every header of the region that has rows, all of them confirmed, and clears the
// flag of the others.
void updateHeaderConfirmation(db::Connection& a, int regionId);

} // namespace server
