/*
 * Creates two tables for report folders and their items and one for version notes, each with an
 * index, by handing one list of SQL statements to execAll. The column types that differ between
 * databases come from the connection's dialect. No statement says IF NOT EXISTS, so the step is
 * meant for a database that lacks these tables.
 */
#include "db/connection.h"
#include "server/schema/schema.h"
#include "server/schema/upgrades.h"

namespace server
{

// The stored-report folders and items that the main window's report menu lists, and the
// notes of the version history.
void upgrade020MainWindow(db::Connection& a)
{
    const QString blob = a.dialect().blobType();
    // Each table stands ahead of its index, which cannot be created without it. The rb_ keys do
    // not use identityKey(), so don't count on the database to number them.
    execAll(a,
            {
                QStringLiteral("CREATE TABLE rb_folder (folder_id INTEGER NOT NULL PRIMARY KEY, "
                               "folder_name VARCHAR(200), parent_id INTEGER)"),
                QStringLiteral("CREATE INDEX ix_rb_folder_parent ON rb_folder (parent_id)"),
                QStringLiteral(
                    "CREATE TABLE rb_item (item_id INTEGER NOT NULL PRIMARY KEY, "
                    "folder_id INTEGER, item_name VARCHAR(200), item_size INTEGER, "
                    "template %1, item_type INTEGER, modified TIMESTAMP, deleted VARCHAR(1))")
                    .arg(blob),
                QStringLiteral("CREATE INDEX ix_rb_item_folder ON rb_item (folder_id)"),
                QStringLiteral("CREATE TABLE al_version_desc (id %1, version VARCHAR(50) NOT NULL, "
                               "system_id INTEGER NOT NULL, adate TIMESTAMP, title VARCHAR(400), "
                               "related_object VARCHAR(400), description VARCHAR(4000))")
                    .arg(a.dialect().identityKey()),
                QStringLiteral(
                    "CREATE INDEX ix_al_version_desc ON al_version_desc (system_id, version)"),
            });
}

} // namespace server
