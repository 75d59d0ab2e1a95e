#pragma once

namespace db
{
class ProcedureRegistry;
}

namespace server
{

// USP_SYS_GetProcInfo: the parameters of a registered procedure, from the registry.
void registerSysProcedures(db::ProcedureRegistry& registry);

} // namespace server
