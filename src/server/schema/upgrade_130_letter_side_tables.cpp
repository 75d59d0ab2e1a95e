/*
 * Builds the tables that stand beside the letters: copies of deleted letters, weekday marks, and
 * personnel code lists, service records and photos. The letter tables are created unconditionally,
 * while the personnel tables and the extra p_master_1 columns are added only where absent, since
 * an import may have brought them. Once the schema is in place, sideTables() supplies the
 * dictionary description of all of it. Table and column names are therefore written twice, in the
 * SQL and in sideTables(), and must agree.
 */
#include "db/connection.h"
#include "server/letters/detail_hours.h"
#include "server/schema/letter_columns.h"
#include "server/schema/letter_dictionary.h"
#include "server/schema/schema.h"
#include "server/schema/upgrades.h"

namespace server
{

namespace
{

// Adds the columns a table lacks (the personnel import may have added them already).
void addMissingColumns(db::Connection& a, const QString& table, const QStringList& columns)
{
    // The impossible condition returns no rows but still yields the column names, so the check
    // works the same way on each database and on an empty table. The table itself must already
    // exist.
    const QStringList have =
        a.query(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table)).columns;
    // The column names were read once, before the loop, so an entry repeated in the list would be
    // added twice and the second ALTER would fail.
    for (const QString& c : columns) {
        // Each entry is a full column definition whose first word is the name: "f_razmande
        // NUMERIC(10,2)" gives "f_razmande" for the check, and the whole text goes into the ALTER.
        // An entry must therefore not begin with a space.
        const QString name = c.section(QLatin1Char(' '), 0, 0);
        // Case is ignored because unquoted SQL column names are not case-sensitive, so an imported
        // F_JAN counts as f_jan.
        if (!have.contains(name, Qt::CaseInsensitive))
            a.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, c));
    }
}

// Describes the new tables and the added p_master_1 columns. The letter columns come from
// letterHeadColumns() and letterRowColumns(), whereas the SQL takes them from kSignHeadColumnDefs
// and kSignDetailColumnDefs, so a change to a letter column has to reach both sources.
QList<DictTable> sideTables()
{
    // Shared tail of both deleted-letter tables: when the copy was deleted and by which user.
    const QList<DictField> deleted = {
        {u"deleted_date", u"زمان حذف", u"datetime"},
        {u"deleted_user", u"كاربر حذف كننده", u"int", 0, u"al_users.id"}};
    // These two fields form the key of the hours table; the loop below appends the twelve mark
    // columns after them.
    QList<DictField> marks = {
        {u"detail_id", u"شماره رديف", u"LongInt", 0, u"b_significations_detail.id"},
        {u"weekday", u"روز هفته", u"int"}};
    // Titles and names are paired by position, two per bell. Index 5, for example, is the second
    // hour of the third bell (5 / 2 = 2, 5 % 2 = 1) and belongs to thirdtimepiece2. Inserting or
    // reordering an entry in one array alone would put wrong titles on the columns.
    const char16_t* titles[] = {u"زنگ اول ساعت اول",   u"زنگ اول ساعت دوم",   u"زنگ دوم ساعت اول",
                                u"زنگ دوم ساعت دوم",   u"زنگ سوم ساعت اول",   u"زنگ سوم ساعت دوم",
                                u"زنگ چهارم ساعت اول", u"زنگ چهارم ساعت دوم", u"زنگ پنجم ساعت اول",
                                u"زنگ پنجم ساعت دوم",  u"زنگ ششم ساعت اول",   u"زنگ ششم ساعت دوم"};
    // The table's real columns come from timepieceColumns(), so this hand-written list has to
    // match that function name for name.
    const char16_t* names[] = {u"firsttimepiece1",  u"firsttimepiece2",  u"secondtimepiece1",
                               u"secondtimepiece2", u"thirdtimepiece1",  u"thirdtimepiece2",
                               u"fourthtimepiece1", u"fourthtimepiece2", u"fifthtimepiece1",
                               u"fifthtimepiece2",  u"sixthtimepiece1",  u"sixthtimepiece2"};
    // The bound 12 is the length of both arrays and must change with them, or the loop would read
    // past their end or leave columns undescribed.
    for (int i = 0; i < 12; ++i)
        marks.append(DictField{names[i], titles[i], u"bit"});
    // In the deleted-letter tables, id numbers the copy while main_id keeps the id of the deleted
    // letter or row. The copies of rows also keep hid, the id of their letter.
    return {
        {1030, u"b_significations_head_deleted", u"ابلاغهاي حذف شده",
         QList<DictField>{{u"id", u"شماره", u"LongInt"},
                          {u"main_id", u"شماره ابلاغ", u"LongInt", 0, u"", true}} +
             letterHeadColumns() + deleted,
         true, false, true},
        {1031, u"b_significations_detail_deleted", u"رديفهاي ابلاغ حذف شده",
         QList<DictField>{{u"id", u"شماره", u"LongInt"},
                          {u"main_id", u"شماره رديف", u"LongInt", 0, u"", true},
                          {u"hid", u"شماره ابلاغ", u"LongInt"}} +
             letterRowColumns() + deleted,
         true, false, true},
        {1032, u"b_significations_detail_hours", u"ساعات حضور در روزهاي هفته", marks, true, false,
         true},
        codeListTable(1033, u"p_event_states", u"وضعيتهاي سوابق", u"وضعيت"),
        codeListTable(1034, u"al_isargari", u"وضعيتهاي ايثارگري", u"وضعيت ايثارگري"),
        codeListTable(1035, u"b_guilds", u"رسته ها", u"رسته"),
        codeListTable(1036, u"p_employee_statuses", u"وضعيتهاي حقوقي", u"وضعيت حقوقي"),
        codeListTable(1037, u"b_marriage_types", u"وضعيتهاي تاهل", u"تاهل"),
        {1038,
         u"p_event_org_histories",
         u"سوابق دولتي پرسنل",
         {{u"id", u"شماره", u"LongInt"},
          {u"f_num", u"كد پرسنلي", u"LongInt", 0, u"p_master_1.f_cod"},
          {u"f_ser", u"سري", u"int"},
          {u"f_g", u"از تاريخ", u"datetime"},
          {u"f_h", u"تا تاريخ", u"datetime"},
          {u"f_i", u"تاريخ حكم", u"datetime"},
          {u"f_j", u"شماره حكم", u"string", 50},
          {u"f_dat", u"تاريخ درخواست", u"datetime"},
          {u"f_vaz", u"وضعيت", u"int", 0, u"p_event_states.id"},
          {u"f_a", u"نوع استخدام", u"int", 0, u"b_employee_types.id"},
          {u"f_b", u"وضعيت استخدام", u"int", 0, u"p_employee_types.id"},
          {u"f_c", u"پست", u"int", 0, u"al_organ_posts.id"},
          {u"f_d", u"محل خدمت", u"string", 200},
          {u"f_e", u"استان خدمت", u"int", 0, u"p_states.id"},
          {u"f_mag", u"نام مقام مسئول", u"string", 100},
          {u"f_pst", u"پست مقام مسئول", u"int", 0, u"al_organ_posts.id"},
          {u"f_rsh", u"رشته", u"string", 100},
          {u"description", u"توضيحات", u"string", 500},
          {u"f_sal", u"سال", u"int", 0, u"", false, true},
          {u"f_mah", u"ماه", u"int", 0, u"", false, true},
          {u"f_ruz", u"روز", u"int", 0, u"", false, true}},
         true,
         false,
         true},
        // the personnel master keeps its row; only the columns added here are described
        {301,
         u"p_master_1",
         u"مشخصات پرسنل",
         {{u"f_jan", u"درصد جانبازي", u"int"},
          {u"f_nbe", u"نسبت با ايثارگر", u"int", 0, u"al_isargari.id"},
          {u"f_isa", u"وضعيت ايثارگري", u"int", 0, u"al_isargari.id"},
          {u"f_rgm", u"رشته شغلي", u"int", 0, u"b_employee_fields.id"},
          {u"f_ras", u"رسته", u"int", 0, u"b_guilds.id"},
          {u"f_vah", u"وضعيت حقوقي", u"int", 0, u"p_employee_statuses.id"},
          {u"f_tyb", u"نوع استخدام بدو ورود", u"int", 0, u"b_employee_types.id"},
          {u"f_vsz", u"دستگاه", u"LongInt", 0, u"b_orgs.id"},
          {u"f_unm", u"واحد", u"LongInt", 0, u"b_orgs.id"},
          {u"f_osk", u"استان خدمت", u"int", 0, u"p_states.id"},
          {u"f_pma", u"پست", u"int", 0, u"al_organ_posts.id"},
          {u"f_ppo", u"پست پيشنهادي", u"int", 0, u"al_organ_posts.id"},
          {u"f_brk", u"مقطع پيشنهادي ابلاغ", u"int", 0, u"al_sections.id"},
          {u"f_razmande", u"مدت رزمندگي (ماه)", u"float"},
          {u"f_esarat", u"مدت اسارت (ماه)", u"float"},
          {u"f_jangi", u"خدمت در مناطق جنگ زده (سال)", u"float"},
          {u"f_sarzmn", u"مدت تصدي مشاغل سرپرستي (سال)", u"float"},
          {u"f_modzmn", u"مدت تصدي مشاغل مديريتي (سال)", u"float"}},
         true,
         true,
         true},
        {1039,
         u"p_personnel_photos",
         u"عكس پرسنل",
         {{u"f_cod", u"كد پرسنلي", u"LongInt", 0, u"p_master_1.f_cod"},
          {u"photo", u"عكس", u"blob"}},
         true,
         false,
         true},
    };
}

} // namespace

// The deleted-letter store (copies of deleted headers and rows), the weekday marks of letter
// rows, and the personnel service records and photos the letter windows show.
void upgrade130LetterSideTables(db::Connection& a)
{
    // Column definition of a self-numbering key in the syntax of the connected database; it
    // follows the column name id in three of the CREATE statements below.
    const QString id = a.dialect().identityKey();
    // A mark that an insert leaves out is stored as 0 and can't be null, so readers need no third
    // state.
    QStringList marks;
    for (const QString& c : timepieceColumns())
        marks << QStringLiteral("%1 INTEGER NOT NULL DEFAULT 0").arg(c);
    // The two-argument arg() fills %1 and %2 in one pass, so a percent sign inside the inserted
    // column list is not taken for a placeholder. The region_id of the first index is not spelled
    // out in its CREATE TABLE and has to come from kSignHeadColumnDefs. main_id and hid carry no
    // foreign key, which lets the copies outlive the deleted letters. The weekday marks do
    // reference their letter row and go with it, with at most one row per letter row and weekday.
    execAll(
        a,
        {
            QStringLiteral("CREATE TABLE b_significations_head_deleted (id %1, "
                           "main_id BIGINT NOT NULL, %2, deleted_date TIMESTAMP, "
                           "deleted_user INTEGER)")
                .arg(id, QLatin1String(kSignHeadColumnDefs)),
            QStringLiteral("CREATE INDEX ix_b_sign_head_deleted ON b_significations_head_deleted "
                           "(region_id, main_id)"),
            QStringLiteral("CREATE TABLE b_significations_detail_deleted (id %1, "
                           "main_id BIGINT NOT NULL, hid BIGINT, %2, deleted_date TIMESTAMP, "
                           "deleted_user INTEGER)")
                .arg(id, QLatin1String(kSignDetailColumnDefs)),
            QStringLiteral("CREATE INDEX ix_b_sign_detail_deleted ON "
                           "b_significations_detail_deleted (hid)"),
            QStringLiteral("CREATE TABLE b_significations_detail_hours (detail_id BIGINT NOT NULL "
                           "REFERENCES b_significations_detail(id) ON DELETE CASCADE, "
                           "weekday INTEGER NOT NULL, %1, PRIMARY KEY (detail_id, weekday))")
                .arg(marks.join(QStringLiteral(", "))),
        });
    // The type name for binary data differs between databases: PostgreSQL, for one, has no BLOB.
    const QString blob = a.dialect().blobType();
    // These statements tolerate tables that already exist. IF NOT EXISTS compares the name only,
    // so such a table keeps its own columns and rows. The five code lists share one shape, an id
    // and a name.
    QStringList personnel;
    for (const char* code :
         {"p_event_states", "al_isargari", "b_guilds", "p_employee_statuses", "b_marriage_types"})
        personnel << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id INTEGER NOT NULL PRIMARY "
                                    "KEY, name VARCHAR(200))")
                         .arg(QLatin1String(code));
    // A person may have many service records, so f_num gets a plain index, but only one photo,
    // because f_cod is the primary key there.
    personnel << QStringLiteral(
                     "CREATE TABLE IF NOT EXISTS p_event_org_histories (id %1, f_num BIGINT NOT "
                     "NULL, f_ser INTEGER, f_g TIMESTAMP, f_h TIMESTAMP, f_i TIMESTAMP, "
                     "f_j VARCHAR(50), f_dat TIMESTAMP, f_vaz INTEGER, f_a INTEGER, f_b INTEGER, "
                     "f_c INTEGER, f_d VARCHAR(200), f_e INTEGER, f_mag VARCHAR(100), "
                     "f_pst INTEGER, f_rsh VARCHAR(100), description VARCHAR(500), "
                     "f_sal INTEGER, f_mah INTEGER, f_ruz INTEGER)")
                     .arg(id)
              << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_p_event_org_histories ON "
                                "p_event_org_histories (f_num)")
              << QStringLiteral("CREATE TABLE IF NOT EXISTS p_personnel_photos (f_cod BIGINT NOT "
                                "NULL PRIMARY KEY, photo %1)")
                     .arg(blob);
    // The tables are created in list order, so p_event_org_histories exists before its index.
    execAll(a, personnel);
    // Columns added here have no default and read as null for the persons already stored. Names
    // and types must match the p_master_1 entry in sideTables(): BIGINT is described there as
    // LongInt and NUMERIC(10,2) as float.
    addMissingColumns(
        a, QStringLiteral("p_master_1"),
        {QStringLiteral("f_jan INTEGER"), QStringLiteral("f_nbe INTEGER"),
         QStringLiteral("f_isa INTEGER"), QStringLiteral("f_rgm INTEGER"),
         QStringLiteral("f_ras INTEGER"), QStringLiteral("f_vah INTEGER"),
         QStringLiteral("f_tyb INTEGER"), QStringLiteral("f_vsz BIGINT"),
         QStringLiteral("f_unm BIGINT"), QStringLiteral("f_osk INTEGER"),
         QStringLiteral("f_pma INTEGER"), QStringLiteral("f_ppo INTEGER"),
         QStringLiteral("f_brk INTEGER"), QStringLiteral("f_razmande NUMERIC(10,2)"),
         QStringLiteral("f_esarat NUMERIC(10,2)"), QStringLiteral("f_jangi NUMERIC(10,2)"),
         QStringLiteral("f_sarzmn NUMERIC(10,2)"), QStringLiteral("f_modzmn NUMERIC(10,2)")});
    describeTables(a, sideTables());
}

} // namespace server
