#pragma once

#include <QString>

namespace db
{
class Connection;
class ProcedureRegistry;
} // namespace db

namespace server
{

// The report generator's procedures (USP_RPT_*, GetLinkedFields, Get_RelationCodes, ...).
void registerReportProcedures(db::ProcedureRegistry& registry);

// Report-file table ids lie above every dictionary id, field ids above those.
constexpr int kReportFileTableBase = 100000000;
constexpr int kReportFileFieldBase = 1000000000;

// The view name of a report: VW_RPG_<system>_<id>.
QString reportViewName(int systemId, int reportId);
// Creates (or replaces) a report's view; the name, or empty when the statement cannot be
// built or the database refuses it.
QString CreateReportView(db::Connection& a, int reportId, int systemId, int regionId);
// Fills the drill-down columns of a report's rows and header; the level and detail texts carry
// the term of `regionId` (0: every region) as the report's own text does.
void CreateFieldList(db::Connection& a, int reportId, int regionId);

} // namespace server
