#pragma once

// The region rule held by the database itself: a region session's connection cannot write
// another region's row of a regional table (region_map.h), whatever statement writes it (an
// insert, an insert or replace, an update, a delete, a cascaded delete, COPY, a truncate).
// PostgreSQL: row triggers of the schema read the session's region from a setting of the
// connection (none: not a region session). SQLite: temporary triggers of the connection.
// A row is the session's when its references name the session's region (region_map.h), or a
// region outside the session's province (rows of persons of another province fetched as
// teaching-fee staff); never a region of the province nor a shared code (0, 1000). A region
// session never moves a row between regions. A refused write fails with
// db::regionRefusalText() on both.

#include <QStringList>

namespace db
{
class Connection;
}

namespace server
{

// The connection setting that holds a region session's region on PostgreSQL.
inline constexpr char kRegionSetting[] = "rz.region";

// PostgreSQL: the statements that install the rule's functions and triggers on the regional
// tables of the map that exist.
QStringList regionRuleSchema(db::Connection& a);

// Sets the rule on a connection: `region` is the only region its writes reach, 0 for a session
// that reaches every region (no rule). Run on every connection a session opens.
void applyRegionRule(db::Connection& c, int region);

} // namespace server
