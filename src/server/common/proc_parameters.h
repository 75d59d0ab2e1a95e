#pragma once

namespace db
{
class Connection;
class ProcedureRegistry;
} // namespace db

namespace server
{

void registerParameterProcedures(db::ProcedureRegistry& registry);

// Creates an empty letter header for every employed person of the region who has none in
// the year; returns how many were created. One transaction.
int importHeadSign(db::Connection& a, int regionId, int yearId);

} // namespace server
