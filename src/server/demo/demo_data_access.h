#pragma once

namespace db
{
class Connection;
}

namespace server
{

// The access units of the main window's actions (system 1, the roles editor's), the grants of
// the demo region role, a few version notes and stored-report folders.
void buildAccessDemoData(db::Connection& a);

} // namespace server
