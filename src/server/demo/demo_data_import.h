#pragma once

namespace db
{
class Connection;
}

namespace server
{

// The personnel master's dictionary rows (when not described yet), a personnel DAT layout
// whose field names are the master's column titles, and its map onto the master; export
// layouts and maps of the personnel master and the units, which use every export field type.
void buildImportDemoData(db::Connection& a);

// Ids of the demo layout and map.
inline constexpr int kDemoPersonnelSchemaId = 1;
inline constexpr int kDemoPersonnelMapId = 1;
// Ids of the demo export layouts; each one's map has the same id.
inline constexpr int kDemoPersonnelExportSchemaId = 2;
inline constexpr int kDemoUnitsExportSchemaId = 3;

} // namespace server
