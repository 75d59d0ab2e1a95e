/*
 * Builds the tables of two rule families and describes them in the data dictionary. In the first,
 * a unit class owns bands, a band owns staff rows, and a class also has its own chart of teaching
 * groups. The second is a pair of hour rule tables that share most of their columns, one of which
 * has a table of extra conditions. Shared columns come from the helpers at the top, once as SQL
 * text and once as dictionary fields, and the two forms must stay in step. No foreign keys are
 * declared, so the links between tables exist only as column values and dictionary references.
 */
#include "db/connection.h"
#include "server/schema/dictionary_rows.h"
#include "server/schema/schema.h"
#include "server/schema/upgrades.h"

namespace server
{

namespace
{

// Field descriptions used by more than one table below. Changing one changes the dictionary entry
// of each table that includes it.
const DictField kLastUser{u"lastuser", u"آخرين كاربر", u"int", 0, u"al_users.id"};
const DictField kLastChange{u"lastchangedate", u"آخرين تغيير", u"datetime"};
// States are referred to by p_states.id but regions by b_regions.code, so a region_id holds the
// region's code and must be joined on that column.
const DictField kState{u"state_id", u"استان", u"int", 0, u"p_states.id"};
const DictField kRegion{u"region_id", u"منطقه", u"int", 0, u"b_regions.code"};
// The unit condition is kept twice, as orgusertext and as orgsqltext. The length 1000 repeats the
// VARCHAR(1000) of both columns in the tables below.
const DictField kOrgUser{u"orgusertext", u"شرط واحد سازماني", u"string", 1000};
const DictField kOrgSql{u"orgsqltext", u"شرط واحد سازماني (SQL)", u"string", 1000};

// Builds the dictionary fields common to b_samandehi and b_samandehi_setad. The sequence name
// applies to the id field alone and is empty for a table whose ids are not drawn from a sequence.
// Both callers pass string literals, which live as long as the program.
QList<DictField> ruleFields(const char16_t* sequence)
{
    // These are 19 fields: id and the 18 columns of ruleColumns, in the same order. The region is
    // written out here instead of using kRegion because its title differs; the reference is the
    // same.
    return {{u"id", u"شماره", u"int", 0, u"", false, false, sequence},
            {u"grp", u"گروه ابلاغ", u"int"},
            {u"hours", u"تعداد ساعت", u"int"},
            {u"number_employees", u"تعداد پرسنل", u"int"},
            {u"post_id", u"پست", u"int", 0, u"al_organ_posts.id"},
            {u"train_group_id", u"کدگروه تدريس", u"int", 0, u"al_train_groups.id"},
            {u"fromdate", u"اعتبار از تاريخ", u"datetime"},
            {u"thrudate", u"تا تاريخ", u"datetime"},
            {u"title", u"عنوان", u"string", 200, u"", true},
            kState,
            {u"region_id", u"ناحيه", u"int", 0, u"b_regions.code"},
            {u"educational", u"آموزشي", u"bit"},
            {u"hour_type", u"مبنا", u"int"},
            {u"hour_type_zarib", u"با ضريب", u"float"},
            {u"vahed", u"نوع نياز", u"int"},
            kOrgUser,
            kOrgSql,
            kLastUser,
            kLastChange};
}

// Gives the SQL for the columns that follow id in both rule tables. The id is left out because its
// type differs: INTEGER in b_samandehi and BIGINT in b_samandehi_setad.
QString ruleColumns()
{
    // A column added here also needs an entry in ruleFields, or the tables will have a column that
    // the dictionary does not describe. The text must not end with a comma, since b_samandehi
    // closes its bracket right after it.
    return QStringLiteral(
        "grp INTEGER, hours INTEGER, number_employees INTEGER, post_id INTEGER, "
        "train_group_id INTEGER, fromdate TIMESTAMP, thrudate TIMESTAMP, title VARCHAR(200), "
        "state_id INTEGER, region_id INTEGER, educational INTEGER, hour_type INTEGER, "
        "hour_type_zarib DOUBLE PRECISION, vahed INTEGER, orgusertext VARCHAR(1000), "
        "orgsqltext VARCHAR(1000), lastuser INTEGER, lastchangedate TIMESTAMP");
}

} // namespace

// The rules the need run reads: unit classes with their bands, staff distributions and
// teaching-group charts, and the organising hour rules of the region and of the central site.
void upgrade220NeedRules(db::Connection& a)
{
    // Only b_samandehi_cond numbers its own rows this way. The other tables with an id declare it
    // as a plain primary key.
    const QString id = a.dialect().identityKey();
    // The link runs from b_classifies through classifies_id to b_classify_details, and from there
    // through classifiy_detail_id to b_classify_hrs. The spelling classifiy_detail_id is the real
    // column name and has to be used in queries. The index on bands is not unique, so one class
    // can have many bands for the same channel. The chart's key is class and child, which gives a
    // child one parent per class: after (3, 10, 2), a row (3, 10, 5) is refused, but (4, 10, 5) is
    // accepted.
    execAll(
        a,
        {
            QStringLiteral(
                "CREATE TABLE b_classifies (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(200), "
                "state_id INTEGER, region_id INTEGER, from_date TIMESTAMP, to_date TIMESTAMP, "
                "section_id INTEGER, org_type_id INTEGER, organ_type_id INTEGER, "
                "address_type_id INTEGER, sex_id INTEGER, status_id INTEGER, "
                "owner_type_id INTEGER, minostry_type_id INTEGER, orgusertext VARCHAR(1000), "
                "orgsqltext VARCHAR(1000), lastuser INTEGER, lastchangedate TIMESTAMP)"),
            QStringLiteral("CREATE TABLE b_classify_channels (id INTEGER NOT NULL PRIMARY KEY, "
                           "name VARCHAR(200) NOT NULL)"),
            QStringLiteral("CREATE TABLE b_classify_details (id INTEGER NOT NULL PRIMARY KEY, "
                           "classifies_id INTEGER NOT NULL, channel_id INTEGER NOT NULL, "
                           "priority INTEGER, to_count INTEGER, lastuser INTEGER, "
                           "lastchangedate TIMESTAMP)"),
            QStringLiteral("CREATE INDEX ix_b_classify_details ON b_classify_details "
                           "(classifies_id, channel_id)"),
            QStringLiteral("CREATE TABLE b_classify_hrs (id INTEGER NOT NULL PRIMARY KEY, "
                           "classifiy_detail_id INTEGER NOT NULL, grp INTEGER, post_id INTEGER, "
                           "train_group_id INTEGER, cnt INTEGER, hours NUMERIC(10,2), "
                           "org_condition VARCHAR(200), lastuser INTEGER, "
                           "lastchangedate TIMESTAMP)"),
            QStringLiteral("CREATE INDEX ix_b_classify_hrs ON b_classify_hrs "
                           "(classifiy_detail_id)"),
            QStringLiteral("CREATE TABLE al_train_groups_chart (classifies_id INTEGER NOT NULL, "
                           "child_traingroupsid INTEGER NOT NULL, parent_traingroupsid INTEGER "
                           "NOT NULL, PRIMARY KEY (classifies_id, child_traingroupsid))"),
            QStringLiteral("CREATE TABLE b_samandehi (id INTEGER NOT NULL PRIMARY KEY, %1)")
                .arg(ruleColumns()),
            QStringLiteral("CREATE TABLE b_samandehi_cond (id %1, samandehi_id INTEGER NOT NULL, "
                           "course_id INTEGER, field_id INTEGER, grade_id INTEGER)")
                .arg(id),
            QStringLiteral("CREATE INDEX ix_b_samandehi_cond ON b_samandehi_cond (samandehi_id)"),
            QStringLiteral("CREATE TABLE b_samandehi_setad (id BIGINT NOT NULL PRIMARY KEY, %1, "
                           "mojavez_no VARCHAR(200), mojavez_date TIMESTAMP)")
                .arg(ruleColumns()),
        });
    // The channels the classification understands (what a band's upper bound counts).
    a.exec(
        QStringLiteral("INSERT INTO b_classify_channels (id, name) VALUES (1, ?), (2, ?), (3, ?)"),
        {QStringLiteral("تعداد دانش آموز"), QStringLiteral("تعداد کلاس"),
         QStringLiteral("تعداد اتاق کلاس")});
    // The sequences BCLASSIFY, BCLASSIFYDT, BCLASSIFYHRS and SAMANDEHI (named by the id
    // columns below) start at their first use, as every sequence does.

    DictTable classes{1220,
                      u"b_classifies",
                      u"طبقات واحدهاي سازماني",
                      {{u"id", u"شماره", u"int", 0, u"", false, false, u"BCLASSIFY"},
                       {u"name", u"نام", u"string", 200, u"", true},
                       kState,
                       kRegion,
                       {u"from_date", u"از تاريخ", u"datetime"},
                       {u"to_date", u"تا تاريخ", u"datetime"},
                       {u"section_id", u"مقطع", u"int", 0, u"al_sections.id"},
                       {u"org_type_id", u"نوع واحد سازماني", u"int", 0, u"b_orgunit_types.id"},
                       {u"organ_type_id", u"نوع اداره", u"int", 0, u"b_school_types.id"},
                       {u"address_type_id", u"محل", u"int", 0, u"b_deploy_types.id"},
                       {u"sex_id", u"جنسيت", u"int", 0, u"b_sex_types.id"},
                       {u"status_id", u"وضعيت", u"int", 0, u"b_school_states.id"},
                       {u"owner_type_id", u"نوع مالکيت", u"int", 0, u"b_ownership_types.id"},
                       {u"minostry_type_id", u"اقليت", u"int", 0, u"b_religions.id"},
                       kOrgUser,
                       kOrgSql,
                       kLastUser,
                       kLastChange}};
    // A band stores an upper bound and an order but no lower bound. What to_count measures depends
    // on channel_id: with channel 1 it is a number of students, with channel 2 a number of
    // classes.
    DictTable bands{1222,
                    u"b_classify_details",
                    u"کرانهاي طبقه واحد",
                    {{u"id", u"شماره", u"int", 0, u"", false, false, u"BCLASSIFYDT"},
                     {u"classifies_id", u"طبقه", u"int", 0, u"b_classifies.id"},
                     {u"channel_id", u"کانال", u"int", 0, u"b_classify_channels.id"},
                     {u"priority", u"ترتيب", u"int"},
                     {u"to_count", u"کران بالا", u"int"},
                     kLastUser,
                     kLastChange}};
    // Staff rows belong to a band and not directly to a class, so finding the class of a row takes
    // a join through b_classify_details. Hours are kept with two decimals, NUMERIC(10,2), hence
    // float here where the rule tables use int.
    DictTable staff{1223,
                    u"b_classify_hrs",
                    u"توزيع نيروي انساني",
                    {{u"id", u"شماره", u"int", 0, u"", false, false, u"BCLASSIFYHRS"},
                     {u"classifiy_detail_id", u"کران", u"int", 0, u"b_classify_details.id"},
                     {u"grp", u"گروه ابلاغ", u"int"},
                     {u"post_id", u"پست", u"int", 0, u"al_organ_posts.id"},
                     {u"train_group_id", u"گروه تدريس", u"int", 0, u"al_train_groups.id"},
                     {u"cnt", u"تعداد", u"int"},
                     {u"hours", u"ساعت", u"float"},
                     {u"org_condition", u"شرط واحد سازماني", u"string", 200},
                     kLastUser,
                     kLastChange}};
    // Child and parent both refer to al_train_groups.id, so the chart arranges existing groups
    // into a tree for each class and holds no names of its own. There is no id field because the
    // key is made of two columns.
    DictTable chart{
        1224,
        u"al_train_groups_chart",
        u"چارت گروه تدريس",
        {{u"classifies_id", u"طبقه", u"int", 0, u"b_classifies.id"},
         {u"child_traingroupsid", u"گروه تدريس", u"int", 0, u"al_train_groups.id", true},
         {u"parent_traingroupsid", u"گروه بالاتر", u"int", 0, u"al_train_groups.id"}}};
    // Conditions in b_samandehi_cond point at these rows through samandehi_id; the setad table has
    // no such conditions table here.
    DictTable rules{1225, u"b_samandehi", u"قوانين ساماندهي", ruleFields(u"SAMANDEHI")};
    // The empty sequence name means that the dictionary gives no source for new ids of this table.
    DictTable setad{1227, u"b_samandehi_setad", u"قوانين ساماندهي منطقه اي", ruleFields(u"")};
    // The two permit columns exist in b_samandehi_setad only. They are added to this table's own
    // list, since ruleFields builds a new one on each call, so the entry for b_samandehi keeps its
    // 19 fields and this one ends with 21.
    setad.fields << DictField{u"mojavez_no", u"شماره مجوز", u"string", 200}
                 << DictField{u"mojavez_date", u"تاريخ مجوز", u"datetime"};
    // The list copies the entries prepared above, so changes to them must be made before this
    // point. The channel table has just an id and a name, and codeListTable builds its entry.
    // Numbers run from 1220 to 1227 without a gap and must stay unique, whatever the order in the
    // list.
    describeTables(a, {classes,
                       codeListTable(1221, u"b_classify_channels", u"کانالهاي طبقه بندي", u"کانال"),
                       bands,
                       staff,
                       chart,
                       rules,
                       {1226,
                        u"b_samandehi_cond",
                        u"شرط قوانين ساماندهي",
                        {{u"id", u"شماره", u"LongInt"},
                         {u"samandehi_id", u"قانون", u"int", 0, u"b_samandehi.id"},
                         {u"course_id", u"درس", u"int", 0, u"al_courses.id"},
                         {u"field_id", u"رشته", u"int", 0, u"al_course_fields.id"},
                         {u"grade_id", u"پايه", u"int", 0, u"al_grades.id"}}},
                       setad});
}

} // namespace server
