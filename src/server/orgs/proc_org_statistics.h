#pragma once

#include "db/rows.h"

#include <QVariant>

namespace db
{
class Connection;
class ProcedureRegistry;
} // namespace db

namespace server
{

// Student, class and staff counts per alive unit (ListStudentClassCount). Without a year or
// period the parameters THISYEAR and THISYEARSTATISTIC are taken; without a region every
// region's units are listed.
db::Rows listStudentClassCount(db::Connection& a, const QVariant& regionId, const QVariant& yearId,
                               const QVariant& statisticId);

void registerOrgStatisticProcedures(db::ProcedureRegistry& registry);

} // namespace server
