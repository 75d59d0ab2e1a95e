/*
 * Creates the code lists and record tables behind a person's details, widens p_master_1 with the
 * columns it lacks, then passes a dictionary description of both to describeTables. One array of
 * code lists feeds both halves, so a list's table and its dictionary entry cannot drift apart. The
 * records hang together by key: p_events.f_prs points at p_master_1.f_cod, and
 * p_last_rules_events.ruleid points at p_events.id. p_master_1 must exist beforehand, since it is
 * queried and altered but not created here. The DDL tolerates tables, indexes and columns that are
 * already there.
 */
#include "db/connection.h"
#include "server/schema/dictionary_rows.h"
#include "server/schema/schema.h"
#include "server/schema/upgrades.h"

namespace server
{

namespace
{

// Shared by the duties, encouragements and punishments entries, whose tables all name the person
// column f_num. p_events calls its own f_prs and so spells out a separate field with the same
// target, p_master_1.f_cod.
const DictField kDetailsPersonColumn{u"f_num", u"كد پرسنلي", u"LongInt", 0, u"p_master_1.f_cod"};

// Code lists the personnel details view names codes from.
const struct {
    // Dictionary id of the table, which must not clash with another entry. The run 1070 to 1081
    // breaks off before p_sex, which takes 1089 because 1082 to 1088 go to the tables described in
    // the upgrade function.
    int id;
    // Goes unquoted into the CREATE TABLE text, so it has to be a plain SQL identifier. The
    // reference strings of the p_master_1 entry, such as p_cities.id, repeat some of these names
    // and must change with them.
    const char16_t* table;
    const char16_t* title;
    // Title of the name column, where the field above titles the whole list: the plural form
    // stands there and the singular here.
    const char16_t* nameTitle;
} kPersonnelCodeLists[] = {
    {1070, u"p_cities", u"شهرها", u"شهر"},
    {1071, u"b_mate_jobs", u"شغلهاي همسر", u"شغل همسر"},
    {1072, u"b_conscript_types", u"وضعيتهاي نظام وظيفه", u"نظام وظيفه"},
    {1073, u"p_house_types", u"وضعيتهاي مسکن", u"وضعيت مسکن"},
    {1074, u"p_certificate_serials", u"سري حروفي شناسنامه", u"سري شناسنامه"},
    {1075, u"p_aligner_types", u"مراتب همترازي", u"مرتبه"},
    {1076, u"p_mng_types", u"انواع مديريت", u"نوع مديريت"},
    {1077, u"p_grades", u"پايه هاي استخدامي", u"پايه"},
    {1078, u"p_academic_grades", u"مدارج تحصيلي", u"مدرج تحصيلي"},
    {1079, u"p_insurance_bases", u"انواع بيمه", u"نوع بيمه"},
    {1080, u"p_statement_types", u"انواع حكم", u"نوع حكم"},
    {1081, u"p_workshoper_types", u"انواع كارگاه", u"نوع كارگاه"},
    {1089, u"p_sex", u"جنسيت پرسنل", u"جنسيت"},
};

// Gives the dictionary entries of the code lists alone, in array order. The caller appends the
// entries of the other tables before anything is described.
QList<DictTable> personnelDetailTables()
{
    QList<DictTable> list;
    for (const auto& c : kPersonnelCodeLists) {
        // Every list has the same two columns, id and name, so the table name and titles are all
        // that differ from one entry to the next.
        list << codeListTable(c.id, c.table, c.title, c.nameTitle);
    }
    return list;
}

// The columns the details view reads of the personnel row, beside those already there.
const QStringList kPersonnelColumns = {
    QStringLiteral("f_sss INTEGER"),    QStringLiteral("f_din INTEGER"),
    QStringLiteral("f_shb INTEGER"),    QStringLiteral("f_osb INTEGER"),
    QStringLiteral("f_wif INTEGER"),    QStringLiteral("f_mil INTEGER"),
    QStringLiteral("f_tag INTEGER"),    QStringLiteral("f_hat INTEGER"),
    QStringLiteral("f_vmk INTEGER"),    QStringLiteral("f_mng_type INTEGER"),
    QStringLiteral("maghamid INTEGER"), QStringLiteral("f_mnm INTEGER"),
    QStringLiteral("f_mne INTEGER"),    QStringLiteral("f_mta INTEGER"),
    QStringLiteral("f_mba INTEGER")};

// Adds each missing column as a nullable INTEGER without a default, so rows already in p_master_1
// hold null there until something fills them.
void addPersonnelColumns(db::Connection& a)
{
    // The condition is false for every row, so no personnel data is fetched, but the result still
    // carries the column names. The query fails if p_master_1 does not exist.
    const QStringList have =
        a.query(QStringLiteral("SELECT * FROM p_master_1 WHERE 1 = 0")).columns;
    // The part before the first space is the column name: "f_sss INTEGER" gives "f_sss", while the
    // whole string completes the ALTER statement. The comparison ignores case because databases
    // may report unquoted names in another case, and a missed match would add a column that
    // exists. The type of an existing column is not compared.
    for (const QString& c : kPersonnelColumns)
        if (!have.contains(c.section(QLatin1Char(' '), 0, 0), Qt::CaseInsensitive))
            a.exec(QStringLiteral("ALTER TABLE p_master_1 ADD COLUMN ") + c);
}
} // namespace

// The tables of the personnel details view: the last employment statement with its pay items,
// duties, encouragements and punishments, and the code lists the personnel row refers to.
void upgrade172PersonnelDetails(db::Connection& a)
{
    // Gathers all the DDL first so that it runs in one call. Table names and sizes here are
    // repeated in the dictionary entries further down, so a change to a column belongs in both
    // places.
    QStringList statements;
    // IF NOT EXISTS leaves a list that is already present as it is, with its rows and its columns,
    // even if those differ from the two named here.
    for (const auto& c : kPersonnelCodeLists)
        statements << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id INTEGER NOT NULL PRIMARY "
                                     "KEY, name VARCHAR(200))")
                          .arg(QString::fromUtf16(c.table));
    // Each index stands after the table it covers, since it cannot be created before it.
    // al_commcodes is keyed by id and codetypeid together, so the same id may occur once under
    // each code type: (5, 1) and (5, 2) are two different codes, and a lookup by id alone can
    // return both. In p_last_rules_events each row is one pay item, and the statement's number,
    // dates and type are repeated on every item with the same ruleid.
    statements
        << QStringLiteral("CREATE TABLE IF NOT EXISTS al_commcodes (id INTEGER NOT NULL, "
                          "codetypeid INTEGER NOT NULL, name VARCHAR(200), PRIMARY KEY (id, "
                          "codetypeid))")
        << QStringLiteral("CREATE TABLE IF NOT EXISTS p_maghampost (id INTEGER NOT NULL PRIMARY "
                          "KEY, posttitle VARCHAR(200))")
        << QStringLiteral("CREATE TABLE IF NOT EXISTS p_events (id BIGINT NOT NULL PRIMARY KEY, "
                          "f_prs BIGINT NOT NULL, f_vaz INTEGER, f_rjr TIMESTAMP)")
        << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_p_events_person ON p_events (f_prs)")
        << QStringLiteral("CREATE TABLE IF NOT EXISTS p_last_rules_events (id BIGINT NOT NULL "
                          "PRIMARY KEY, ruleid BIGINT NOT NULL, rule_no VARCHAR(50), rule_date "
                          "TIMESTAMP, exec_date TIMESTAMP, statement_type_id INTEGER, item_name "
                          "VARCHAR(200), amount NUMERIC(18,0))")
        << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_p_last_rules_events ON "
                          "p_last_rules_events (ruleid)")
        << QStringLiteral("CREATE TABLE IF NOT EXISTS p_event_co_duties (id BIGINT NOT NULL "
                          "PRIMARY KEY, f_num BIGINT NOT NULL, f_a TIMESTAMP, f_b TIMESTAMP, f_c "
                          "INTEGER, f_d VARCHAR(200), f_e INTEGER, f_f VARCHAR(200), f_k "
                          "VARCHAR(50))")
        << QStringLiteral("CREATE TABLE IF NOT EXISTS p_event_abets (id BIGINT NOT NULL PRIMARY "
                          "KEY, f_num BIGINT NOT NULL, f_dat TIMESTAMP, f_d VARCHAR(200), f_mag "
                          "VARCHAR(100), f_pst INTEGER, f_l INTEGER, f_g VARCHAR(100))")
        << QStringLiteral("CREATE TABLE IF NOT EXISTS p_event_chastises (id BIGINT NOT NULL "
                          "PRIMARY KEY, f_num BIGINT NOT NULL, f_dat TIMESTAMP, f_d VARCHAR(200), "
                          "f_mag VARCHAR(100), f_pst INTEGER, f_g VARCHAR(100))");
    execAll(a, statements);
    // Must come before the dictionary step, whose entry for p_master_1 names these same fifteen
    // columns.
    addPersonnelColumns(a);

    QList<DictTable> tables = personnelDetailTables();
    // Row key of the five record tables, typed LongInt to match their BIGINT id. al_commcodes and
    // p_maghampost have INTEGER keys and declare their own int field instead.
    const DictField id{u"id", u"شماره", u"LongInt"};
    // Field sizes follow the VARCHAR lengths of the DDL, for example 50 for rule_no and 100 for
    // f_mag. A reference is written as table.column and need not point at an id: the four region
    // fields of p_master_1 refer to b_regions.code. The p_master_1 entry, 301, lists just the
    // added columns and not the ones the table had before.
    tables << DictTable{1082,
                        u"al_commcodes",
                        u"كدهاي عمومي",
                        {{u"id", u"كد", u"int"},
                         {u"codetypeid", u"نوع كد", u"int"},
                         {u"name", u"عنوان", u"string", 200, u"", true}}}
           << DictTable{1083,
                        u"p_maghampost",
                        u"مقامهاي پست",
                        {{u"id", u"كد", u"int"},
                         {u"posttitle", u"عنوان مقام", u"string", 200, u"", true}}}
           << DictTable{1084,
                        u"p_events",
                        u"احكام پرسنل",
                        {id,
                         {u"f_prs", u"كد پرسنلي", u"LongInt", 0, u"p_master_1.f_cod"},
                         {u"f_vaz", u"وضعيت حكم", u"int"},
                         {u"f_rjr", u"تاريخ اجرا", u"datetime"}},
                        true,
                        false,
                        true}
           << DictTable{1085,
                        u"p_last_rules_events",
                        u"اقلام آخرين حكم",
                        {id,
                         {u"ruleid", u"شماره حكم پرسنل", u"LongInt", 0, u"p_events.id"},
                         {u"rule_no", u"شماره حكم", u"string", 50},
                         {u"rule_date", u"تاريخ حكم", u"datetime"},
                         {u"exec_date", u"تاريخ اجراي حكم", u"datetime"},
                         {u"statement_type_id", u"نوع حكم", u"int", 0, u"p_statement_types.id"},
                         {u"item_name", u"عنوان قلم", u"string", 200, u"", true},
                         {u"amount", u"مبلغ", u"float"}},
                        true,
                        false,
                        true}
           << DictTable{1086,
                        u"p_event_co_duties",
                        u"وظايف پرسنل",
                        {id,
                         kDetailsPersonColumn,
                         {u"f_a", u"از تاريخ", u"datetime"},
                         {u"f_b", u"تا تاريخ", u"datetime"},
                         {u"f_c", u"پست", u"int", 0, u"al_organ_posts.id"},
                         {u"f_d", u"محل انجام وظيفه", u"string", 200},
                         {u"f_e", u"ساعت در هفته", u"int"},
                         {u"f_f", u"توضيحات", u"string", 200},
                         {u"f_k", u"شماره نامه", u"string", 50}},
                        true,
                        false,
                        true}
           << DictTable{1087,
                        u"p_event_abets",
                        u"تشويقات پرسنل",
                        {id,
                         kDetailsPersonColumn,
                         {u"f_dat", u"تاريخ", u"datetime"},
                         {u"f_d", u"شرح", u"string", 200},
                         {u"f_mag", u"مقام صادر كننده", u"string", 100},
                         {u"f_pst", u"پست مقام", u"int", 0, u"al_organ_posts.id"},
                         {u"f_l", u"امتياز", u"int"},
                         {u"f_g", u"شماره نامه", u"string", 100}},
                        true,
                        false,
                        true}
           << DictTable{1088,
                        u"p_event_chastises",
                        u"تنبيهات پرسنل",
                        {id,
                         kDetailsPersonColumn,
                         {u"f_dat", u"تاريخ", u"datetime"},
                         {u"f_d", u"شرح", u"string", 200},
                         {u"f_mag", u"مقام صادر كننده", u"string", 100},
                         {u"f_pst", u"پست مقام", u"int", 0, u"al_organ_posts.id"},
                         {u"f_g", u"شماره نامه", u"string", 100}},
                        true,
                        false,
                        true}
           << DictTable{301,
                        u"p_master_1",
                        u"مشخصات پرسنل",
                        {{u"f_sss", u"سري شناسنامه", u"int", 0, u"p_certificate_serials.id"},
                         {u"f_din", u"دين", u"int", 0, u"b_religions.id"},
                         {u"f_shb", u"شهر تولد", u"int", 0, u"p_cities.id"},
                         {u"f_osb", u"استان تولد", u"int", 0, u"p_states.id"},
                         {u"f_wif", u"شغل همسر", u"int", 0, u"b_mate_jobs.id"},
                         {u"f_mil", u"نظام وظيفه", u"int", 0, u"b_conscript_types.id"},
                         {u"f_tag", u"درجه", u"int"},
                         {u"f_hat", u"مرتبه همترازي", u"int", 0, u"p_aligner_types.id"},
                         {u"f_vmk", u"وضعيت مسکن", u"int", 0, u"p_house_types.id"},
                         {u"f_mng_type", u"نوع مديريت", u"int", 0, u"p_mng_types.id"},
                         {u"maghamid", u"مقام", u"int", 0, u"p_maghampost.id"},
                         {u"f_mnm", u"منطقه مبدا مامور", u"int", 0, u"b_regions.code"},
                         {u"f_mne", u"منطقه مقصد مامور", u"int", 0, u"b_regions.code"},
                         {u"f_mta", u"منطقه مبدا انتقالي", u"int", 0, u"b_regions.code"},
                         {u"f_mba", u"منطقه مقصد انتقالي", u"int", 0, u"b_regions.code"}},
                        true,
                        true,
                        true};
    // Runs last, when every table and column named in the entries exists.
    describeTables(a, tables);
}

} // namespace server
