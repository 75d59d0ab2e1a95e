#pragma once

#include <QString>

namespace db
{
class ProcedureRegistry;
}

namespace server
{

void registerFoundationProcedures(db::ProcedureRegistry& registry);

// The Persian description of a database error message (the body of getErrorDesc).
QString describeDbError(const QString& message);

} // namespace server
