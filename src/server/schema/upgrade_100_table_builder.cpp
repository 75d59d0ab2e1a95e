/*
 * Creates the two tables that store table designs, one row per designed table in g_table and one
 * per column in g_field, and enters both in the data dictionary. A design is only data here; the
 * designed table itself is not created. Fields belong to their table through g_tableid, while the
 * master and lookup settings hold numbers of dictionary tables and fields. The SQL and the
 * dictionary list repeat the same names, spellings such as g_tablemasterfildid included, so both
 * must change together.
 */
#include "db/connection.h"
#include "server/schema/dictionary_rows.h"
#include "server/schema/schema.h"
#include "server/schema/upgrades.h"

namespace server
{

// The table builder's designs: tables and their fields, with links to the data dictionary.
void upgrade100TableBuilder(db::Connection& a)
{
    // The key clause of a numbered id differs between databases, so the dialect supplies it and
    // arg puts the same text in place of %1 in both CREATE statements.
    const QString id = a.dialect().identityKey();
    // g_table comes first because g_field references it. Deleting a g_table row also deletes its
    // fields through the cascade, which SQLite carries out only on connections with foreign keys
    // switched on. A field inserted with just its g_tableid gets g_fieldisnull 1, g_fieldvisible
    // 1, g_fieldidentity 0 and g_fieldunique 0; an explicit NULL in one of these four is rejected.
    execAll(a,
            {
                QStringLiteral("CREATE TABLE g_table (g_tableid %1, g_tablename VARCHAR(50), "
                               "g_tablecaption VARCHAR(50), g_tablemastertableid INTEGER, "
                               "g_tablemasterfildid INTEGER, g_tabledescription VARCHAR(200))")
                    .arg(id),
                QStringLiteral(
                    "CREATE TABLE g_field (g_fieldid %1, "
                    "g_tableid INTEGER NOT NULL REFERENCES g_table(g_tableid) ON DELETE CASCADE, "
                    "g_fieldname VARCHAR(50), g_fieldcaption VARCHAR(50), "
                    "g_fieldtype VARCHAR(10), g_fieldlength INTEGER, g_fielddigitfloat INTEGER, "
                    "g_fieldlookuptableid INTEGER, g_fieldlookupfieldkeyid INTEGER, "
                    "g_fieldlookupfilednameid INTEGER, g_fieldlookupfieldlist VARCHAR(500), "
                    "g_fieldlookuptablewherecond VARCHAR(1000), "
                    "g_fieldisnull INTEGER NOT NULL DEFAULT 1, g_fieldminvalue VARCHAR(50), "
                    "g_fieldmaxvalue VARCHAR(50), g_fieldcalcformula VARCHAR(2000), "
                    "g_fieldidentity INTEGER NOT NULL DEFAULT 0, g_fieldcolumn INTEGER, "
                    "g_fieldrow INTEGER, g_fieldvisible INTEGER NOT NULL DEFAULT 1, "
                    "g_fieldunique INTEGER NOT NULL DEFAULT 0, g_fieldvalueid INTEGER)")
                    .arg(id),
                QStringLiteral("CREATE INDEX ix_g_field_table ON g_field (g_tableid)"),
            });
    // Only g_field.g_tableid is backed by a database constraint. The links to al_tables and
    // al_fields are declared just here, so a design can keep the number of a dictionary table or
    // field that is gone.
    describeTables(
        a,
        {{990,
          u"g_table",
          u"جداول طراحي شده",
          {{u"g_tableid", u"شماره جدول", u"int"},
           {u"g_tablename", u"نام جدول", u"string", 50, u"", true},
           {u"g_tablecaption", u"عنوان جدول", u"string", 50, u"", true},
           {u"g_tablemastertableid", u"شماره جدول مستر", u"int", 0, u"al_tables.id"},
           {u"g_tablemasterfildid", u"شماره فيلد جدول مستر", u"int", 0, u"al_fields.id"},
           {u"g_tabledescription", u"توضيحات", u"string", 200}}},
         {991,
          u"g_field",
          u"فيلدهاي جداول طراحي شده",
          {{u"g_fieldid", u"شماره فيلد", u"int"},
           {u"g_tableid", u"شماره جدول", u"int", 0, u"g_table.g_tableid"},
           {u"g_fieldname", u"نام فيلد", u"string", 50, u"", true},
           {u"g_fieldcaption", u"عنوان فيلد", u"string", 50, u"", true},
           {u"g_fieldtype", u"نوع", u"string", 10},
           {u"g_fieldlength", u"طول", u"int"},
           {u"g_fielddigitfloat", u"تعداد ارقام اعشار", u"int"},
           {u"g_fieldlookuptableid", u"شماره جدول مستر", u"int", 0, u"al_tables.id"},
           {u"g_fieldlookupfieldkeyid", u"شماره فيلد كليد جدول مستر", u"int", 0, u"al_fields.id"},
           {u"g_fieldlookupfilednameid", u"شماره فيلد نمايشي جدول مستر", u"int", 0,
            u"al_fields.id"},
           {u"g_fieldlookupfieldlist", u"ليست فيلدهاي نمايشي جدول مستر", u"string", 500},
           {u"g_fieldlookuptablewherecond", u"شرط جدول مستر", u"string", 1000},
           {u"g_fieldisnull", u"خالي بودن", u"bit"},
           {u"g_fieldminvalue", u"حداقل مقدار", u"string", 50},
           {u"g_fieldmaxvalue", u"حداكثر مقدار", u"string", 50},
           {u"g_fieldcalcformula", u"فرمول محاسبات", u"string", 2000, u"", false, true},
           {u"g_fieldidentity", u"Identity", u"bit"},
           {u"g_fieldcolumn", u"ستون نمايش", u"int"},
           {u"g_fieldrow", u"رديف نمايش", u"int"},
           {u"g_fieldvisible", u"نمايش", u"bit"},
           {u"g_fieldunique", u"يكتا", u"bit", 0, u"", false, true},
           {u"g_fieldvalueid", u"فيلد", u"int"}}}});
}

} // namespace server
