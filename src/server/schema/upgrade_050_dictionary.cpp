/*
 * Builds descriptions of 54 tables and views, with their columns, and passes them to
 * describeTables as one list. Four functions each return a part of that list, put together from
 * shared column constants, the two letter column lists and small helpers for repeated groups. The
 * letter part depends most on this sharing: the same header and row columns are reused for live
 * tables, views and archives, with extra columns put around them and clashing names replaced by
 * renamed(). The lists are built anew on each call, and nothing is written to the database before
 * describeTables is called.
 */
#include "db/connection.h"
#include "server/schema/dictionary_rows.h"
#include "server/schema/letter_dictionary.h"
#include "server/schema/upgrades.h"

namespace server
{

namespace
{

// DictField values go by position: name, title, type, size, then a reference written as
// table.column. An int column gives no size here, so the 0 only fills the fourth place and lets
// the reference reach the fifth; without it the reference would stand where the size belongs. The
// titles of these shared constants spell kaf and yeh with the Arabic code points, so text typed
// with the Persian forms of those letters does not compare equal to them.
const DictField kLastUser{u"lastuser", u"آخرين كاربر", u"int", 0, u"al_users.id"};
// Stops after the type because a datetime needs neither size nor reference; the remaining members
// keep whatever DictField gives them by default.
const DictField kLastChange{u"lastchangedate", u"تاريخ آخرين تغيير", u"datetime"};
// The reference goes to code, not id, because the b_regions entry in foundationTables has code as
// its key column and no id column at all.
const DictField kRegion{u"region_id", u"منطقه", u"int", 0, u"b_regions.code"};
const DictField kState{u"state_id", u"استان", u"int", 0, u"p_states.id"};
const DictField kYear{u"year_id", u"سال تحصيلي", u"int", 0, u"al_education_years.id"};
// LongInt matches the type of p_master_1.f_cod, and the BIGINT that upgrade030Users gives
// al_users.personnel_id. The region, state and year constants are plain int, so don't copy the
// type from them.
const DictField kPerson{u"personnel_id", u"كد پرسنلي", u"LongInt", 0, u"p_master_1.f_cod"};
// LongInt again, to agree with b_orgs.id in orgColumns().
const DictField kOrg{u"org_id", u"كد واحد", u"LongInt", 0, u"b_orgs.id"};
// Letter rows use this constant, but letterHeadColumns() writes its own post_id entry: name, type
// and reference are the same, while the title differs. A change to the reference has to be made in
// both places.
const DictField kPost{u"post_id", u"پست سازماني", u"int", 0, u"al_organ_posts.id"};
const DictField kGroup{u"train_group_id", u"گروه آموزشي", u"int", 0, u"al_train_groups.id"};
// Neither letter list has this column. The joined letter view adds it separately, between the name
// of the unit and the name of the post.
const DictField kSection{u"section_id", u"دوره تحصيلي", u"int", 0, u"al_sections.id"};

// One replacement for renamed(). It holds bare pointers and owns nothing, and renamed() stores two
// of them in the resulting columns, so the texts must live as long as those columns do. String
// literals, as used in letterTables(), meet this because they last for the whole run.
struct Rename {
    const char16_t* from;
    const char16_t* to;
    // There is no way to keep the old title: it is overwritten whenever the name matches. An entry
    // that only wants a new name must repeat the title, as the one for post_date does.
    const char16_t* title;
};

// The columns with some of them under other names and titles, as a view shows them.
QList<DictField> renamed(QList<DictField> columns, const QList<Rename>& renames)
{
    // The list came in by value, so these writes change a private copy and the caller's list can
    // be used again for other tables. Names are compared as QString because == on two char16_t
    // pointers would compare addresses, not text. A rename whose from matches no column is passed
    // over silently, so a misspelt name leaves the clash in place.
    for (DictField& f : columns)
        for (const Rename& r : renames)
            if (QString::fromUtf16(f.name) == QString::fromUtf16(r.from)) {
                // The inner loop goes on after a match, and later renames are compared with the
                // new name. With a to b followed by b to c, column a would end up as c. The lists
                // in letterTables() avoid this, as none of their new names is also an old one.
                f.name = r.to;
                f.title = r.title;
            }
    // Order and length are unchanged, and so are type, size and reference: state_id renamed to
    // dstate_id still refers to p_states.id. Callers rely on the order when they insert by index.
    return columns;
}

} // namespace

// Columns of a letter header without its key, because each user puts different keys in front: the
// live table has id with a sequence name, the archive has id_num and a plain id. It stands outside
// the unnamed namespaces, so other source files can call it too, unlike the helpers around it.
QList<DictField> letterHeadColumns()
{
    // The first place matters: letterTables() puts id ahead of this list and then inserts the
    // person's name at index 2, counting on personnel_id being first here. Moving kPerson would
    // separate the name from the number it belongs to. Columns added here turn up in five entries:
    // the live header, its view with names, the joined view, the header archive and the archive
    // view.
    return {kPerson,
            kYear,
            kRegion,
            kState,
            {u"letterno", u"شماره نامه", u"string", 50},
            {u"letterdate", u"تاريخ نامه", u"datetime"},
            {u"hours", u"ساعات", u"int"},
            {u"mainorg_id", u"واحد اصلي", u"LongInt", 0, u"b_orgs.id"},
            {u"maintrain_field_id", u"رشته اصلي", u"int", 0, u"al_train_fields.id"},
            {u"maintrain_type_id", u"نوع ساعت اصلي", u"int", 0, u"b_train_hour_types.id"},
            {u"maintrain_group_id", u"گروه اصلي", u"int", 0, u"al_train_groups.id"},
            {u"post_id", u"پست ابلاغ", u"int", 0, u"al_organ_posts.id"},
            {u"post_date", u"تاريخ پست", u"datetime"},
            {u"status_id", u"چاپ شده", u"int"},
            {u"isconfirmed", u"تاييد ابلاغ", u"bit"},
            kLastChange,
            kLastUser};
}

// Columns of one letter row without id and hid, which the callers add in the form that suits the
// live table, the joined view or the archive. Like the header list, it can be called from other
// source files.
QList<DictField> letterRowColumns()
{
    // Eight names here also occur in the header list: post_id, hours, state_id, region_id,
    // status_id, isconfirmed, lastchangedate and lastuser. A new column that shares its name with
    // a header column needs a further rename in letterTables(), or the joined view would list that
    // name twice.
    return {kOrg,
            kPost,
            {u"train_field_id", u"رشته تدريس", u"int", 0, u"al_train_fields.id"},
            kGroup,
            {u"train_type_id", u"نوع ساعت تدريس", u"int", 0, u"b_train_hour_types.id"},
            {u"hours", u"ساعت", u"int"},
            {u"start_date", u"شروع", u"datetime"},
            {u"end_date", u"خاتمه", u"datetime"},
            {u"status_in_hokm", u"وضعيت حقوق", u"int", 0, u"b_employee_states.id"},
            {u"status_in_personeli", u"وضعيت در پرسنلي", u"int", 0, u"b_personeli_states.id"},
            {u"status_in_tovra", u"وضعيت در كلوپا", u"int", 0, u"b_tovra_states.id"},
            {u"taraz_group", u"گروه تراز", u"int"},
            {u"grp", u"گروه ابلاغ", u"int"},
            {u"usenorms", u"با نرم", u"bit"},
            {u"state_id", u"استان", u"int", 0, u"p_states.id"},
            kRegion,
            {u"status_id", u"وضعيت رديف", u"int"},
            {u"isconfirmed", u"تاييد شده", u"bit"},
            {u"licensecode", u"كد مجوز كميته", u"string", 50},
            kLastChange,
            kLastUser};
}

namespace
{

// Condition columns that the entries b_signrules and b_signhoursrules have in common. Both place
// them between their own leading columns and the closing lastuser and lastchangedate.
QList<DictField> conditionColumns()
{
    // The conditions come in pairs, the SQL text followed by a text for the user, both with size
    // 1000. The last one, profsqltext, stands alone without a user text, so code that walks this
    // list two by two would run past the end: there are nine columns, not ten.
    return {{u"signsqltext", u"شرط ابلاغ (SQL)", u"string", 1000},
            {u"signusertext", u"شرط ابلاغ", u"string", 1000},
            {u"signdsqltext", u"شرط رديف ابلاغ (SQL)", u"string", 1000},
            {u"signdusertext", u"شرط رديف ابلاغ", u"string", 1000},
            {u"personelsqltext", u"شرط پرسنل (SQL)", u"string", 1000},
            {u"personelusertext", u"شرط پرسنل", u"string", 1000},
            {u"orgsqltext", u"شرط واحد (SQL)", u"string", 1000},
            {u"orgusertext", u"شرط واحد", u"string", 1000},
            {u"profsqltext", u"شرط پست (SQL)", u"string", 1000}};
}

// Columns of b_orgs, made in two steps: a list written out in full, then pairs of columns
// generated from the rooms table below. The result is used by the b_orgs entry in unitTables();
// the search view there has its own short list.
QList<DictField> orgColumns()
{
    // Columns that don't follow the strict count and area pattern are written out here. Some pairs
    // are here as well, such as c_laboratory with a_laboratories, whose names do not share a stem.
    // lastuser and lastchangedate close this first list but not the finished one, since the room
    // columns are appended after them.
    QList<DictField> cols = {
        {u"id", u"كد واحد", u"LongInt"},
        {u"name", u"نام واحد", u"string", 200, u"", true},
        kRegion,
        kState,
        kSection,
        {u"organ_type_id", u"نوع اداره", u"int", 0, u"b_school_types.id"},
        {u"sex_id", u"جنسيت", u"int", 0, u"b_sex_types.id"},
        {u"org_types_id", u"نوع واحد سازماني", u"int"},
        {u"org_code", u"کد فضا", u"LongInt"},
        {u"num_mojavez_taasis", u"شماره مجوز تاسيس", u"string", 50},
        {u"status_id", u"وضعيت", u"int"},
        {u"active", u"داير در صبح آمارگيري", u"bit"},
        {u"shift_id", u"نوبت", u"int", 0, u"b_shift_types.id"},
        {u"two_times_id", u"دو نوبته", u"bit"},
        {u"destroy_types_id", u"سال انحلال", u"int", 0, u"al_education_years.id"},
        {u"destroy_reason", u"علت انحلال", u"int"},
        {u"tajzie", u"اين واحد تجزيه شده است", u"bit"},
        {u"tajzie_region_id", u"منطقه مقصد تجزيه", u"int", 0, u"b_regions.code"},
        {u"tajzie_date", u"تاريخ تجزيه", u"datetime"},
        {u"address", u"نشاني", u"string", 600},
        {u"postal_code", u"كد پستي", u"LongInt"},
        {u"phone", u"تلفن", u"LongInt"},
        {u"code_tell", u"پيش شماره تلفن", u"string", 10},
        {u"fax", u"نمابر", u"LongInt"},
        {u"code_fax", u"پيش شماره نمابر", u"string", 10},
        {u"date_mojavez_taasis", u"تاريخ مجوز تاسيس", u"datetime"},
        {u"found_year", u"سال تاسيس", u"int"},
        {u"generate_year", u"سال ساخت", u"int"},
        {u"building_types_id", u"نوع ساختمان", u"int"},
        {u"owner_types_id", u"نوع مالكيت", u"int"},
        {u"address_type_id", u"محل استقرار", u"int"},
        {u"type_organ", u"نوع واحد", u"int"},
        {u"count_orgs", u"تعداد ساختمانها", u"int"},
        {u"c_floors", u"تعداد طبقات", u"int"},
        {u"toilets", u"تعداد سرويسهاي بهداشتي", u"int"},
        {u"count_guard", u"تعداد نگهبان", u"int"},
        {u"computer_site", u"سايت رايانه", u"int"},
        {u"c_booklibrary", u"تعداد كتابهاي كتابخانه", u"int"},
        {u"a_subgrade", u"مساحت زيربنا", u"int"},
        {u"a_ground", u"مساحت زمين", u"int"},
        {u"a_first_floor", u"مساحت طبقه همكف", u"float"},
        {u"a_greenareas", u"مساحت فضاي سبز", u"float"},
        {u"a_greencampus", u"مساحت محوطه سبز", u"float"},
        {u"a_cropland", u"مساحت زمين زراعي", u"float"},
        {u"a_greenhouse", u"مساحت گلخانه", u"float"},
        {u"c_wells", u"تعداد چاه", u"int"},
        {u"c_greenhouse", u"تعداد گلخانه", u"int"},
        {u"c_light_vehicle", u"تعداد خودروي سبك", u"int"},
        {u"c_heavy_vehicle", u"تعداد خودروي سنگين", u"int"},
        {u"num_light_vehicle", u"شماره خودروهاي سبك", u"string", 100},
        {u"num_heavy_vehicle", u"شماره خودروهاي سنگين", u"string", 100},
        {u"code_secoundorgs", u"كد واحد هم ساختمان", u"string", 500},
        {u"name_secoundorgs", u"نام واحد هم ساختمان", u"string", 500},
        {u"c_laboratory", u"تعداد آزمايشگاه", u"int"},
        {u"a_laboratories", u"مساحت آزمايشگاهها", u"float"},
        {u"c_rooms", u"تعداد كل اتاقها", u"int"},
        {u"a_allrooms", u"مساحت كل اتاقها", u"float"},
        {u"count_sheep", u"تعداد گوسفند", u"int"},
        {u"c_sheep", u"تعداد آغل گوسفند", u"int"},
        {u"a_sheep", u"مساحت آغل گوسفند", u"float"},
        {u"count_cow", u"تعداد گاو", u"int"},
        {u"c_cow", u"تعداد گاوداري", u"int"},
        {u"a_cow", u"مساحت گاوداري", u"float"},
        {u"count_poultry_fleshy", u"تعداد مرغ گوشتي", u"int"},
        {u"c_poultry_fleshy", u"تعداد مرغداري گوشتي", u"int"},
        {u"a_poultry_fleshy", u"مساحت مرغداري گوشتي", u"float"},
        {u"count_poultry_germinal", u"تعداد مرغ تخمگذار", u"int"},
        {u"c_poultry_germinal", u"تعداد مرغداري تخمگذار", u"int"},
        {u"a_poultry_germinal", u"مساحت مرغداري تخمگذار", u"float"},
        {u"count_fish", u"تعداد ماهي", u"int"},
        {u"c_fish", u"تعداد استخر پرورش ماهي", u"int"},
        {u"a_fish", u"مساحت استخر پرورش ماهي", u"float"},
        {u"count_agricultural_vehicles", u"تعداد ماشين آلات كشاورزي", u"int"},
        {u"f_war", u"منطقه جنگي", u"bit"},
        {u"bilingual", u"دو زبانه", u"bit"},
        {u"madares_ghorani", u"مدرسه قرآني", u"bit"},
        {u"outside_of_police", u"خارج از حوزه انتظامي", u"bit"},
        {u"agriculture", u"هكتار زير كشت", u"int"},
        {u"bank_account_no", u"شماره حساب بانكي", u"string", 50},
        {u"bank_branch", u"شعبه بانك", u"string", 100},
        {u"minority_id", u"اقليت ديني", u"int"},
        {u"student_charges", u"شهريه دانش آموز", u"float"},
        {u"central_village", u"روستاي مركزي", u"string", 100},
        {u"nehzat_year_id", u"سال نهضت", u"int", 0, u"al_education_years.id"},
        {u"village_exlusion_degree", u"درجه محروميت روستا", u"int"},
        {u"central_laburatory", u"آزمايشگاه مركزي", u"bit"},
        {u"degree", u"درجه واحد", u"int"},
        {u"code1_id", u"كد تقسيمات كشوري 1", u"LongInt"},
        {u"code2_id", u"كد تقسيمات كشوري 2", u"LongInt"},
        {u"cities_id", u"شهر", u"LongInt"},
        {u"student_count", u"تعداد دانش آموز", u"int"},
        {u"tota_count", u"تعداد كل", u"int"},
        {u"c_orghouses", u"تعداد خانه هاي سازماني", u"int"},
        {u"a_orghouses", u"مساحت خانه هاي سازماني", u"float"},
        {u"c_sleeprooms", u"تعداد خوابگاهها", u"int"},
        {u"a_sleeprooms", u"مساحت خوابگاهها", u"float"},
        {u"c_kh_student", u"دانش آموزان خوابگاهي", u"int"},
        {u"c_sh_student", u"دانش آموزان شبانه روزي", u"int"},
        {u"fulltime_students", u"دانش آموزان تمام وقت", u"int"},
        {u"coop_members", u"اعضاي تعاوني", u"int"},
        {u"shahed_kamtar_nesab", u"شاهد كمتر از نصاب", u"int"},
        {u"f_wth", u"ويژگي 1", u"int"},
        {u"f_mah", u"ويژگي 2", u"int"},
        {u"f_mar", u"ويژگي 3", u"int"},
        {u"f_khl", u"ويژگي 4", u"int"},
        {u"f_ros", u"ويژگي 5", u"int"},
        {u"f_mad", u"ويژگي 6", u"int"},
        {u"f_tej", u"ويژگي 7", u"int"},
        {u"f_ted", u"ويژگي 8", u"int"},
        {u"f_ged", u"ويژگي 9", u"int"},
        {u"f_mmo", u"ويژگي 10", u"int"},
        kLastUser,
        kLastChange,
    };
    // Count and area of each kind of room.
    static const struct {
        // Names and titles are stored whole, not built from a common stem at run time. The fields
        // made from them take these pointers as they are, and a literal stays valid after the
        // function returns, whereas a QString put together in the loop would be gone by then.
        const char16_t* count;
        const char16_t* area;
        const char16_t* countTitle;
        const char16_t* areaTitle;
    } rooms[] = {
        {u"c_classrooms", u"a_classrooms", u"تعداد كلاسها", u"مساحت كلاسها"},
        {u"c_officerooms", u"a_officerooms", u"تعداد اتاقهاي اداري", u"مساحت اتاقهاي اداري"},
        {u"c_sportrooms", u"a_sportrooms", u"تعداد سالنهاي ورزشي", u"مساحت سالنهاي ورزشي"},
        {u"c_cages", u"a_cages", u"تعداد كارگاهها", u"مساحت كارگاهها"},
        {u"c_warehouses", u"a_warehouses", u"تعداد انبارها", u"مساحت انبارها"},
        {u"c_publicrooms", u"a_publicrooms", u"تعداد سالنهاي اجتماعات", u"مساحت سالنهاي اجتماعات"},
        {u"c_football", u"a_football", u"تعداد زمينهاي فوتبال", u"مساحت زمينهاي فوتبال"},
        {u"c_libraries", u"a_libraries", u"تعداد كتابخانه ها", u"مساحت كتابخانه ها"},
        {u"c_mediarooms", u"a_mediarooms", u"تعداد اتاقهاي رسانه", u"مساحت اتاقهاي رسانه"},
        {u"c_otherrooms", u"a_otherrooms", u"تعداد ساير اتاقها", u"مساحت ساير اتاقها"},
        {u"c_computerrooms", u"a_computerrooms", u"تعداد سايتهاي رايانه", u"مساحت سايتهاي رايانه"},
        {u"c_cooprooms", u"a_cooprooms", u"تعداد تعاونيها", u"مساحت تعاونيها"},
        {u"c_prayrooms", u"a_prayrooms", u"تعداد نمازخانه ها", u"مساحت نمازخانه ها"},
        {u"c_sleeprooms_owner", u"a_sleeprooms_owner", u"تعداد خوابگاههاي ملكي",
         u"مساحت خوابگاههاي ملكي"},
        {u"c_sleeprooms_leased", u"a_sleeprooms_leased", u"تعداد خوابگاههاي استيجاري",
         u"مساحت خوابگاههاي استيجاري"},
        {u"c_sleeprooms_autonomous", u"a_sleeprooms_autonomous", u"تعداد خوابگاههاي خودگردان",
         u"مساحت خوابگاههاي خودگردان"},
        {u"c_sleeprooms_non_governmental", u"a_sleeprooms_non_governmental",
         u"تعداد خوابگاههاي غير دولتي", u"مساحت خوابگاههاي غير دولتي"},
        {u"c_selfservices", u"a_selfservices", u"تعداد سلف سرويسها", u"مساحت سلف سرويسها"},
        {u"c_janitorrooms", u"a_janitorrooms", u"تعداد اتاقهاي سرايدار", u"مساحت اتاقهاي سرايدار"},
        {u"c_kitchens", u"a_kitchens", u"تعداد آشپزخانه ها", u"مساحت آشپزخانه ها"},
        {u"c_outdoorpool", u"a_outdoorpool", u"تعداد استخرهاي روباز", u"مساحت استخرهاي روباز"},
        {u"c_pool", u"a_pool", u"تعداد استخرهاي سرپوشيده", u"مساحت استخرهاي سرپوشيده"},
        {u"c_languagelab", u"a_languagelab", u"تعداد آزمايشگاههاي زبان",
         u"مساحت آزمايشگاههاي زبان"},
        {u"c_bathrooms", u"a_bathrooms", u"تعداد حمامها", u"مساحت حمامها"},
        {u"c_clinics", u"a_clinics", u"تعداد درمانگاهها", u"مساحت درمانگاهها"},
    };
    // Each line of rooms gives two neighbouring columns, count first. The first line, for example,
    // yields c_classrooms as int and then a_classrooms as float. The 25 lines therefore add 50
    // columns. A stem that is already written out above, such as c_sleeprooms, must not be added
    // to rooms, or its columns would be listed twice.
    for (const auto& r : rooms) {
        cols.append(DictField{r.count, r.countTitle, u"int"});
        // Areas are float so that fractions can be kept, while counts are whole numbers. A few
        // areas in the list above, such as a_subgrade and a_ground, are int instead, so the a_
        // prefix alone does not tell the type.
        cols.append(DictField{r.area, r.areaTitle, u"float"});
    }
    return cols;
}

// Entries that the other groups refer to, such as regions, states, school years, persons and
// users, together with the dictionary's own tables, parameters, counters, access rights and event
// logs. The dictionary describes itself here: al_tables and al_fields have entries like the rest.
QList<DictTable> foundationTables()
{
    // Each entry gives a number, the table name, a title, the columns and then optional flags. The
    // numbers differ throughout all four lists, and the run from 901 to 931 is spread over them:
    // 901 to 916 here, 917 in unitTables(), 918 to 921 in letterTables() and 922 to 931 in
    // ruleAndOtherTables(). Look through all four before choosing a new one. References may point
    // forward, as b_regions does to p_states and b_region_types, because they are plain text at
    // this stage.
    return {
        {2,
         u"b_regions",
         u"مناطق",
         {{u"code", u"كد منطقه", u"int"},
          {u"name", u"نام منطقه", u"string", 200, u"", true},
          {u"region_type_id", u"نوع منطقه", u"int", 0, u"b_region_types.id"},
          kState,
          kLastUser,
          kLastChange},
         true,
         true},
        {36,
         u"al_education_years",
         u"سالهاي تحصيلي",
         {{u"id", u"كد", u"int"},
          {u"name", u"سال تحصيلي", u"string", 100, u"", true},
          {u"item_id", u"سال", u"int"}},
         true,
         true},
        {73,
         u"p_states",
         u"استانها",
         {{u"id", u"كد", u"int"}, {u"name", u"نام استان", u"string", 200, u"", true}},
         true,
         true},
        {301,
         u"p_master_1",
         u"مشخصات پرسنل",
         {{u"f_cod", u"كد پرسنلي", u"LongInt", 0, u"", false, false, u"", 2086},
          {u"f_nam", u"نام", u"string", 100, u"", true},
          {u"f_fam", u"نام خانوادگي", u"string", 100, u"", true},
          {u"f_fat", u"نام پدر", u"string", 100},
          {u"f_shm", u"شماره ملي", u"string", 20},
          {u"f_shn", u"شماره شناسنامه", u"string", 20},
          {u"f_mna", u"منطقه", u"int", 0, u"b_regions.code"},
          {u"f_par", u"شماره پرونده", u"string", 30},
          {u"f_emt", u"نوع استخدام", u"int", 0, u"b_employee_types.id"},
          {u"f_vsh", u"وضعيت استخدام", u"int", 0, u"p_employee_types.id"},
          {u"f_bdt", u"تاريخ تولد", u"datetime"},
          {u"f_sdc", u"سنوات خدمت", u"int"},
          {u"f_hes", u"شاغل", u"int"},
          {u"f_ctb", u"رتبه", u"int"},
          {u"f_tah", u"وضعيت تاهل", u"int"},
          {u"f_jnc", u"جنسيت", u"int"}},
         true,
         true,
         true},
        {901,
         u"al_tables",
         u"جداول سيستم",
         {{u"id", u"شماره", u"int"},
          {u"table_name", u"نام جدول", u"string", 128},
          {u"table_title", u"عنوان جدول", u"string", 200, u"", true},
          {u"description", u"توضيحات", u"memo"},
          {u"tovra", u"جدول سيستم", u"bit"},
          {u"personneli", u"پرسنلي", u"bit"},
          {u"isreport", u"گزارش", u"bit"}}},
        {902,
         u"al_fields",
         u"فيلدهاي جداول",
         {{u"id", u"شماره", u"int"},
          {u"table_id", u"جدول", u"int", 0, u"al_tables.id"},
          {u"field_name", u"نام فيلد", u"string", 128},
          {u"field_title", u"عنوان فيلد", u"string", 200, u"", true},
          {u"description", u"توضيحات", u"string", 1000},
          {u"datatype", u"نوع داده", u"string", 20},
          {u"field_size", u"اندازه", u"int"},
          {u"hidden", u"مخفي", u"bit"},
          {u"sequencename", u"نام شمارنده", u"string", 100},
          {u"masterfield", u"فيلد اصلي", u"int", 0, u"al_fields.id"},
          {u"identifier", u"شناسه", u"bit"}}},
        {903,
         u"al_parameters",
         u"پارامترهاي سيستم",
         {{u"paramname", u"نام پارامتر", u"string", 100, u"", true},
          {u"paramvalue", u"مقدار", u"string", 4000}}},
        {904,
         u"al_parameter_details",
         u"جزئيات پارامترها",
         {{u"id", u"شماره", u"int"},
          {u"paramname_detail", u"نام پارامتر", u"string", 100, u"", true},
          {u"paramvalue_detail", u"مقدار", u"string", 4000},
          kRegion,
          kYear}},
        {905,
         u"al_seqs",
         u"شمارنده ها",
         {{u"seqname", u"نام شمارنده", u"string", 100, u"", true},
          {u"nextval", u"مقدار بعدي", u"LongInt"}}},
        {906,
         u"b_region_types",
         u"انواع منطقه",
         {{u"id", u"كد", u"int"},
          {u"name", u"نوع منطقه", u"string", 200, u"", true},
          {u"kolu", u"كل", u"bit"}},
         true,
         true},
        {907,
         u"b_statistic_types",
         u"دوره هاي آماري",
         {{u"id", u"كد", u"int"},
          {u"name", u"دوره آماري", u"string", 200, u"", true},
          {u"active", u"فعال", u"bit"}},
         true,
         true},
        codeListTable(908, u"al_systems", u"سيستمها", u"نام سيستم"),
        {909,
         u"al_users",
         u"كاربران",
         {{u"id", u"شماره", u"int", 0, u"", false, false, u"USERS"},
          {u"usercode", u"كد كاربري", u"string", 50, u"", true},
          {u"name", u"نام كاربر", u"string", 200, u"", true},
          {u"must_change_password", u"تغيير رمز", u"bit"},
          kState,
          kRegion,
          kLastUser,
          kLastChange,
          kPerson}},
        {910,
         u"al_roles",
         u"نقشها",
         {{u"id", u"شماره", u"int"},
          {u"code", u"كد نقش", u"string", 50},
          {u"name", u"نام نقش", u"string", 200, u"", true},
          {u"description", u"توضيحات", u"string", 500},
          {u"system_id", u"سيستم", u"int", 0, u"al_systems.id"}}},
        {911,
         u"al_usersroles",
         u"نقشهاي كاربران",
         {{u"id", u"شماره", u"int", 0, u"", false, false, u"USERSROLES"},
          {u"user_id", u"كاربر", u"int", 0, u"al_users.id"},
          {u"role_id", u"نقش", u"int", 0, u"al_roles.id"},
          {u"assign_date", u"تاريخ تخصيص", u"datetime"},
          {u"inactive", u"غير فعال", u"bit"}}},
        {912,
         u"al_units",
         u"عناصر دسترسي",
         {{u"id", u"شماره", u"int", 0, u"", false, false, u"UNITS"},
          {u"code", u"كد عنصر", u"int"},
          {u"name", u"نام عنصر", u"string", 400, u"", true},
          {u"description", u"توضيحات", u"string", 1000},
          {u"parent_id", u"عنصر بالاتر", u"int", 0, u"al_units.id"},
          {u"system_id", u"سيستم", u"int", 0, u"al_systems.id"},
          {u"ost_id", u"استان", u"int"}}},
        {913,
         u"al_rolesunits",
         u"دسترسي نقشها",
         {{u"id", u"شماره", u"int"},
          {u"role_id", u"نقش", u"int", 0, u"al_roles.id"},
          {u"unit_id", u"عنصر دسترسي", u"int", 0, u"al_units.id"},
          {u"hasaccess", u"دسترسي", u"int"}}},
        {914,
         u"al_user_regions",
         u"مناطق كاربران",
         {{u"id", u"شماره", u"int"},
          {u"user_id", u"كاربر", u"int", 0, u"al_users.id"},
          {u"region_id", u"منطقه", u"int", 0, u"b_regions.code"}}},
        {915,
         u"al_onlineuser",
         u"كاربران فعال",
         {{u"id", u"شماره", u"int"},
          {u"computername", u"نام رايانه", u"string", 200, u"", true},
          {u"port", u"درگاه", u"string", 50},
          {u"username", u"نام كاربر", u"string", 200, u"", true},
          {u"today", u"زمان ورود", u"datetime"}}},
        {916,
         u"al_logs",
         u"رويدادها",
         {{u"id", u"شماره", u"int"},
          {u"type", u"نوع رويداد", u"string", 50},
          {u"userid", u"كاربر", u"int", 0, u"al_users.id"},
          {u"systemid", u"سيستم", u"int", 0, u"al_systems.id"},
          {u"logdate", u"تاريخ", u"datetime"},
          {u"target", u"شرح", u"string", 400, u"", true},
          {u"online", u"برخط", u"bit"},
          kRegion}},
    };
}

// Entries for organisational units and for the code lists that units and letters refer to, such as
// shifts, teaching fields, posts and row states.
QList<DictTable> unitTables()
{
    // codeListTable() serves lists for which a number, a table name and two titles are enough.
    // Lists with further columns are written out, for example al_sections and b_school_types with
    // active, or al_train_fields with its group and section. In b_orgs_search_view, section, sex
    // and organ_type are strings, where b_orgs itself has id columns with references; its first
    // flag is false, unlike that of the other entries written out here.
    return {
        {37,
         u"al_sections",
         u"دوره هاي تحصيلي",
         {{u"id", u"كد", u"int"},
          {u"name", u"دوره تحصيلي", u"string", 100, u"", true},
          {u"active", u"فعال", u"bit"}},
         true,
         true},
        codeListTable(29, u"b_shift_types", u"انواع نوبت", u"نوبت"),
        codeListTable(21, u"b_sex_types", u"انواع جنسيت", u"جنسيت"),
        {27,
         u"b_school_types",
         u"انواع اداره",
         {{u"id", u"كد", u"int"},
          {u"name", u"نوع اداره", u"string", 100, u"", true},
          {u"active", u"فعال", u"bit"}},
         true,
         true},
        {39, u"b_orgs", u"واحدهاي سازماني", orgColumns(), true, true},
        {100005,
         u"b_orgs_search_view",
         u"جستجوي واحدهاي سازماني",
         {{u"id", u"كد واحد", u"LongInt", 0, u"b_orgs.id"},
          {u"name", u"نام واحد", u"string", 200, u"", true},
          kRegion,
          {u"section", u"دوره تحصيلي", u"string", 100},
          {u"sex", u"جنسيت", u"string", 200},
          {u"organ_type", u"نوع اداره", u"string", 100}},
         false},
        codeListTable(917, u"al_train_groups", u"گروههاي آموزشي", u"گروه آموزشي"),
        {12,
         u"al_train_fields",
         u"رشته هاي تدريس",
         {{u"id", u"كد", u"int"},
          {u"name", u"رشته تدريس", u"string", 200, u"", true},
          kGroup,
          kSection},
         true,
         true},
        {19,
         u"al_organ_posts",
         u"پستهاي سازماني",
         {{u"id", u"كد", u"int"},
          {u"name", u"پست سازماني", u"string", 200, u"", true},
          kGroup,
          {u"is_regional", u"پست منطقه اي", u"bit"},
          {u"isactive", u"فعال", u"bit"}},
         true,
         true},
        codeListTable(45, u"b_train_hour_types", u"انواع ساعت تدريس", u"نوع ساعت تدريس"),
        codeListTable(41, u"b_employee_states", u"وضعيتهاي حقوق", u"وضعيت حقوق"),
        codeListTable(40, u"b_personeli_states", u"وضعيتهاي پرسنلي", u"وضعيت پرسنلي"),
        codeListTable(42, u"b_tovra_states", u"وضعيتهاي كلوپا", u"وضعيت در كلوپا"),
    };
}

// Entries for letters in three forms, live tables, views and archives, and for the views of
// persons. Shared pieces are prepared first and then combined with + into one column list per
// entry. An entry that is only a variation of another should be built from the same pieces, so
// that both stay in step.
QList<DictTable> letterTables()
{
    // Both lists are const and are only copied from below, so the renames for the joined view
    // cannot leak into the archives described later. The header list goes into five entries and
    // the row list into three. The two _repv entries spell out their own columns and have to be
    // changed by hand.
    const QList<DictField> head = letterHeadColumns();
    const QList<DictField> rows = letterRowColumns();
    // Key of the live header table. The empty reference and the two false values only fill places
    // so that the sequence name reaches the eighth. The same field is reused for the view with
    // names; the joined view and the archives use an id without a sequence name.
    const DictField headId{u"id", u"شماره ابلاغ", u"LongInt", 0,
                           u"",   false,          false,      u"SIGNIFICATIONSHEAD"};
    const DictField rowId{u"id", u"شماره رديف", u"LongInt", 0,
                          u"",   false,         false,      u"SIGNIFICATIONSDETAIL"};
    // Links a row to its header. The archive of rows does not use this field but writes a hid
    // without a reference, so an archived row is not described as pointing into the live table.
    const DictField hid{u"hid", u"شماره ابلاغ", u"LongInt", 0, u"b_significations_head.id"};
    // First column of the header archive and of its view. The row archive has an id_num too, but
    // with a reference to the header archive, so it is written out there.
    const DictField archiveEntry{u"id_num", u"شماره بايگاني", u"LongInt"};
    // Readable names for four of the header's id columns, added to the live view and the archive
    // view. maintrain_type_id has no name column here, so a reader of these views gets only its
    // number.
    const QList<DictField> headNames = {{u"mainorg_name", u"واحد اصلي", u"string", 200},
                                        {u"maintrain_field_name", u"رشته اصلي", u"string", 200},
                                        {u"maintrain_group_name", u"گروه اصلي", u"string", 200},
                                        {u"post_name", u"پست ابلاغ", u"string", 200}};
    // The moment of archiving in three columns: one datetime, and two strings whose sizes leave
    // room for a date like yyyy/mm/dd (10 characters) and a time like hh:mm:ss (8 characters).
    // They belong to the header archive and its view; archived rows don't have them.
    const QList<DictField> archived = {{u"registerdatetime", u"زمان بايگاني", u"datetime"},
                                       {u"registerdatetime_fa", u"تاريخ بايگاني", u"string", 10},
                                       {u"registertime", u"ساعت بايگاني", u"string", 8}};
    const DictField personName{u"personnel_name", u"نام پرسنل", u"string", 200, u"", true};

    QList<DictTable> list;
    // The braces with an explicit type are needed because + joins two lists and a bare braced
    // value cannot be an operand. The result is id followed by the 17 header columns, 18 in all.
    list.append(DictTable{211, u"b_significations_head", u"ابلاغها",
                          QList<DictField>{headId} + head, true, true, true});
    // Two keys come before the 21 row columns: the row's own id and hid for its header.
    list.append(DictTable{212, u"b_significations_detail", u"رديفهاي ابلاغ",
                          QList<DictField>{rowId, hid} + rows, true, true, true});
    // Same start as the live table, then the four names and one date that exists only in this
    // view, which makes 1 + 17 + 4 + 1 = 23 columns.
    list.append(DictTable{213, u"b_significations_head_v", u"ابلاغها با نامها",
                          QList<DictField>{headId} + head + headNames +
                              QList<DictField>{{u"sumtimesign_date", u"تاريخ ملاك", u"datetime"}},
                          false, true, true});
    // A header joined with each of its rows; row columns that clash are prefixed with d.
    QList<DictField> joined =
        QList<DictField>{{u"id", u"شماره ابلاغ", u"LongInt", 0, u"b_significations_head.id"}} +
        renamed(head, {{u"post_id", u"mainpost_id", u"پست ابلاغ"},
                       {u"post_date", u"mainpost_date", u"تاريخ پست"}});
    // After id is put in front of the header list, personnel_id is at index 1, so index 2 places
    // the name right behind it: id, personnel_id, personnel_name, year_id. This must happen while
    // that order still holds; another column put in front would call for a higher index.
    joined.insert(2, personName);
    // Here id is the header's key and did the row's. post_id is the exception to the d prefix: the
    // header's post became mainpost_id above, so the row keeps post_id, and post_name names the
    // row's post. The other seven shared names keep the header's meaning, and the row's value gets
    // the prefix, so hours is the header's and dhours the row's. The renames also replace the
    // titles, since equal titles would be hard to tell apart.
    joined +=
        QList<DictField>{{u"did", u"شماره رديف", u"LongInt", 0, u"b_significations_detail.id"},
                         hid,
                         {u"org_name", u"نام واحد", u"string", 200},
                         kSection,
                         {u"post_name", u"پست", u"string", 200}} +
        renamed(rows, {{u"hours", u"dhours", u"ساعت"},
                       {u"state_id", u"dstate_id", u"استان رديف"},
                       {u"region_id", u"dregion_id", u"منطقه رديف"},
                       {u"status_id", u"dstatus_id", u"وضعيت رديف"},
                       {u"isconfirmed", u"disconfirmed", u"تاييد رديف"},
                       {u"lastchangedate", u"dlastchangedate", u"تاريخ آخرين تغيير رديف"},
                       {u"lastuser", u"dlastuser", u"آخرين كاربر رديف"}});
    // The first flag is false for the views and the two person entries in this list, and true for
    // the two live tables and the two archive tables.
    list.append(DictTable{214, u"b_significations_v", u"ابلاغها و رديفهاي آنها", joined, false,
                          true, true});
    // In this entry and the next, id is the row's key and hid the header's, whereas in
    // b_significations_v id means the header. Code that moves from one view to another must not
    // carry the id over. The kind of teaching hour is given by name only; the next entry has its
    // id as well.
    list.append(DictTable{215,
                          u"b_sign_detail_repv",
                          u"چاپ رديفهاي ابلاغ",
                          {{u"id", u"شماره رديف", u"LongInt"},
                           hid,
                           kOrg,
                           {u"org_name", u"نام واحد", u"string", 200},
                           kPost,
                           {u"post_name", u"پست", u"string", 200},
                           {u"train_field_id", u"رشته تدريس", u"int", 0, u"al_train_fields.id"},
                           {u"train_field_name", u"نام رشته", u"string", 200},
                           {u"hours", u"ساعت", u"int"},
                           {u"train_type_name", u"نوع ساعت تدريس", u"string", 200},
                           {u"start_date", u"شروع", u"datetime"},
                           {u"end_date", u"خاتمه", u"datetime"}},
                          false,
                          true,
                          true});
    // A row together with a few facts from its header, such as year, person and letter number.
    // Each of the three row states appears twice, as an id with a reference and as a name, so it
    // can be filtered by code and printed as text.
    list.append(DictTable{
        216,
        u"b_sign_detail_head_repv",
        u"رديفهاي ابلاغ با سرابلاغ",
        {{u"id", u"شماره رديف", u"LongInt"},
         hid,
         kOrg,
         kYear,
         kPost,
         {u"post_name", u"پست", u"string", 200},
         kPerson,
         personName,
         {u"letterno", u"شماره نامه", u"string", 50},
         {u"letterdate", u"تاريخ نامه", u"datetime"},
         {u"train_type_id", u"نوع ساعت تدريس", u"int", 0, u"b_train_hour_types.id"},
         {u"train_type_name", u"نام نوع ساعت", u"string", 200},
         {u"start_date", u"شروع", u"datetime"},
         {u"end_date", u"خاتمه", u"datetime"},
         {u"status_in_hokm", u"وضعيت حقوق", u"int", 0, u"b_employee_states.id"},
         {u"status_in_hokm_name", u"نام وضعيت حقوق", u"string", 200},
         {u"status_in_personeli", u"وضعيت در پرسنلي", u"int", 0, u"b_personeli_states.id"},
         {u"status_in_personeli_name", u"نام وضعيت پرسنلي", u"string", 200},
         {u"status_in_tovra", u"وضعيت در كلوپا", u"int", 0, u"b_tovra_states.id"},
         {u"status_in_tovra_name", u"نام وضعيت كلوپا", u"string", 200},
         {u"hours", u"ساعت", u"int"},
         {u"train_field_id", u"رشته تدريس", u"int", 0, u"al_train_fields.id"},
         {u"train_field_name", u"نام رشته", u"string", 200},
         kGroup,
         {u"train_group_name", u"نام گروه آموزشي", u"string", 200}},
        false,
        true,
        true});
    // Columns shared by both person entries. They carry other names than p_master_1 does: code
    // refers to f_cod there, and lastname has the same title as f_fam.
    const QList<DictField> person = {{u"code", u"كد پرسنلي", u"LongInt", 0, u"p_master_1.f_cod"},
                                     {u"name", u"نام", u"string", 100, u"", true},
                                     {u"lastname", u"نام خانوادگي", u"string", 100, u"", true},
                                     {u"father_name", u"نام پدر", u"string", 100}};
    list.append(DictTable{918, u"b_personnels", u"پرسنل", person + QList<DictField>{kRegion}, false,
                          true, true});
    // The size of 201 for fullname is the sum of its parts: 100 for name, 1 character between them
    // and 100 for lastname. If either of those sizes grows, this one has to grow with it.
    list.append(
        DictTable{60, u"b_personnels_v", u"پرسنل منطقه",
                  person + QList<DictField>{{u"fullname", u"نام و نام خانوادگي", u"string", 201},
                                            kRegion,
                                            {u"national_code", u"شماره ملي", u"string", 20},
                                            {u"birth_date", u"تاريخ تولد", u"datetime"}},
                  false, true, true});
    // id is kept as a plain number next to id_num, without the sequence name it has in the live
    // table. The second flag is false for this entry and the next two, and true for the other
    // entries in this list.
    list.append(DictTable{919, u"b_significations_head_archive", u"بايگاني ابلاغها",
                          QList<DictField>{archiveEntry, {u"id", u"شماره ابلاغ", u"LongInt"}} +
                              head + archived,
                          true, false, true});
    // id_num ties an archived row to its archived header, while hid still holds the letter number.
    // To collect the rows of one archived header, go by id_num, since that is the column with the
    // reference.
    list.append(DictTable{920, u"b_significations_detail_archive", u"بايگاني رديفهاي ابلاغ",
                          QList<DictField>{{u"id_num", u"شماره بايگاني", u"LongInt", 0,
                                            u"b_significations_head_archive.id_num"},
                                           {u"id", u"شماره رديف", u"LongInt"},
                                           {u"hid", u"شماره ابلاغ", u"LongInt"}} +
                              rows,
                          true, false, true});
    // Has the columns of the header archive in the same order, with the four names put in before
    // the three archive times: 2 + 17 + 4 + 3 = 26 columns.
    list.append(DictTable{921, u"b_significations_head_archive_v", u"بايگاني ابلاغها با نامها",
                          QList<DictField>{archiveEntry, {u"id", u"شماره ابلاغ", u"LongInt"}} +
                              head + headNames + archived,
                          false, false, true});
    return list;
}

// Entries for letter numbering, the rules letters are checked against, limits per user, needs and
// outsourcing of units, stored reports, version notes and the change log.
QList<DictTable> ruleAndOtherTables()
{
    // The last four entries describe tables made by upgrade020MainWindow and upgrade040TableLogs,
    // so names and sizes must agree with the SQL there: folder_name is VARCHAR(200) and has size
    // 200, deleted is VARCHAR(1) and has size 1. An edit here does not alter those tables. Entries
    // that use conditionColumns() need an explicit QList<DictField> around their own columns to be
    // joined with it, while the others can stay plain braces.
    return {
        {922,
         u"al_letter_mng",
         u"شماره هاي دبيرخانه",
         {{u"id", u"شماره", u"int"},
          kRegion,
          {u"system_id", u"سيستم", u"int", 0, u"al_systems.id"},
          {u"all_systems", u"همه سيستمها", u"bit"},
          {u"automatic", u"خودكار", u"bit"},
          {u"pishnevis", u"پيش نويس", u"string", 100},
          {u"serial", u"شماره جاري", u"LongInt"},
          {u"step", u"گام", u"int"},
          {u"limit", u"حد", u"LongInt"},
          {u"pasnevis", u"پس نويس", u"string", 100}}},
        {923, u"b_signrules", u"قوانين ابلاغ",
         QList<DictField>{{u"id", u"شماره", u"LongInt", 0, u"", false, false, u"SIGNRULES"},
                          {u"priority", u"اولويت", u"int"},
                          {u"errorcode", u"كد خطا", u"int"},
                          {u"errormessage", u"پيغام خطا", u"string", 200, u"", true},
                          {u"fromdate", u"از تاريخ", u"datetime"},
                          {u"thrudate", u"تا تاريخ", u"datetime"},
                          {u"errordescription", u"شرح خطا", u"string", 500},
                          kState,
                          kRegion} +
             conditionColumns() + QList<DictField>{kLastUser, kLastChange}},
        {924, u"b_signhoursrules", u"قوانين ساعات ابلاغ",
         QList<DictField>{{u"id", u"شماره", u"LongInt", 0, u"", false, false, u"SIGNHOURSRULES"},
                          {u"trainhours", u"ساعات تدريس", u"int"},
                          {u"description", u"شرح", u"string", 500, u"", true},
                          {u"fromdate", u"از تاريخ", u"datetime"},
                          {u"thrudate", u"تا تاريخ", u"datetime"},
                          kState,
                          kRegion} +
             conditionColumns() +
             QList<DictField>{{u"overload", u"اضافه تدريس", u"int"},
                              {u"taghlil", u"تقليل", u"int"},
                              {u"taghlil_taalogh_migidrad", u"تقليل تعلق مي گيرد", u"int"},
                              kLastUser,
                              kLastChange}},
        {925,
         u"al_userrolesignreclimit",
         u"محدوديت ابلاغ كاربران",
         {{u"user_id", u"كاربر", u"int", 0, u"al_users.id"},
          {u"postsqlstr", u"شرط پست (SQL)", u"string", 4000},
          {u"postfarsistr", u"شرط پست", u"string", 4000},
          {u"orgsqlstr", u"شرط واحد (SQL)", u"string", 4000},
          {u"orgfarsistr", u"شرط واحد", u"string", 4000},
          {u"personnelsqlstr", u"شرط پرسنل (SQL)", u"string", 4000},
          {u"personnelfarsistr", u"شرط پرسنل", u"string", 4000}}},
        {926,
         u"b_need",
         u"نياز واحدها",
         {{u"id", u"شماره", u"int"},
          kRegion,
          kOrg,
          kPost,
          kGroup,
          kYear,
          {u"grp", u"گروه ابلاغ", u"int"},
          {u"hours", u"ساعات نياز", u"float"}}},
        {927,
         u"b_outsources",
         u"خريد خدمات آموزشي",
         {{u"id", u"شماره", u"int"},
          kRegion,
          kYear,
          kOrg,
          kGroup,
          kPost,
          {u"hours", u"ساعات", u"float"},
          {u"start_date", u"شروع", u"datetime"},
          {u"end_date", u"خاتمه", u"datetime"}}},
        {928,
         u"rb_folder",
         u"پوشه هاي گزارش",
         {{u"folder_id", u"شماره پوشه", u"int"},
          {u"folder_name", u"نام پوشه", u"string", 200, u"", true},
          {u"parent_id", u"پوشه بالاتر", u"int", 0, u"rb_folder.folder_id"}}},
        {929,
         u"rb_item",
         u"گزارشهاي ذخيره شده",
         {{u"item_id", u"شماره گزارش", u"int"},
          {u"folder_id", u"پوشه", u"int", 0, u"rb_folder.folder_id"},
          {u"item_name", u"نام گزارش", u"string", 200, u"", true},
          {u"item_size", u"اندازه", u"int"},
          {u"template", u"قالب", u"blob"},
          {u"item_type", u"نوع", u"int"},
          {u"modified", u"تاريخ تغيير", u"datetime"},
          {u"deleted", u"حذف شده", u"string", 1}}},
        {930,
         u"al_version_desc",
         u"شرح نسخه ها",
         {{u"id", u"شماره", u"int"},
          {u"version", u"نسخه", u"string", 50, u"", true},
          {u"system_id", u"سيستم", u"int", 0, u"al_systems.id"},
          {u"adate", u"تاريخ", u"datetime"},
          {u"title", u"عنوان", u"string", 400, u"", true},
          {u"related_object", u"بخش مربوط", u"string", 400},
          {u"description", u"توضيحات", u"memo"}}},
        {931,
         u"al_table_logs",
         u"سوابق تغييرات",
         {{u"id", u"شماره", u"int"},
          {u"table_name", u"نام جدول", u"string", 100},
          {u"table_id_name", u"نام كليد", u"string", 50},
          {u"table_id_val", u"مقدار كليد", u"LongInt"},
          {u"log_type", u"نوع تغيير", u"string", 50},
          {u"user_id", u"كاربر", u"int", 0, u"al_users.id"},
          {u"log_date", u"تاريخ تغيير", u"datetime"}}},
    };
}

} // namespace

// Dictionary rows of every table and view of the schema so far, for new databases and for
// databases made before: what a database already describes stays as it is.
void upgrade050Dictionary(db::Connection& a)
{
    // The four lists are joined in this order into 20 + 13 + 11 + 10 = 54 entries. Passing them
    // together means that letter entries and the units, persons and code lists they refer to
    // arrive in the same call. A new group of tables takes effect only when its function is added
    // to this sum.
    describeTables(a, foundationTables() + unitTables() + letterTables() + ruleAndOtherTables());
}

} // namespace server
