#pragma once

// The region a report's statements are kept to for a session: every text a report runs or
// stores for the user (grid, drill-down levels and details, quick print, templates, export,
// view) carries the term of that region on each file whose table has a region field.

#include <QString>

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace reports
{

// The unit that lets a user see every region.
constexpr int AllRegionsUnit = 4105;

// 0 (every region) for the admin and manager (region text "0") and for holders of unit 4105;
// otherwise the session's region.
int reportRegionFor(db::Connection& a, const foundation::Session& s);

// The statement a report runs for a region: its stored text for 0, else the report built again
// with the region's term on each file. Throws server::ReportSqlError.
QString reportQueryFor(db::Connection& a, int reportId, const QString& stored, int regionId);

// The unit that lets a user change, rename, move and delete the stored templates every region
// shares.
constexpr int ReportManagementUnit = 23;

// A typed statement kept to a region: each table it reads that has a region field in the
// dictionary is read through a WITH of the region's rows of the same name. A statement that
// has its own WITH, names a table with its schema, or reads a table or view the dictionary
// does not list is refused (ReportLayoutError), since nothing could keep it to the region.
QString keepSqlToRegion(db::Connection& a, const QString& sql, int regionId);

} // namespace reports
