#pragma once

#include <QString>
#include <QStringList>

namespace db
{
class Connection;
class ProcedureRegistry;
} // namespace db

// The comparison of a region's statistics before and after a download from the site.
namespace server
{

// The session's statistics copies and its list of affected letters (temporary tables of the
// connection, so no other session sees them).
inline const QString kOrgDetailsSiteTable = QStringLiteral("rz_org_details_site");
inline const QString kOrgDetailsLocalTable = QStringLiteral("rz_org_details_local");
inline const QString kSignHeadDecompletedTable = QStringLiteral("rz_signhead_decompleted");
// The figures the copies hold, in order (the keys come first).
const QStringList& orgDetailCopyColumns();

// Creates the three tables on the connection when it lacks them.
void ensureOrgDetailTables(db::Connection& a);

// Usp_ImportOrgDetail(@region_id): see the contract in DESIGN.md.
void registerImportOrgDetailProcedures(db::ProcedureRegistry& registry);

} // namespace server
