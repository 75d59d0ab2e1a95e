/*
 * Creates the table of sync schemas and the two tables that make up data versions, then describes
 * all three in the data dictionary. A schema row names one table through table_id and carries its
 * own timing, condition and key fields. A version is a named row, and its tables are separate rows
 * that point back to it through sync_id. The references are recorded in the dictionary only; the
 * SQL declares no foreign keys, so the database accepts a table_id or field id that does not
 * exist.
 */
#include "db/connection.h"
#include "server/schema/dictionary_rows.h"
#include "server/schema/schema.h"
#include "server/schema/upgrades.h"

namespace server
{

// Sync schemas (which table is copied from which level of the site, which rows and columns,
// how and when), and the data versions that group versioned schemas' tables.
void upgrade270SyncVersions(db::Connection& a)
{
    // A row that leaves the defaults alone has import_export 1, does not run at startup and takes
    // all fields of its table. With star_fields 0, the chosen columns are those in
    // al_sync_schema_fields. The index puts seq last, so the schemas of one level and direction
    // can be read in their running order. In al_sync_version_tables the key is version and table:
    // (1, 40) can be stored once, while (2, 40) puts the same table in another version. The seq
    // columns are neither required nor unique, so readers must cope with nulls and ties.
    execAll(a, {
                   QStringLiteral(
                       "CREATE TABLE al_sync_schemas (id INTEGER PRIMARY KEY, name VARCHAR(100), "
                       "table_id INTEGER NOT NULL, seq INTEGER, schema_type INTEGER NOT NULL, "
                       "import_export INTEGER NOT NULL DEFAULT 1, target_type INTEGER, "
                       "run_type INTEGER, startup INTEGER NOT NULL DEFAULT 0, "
                       "period_type INTEGER, period_count INTEGER, forcedate TIMESTAMP, "
                       "lastsync TIMESTAMP, star_fields INTEGER NOT NULL DEFAULT 1, "
                       "where_condition_sql TEXT, where_condition_title TEXT, "
                       "import_type INTEGER, master_field1 INTEGER, master_field2 INTEGER, "
                       "master_field3 INTEGER)"),
                   QStringLiteral("CREATE INDEX ix_al_sync_schemas_type ON al_sync_schemas "
                                  "(schema_type, import_export, seq)"),
                   QStringLiteral("CREATE TABLE al_sync_versions (id INTEGER PRIMARY KEY, "
                                  "name VARCHAR(100), verdate TIMESTAMP)"),
                   QStringLiteral(
                       "CREATE TABLE al_sync_version_tables (sync_id INTEGER NOT NULL, "
                       "table_id INTEGER NOT NULL, seq INTEGER, PRIMARY KEY (sync_id, table_id))"),
               });
    // The ids of schemas and versions name a sequence, ALSYNCSCHEMAS and SYNCVERSION, because
    // their columns are created without the dialect's identity clause. The version tables need
    // none, as their key is made of two existing ids. The three master fields hold numbers from
    // al_fields.id, not column names, and each may be null. TEXT columns are described as memo,
    // without a length.
    describeTables(a, {{1270,
                        u"al_sync_schemas",
                        u"شماي بروز رساني",
                        {{u"id", u"كد", u"int", 0, u"", false, false, u"ALSYNCSCHEMAS"},
                         {u"name", u"نام", u"string", 100, u"", true},
                         {u"table_id", u"جدول", u"int", 0, u"al_tables.id"},
                         {u"seq", u"ترتيب", u"int"},
                         {u"schema_type", u"سطح", u"int"},
                         {u"import_export", u"جهت", u"int"},
                         {u"target_type", u"نوع پايگاه داده مقصد", u"int"},
                         {u"run_type", u"نحوه اجراي زمانبندي", u"int"},
                         {u"startup", u"اجرا هنگام ورود سيستم", u"bit"},
                         {u"period_type", u"دوره زماني", u"int"},
                         {u"period_count", u"تعداد دوره", u"int"},
                         {u"forcedate", u"تاريخ اجباري بروز رساني", u"datetime"},
                         {u"lastsync", u"آخرين بروز رساني", u"datetime"},
                         {u"star_fields", u"همه فيلدها", u"bit"},
                         {u"where_condition_sql", u"شرط", u"memo"},
                         {u"where_condition_title", u"عنوان شرط", u"memo"},
                         {u"import_type", u"نوع بروز رساني", u"int"},
                         {u"master_field1", u"فيلد اول", u"int", 0, u"al_fields.id"},
                         {u"master_field2", u"فيلد دوم", u"int", 0, u"al_fields.id"},
                         {u"master_field3", u"فيلد سوم", u"int", 0, u"al_fields.id"}}},
                       {1271,
                        u"al_sync_versions",
                        u"نسخه هاي اطلاعات",
                        {{u"id", u"كد", u"int", 0, u"", false, false, u"SYNCVERSION"},
                         {u"name", u"نام", u"string", 100, u"", true},
                         {u"verdate", u"تاريخ", u"datetime"}}},
                       {1272,
                        u"al_sync_version_tables",
                        u"جداول نسخه هاي اطلاعات",
                        {{u"sync_id", u"نسخه", u"int", 0, u"al_sync_versions.id", true},
                         {u"table_id", u"جدول", u"int", 0, u"al_tables.id", true},
                         {u"seq", u"ترتيب", u"int"}}}});
}

} // namespace server
