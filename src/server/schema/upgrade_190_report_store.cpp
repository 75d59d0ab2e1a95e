/*
 * Builds the storage for user-defined reports: a head row in P_RPG, child rows for its tables,
 * aliases, columns, conditions and relations, and the al_RPT tables through which a report can
 * itself be listed as a table. The upgrade runs in dependency order: tables, then the views that
 * read them, then the operator rows, then the dictionary entries, and last the date function and
 * an access unit. Child rows find their report through RPG_ID, with no foreign key declared. Table
 * and column names occur in both the DDL and the dictionary list, so the two have to be changed
 * together.
 */
#include "db/connection.h"
#include "server/common/persian_date.h"
#include "server/schema/dictionary_rows.h"
#include "server/schema/schema.h"
#include "server/schema/upgrades.h"

namespace server
{

namespace
{

// Takes the dialect's key column text and puts it into the seven tables whose rows are numbered
// automatically. P_Operand, al_RPT_tables and al_RPT_fields declare plain primary keys, so whoever
// inserts there must supply the id.
QStringList reportTables(const QString& key)
{
    // The database does not tie child rows to P_RPG, so deleting a report leaves its children
    // behind unless they are deleted as well. The child indexes start with RPG_ID, which suits
    // reading one report's rows in sid, Select_Serial or GroupNO order. Flags and counters such as
    // StoreMode, MaxCount and Levels are 0 when an insert omits them, but Cond and Cond1 to Cond9
    // may be null. Spellings such as RepFromClouse, WhereCluse and Field_Tilte are the real column
    // names and must be repeated exactly in queries.
    return {
        QStringLiteral(
            "CREATE TABLE P_RPG (ID %1, RepNO INTEGER, RepName VARCHAR(400), RepQuery TEXT, "
            "RepFromClouse TEXT, WhereCluse TEXT, OrderByClouse TEXT, SelectClouse TEXT, "
            "joins TEXT, NoBreakRepQuery TEXT, systemid INTEGER, Comment VARCHAR(4000), "
            "IsReportFile INTEGER NOT NULL DEFAULT 0, StoreMode INTEGER NOT NULL DEFAULT 0, "
            "MaxCount INTEGER NOT NULL DEFAULT 0, LastLevelSelect TEXT, LastLevelParam TEXT, "
            "ViewRpgName VARCHAR(128), TagInt INTEGER, TagChar VARCHAR(4000), GrpBy TEXT, "
            "Levels INTEGER NOT NULL DEFAULT 0, SumCounter TEXT, FuncCount INTEGER NOT NULL "
            "DEFAULT 0, Cond1 INTEGER, Cond2 INTEGER, Cond3 INTEGER, Cond4 INTEGER, Cond5 INTEGER, "
            "Cond6 INTEGER, Cond7 INTEGER, Cond8 INTEGER, Cond9 INTEGER, Cond INTEGER, "
            "IsAdvanced INTEGER, SetDistinct INTEGER NOT NULL DEFAULT 0, Region_Id INTEGER, "
            "OwnerID INTEGER, Permission INTEGER, FileReportNO INTEGER, OrderByTitle TEXT, "
            "Print_ID INTEGER)")
            .arg(key),
        QStringLiteral("CREATE INDEX ix_p_rpg_number ON P_RPG (systemid, Region_Id, RepNO)"),
        QStringLiteral("CREATE TABLE P_RPG_Tables (sid %1, RPG_ID INTEGER NOT NULL, "
                       "Table_id INTEGER, Join_Type VARCHAR(50))")
            .arg(key),
        QStringLiteral("CREATE INDEX ix_p_rpg_tables ON P_RPG_Tables (RPG_ID, sid)"),
        QStringLiteral("CREATE TABLE P_RPG_AlTables (sid %1, RPG_ID INTEGER NOT NULL, w INTEGER, "
                       "Tableid INTEGER, AliasName VARCHAR(100), ListNo INTEGER, "
                       "P_RPG_Tables_id INTEGER)")
            .arg(key),
        QStringLiteral("CREATE INDEX ix_p_rpg_altables ON P_RPG_AlTables (RPG_ID, sid)"),
        QStringLiteral(
            "CREATE TABLE P_RPG_Fields (sid %1, RPG_ID INTEGER NOT NULL, Field_ID INTEGER, "
            "Sort VARCHAR(10), SortType VARCHAR(2), Paging INTEGER, Field_Tilte VARCHAR(200), "
            "Field_DataType VARCHAR(10), TableName VARCHAR(100), Select_Serial INTEGER, "
            "TableName_2 VARCHAR(100), fn VARCHAR(20), F_name_2 VARCHAR(100), f_width INTEGER, "
            "GroupNO INTEGER, CalculateF VARCHAR(4000), CalculateL VARCHAR(4000), IsHide INTEGER, "
            "S_Grp VARCHAR(400), F_Func VARCHAR(400), S_Param VARCHAR(400), S_Select TEXT, "
            "FieldLatin VARCHAR(100), TagVarchar VARCHAR(400), FinalSelect TEXT, LevelNO INTEGER, "
            "L_Param VARCHAR(100), TitleFormula VARCHAR(400), Counter INTEGER, "
            "ShowLevel VARCHAR(10), TempTag VARCHAR(200), Select_This_Level TEXT)")
            .arg(key),
        QStringLiteral("CREATE INDEX ix_p_rpg_fields ON P_RPG_Fields (RPG_ID, Select_Serial)"),
        QStringLiteral(
            "CREATE TABLE P_RPG_Condition (sid %1, RPG_ID INTEGER NOT NULL, Field_ID INTEGER, "
            "Operand VARCHAR(2), Condition VARCHAR(1000), DataType VARCHAR(20), "
            "TableName VARCHAR(100), Tbl2_Name VARCHAR(100), Tbl2_Id INTEGER, "
            "Fld2_Name VARCHAR(100), Fld2_ID INTEGER, BoxId INTEGER, BoxId1 INTEGER, "
            "BoxId2 INTEGER, BoxId3 INTEGER, BoxId4 INTEGER, BoxId5 INTEGER, BoxId6 INTEGER, "
            "BoxId7 INTEGER, BoxId8 INTEGER, BoxId9 INTEGER, OpenParan VARCHAR(5), "
            "CloseParan VARCHAR(5), Field_Name VARCHAR(100))")
            .arg(key),
        QStringLiteral("CREATE INDEX ix_p_rpg_condition ON P_RPG_Condition (RPG_ID, sid)"),
        QStringLiteral(
            "CREATE TABLE P_RPG_Condition_Group (SID %1, RPG_ID INTEGER NOT NULL, "
            "Field_ID INTEGER, Operand VARCHAR(2), Condition VARCHAR(1000), DataType VARCHAR(20), "
            "TableName VARCHAR(100), Tbl2_Name VARCHAR(100), Tbl2_Id INTEGER, "
            "Fld2_Name VARCHAR(100), Fld2_ID INTEGER, OpenParan VARCHAR(5), "
            "CloseParan VARCHAR(5), Field_Name VARCHAR(100), GroupNO INTEGER)")
            .arg(key),
        QStringLiteral("CREATE INDEX ix_p_rpg_condition_group ON P_RPG_Condition_Group (RPG_ID, "
                       "GroupNO, SID)"),
        QStringLiteral("CREATE TABLE P_Rpg_Relation (sid %1, RPG_ID INTEGER NOT NULL, "
                       "Field1_id INTEGER, Field2_id INTEGER, Table1Name VARCHAR(100), "
                       "Table2Name VARCHAR(100), Table1_id INTEGER, Table2_id INTEGER)")
            .arg(key),
        QStringLiteral("CREATE INDEX ix_p_rpg_relation ON P_Rpg_Relation (RPG_ID, sid)"),
        QStringLiteral("CREATE TABLE P_Operand (id VARCHAR(2) NOT NULL PRIMARY KEY, "
                       "name VARCHAR(100) NOT NULL, Grp INTEGER NOT NULL DEFAULT 0, "
                       "OP VARCHAR(14))"),
        // Report files: the view of a report listed as a table of the dictionary views.
        QStringLiteral("CREATE TABLE al_RPT_tables (id INTEGER NOT NULL PRIMARY KEY, "
                       "table_id INTEGER NOT NULL, table_name VARCHAR(128) NOT NULL, "
                       "table_title VARCHAR(400), systemid INTEGER)"),
        QStringLiteral("CREATE UNIQUE INDEX ux_al_rpt_tables ON al_RPT_tables (table_id)"),
        QStringLiteral("CREATE TABLE al_RPT_fields (id INTEGER NOT NULL PRIMARY KEY, "
                       "rpt_id INTEGER NOT NULL, table_id INTEGER NOT NULL, "
                       "field_name VARCHAR(128) NOT NULL, field_title VARCHAR(400), "
                       "datatype VARCHAR(20), field_size INTEGER, masterfield INTEGER, "
                       "identifier INTEGER NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE INDEX ix_al_rpt_fields ON al_RPT_fields (table_id, id)"),
    };
}

// Has to run after reportTables, because the views select from P_Operand, al_RPT_tables and
// al_RPT_fields. They also need al_tables and al_fields, which are not created here.
QStringList reportViews()
{
    // A union takes its column names from the first SELECT, so the bare 1 and 0 in the second half
    // of VW_al_tables_Forms become IsReport and personneli. A report file with table_id 5000
    // appears there as id 5000, IsReport 1, personneli 0. UNION ALL removes no duplicates, so a
    // lookup by id finds a single row only while report table ids stay apart from those in
    // al_tables. In v_al_fields the column order must be the same in all four parts, since a union
    // matches columns by position.
    return {
        QStringLiteral("CREATE VIEW VW_P_Operans AS SELECT id, name, Grp, OP FROM P_Operand"),
        QStringLiteral("CREATE VIEW VW_al_tables_Forms AS "
                       "SELECT id, table_name, table_title, 0 AS IsReport, personneli "
                       "FROM al_tables UNION ALL "
                       "SELECT table_id, table_name, table_title, 1, 0 FROM al_RPT_tables"),
        // Rows -1 and -2 stand for computed and condition-group columns, which the designers
        // join to this view when they read a report back.
        QStringLiteral(
            "CREATE VIEW v_al_fields AS "
            "SELECT id, table_id, field_name, field_title, datatype, field_size, masterfield, "
            "identifier FROM al_fields UNION ALL "
            "SELECT id, table_id, field_name, field_title, datatype, field_size, masterfield, "
            "identifier FROM al_RPT_fields UNION ALL "
            "SELECT -1, 0, '', 'فيلد محاسباتي', 'float', 0, NULL, 0 UNION ALL "
            "SELECT -2, 0, '', 'فيلد گروه شرط', 'int', 0, NULL, 0"),
    };
}

// One row of P_Operand, kept as plain pointers to literals and turned into QString when it is
// inserted.
struct Operand {
    // Text, not a number, matching the VARCHAR(2) key and the Operand columns of both condition
    // tables. Sorting by it puts "10" before "2", and an id of three digits would not fit the
    // column.
    const char* id;
    const char16_t* name;
    // 0 for the operators that join with AND and 1 for those that join with OR. Among the
    // comparisons the OR form is the AND id plus 7, so "2" and "9" are both greater-than; from
    // "14" to "21" it is the id plus 2, so "14" and "16" both test for null.
    int grp;
    // SQL text with its leading space, ready to follow a column name. The comparisons "0" to "13"
    // end in an opening quote, so whoever builds the condition has to add the value and the
    // closing quote: " >= '" followed by 10' gives >= '10'. The null tests are complete as they
    // stand, and the list operators expect a list after them. The text must fit the 14 characters
    // of the OP column; " IS NOT NULL" takes 12.
    const char16_t* op;
};

// Comparisons 0-6 join the row before with AND, 7-13 with OR; the others test for null,
// against a list, or against a second column.
const Operand kOperands[] = {
    {"0", u"مساوي", 0, u" = '"},
    {"1", u"مخالف", 0, u" <> '"},
    {"2", u"بزرگتر از", 0, u" > '"},
    {"3", u"بزرگتر يا مساوي", 0, u" >= '"},
    {"4", u"کوچکتر از", 0, u" < '"},
    {"5", u"کوچکتر يا مساوي", 0, u" <= '"},
    {"6", u"شبيه", 0, u" LIKE '"},
    {"7", u"يا مساوي", 1, u" = '"},
    {"8", u"يا مخالف", 1, u" <> '"},
    {"9", u"يا بزرگتر از", 1, u" > '"},
    {"10", u"يا بزرگتر يا مساوي", 1, u" >= '"},
    {"11", u"يا کوچکتر از", 1, u" < '"},
    {"12", u"يا کوچکتر يا مساوي", 1, u" <= '"},
    {"13", u"يا شبيه", 1, u" LIKE '"},
    {"14", u"خالي باشد", 0, u" IS NULL"},
    {"15", u"خالي نباشد", 0, u" IS NOT NULL"},
    {"16", u"يا خالي باشد", 1, u" IS NULL"},
    {"17", u"يا خالي نباشد", 1, u" IS NOT NULL"},
    {"18", u"در ليست", 0, u" IN "},
    {"19", u"خارج از ليست", 0, u" NOT IN "},
    {"20", u"يا در ليست", 1, u" IN "},
    {"21", u"يا خارج از ليست", 1, u" NOT IN "},
    {"28", u" = ستون ", 0, u" = '"},
};

// Returns one entry for each table and view created above. The ten tables take ids 1190 to 1199
// and the three views 1185 to 1187.
QList<DictTable> reportDictionary()
{
    // P_RPG_Condition and P_RPG_Condition_Group share fourteen columns, so one lambda describes
    // both and the flag selects what differs. The key name follows the case used in each CREATE
    // TABLE, SID for the group table and sid for the other.
    const auto condition = [](bool group) {
        QList<DictField> f = {
            {group ? u"SID" : u"sid", u"شناسه", u"LongInt"},
            {u"RPG_ID", u"گزارش", u"int", 0, u"P_RPG.ID"},
            {u"Field_ID", u"فيلد", u"int"},
            {u"Operand", u"عملگر", u"string", 2, u"P_Operand.id"},
            {u"Condition", u"مقدار", u"string", 1000},
            {u"DataType", u"نوع داده", u"string", 20},
            {u"TableName", u"نام پرونده", u"string", 100},
            {u"Tbl2_Name", u"جدول 2", u"string", 100},
            {u"Tbl2_Id", u"كد جدول 2", u"int"},
            {u"Fld2_Name", u"ستون 2", u"string", 100},
            {u"Fld2_ID", u"كد ستون 2", u"int"},
            {u"OpenParan", u"پرانتز باز", u"string", 5},
            {u"CloseParan", u"پرانتز بسته", u"string", 5},
            {u"Field_Name", u"نام لاتين فيلد", u"string", 100},
        };
        // A group condition belongs to one numbered group, so a single GroupNO completes its entry
        // at fifteen fields.
        if (group)
            f.append({u"GroupNO", u"شماره گروه", u"int"});
        else {
            // A plain condition has BoxId and nine numbered boxes instead, which makes twenty-four
            // fields. They are appended at the end here, although the table itself has them before
            // OpenParan.
            f.append({u"BoxId", u"علامت", u"int"});
            // Names and titles are parallel arrays: position i of one belongs to position i of the
            // other, so both must keep the same order and length.
            static const char16_t* boxes[] = {u"BoxId1", u"BoxId2", u"BoxId3", u"BoxId4", u"BoxId5",
                                              u"BoxId6", u"BoxId7", u"BoxId8", u"BoxId9"};
            static const char16_t* titles[] = {u"گروه 1", u"گروه 2", u"گروه 3",
                                               u"گروه 4", u"گروه 5", u"گروه 6",
                                               u"گروه 7", u"گروه 8", u"گروه 9"};
            // Index 0 yields BoxId1 and index 8 yields BoxId9. The bound is a literal, so another
            // box needs a new entry in both arrays, a higher bound here and a column in the table.
            for (int i = 0; i < 9; ++i)
                f.append({boxes[i], titles[i], u"int"});
        }
        return f;
    };
    // Types follow the DDL: TEXT columns are described as memo, INTEGER ones as int, or as bit
    // where they act as flags, and string sizes repeat the VARCHAR lengths. The id of
    // al_RPT_tables refers to P_RPG.ID, and as it is also the primary key there, a report can be
    // listed as a table once at most. The view entries pass a trailing false that the table
    // entries leave at its default.
    return {
        {1190,
         u"P_RPG",
         u"گزارشات",
         {{u"ID", u"شناسه", u"int"},
          {u"RepNO", u"شماره گزارش", u"int"},
          {u"RepName", u"نام گزارش", u"string", 400, u"", true},
          {u"RepQuery", u"دستور گزارش", u"memo"},
          {u"RepFromClouse", u"بخش FROM", u"memo"},
          {u"WhereCluse", u"بخش WHERE", u"memo"},
          {u"OrderByClouse", u"بخش ORDER BY", u"memo"},
          {u"SelectClouse", u"بخش SELECT", u"memo"},
          {u"joins", u"اتصالها", u"memo"},
          {u"NoBreakRepQuery", u"دستور بدون شکست", u"memo"},
          {u"systemid", u"سيستم", u"int"},
          {u"Comment", u"توضيحات", u"string", 4000},
          {u"IsReportFile", u"فايل گزارش", u"bit"},
          {u"StoreMode", u"نحوه بارگذاري", u"int"},
          {u"MaxCount", u"تعداد در هر بار", u"int"},
          {u"LastLevelSelect", u"دستور سطح آخر", u"memo"},
          {u"LastLevelParam", u"پارامترهاي سطح آخر", u"memo"},
          {u"ViewRpgName", u"نام ديد گزارش", u"string", 128},
          {u"TagInt", u"برچسب عددي", u"int"},
          {u"TagChar", u"برچسب متني", u"string", 4000},
          {u"GrpBy", u"بخش GROUP BY", u"memo"},
          {u"Levels", u"تعداد سطوح", u"int"},
          {u"SumCounter", u"شمارنده جمع", u"memo"},
          {u"FuncCount", u"تعداد توابع", u"int"},
          {u"Cond1", u"شرط 1", u"int"},
          {u"Cond2", u"شرط 2", u"int"},
          {u"Cond3", u"شرط 3", u"int"},
          {u"Cond4", u"شرط 4", u"int"},
          {u"Cond5", u"شرط 5", u"int"},
          {u"Cond6", u"شرط 6", u"int"},
          {u"Cond7", u"شرط 7", u"int"},
          {u"Cond8", u"شرط 8", u"int"},
          {u"Cond9", u"شرط 9", u"int"},
          {u"Cond", u"نحوه ترکيب گروهها", u"int"},
          {u"IsAdvanced", u"گزارش استاندارد", u"int"},
          {u"SetDistinct", u"بدون تکرار", u"bit"},
          {u"Region_Id", u"منطقه", u"int"},
          {u"OwnerID", u"مالک", u"int", 0, u"al_users.id"},
          {u"Permission", u"مجوز", u"int"},
          {u"FileReportNO", u"شماره فايل گزارش", u"int"},
          {u"OrderByTitle", u"عنوان ترتيب", u"memo"},
          {u"Print_ID", u"فرم چاپ", u"int"}}},
        {1191,
         u"P_RPG_Tables",
         u"پرونده هاي گزارش",
         {{u"sid", u"شناسه", u"LongInt"},
          {u"RPG_ID", u"گزارش", u"int", 0, u"P_RPG.ID"},
          {u"Table_id", u"جدول", u"int"},
          {u"Join_Type", u"نوع اتصال", u"string", 50}}},
        {1192,
         u"P_RPG_AlTables",
         u"نامهاي مستعار پرونده هاي گزارش",
         {{u"sid", u"شناسه", u"LongInt"},
          {u"RPG_ID", u"گزارش", u"int", 0, u"P_RPG.ID"},
          {u"w", u"نوع", u"int"},
          {u"Tableid", u"جدول", u"int"},
          {u"AliasName", u"نام مستعار", u"string", 100, u"", true},
          {u"ListNo", u"رديف", u"int"},
          {u"P_RPG_Tables_id", u"پرونده گزارش", u"LongInt", 0, u"P_RPG_Tables.sid"}}},
        {1193,
         u"P_RPG_Fields",
         u"ستونهاي گزارش",
         {{u"sid", u"شناسه", u"LongInt"},
          {u"RPG_ID", u"گزارش", u"int", 0, u"P_RPG.ID"},
          {u"Field_ID", u"فيلد", u"int"},
          {u"Sort", u"ترتيب", u"string", 10},
          {u"SortType", u"نوع ترتيب", u"string", 2},
          {u"Paging", u"دسته بندي", u"int"},
          {u"Field_Tilte", u"عنوان اطلاعات", u"string", 200, u"", true},
          {u"Field_DataType", u"نوع نمايش", u"string", 10},
          {u"TableName", u"نام پرونده", u"string", 100},
          {u"Select_Serial", u"رديف", u"int"},
          {u"TableName_2", u"پرونده اصلي", u"string", 100},
          {u"fn", u"تابع", u"string", 20},
          {u"F_name_2", u"فيلد شرح", u"string", 100},
          {u"f_width", u"عرض", u"int"},
          {u"GroupNO", u"گروه شرط", u"int"},
          {u"CalculateF", u"فرمول", u"string", 4000},
          {u"CalculateL", u"فرمول لاتين", u"string", 4000},
          {u"IsHide", u"مخفي", u"bit"},
          {u"S_Grp", u"گروه سطح", u"string", 400},
          {u"F_Func", u"تابع سطح", u"string", 400},
          {u"S_Param", u"پارامتر سطح", u"string", 400},
          {u"S_Select", u"انتخاب سطح", u"memo"},
          {u"FieldLatin", u"نام لاتين فيلد", u"string", 100},
          {u"TagVarchar", u"برچسب", u"string", 400},
          {u"FinalSelect", u"دستور سطح", u"memo"},
          {u"LevelNO", u"شماره سطح", u"int"},
          {u"L_Param", u"پارامتر سطح", u"string", 100},
          {u"TitleFormula", u"عنوان سطح", u"string", 400},
          {u"Counter", u"شمارنده", u"int"},
          {u"ShowLevel", u"سطح", u"string", 10},
          {u"TempTag", u"سطوح جمع", u"string", 200},
          {u"Select_This_Level", u"خلاصه سطح", u"memo"}}},
        {1194, u"P_RPG_Condition", u"شرايط گزارش", condition(false)},
        {1195, u"P_RPG_Condition_Group", u"شرايط گروهي گزارش", condition(true)},
        {1196,
         u"P_Rpg_Relation",
         u"ارتباط پرونده هاي گزارش",
         {{u"sid", u"شناسه", u"LongInt", 0, u"", false, true},
          {u"RPG_ID", u"گزارش", u"int", 0, u"P_RPG.ID"},
          {u"Field1_id", u"فيلد اول", u"int"},
          {u"Field2_id", u"فيلد دوم", u"int"},
          {u"Table1Name", u"پرونده اول", u"string", 100},
          {u"Table2Name", u"پرونده دوم", u"string", 100},
          {u"Table1_id", u"جدول اول", u"int"},
          {u"Table2_id", u"جدول دوم", u"int"}}},
        {1197,
         u"P_Operand",
         u"عملگرهاي شرط گزارش",
         {{u"id", u"کد", u"string", 2},
          {u"name", u"عملگر", u"string", 100, u"", true},
          {u"Grp", u"گروه عملگر", u"int"},
          {u"OP", u"متن عملگر", u"string", 14}}},
        {1198,
         u"al_RPT_tables",
         u"فايلهاي گزارش",
         {{u"id", u"گزارش", u"int", 0, u"P_RPG.ID"},
          {u"table_id", u"شناسه جدول", u"int"},
          {u"table_name", u"نام ديد", u"string", 128},
          {u"table_title", u"عنوان", u"string", 400, u"", true},
          {u"systemid", u"سيستم", u"int"}}},
        {1199,
         u"al_RPT_fields",
         u"ستونهاي فايلهاي گزارش",
         {{u"id", u"شناسه", u"int"},
          {u"rpt_id", u"گزارش", u"int", 0, u"P_RPG.ID"},
          {u"table_id", u"فايل گزارش", u"int"},
          {u"field_name", u"نام ستون", u"string", 128},
          {u"field_title", u"عنوان", u"string", 400, u"", true},
          {u"datatype", u"نوع داده", u"string", 20},
          {u"field_size", u"اندازه", u"int"},
          {u"masterfield", u"فيلد اصلي", u"int"},
          {u"identifier", u"شرح", u"bit"}}},
        {1185,
         u"VW_P_Operans",
         u"عملگرهاي شرط گزارش (ديد)",
         {{u"id", u"کد", u"string", 2},
          {u"name", u"عملگر", u"string", 100, u"", true},
          {u"Grp", u"گروه عملگر", u"int"},
          {u"OP", u"متن عملگر", u"string", 14}},
         false},
        {1186,
         u"VW_al_tables_Forms",
         u"پرونده ها و فايلهاي گزارش",
         {{u"id", u"شناسه جدول", u"int"},
          {u"table_name", u"نام جدول", u"string", 128},
          {u"table_title", u"عنوان", u"string", 400, u"", true},
          {u"IsReport", u"فايل گزارش", u"int"},
          {u"personneli", u"پرسنلي", u"bit"}},
         false},
        {1187,
         u"v_al_fields",
         u"ستونهاي پرونده ها و فايلهاي گزارش",
         {{u"id", u"شناسه", u"int"},
          {u"table_id", u"جدول", u"int"},
          {u"field_name", u"نام ستون", u"string", 128},
          {u"field_title", u"عنوان", u"string", 400, u"", true},
          {u"datatype", u"نوع داده", u"string", 20},
          {u"field_size", u"اندازه", u"int"},
          {u"masterfield", u"فيلد اصلي", u"int"},
          {u"identifier", u"شرح", u"bit"}},
         false},
    };
}

} // namespace

// The report definition store, its operators and dictionary views, the Jalali date function
// and the access unit of reports over every region.
void upgrade190ReportStore(db::Connection& a)
{
    // The statements have no IF NOT EXISTS, so the step expects a database without these tables
    // and fails on one that already has them.
    execAll(a, reportTables(a.dialect().identityKey()));
    execAll(a, reportViews());
    // P_Operand has just been created and is empty, so the rows go in without a check for existing
    // ids; two entries with the same id in the array would break the primary key. The values are
    // bound rather than pasted into the statement because most operator texts contain a single
    // quote, which would end an SQL string literal early.
    for (const Operand& o : kOperands)
        a.exec(QStringLiteral("INSERT INTO P_Operand (id, name, Grp, OP) VALUES (?, ?, ?, ?)"),
               {QString::fromLatin1(o.id), QString::fromUtf16(o.name), o.grp,
                QString::fromUtf16(o.op)});
    // Comes after the tables and views so that every name in the entries already exists.
    describeTables(a, reportDictionary());
    installPersianDate(a);
    // The unit is added just when neither its id nor its code is taken, so a row that already uses
    // 4105 in either column is kept unchanged and no second one is made. A row with code 4105
    // under a different id also prevents the insert. The bound values follow the column list:
    // parent -1, id and code both 4105, then name, description and system 1.
    if (a.query(QStringLiteral("SELECT 1 FROM al_units WHERE id = ? OR code = ?"), {4105, 4105})
            .isEmpty())
        a.exec(QStringLiteral("INSERT INTO al_units (parent_id, id, code, name, description, "
                              "system_id) VALUES (?, ?, ?, ?, ?, ?)"),
               {-1, 4105, 4105, QStringLiteral("گزارش از همه مناطق"),
                QStringLiteral("اجراي گزارشها بدون محدوديت منطقه"), 1});
}

} // namespace server
