#pragma once

namespace db
{
class Connection;
}

namespace server
{

// The demo installation's admin key and maintenance code, kept hashed in its al_parameters
// rows ADMINKEY and MAINTENANCECODE (the README names them): with them set, the demo's
// administrator is not asked for new keys at his first login, as a real installation's is.
inline constexpr char kDemoAdminKey[] = "demo-admin-key";
inline constexpr char kDemoMaintenanceCode[] = "demo-maintenance";

// Fills a database that has the schema with the demo installation: one province, two
// regions, school years with the current one set, statistics periods, and the users
// "admin" and "karbar1" with a role. Runs in one transaction.
void buildDemoData(db::Connection& a);

} // namespace server
