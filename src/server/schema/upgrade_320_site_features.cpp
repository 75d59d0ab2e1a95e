/*
 * Creates the local tables behind the site windows and describes them in the data dictionary. The
 * table SQL is not written here: it is generated from siteFeatureTableList, which belongs to the
 * exchange code, while the indexes and the dictionary entries are spelled out by hand. A column
 * added to that list therefore needs a matching field in featureTables, and the columns named in
 * the indexes must remain in the list. Tables are created first, then indexes, then dictionary
 * rows.
 */
#include "db/connection.h"
#include "server/exchange/site_feature_tables.h"
#include "server/schema/dictionary_rows.h"
#include "server/schema/schema.h"
#include "server/schema/upgrades.h"

namespace server
{

namespace
{

// Builds the 22 fields shared by the surplus letters and the committee permits. Each call returns
// a new list, so one caller can extend its copy without changing the other's.
QList<DictField> letterCopyFields()
{
    // The id numbers a row of a letter and hid the letter itself, so rows of one letter share a
    // hid. The unit, field and group appear twice: the main ones under names that begin with main,
    // and those of this row under the plain names. The region refers to b_regions.code, not to an
    // id.
    return {{u"id", u"شماره سطر ابلاغ", u"LongInt"},
            {u"hid", u"شماره ابلاغ", u"LongInt"},
            {u"personnel_id", u"كد پرسنلي", u"LongInt", 0, u"p_master_1.f_cod", true},
            {u"year_id", u"سال تحصيلي", u"int", 0, u"al_education_years.id"},
            {u"region_id", u"منطقه صادر كننده", u"int", 0, u"b_regions.code"},
            {u"state_id", u"استان", u"int", 0, u"p_states.id"},
            {u"letterno", u"شماره ابلاغ", u"string", 50},
            {u"letterdate", u"تاريخ ابلاغ", u"datetime"},
            {u"mainorg_id", u"واحد سازماني اصلي", u"LongInt", 0, u"b_orgs.id"},
            {u"maintrain_field_id", u"رشته اصلي", u"int"},
            {u"maintrain_group_id", u"گروه آموزشي اصلي", u"int"},
            {u"org_id", u"واحد سازماني", u"LongInt", 0, u"b_orgs.id"},
            {u"post_id", u"پست", u"int"},
            {u"train_field_id", u"رشته", u"int"},
            {u"train_group_id", u"گروه آموزشي", u"int"},
            {u"train_type_id", u"نوع آموزش", u"int"},
            {u"hours", u"ساعت", u"int"},
            {u"start_date", u"از تاريخ", u"datetime"},
            {u"end_date", u"تا تاريخ", u"datetime"},
            {u"status_in_personeli", u"وضعيت در پرسنلي", u"int"},
            {u"status_in_tovra", u"وضعيت در سيستم پرسنلي خارج", u"int"},
            {u"isconfirmed", u"تاييد شده", u"bit"}};
}

// Gives the dictionary entries of the six tables, numbered 1440 to 1445. It only describes them;
// the names and columns have to agree with what the generated SQL creates.
QList<DictTable> featureTables()
{
    // Permits are letter rows with three more columns, so the list starts from the shared fields
    // and grows from 22 to 25.
    QList<DictField> license = letterCopyFields();
    license << DictField{u"license_no", u"شماره مجوز", u"string", 50}
            << DictField{u"license_date", u"تاريخ مجوز", u"datetime"}
            << DictField{u"description", u"توضيحات", u"string", 400};
    // The surplus table takes the shared fields unchanged, the permit table the extended list. In
    // b_haghtad and p_gharardari_mojavez the personnel_id has no reference to p_master_1, unlike
    // in the letter tables, and the person's name and national code are stored in the row itself.
    return {
        {1440,
         u"b_org_form_completed",
         u"تيك خاتمه فرمهاي آماري واحدها",
         {{u"form_id", u"فرم", u"int", 0, u"b_org_detail_forms.id"},
          {u"statistic_id", u"دوره آماري", u"int", 0, u"b_statistic_types.id"},
          {u"org_id", u"واحد سازماني", u"LongInt", 0, u"b_orgs.id", true},
          {u"year_id", u"سال تحصيلي", u"int", 0, u"al_education_years.id"},
          {u"completed", u"خاتمه", u"bit"}}},
        {1441,
         u"p_events_pays",
         u"اقلام حقوقي احكام پرسنل",
         {{u"event_id", u"شماره حكم", u"LongInt", 0, u"p_events.id", true},
          {u"pay_type_id", u"قلم حقوقي", u"int"},
          {u"amount", u"مبلغ", u"float"}}},
        {1442,
         u"b_haghtad",
         u"پرسنل حق التدريس آزاد استان",
         {{u"id", u"شماره", u"LongInt"},
          {u"region_id", u"منطقه", u"int", 0, u"b_regions.code"},
          {u"year_id", u"سال تحصيلي", u"int", 0, u"al_education_years.id"},
          {u"personnel_id", u"كد پرسنلي", u"LongInt"},
          {u"f_nam", u"نام", u"string", 100, u"", true},
          {u"f_fam", u"نام خانوادگي", u"string", 100, u"", true},
          {u"f_shm", u"كد ملي", u"string", 20},
          {u"madrak", u"مدرك تحصيلي", u"string", 100},
          {u"field_name", u"رشته تحصيلي", u"string", 100},
          {u"hours", u"ساعت مجاز", u"int"},
          {u"admin_confirmed", u"تاييد ستاد", u"bit"},
          {u"admin_confirmed_89", u"تاييد ستاد (از سال 89)", u"bit"}}},
        {1443,
         u"p_gharardari_mojavez",
         u"مجوز عقد قرارداد نيروهاي قراردادي",
         {{u"id", u"شماره", u"LongInt"},
          {u"region_id", u"منطقه", u"int", 0, u"b_regions.code"},
          {u"year_id", u"سال تحصيلي", u"int", 0, u"al_education_years.id"},
          {u"personnel_id", u"كد پرسنلي", u"LongInt"},
          {u"f_nam", u"نام", u"string", 100, u"", true},
          {u"f_fam", u"نام خانوادگي", u"string", 100, u"", true},
          {u"f_shm", u"كد ملي", u"string", 20},
          {u"mojavez_no", u"شماره مجوز", u"string", 50},
          {u"mojavez_date", u"تاريخ مجوز", u"datetime"},
          {u"description", u"توضيحات", u"string", 400}}},
        {1444, u"b_significations_surplus", u"ابلاغهاي مازاد موظف", letterCopyFields()},
        {1445, u"b_significations_license", u"مجوزهاي صدور ابلاغ كميته", license},
    };
}

} // namespace

// Tables of the site windows: form completion ticks, teaching-fee personnel and permits,
// surplus letters and committee permits.
void upgrade320SiteFeatures(db::Connection& a)
{
    // Collects all SQL in one list so that a single execAll runs it in order.
    QStringList statements;
    // One CREATE statement per table of the shared list. A table added there is created here
    // without further change, but it gets no dictionary entry until featureTables has one.
    for (const SiteFeatureTable& t : siteFeatureTableList())
        statements << localFeatureTableSql(t);
    // These come after the loop because an index needs its table. IF NOT EXISTS goes by the index
    // name alone: an index already present under that name is kept, even if its columns differ.
    // Both letter indexes start with region and year, so they help queries that fix the region,
    // and the surplus one narrows further to one person.
    statements << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_b_org_form_completed ON "
                                 "b_org_form_completed (org_id, form_id)")
               << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_b_sign_surplus ON "
                                 "b_significations_surplus (region_id, year_id, personnel_id)")
               << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_b_sign_license ON "
                                 "b_significations_license (region_id, year_id)");
    execAll(a, statements);
    // Runs after the SQL, so the tables exist by the time they are described.
    describeTables(a, featureTables());
}

} // namespace server
