#pragma once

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

// Confirms every header of the region (and of the school year, when given) that has rows,
// all of them confirmed, and clears the flag of the others.
void updateHeaderConfirmation(db::Connection& a, int regionId, std::optional<int> yearId = {});

} // namespace server
