#pragma once

#include <QString>

namespace db
{
class Connection;
class ProcedureRegistry;
} // namespace db

namespace server
{

// sp_FilterForm, SP_Insert_Significations_Surplus and SP_CreateWhereCondFromSignificationsSurplus.
void registerSiteFeatureProcedures(db::ProcedureRegistry& registry);

// The surplus letter rows of the region (its letter rows of status 59 with their header)
// written again into b_significations_surplus; returns how many. One transaction.
int insertSurplusLetters(db::Connection& a, int regionId);

// "IN(" + the personnel codes of the letters with the status (of the region when it is not 0)
// joined by "," + ")".
QString surplusPersonnelCondition(db::Connection& a, int statusInTovra, int regionId);

} // namespace server
