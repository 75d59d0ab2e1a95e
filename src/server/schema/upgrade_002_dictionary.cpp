/*
 * Creates the two dictionary tables, one row per described table and one per column of it, with
 * the columns tied to their table by table_id.
 */
#include "db/connection.h"
#include "server/schema/schema.h"
#include "server/schema/upgrades.h"

namespace server
{

// The data dictionary: described tables and their columns with Persian titles, types, sizes,
// sequences and master columns.
void upgrade002Dictionary(db::Connection& a)
{
    // The al_fields reference needs al_tables first, and deleting a table row deletes its column
    // rows. The database does not check masterfield. The name index helps only queries that
    // compare upper(table_name), and it does not forbid duplicates.
    execAll(
        a,
        {
            QStringLiteral(
                "CREATE TABLE al_tables (id INTEGER NOT NULL PRIMARY KEY, "
                "table_name VARCHAR(128) NOT NULL, table_title VARCHAR(200), "
                "description VARCHAR(4000), tovra INTEGER NOT NULL DEFAULT 0, "
                "personneli INTEGER NOT NULL DEFAULT 0, isreport INTEGER NOT NULL DEFAULT 0)"),
            QStringLiteral("CREATE INDEX ix_al_tables_name ON al_tables (upper(table_name))"),
            QStringLiteral("CREATE TABLE al_fields (id INTEGER NOT NULL PRIMARY KEY, "
                           "table_id INTEGER NOT NULL REFERENCES al_tables(id) ON DELETE CASCADE, "
                           "field_name VARCHAR(128) NOT NULL, field_title VARCHAR(200), "
                           "description VARCHAR(1000), datatype VARCHAR(20), field_size INTEGER, "
                           "hidden INTEGER NOT NULL DEFAULT 0, sequencename VARCHAR(100), "
                           "masterfield INTEGER, identifier INTEGER NOT NULL DEFAULT 0)"),
            QStringLiteral("CREATE INDEX ix_al_fields_table ON al_fields (table_id, id)"),
        });
}

} // namespace server
