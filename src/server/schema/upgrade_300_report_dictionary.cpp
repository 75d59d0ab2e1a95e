/*
 * Creates three tables and one view that describe report data, then registers all four in the data
 * dictionary. Here tables and fields are identified by name and not by number, so rb_field and
 * rb_join refer to rb_table_personneli through the table name. Renaming a table means changing the
 * name in each of them, since no foreign key carries the change over. The step creates structure
 * only and inserts no report rows.
 */
#include "db/connection.h"
#include "server/schema/dictionary_rows.h"
#include "server/schema/schema.h"
#include "server/schema/upgrades.h"

namespace server
{

// The dictionary of the stored report templates: the tables, fields and joins that templates
// may read, and the field view with its constant flag column.
void upgrade300ReportDictionary(db::Connection& a)
{
    // The view must come after rb_field, which it reads. It lists its columns one by one, so a
    // column added to rb_field later stays out of rb_fields until the view is created again. Its
    // t1 is the constant 'T' on every row and is stored nowhere. The key of rb_join is an ordered
    // pair: (A, B) and (B, A) are two different rows, and each pair in a given order can have one
    // join.
    execAll(a, {
                   QStringLiteral("CREATE TABLE rb_table_personneli (table_name VARCHAR(100) NOT "
                                  "NULL PRIMARY KEY, table_alias VARCHAR(200))"),
                   QStringLiteral(
                       "CREATE TABLE rb_field (table_name VARCHAR(100) NOT NULL, field_name "
                       "VARCHAR(100) NOT NULL, field_alias VARCHAR(200), datatype VARCHAR(20), "
                       "autosearch VARCHAR(1), mandatory VARCHAR(1), searchable VARCHAR(1), "
                       "sortable VARCHAR(1), PRIMARY KEY (table_name, field_name))"),
                   QStringLiteral("CREATE VIEW rb_fields AS SELECT table_name, field_name, "
                                  "field_alias, datatype, autosearch, mandatory, searchable, "
                                  "sortable, 'T' AS t1 FROM rb_field"),
                   QStringLiteral(
                       "CREATE TABLE rb_join (table_name1 VARCHAR(100) NOT NULL, table_name2 "
                       "VARCHAR(100) NOT NULL, join_type VARCHAR(20), field_names1 VARCHAR(400), "
                       "field_names2 VARCHAR(400), operators VARCHAR(100), PRIMARY KEY "
                       "(table_name1, table_name2))"),
               });
    // The four yes/no columns are strings of length 1 here, not bit, to agree with their
    // VARCHAR(1) columns. The view's entry repeats the fields of rb_field and adds t1, so a change
    // to one list usually belongs in the other too. It is also the one entry that passes false
    // after its fields, and its table_name carries no reference.
    describeTables(
        a,
        {{1360,
          u"rb_table_personneli",
          u"جداول فرهنگ گزارش",
          {{u"table_name", u"نام جدول", u"string", 100, u"", true},
           {u"table_alias", u"عنوان جدول", u"string", 200}}},
         {1361,
          u"rb_field",
          u"فيلدهاي فرهنگ گزارش",
          {{u"table_name", u"جدول", u"string", 100, u"rb_table_personneli.table_name"},
           {u"field_name", u"نام فيلد", u"string", 100, u"", true},
           {u"field_alias", u"عنوان فيلد", u"string", 200},
           {u"datatype", u"نوع داده", u"string", 20},
           {u"autosearch", u"جستجوي خودکار", u"string", 1},
           {u"mandatory", u"اجباري", u"string", 1},
           {u"searchable", u"قابل جستجو", u"string", 1},
           {u"sortable", u"قابل انتخاب و مرتب سازي", u"string", 1}}},
         {1362,
          u"rb_join",
          u"ارتباط جداول فرهنگ گزارش",
          {{u"table_name1", u"جدول اول", u"string", 100, u"rb_table_personneli.table_name", true},
           {u"table_name2", u"جدول دوم", u"string", 100, u"rb_table_personneli.table_name", true},
           {u"join_type", u"نوع ارتباط", u"string", 20},
           {u"field_names1", u"فيلدهاي جدول اول", u"string", 400},
           {u"field_names2", u"فيلدهاي جدول دوم", u"string", 400},
           {u"operators", u"عملگرها", u"string", 100}}},
         {1363,
          u"rb_fields",
          u"فيلدهاي فرهنگ گزارش (نمايش)",
          {{u"table_name", u"جدول", u"string", 100},
           {u"field_name", u"نام فيلد", u"string", 100, u"", true},
           {u"field_alias", u"عنوان فيلد", u"string", 200},
           {u"datatype", u"نوع داده", u"string", 20},
           {u"autosearch", u"جستجوي خودکار", u"string", 1},
           {u"mandatory", u"اجباري", u"string", 1},
           {u"searchable", u"قابل جستجو", u"string", 1},
           {u"sortable", u"قابل انتخاب و مرتب سازي", u"string", 1},
           {u"t1", u"ثابت", u"string", 1}},
          false}});
}

} // namespace server
