#pragma once

namespace db
{
class ProcedureRegistry;
}

namespace server
{

// Registers every stored procedure and function of the database (idempotent).
void registerProcedures();
void registerProcedures(db::ProcedureRegistry& registry);

} // namespace server
