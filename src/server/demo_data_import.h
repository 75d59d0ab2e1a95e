#pragma once

namespace db
{
class Connection;
}

namespace server
{

// The personnel master's dictionary rows (when not described yet), a personnel DAT layout
// whose field names are the master's column titles, and its map onto the master.
void buildImportDemoData(db::Connection& a);

// Ids of the demo layout and map.
inline constexpr int kDemoPersonnelSchemaId = 1;
inline constexpr int kDemoPersonnelMapId = 1;

} // namespace server
