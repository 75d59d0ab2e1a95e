/*
 * Creates the two tables that hang off a sync schema, with an index on each, and then describes
 * both in the data dictionary. The SQL goes through execAll and the matching field lists through
 * describeTables, on the same connection. Column names therefore stand in two places and must
 * change together. The CREATE statements have no IF NOT EXISTS, so the step expects a database
 * without these tables.
 */
#include "db/connection.h"
#include "server/schema/dictionary_rows.h"
#include "server/schema/schema.h"
#include "server/schema/upgrades.h"

namespace server
{

// Columns of a sync schema that takes only some of its table's columns, and the runs of each
// schema (terminated 0 while running or after a failure, 1 when done).
void upgrade200SyncSchemas(db::Connection& a)
{
    // Auto-numbered keys are written differently per database, so the dialect supplies the text
    // that replaces %1 in both id columns.
    const QString id = a.dialect().identityKey();
    // Each index follows the table it is built on. The unique one lets a schema list a field once:
    // with (5, 12) stored, a second (5, 12) is refused while (5, 13) is accepted. A log row
    // inserted without terminated gets 0 and so counts as not done.
    execAll(
        a,
        {
            QStringLiteral("CREATE TABLE al_sync_schema_fields (id %1, schema_id INTEGER NOT NULL, "
                           "field_id INTEGER NOT NULL)")
                .arg(id),
            QStringLiteral("CREATE UNIQUE INDEX ix_al_sync_schema_fields ON al_sync_schema_fields "
                           "(schema_id, field_id)"),
            QStringLiteral("CREATE TABLE al_sync_schema_logs (id %1, schema_id INTEGER NOT NULL, "
                           "logdate TIMESTAMP, terminated INTEGER NOT NULL DEFAULT 0)")
                .arg(id),
            QStringLiteral("CREATE INDEX ix_al_sync_schema_logs ON al_sync_schema_logs (schema_id, "
                           "terminated)"),
        });
    // The schema_id fields carry an empty reference, whereas field_id points at al_fields.id.
    describeTables(a, {{1090,
                        u"al_sync_schema_fields",
                        u"فيلدهاي شماي بروز رساني",
                        {{u"id", u"كد", u"LongInt"},
                         {u"schema_id", u"شماي بروز رساني", u"int", 0, u"", true},
                         {u"field_id", u"فيلد", u"int", 0, u"al_fields.id", true}}},
                       {1091,
                        u"al_sync_schema_logs",
                        u"سابقه اجراي شماي بروز رساني",
                        {{u"id", u"كد", u"LongInt"},
                         {u"schema_id", u"شماي بروز رساني", u"int", 0, u"", true},
                         {u"logdate", u"تاريخ اجرا", u"datetime"},
                         {u"terminated", u"پايان يافته", u"bit"}}}});
}

} // namespace server
