/*
 * Creates the four tables that hold file layouts and their maps, then writes their dictionary
 * entries. A schema owns ordered fields; a map ties a schema to a dictionary table, and its map
 * fields pair a table field with a schema field. The same columns are therefore stated twice, once
 * as SQL in the upgrade function and once as dictionary rows in layoutTables(), and the two have
 * to be changed together.
 */
#include "db/connection.h"
#include "server/schema/dictionary_rows.h"
#include "server/schema/schema.h"
#include "server/schema/upgrades.h"

namespace server
{

namespace
{

// Dictionary ids of the layout and map tables.
constexpr int kSchemasTable = 940;
// These ids are fixed and stay below 1001, the lowest id nextDictionaryId in the employee types
// step hands out, so generated ids do not run into them.
constexpr int kSchemaFieldsTable = 941;
constexpr int kMapsTable = 942;
constexpr int kMapFieldsTable = 943;

// The string sizes repeat the VARCHAR widths of the SQL below, for example 1000 for formula and
// 2000 for weak_table_name. A "memo" column is a VARCHAR(4000) there, and "int" and "bit" are both
// INTEGER. References are written as "table.column"; those to al_tables and al_fields point into
// the dictionary itself.
const QList<DictTable>& layoutTables()
{
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid for callers.
    static const QList<DictTable> list = {
        {kSchemasTable,
         u"al_import_schemas",
         u"شماهاي ورود و خروج داده",
         {{u"id", u"شماره", u"int", 0, u"", false, false, u"ALSCHEMA"},
          {u"name", u"نام", u"string", 100, u"", true},
          {u"description", u"توضيحات", u"memo"},
          {u"filename", u"نام فايل DAT", u"string", 200},
          {u"import_export", u"ورود يا خروج", u"int"},
          {u"pkfieldname", u"نام فيلد pk براي فيلدهاي آرايه اي", u"string", 50},
          {u"active", u"فعال", u"bit"}}},
        {kSchemaFieldsTable,
         u"al_import_schema_fields",
         u"فيلدهاي شماي ورود و خروج",
         {{u"id", u"شماره", u"int", 0, u"", false, false, u"ALSCHEMAFIELDS"},
          {u"schema_id", u"شماي ورود", u"int", 0, u"al_import_schemas.id"},
          {u"seq", u"ترتيب", u"int"},
          {u"name", u"نام", u"string", 50, u"", true},
          {u"length", u"طول(بايت)", u"int"},
          {u"in_datatype", u"نوع در پايگاه داده", u"int"},
          {u"ex_datatype", u"نوع در فايل", u"int"},
          {u"formula", u"فرمول", u"string", 1000},
          {u"convertdata", u"تبديل codebase بين ايرانسيستم و ويندوز", u"bit"},
          {u"arrlen", u"طول آرايه", u"int"},
          {u"weak_table_name", u"جدول واسطه", u"string", 2000},
          {u"weak_table_pk", u"فيلد کليد", u"string", 50},
          {u"weak_table_value", u"فيلد مقدار", u"string", 50},
          {u"description", u"توضيحات", u"memo"}}},
        {kMapsTable,
         u"al_import_maps",
         u"نگاشتهاي ورود و خروج",
         {{u"id", u"شماره", u"int", 0, u"", false, false, u"ALIMPORTMAPS"},
          {u"name", u"نام", u"string", 50, u"", true},
          {u"schema_id", u"شماي ورود", u"int", 0, u"al_import_schemas.id"},
          {u"table_id", u"جدول", u"int", 0, u"al_tables.id"},
          {u"import_type", u"نوع ورود داده ها", u"int"},
          {u"master_field1", u"فيلد اول", u"int", 0, u"al_fields.id"},
          {u"master_field2", u"فيلد دوم", u"int", 0, u"al_fields.id"},
          {u"master_field3", u"فيلد سوم", u"int", 0, u"al_fields.id"},
          {u"isdefault", u"پيش فرض سيستم پرسنلي", u"bit"},
          {u"condition", u"شرط روي جدول ورودي", u"string", 2000}}},
        {kMapFieldsTable,
         u"al_import_map_fields",
         u"فيلدهاي نگاشت ورود و خروج",
         {{u"id", u"شماره", u"int", 0, u"", false, false, u"ALIMPORTMAPFIELDS"},
          {u"map_id", u"نگاشت", u"int", 0, u"al_import_maps.id"},
          {u"field_id", u"نام فيلد جدول", u"int", 0, u"al_fields.id"},
          {u"schema_field_id", u"نام فيلد شماي ورود", u"int", 0, u"al_import_schema_fields.id"},
          {u"condition", u"شرط", u"string", 200}}},
    };
    return list;
}

} // namespace

// Fixed-record layouts of DAT files and their maps onto tables.
void upgrade070ImportLayouts(db::Connection& a)
{
    // The order matters: al_import_schemas has to exist before the fields and maps that reference
    // it, and al_import_maps before its map fields. Where foreign keys are enforced, deleting a
    // schema removes its fields and deleting a map removes its map fields, but a schema still used
    // by a map cannot be deleted, since that reference has no cascade. The columns table_id,
    // field_id, schema_field_id and master_field1 to master_field3 carry no constraint; their
    // targets are recorded in the dictionary alone. The index on (schema_id, seq) serves reading
    // one schema's fields in sequence.
    execAll(
        a,
        {
            QStringLiteral("CREATE TABLE al_import_schemas (id INTEGER NOT NULL PRIMARY KEY, "
                           "name VARCHAR(100), description VARCHAR(4000), filename VARCHAR(200), "
                           "import_export INTEGER NOT NULL DEFAULT 1, pkfieldname VARCHAR(50), "
                           "active INTEGER NOT NULL DEFAULT 0)"),
            QStringLiteral(
                "CREATE TABLE al_import_schema_fields (id INTEGER NOT NULL PRIMARY KEY, "
                "schema_id INTEGER NOT NULL REFERENCES al_import_schemas(id) ON DELETE CASCADE, "
                "seq INTEGER, name VARCHAR(50), length INTEGER, in_datatype INTEGER, "
                "ex_datatype INTEGER, formula VARCHAR(1000), convertdata INTEGER NOT NULL "
                "DEFAULT 0, arrlen INTEGER, weak_table_name VARCHAR(2000), "
                "weak_table_pk VARCHAR(50), weak_table_value VARCHAR(50), "
                "description VARCHAR(4000))"),
            QStringLiteral("CREATE INDEX ix_al_import_schema_fields_schema ON "
                           "al_import_schema_fields (schema_id, seq)"),
            QStringLiteral(
                "CREATE TABLE al_import_maps (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(50), "
                "schema_id INTEGER REFERENCES al_import_schemas(id), table_id INTEGER, "
                "import_type INTEGER, master_field1 INTEGER, master_field2 INTEGER, "
                "master_field3 INTEGER, isdefault INTEGER NOT NULL DEFAULT 0, "
                "condition VARCHAR(2000))"),
            QStringLiteral(
                "CREATE TABLE al_import_map_fields (id INTEGER NOT NULL PRIMARY KEY, "
                "map_id INTEGER NOT NULL REFERENCES al_import_maps(id) ON DELETE CASCADE, "
                "field_id INTEGER, schema_field_id INTEGER, condition VARCHAR(200))"),
            QStringLiteral(
                "CREATE INDEX ix_al_import_map_fields_map ON al_import_map_fields (map_id)"),
        });
    // Runs after the CREATE statements, so the dictionary rows describe tables that are already
    // there.
    describeTables(a, layoutTables());
}

} // namespace server
