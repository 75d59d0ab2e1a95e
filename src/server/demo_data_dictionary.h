#pragma once

namespace db
{
class Connection;
}

namespace server
{

// Dictionary rows (al_tables, al_fields) describing the demo database's tables.
void buildDictionaryDemoData(db::Connection& a);

} // namespace server
