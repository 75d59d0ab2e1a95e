#pragma once

namespace db
{
class Connection;
}

namespace server
{

// Fills a database that has the schema with the demo installation: one province, two
// regions, school years with the current one set, statistics periods, and the users
// "admin" and "karbar1" with a role. Runs in one transaction.
void buildDemoData(db::Connection& a);

} // namespace server
