#pragma once

namespace db
{
class Connection;
}

namespace server
{

// Fills a database that has the schema with the demo installation: one province, two
// regions, school years with the current one set, statistics periods, and the users
// "admin" and "karbar1" with a role. The admin key and the maintenance code are left built-in:
// the administrator's first login asks for both, as a real installation's does. Runs in one
// transaction; the tables are analysed afterwards.
void buildDemoData(db::Connection& a);

} // namespace server
