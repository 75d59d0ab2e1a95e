/*
 * Fills al_tables and al_fields from a fixed list held in memory. buildDictionaryDemoData walks
 * that list once, writing a table's row and then a row for each of its columns. Field ids are
 * computed with fieldId instead of being read back from the database, so a column can name its
 * master before the master's own row exists: b_regions (2) comes first in the list and points at
 * b_region_types (906). Zero sizes, zero masters and empty sequence names are markers for "not
 * given", and textOrNull and intOrNull turn them into SQL NULL on the way out.
 */
#include "server/demo_data_dictionary.h"

#include "db/connection.h"

namespace server
{

namespace
{

// Filled by position in the list below, so the order of the members matters: an entry that needs a
// late member has to spell out the ones before it, and those left off the end keep their defaults.
struct FieldDesc {
    // The three text pointers refer to string literals, which live as long as the program, so
    // copying a descriptor never leaves a dangling pointer.
    const char16_t* name;
    const char16_t* title;
    const char16_t* type;
    // Given for the string columns of the list; the other types leave it at 0, which is stored as
    // NULL.
    int size = 0;
    int master = 0; // al_fields.id of the master key column
    // Not exclusive within a table: al_users sets it on both usercode and name, while link tables
    // such as al_usersroles set it on no column.
    bool identifier = false;
    bool hidden = false;
    // Set only on the id columns of al_users, al_usersroles and al_units; empty is stored as NULL.
    const char16_t* sequence = u"";
};

// One table with its columns in order. The order is part of the data, because a column's place
// decides its al_fields id.
struct TableDesc {
    // Goes into al_tables.id and is also the base of the field ids, so changing it moves the ids
    // of all the table's columns and breaks masters that name the old number.
    int id;
    const char16_t* name;
    const char16_t* title;
    bool isReport;
    QList<FieldDesc> fields;
};

// Field ids are the table id times 100 plus the column's position, so masters can be named.
constexpr int fieldId(int table, int position)
{
    // fieldId(906, 1) is 90601 and fieldId(2, 1) is 201. Positions start at 1 and must stay below
    // 100: position 101 of table 2 would be 301, the id of the first column of table 3.
    return table * 100 + position;
}

// The masters named in this list all use position 1, so a referenced table must keep its key
// column first. Putting a new column ahead of others shifts the ids of those behind it; appending
// at the end leaves the existing ids alone.
const QList<TableDesc>& tables()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and later calls cost nothing.
    static const QList<TableDesc> list = {
        {2,
         u"b_regions",
         u"مناطق",
         true,
         {{u"code", u"كد منطقه", u"int"},
          {u"name", u"نام منطقه", u"string", 200, 0, true},
          {u"region_type_id", u"نوع منطقه", u"int", 0, fieldId(906, 1)},
          {u"state_id", u"استان", u"int", 0, fieldId(73, 1)},
          {u"lastuser", u"آخرين كاربر", u"int"},
          {u"lastchangedate", u"تاريخ آخرين تغيير", u"datetime"}}},
        {36,
         u"al_education_years",
         u"سالهاي تحصيلي",
         true,
         {{u"id", u"كد", u"int"},
          {u"name", u"سال تحصيلي", u"string", 100, 0, true},
          {u"item_id", u"سال", u"int"}}},
        {73,
         u"p_states",
         u"استانها",
         true,
         {{u"id", u"كد", u"int"}, {u"name", u"نام استان", u"string", 200, 0, true}}},
        {901,
         u"al_tables",
         u"جداول سيستم",
         false,
         {{u"id", u"شماره", u"int"},
          {u"table_name", u"نام جدول", u"string", 128},
          {u"table_title", u"عنوان جدول", u"string", 200, 0, true},
          {u"description", u"توضيحات", u"memo"},
          {u"tovra", u"جدول سيستم", u"bit"},
          {u"personneli", u"پرسنلي", u"bit"},
          {u"isreport", u"گزارش", u"bit"}}},
        {902,
         u"al_fields",
         u"فيلدهاي جداول",
         false,
         {{u"id", u"شماره", u"int"},
          {u"table_id", u"جدول", u"int", 0, fieldId(901, 1)},
          {u"field_name", u"نام فيلد", u"string", 128},
          {u"field_title", u"عنوان فيلد", u"string", 200, 0, true},
          {u"description", u"توضيحات", u"string", 1000},
          {u"datatype", u"نوع داده", u"string", 20},
          {u"field_size", u"اندازه", u"int"},
          {u"hidden", u"مخفي", u"bit"},
          {u"sequencename", u"نام شمارنده", u"string", 100},
          {u"masterfield", u"فيلد اصلي", u"int", 0, fieldId(902, 1)},
          {u"identifier", u"شناسه", u"bit"}}},
        {903,
         u"al_parameters",
         u"پارامترهاي سيستم",
         false,
         {{u"paramname", u"نام پارامتر", u"string", 100, 0, true},
          {u"paramvalue", u"مقدار", u"string", 4000}}},
        {904,
         u"al_parameter_details",
         u"جزئيات پارامترها",
         false,
         {{u"id", u"شماره", u"int"},
          {u"paramname_detail", u"نام پارامتر", u"string", 100, 0, true},
          {u"paramvalue_detail", u"مقدار", u"string", 4000},
          {u"region_id", u"منطقه", u"int", 0, fieldId(2, 1)},
          {u"year_id", u"سال تحصيلي", u"int", 0, fieldId(36, 1)}}},
        {905,
         u"al_seqs",
         u"شمارنده ها",
         false,
         {{u"seqname", u"نام شمارنده", u"string", 100, 0, true},
          {u"nextval", u"مقدار بعدي", u"LongInt"}}},
        {906,
         u"b_region_types",
         u"انواع منطقه",
         true,
         {{u"id", u"كد", u"int"},
          {u"name", u"نوع منطقه", u"string", 200, 0, true},
          {u"kolu", u"كل", u"bit"}}},
        {907,
         u"b_statistic_types",
         u"دوره هاي آماري",
         true,
         {{u"id", u"كد", u"int"}, {u"name", u"دوره آماري", u"string", 200, 0, true}}},
        {908,
         u"al_systems",
         u"سيستمها",
         false,
         {{u"id", u"كد", u"int"}, {u"name", u"نام سيستم", u"string", 200, 0, true}}},
        {909,
         u"al_users",
         u"كاربران",
         false,
         {{u"id", u"شماره", u"int", 0, 0, false, false, u"USERS"},
          {u"usercode", u"كد كاربري", u"string", 50, 0, true},
          {u"name", u"نام كاربر", u"string", 200, 0, true},
          {u"must_change_password", u"تغيير رمز", u"bit"},
          {u"state_id", u"استان", u"int", 0, fieldId(73, 1)},
          {u"region_id", u"منطقه", u"int", 0, fieldId(2, 1)},
          {u"lastuser", u"آخرين كاربر", u"int"},
          {u"lastchangedate", u"تاريخ آخرين تغيير", u"datetime"}}},
        {910,
         u"al_roles",
         u"نقشها",
         false,
         {{u"id", u"شماره", u"int"},
          {u"code", u"كد نقش", u"string", 50},
          {u"name", u"نام نقش", u"string", 200, 0, true},
          {u"description", u"توضيحات", u"string", 500},
          {u"system_id", u"سيستم", u"int", 0, fieldId(908, 1)}}},
        {911,
         u"al_usersroles",
         u"نقشهاي كاربران",
         false,
         {{u"id", u"شماره", u"int", 0, 0, false, false, u"USERSROLES"},
          {u"user_id", u"كاربر", u"int", 0, fieldId(909, 1)},
          {u"role_id", u"نقش", u"int", 0, fieldId(910, 1)}}},
        {912,
         u"al_units",
         u"عناصر دسترسي",
         false,
         {{u"id", u"شماره", u"int", 0, 0, false, false, u"UNITS"},
          {u"code", u"كد عنصر", u"int"},
          {u"name", u"نام عنصر", u"string", 400, 0, true},
          {u"description", u"توضيحات", u"string", 1000},
          {u"parent_id", u"عنصر بالاتر", u"int", 0, fieldId(912, 1)},
          {u"system_id", u"سيستم", u"int", 0, fieldId(908, 1)},
          {u"ost_id", u"استان", u"int"}}},
        {913,
         u"al_rolesunits",
         u"دسترسي نقشها",
         false,
         {{u"id", u"شماره", u"int"},
          {u"role_id", u"نقش", u"int", 0, fieldId(910, 1)},
          {u"unit_id", u"عنصر دسترسي", u"int", 0, fieldId(912, 1)},
          {u"hasaccess", u"دسترسي", u"int"}}},
        {914,
         u"al_user_regions",
         u"مناطق كاربران",
         false,
         {{u"id", u"شماره", u"int"},
          {u"user_id", u"كاربر", u"int", 0, fieldId(909, 1)},
          {u"region_id", u"منطقه", u"int", 0, fieldId(2, 1)}}},
        {915,
         u"al_onlineuser",
         u"كاربران فعال",
         false,
         {{u"id", u"شماره", u"int"},
          {u"computername", u"نام رايانه", u"string", 200, 0, true},
          {u"port", u"درگاه", u"string", 50},
          {u"username", u"نام كاربر", u"string", 200, 0, true},
          {u"today", u"زمان ورود", u"datetime"}}},
        {916,
         u"al_logs",
         u"رويدادها",
         false,
         {{u"id", u"شماره", u"int"},
          {u"type", u"نوع رويداد", u"string", 50},
          {u"userid", u"كاربر", u"int", 0, fieldId(909, 1)},
          {u"systemid", u"سيستم", u"int", 0, fieldId(908, 1)},
          {u"logdate", u"تاريخ", u"datetime"},
          {u"target", u"شرح", u"string", 400, 0, true},
          {u"online", u"برخط", u"bit"},
          {u"region_id", u"منطقه", u"int", 0, fieldId(2, 1)}}},
    };
    return list;
}

// Gives NULL for empty text, so that a column without a sequence is told apart from one with a
// name.
QVariant textOrNull(const char16_t* text)
{
    // Without a length argument the text is read up to its terminating zero, so the pointer must
    // refer to a terminated literal.
    const QString s = QString::fromUtf16(text);
    // The null value still carries the string type, so a binding that looks at the type sees text
    // and not an untyped value.
    return s.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s);
}

// Zero stands for "none" here, so a real 0 can't be stored through this function. That suits its
// two uses: a size of 0 means no length, and computed field ids are above 0.
QVariant intOrNull(int value)
{
    return value ? QVariant(value) : QVariant(QMetaType(QMetaType::Int));
}

} // namespace

// Uses plain INSERTs with fixed ids and doesn't look for existing rows, so it expects a dictionary
// that lacks these tables. It opens no transaction of its own.
void buildDictionaryDemoData(db::Connection& a)
{
    for (const TableDesc& t : tables()) {
        // Each table of the list gets tovra 1 and personneli 0; only the isreport flag varies with
        // the entry.
        a.exec(QStringLiteral("INSERT INTO al_tables (id, table_name, table_title, tovra, "
                              "personneli, isreport) VALUES (?, ?, ?, 1, 0, ?)"),
               {t.id, QString::fromUtf16(t.name), QString::fromUtf16(t.title), t.isReport ? 1 : 0});
        // The index starts at 0 but positions start at 1, hence i + 1 below: the first column of
        // table 36 gets 3601, the value that fieldId(36, 1) gives to columns naming it as master.
        for (int i = 0; i < t.fields.size(); ++i) {
            const FieldDesc& f = t.fields[i];
            a.exec(QStringLiteral(
                       "INSERT INTO al_fields (id, table_id, field_name, field_title, datatype, "
                       "field_size, hidden, sequencename, masterfield, identifier) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {fieldId(t.id, i + 1), t.id, QString::fromUtf16(f.name),
                    QString::fromUtf16(f.title), QString::fromUtf16(f.type), intOrNull(f.size),
                    f.hidden ? 1 : 0, textOrNull(f.sequence), intOrNull(f.master),
                    f.identifier ? 1 : 0});
        }
    }
}

} // namespace server
