#pragma once

namespace db
{
class Connection;
}

namespace server
{

// Demo reports of each kind, written as definition rows and assembled by the report builder:
// coded columns, a drill-down report, a report file with a report that reads it, and a
// standard report numbered above 9999.
void buildReportDemoData(db::Connection& a);

} // namespace server
