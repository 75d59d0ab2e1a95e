/*
 * Sets up the two tables that steer a send: one row per check to run beforehand, and one row per
 * table to carry, with its levels, condition and method. After creating and describing them it
 * stores two checks and two tables as starting rows. Those rows hold names and condition text as
 * plain strings, so the code that reads them must know the same names. The ids are given
 * explicitly, and the step expects that neither table exists yet.
 */
#include "db/connection.h"
#include "server/exchange/send_region.h"
#include "server/schema/dictionary_rows.h"
#include "server/schema/schema.h"

namespace server
{

// The checks run before a send and the tables a send carries to each level of the site, with
// rows that point at the program's own checks and at tables the site keeps.
void upgrade330SendRegion(db::Connection& a)
{
    // In al_sendtable the three level flags default to 0 while online and active default to 1, so
    // a row with just an id and a table name is active but has no level switched on. In
    // al_param_control param_sql may be null: check 10 below names a procedure and check 13 does
    // not, so a reader has to tell them apart by param in that case.
    execAll(a, {
                   QStringLiteral(
                       "CREATE TABLE al_param_control (id INTEGER PRIMARY KEY, param VARCHAR(200), "
                       "param_name VARCHAR(200), param_sql VARCHAR(200), messages_type INTEGER "
                       "NOT NULL DEFAULT 0, active INTEGER NOT NULL DEFAULT 1, systemid INTEGER)"),
                   QStringLiteral(
                       "CREATE TABLE al_sendtable (id INTEGER PRIMARY KEY, tablename VARCHAR(200) "
                       "NOT NULL, description VARCHAR(400), datacenter INTEGER NOT NULL DEFAULT 0, "
                       "state INTEGER NOT NULL DEFAULT 0, setad INTEGER NOT NULL DEFAULT 0, "
                       "online INTEGER NOT NULL DEFAULT 1, offline INTEGER NOT NULL DEFAULT 0, "
                       "active INTEGER NOT NULL DEFAULT 1, updatetype SMALLINT, wherecond "
                       "VARCHAR(2000), datecondition INTEGER NOT NULL DEFAULT 0, datecond "
                       "VARCHAR(500), masterfields1 VARCHAR(50), masterfields2 VARCHAR(50), "
                       "masterfields3 VARCHAR(50), field_that_increase_replicate TEXT, "
                       "replicate_increase VARCHAR(400), sendmethod VARCHAR(100), connect_type "
                       "INTEGER, sync_region_id INTEGER NOT NULL DEFAULT 0)"),
               });
    // Called once both tables exist and before the rows of the checks are inserted.
    installValidateNin(a);
    // The flags are INTEGER columns described as bit. That includes sync_region_id, which despite
    // its name is a yes/no switch and holds no region number. The three masterfields columns hold
    // column names as text, such as 'id' in the rows below. Neither id names a sequence.
    describeTables(a, {{1490,
                        u"al_param_control",
                        u"بررسي هاي پيش از ارسال",
                        {{u"id", u"كد", u"int"},
                         {u"param", u"پارامتر", u"string", 200},
                         {u"param_name", u"عنوان بررسي", u"string", 200, u"", true},
                         {u"param_sql", u"روال بررسي", u"string", 200},
                         {u"messages_type", u"نوع پيام", u"int"},
                         {u"active", u"فعال", u"bit"},
                         {u"systemid", u"سيستم", u"int"}}},
                       {1491,
                        u"al_sendtable",
                        u"جداول ارسالي به سايت",
                        {{u"id", u"كد", u"int"},
                         {u"tablename", u"نام جدول", u"string", 200},
                         {u"description", u"جداول ارسالي", u"string", 400, u"", true},
                         {u"datacenter", u"ارسال به پايگاه", u"bit"},
                         {u"state", u"ارسال به استان", u"bit"},
                         {u"setad", u"ارسال به سايت", u"bit"},
                         {u"online", u"ارسال آنلاين", u"bit"},
                         {u"offline", u"ارسال آفلاين", u"bit"},
                         {u"active", u"فعال", u"bit"},
                         {u"updatetype", u"نوع بروز رساني", u"int"},
                         {u"wherecond", u"شرط", u"memo"},
                         {u"datecondition", u"شرط تاريخ دارد", u"bit"},
                         {u"datecond", u"شرط تاريخ", u"string", 500},
                         {u"masterfields1", u"فيلد كليد اول", u"string", 50},
                         {u"masterfields2", u"فيلد كليد دوم", u"string", 50},
                         {u"masterfields3", u"فيلد كليد سوم", u"string", 50},
                         {u"field_that_increase_replicate", u"فيلدهاي افزايش كد", u"memo"},
                         {u"replicate_increase", u"مقدار افزايش كد", u"string", 400},
                         {u"sendmethod", u"روش ارسال", u"string", 100},
                         {u"connect_type", u"نوع اتصال", u"int"},
                         {u"sync_region_id", u"ثبت كد منطقه", u"bit"}}}});
    // The checks the program has, and the tables the site keeps.
    a.exec(
        QStringLiteral("INSERT INTO al_param_control (id, param, param_name, param_sql, "
                       "messages_type, active, systemid) VALUES (10, 'NATIONALCODE', ?, "
                       "'Stp_CheckNationalCodes', 1, 1, 7), (13, 'CHECKORGREPETITIVE', ?, NULL, "
                       "1, 1, 7)"),
        {QStringLiteral("بررسي كد ملي پرسنل"), QStringLiteral("بررسي كد واحدهاي تكراري در مناطق")});
    // #REGION# and #YEAR# are stored as they stand; they are part of the condition text, not
    // parameters of this statement, and the code that uses the condition has to replace them. Only
    // the two descriptions are bound. Both rows go to all three levels, online and not offline,
    // with id as their key field. They differ in updatetype, 2 for b_orgs and 1 for
    // b_haghtad_allowed, and in sendmethod. Columns left out take their defaults, so datecondition
    // is 0 and the second and third key fields are null.
    a.exec(QStringLiteral(
               "INSERT INTO al_sendtable (id, tablename, description, datacenter, state, setad, "
               "online, offline, active, updatetype, wherecond, masterfields1, sendmethod, "
               "connect_type, sync_region_id) VALUES "
               "(1, 'b_orgs', ?, 1, 1, 1, 1, 0, 1, 2, 'region_id = #REGION#', 'id', 'SendTovra', "
               "1, 1), "
               "(2, 'b_haghtad_allowed', ?, 1, 1, 1, 1, 0, 1, 1, "
               "'region_id = #REGION# and year_id = #YEAR#', 'id', 'ExportDataEx', 1, 1)"),
           {QStringLiteral("واحدهاي سازماني"), QStringLiteral("ساعات مجاز حق التدريس")});
}

} // namespace server
