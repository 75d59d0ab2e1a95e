#pragma once

namespace db
{
class Connection;
}

namespace server
{

// The report dictionary's demo rows and the templates of the demo's stored reports.
void buildStoredReportDemoData(db::Connection& a);

} // namespace server
