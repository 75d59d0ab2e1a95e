/*
 * Creates the tables of letters, their archive, number counters, rules, user limits and need,
 * together with the views that put names to their codes. Header and row columns come from the
 * shared lists in letter_columns.h, so live and archive tables start out with the same columns.
 * The two header views, live and archived, are likewise built from one column list and one set of
 * joins. upgrade004Letters fills these parts into its statements and execAll runs them in order;
 * the views join to lookups made by the unit step, which has to come first.
 */
#include "db/connection.h"
#include "server/schema/letter_columns.h"
#include "server/schema/schema.h"
#include "server/schema/upgrades.h"

namespace server
{

namespace
{

// The prefixes bind this list to its surroundings: h must be the header table of the view, and o,
// f, g and p are the aliases given in kHeadViewJoins, so neither text works without the other.
// Keys are left out because the live view selects h.id and the archive view h.id_num as well. The
// header columns are written out by hand, so one added to kSignHeadColumnDefs does not appear in
// the views until it is added here too.
const char* const kHeadViewColumns =
    "h.personnel_id, h.year_id, h.region_id, h.state_id, h.letterno, h.letterdate, h.hours, "
    "h.mainorg_id, h.maintrain_field_id, h.maintrain_type_id, h.maintrain_group_id, h.post_id, "
    "h.post_date, h.status_id, h.isconfirmed, h.lastchangedate, h.lastuser, "
    "o.name AS mainorg_name, f.name AS maintrain_field_name, g.name AS maintrain_group_name, "
    "p.name AS post_name";

// The leading space is needed because the text is put directly behind the alias:
// "b_significations_head h%2" becomes "b_significations_head h LEFT JOIN b_orgs o ...", and
// without it the alias and LEFT would run together. LEFT JOIN keeps a header whose unit, field,
// group or post is empty or unknown. Each join goes to a primary key, so a header still gives
// exactly one row.
const char* const kHeadViewJoins = " LEFT JOIN b_orgs o ON o.id = h.mainorg_id"
                                   " LEFT JOIN al_train_fields f ON f.id = h.maintrain_field_id"
                                   " LEFT JOIN al_train_groups g ON g.id = h.maintrain_group_id"
                                   " LEFT JOIN al_organ_posts p ON p.id = h.post_id";

// Declares the condition columns that letter rules and hours rules have in common. Both tables
// insert the text between two other columns, so it must neither begin nor end with a comma.
QString conditionColumns()
{
    QStringList cols;
    // Four conditions have an sqltext and a usertext column each, while profsqltext stands alone.
    // The first two entries become "signsqltext VARCHAR(1000), signusertext VARCHAR(1000)". A
    // condition longer than 1000 characters does not fit where the database enforces the length.
    for (const char* c :
         {"signsqltext", "signusertext", "signdsqltext", "signdusertext", "personelsqltext",
          "personelusertext", "orgsqltext", "orgusertext", "profsqltext"})
        cols << QStringLiteral("%1 VARCHAR(1000)").arg(QLatin1String(c));
    return cols.join(QStringLiteral(", "));
}

} // namespace

// Letter headers and rows with their views and archive, secretariat number counters, the
// letter rules and hours rules, the users' letter limits and the need tables the checks read.
void upgrade004Letters(db::Connection& a)
{
    // In the header archive this defines id_num, not id. Each copy gets a fresh number while the
    // letter's own id may repeat: letter 500 archived twice gives two entries with different
    // id_num and the same id. The archived rows carry the id_num of their copy, and their key
    // (id_num, id) lets the same row appear once in each copy.
    const QString id = a.dialect().identityKey();
    // Used for both the live header table and its archive, which keeps the columns equal for
    // copying. The constants are read when the step runs, so changing them alters only databases
    // created later; one already past version 4 needs a further step that changes both tables.
    const QString head = QLatin1String(kSignHeadColumnDefs);
    // Shared in the same way by letter rows and archived rows. The hid column is declared beside
    // it each time, because only the live table ties it to a header; in the archive the tie is
    // id_num, and deleting an archived header deletes its rows.
    const QString detail = QLatin1String(kSignDetailColumnDefs);
    // LIMIT is a keyword of SQL, so the column name has to be quoted in the way of the dialect.
    // Queries that name this column of al_letter_mng need the same quoting.
    const QString limit = a.dialect().quoteIdentifier(QStringLiteral("limit"));
    // Tables come before the views that read them. b_significations_v joins headers to rows with
    // INNER JOIN: a header without rows is absent, and one with three rows appears three times. A
    // header of 24 hours then shows 24 on each line, so summing hours would give 72; the hours of
    // the single row are in dhours. In b_significations_head_v a header without rows stays, with a
    // null sumtimesign_date. The name parts go through COALESCE because one null part would make
    // the joined name null; with no person found the name is a single space.
    execAll(
        a,
        {
            // The personnel master, when the foundation schema does not hold it yet.
            QStringLiteral(
                "CREATE TABLE IF NOT EXISTS p_master_1 (f_cod BIGINT NOT NULL PRIMARY KEY, "
                "f_nam VARCHAR(100), f_fam VARCHAR(100), f_fat VARCHAR(100), f_shm VARCHAR(20), "
                "f_shn VARCHAR(20), f_mna INTEGER, f_par VARCHAR(30), f_emt INTEGER, "
                "f_vsh INTEGER, f_bdt TIMESTAMP, f_sdc INTEGER, f_hes INTEGER, f_ctb INTEGER, "
                "f_tah INTEGER, f_jnc INTEGER)"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS ix_p_master_1_region ON p_master_1 (f_mna)"),

            QStringLiteral(
                "CREATE TABLE b_significations_head (id BIGINT NOT NULL PRIMARY KEY, %1)")
                .arg(head),
            QStringLiteral("CREATE INDEX ix_b_sign_head_region ON b_significations_head "
                           "(region_id, year_id)"),
            QStringLiteral("CREATE INDEX ix_b_sign_head_person ON b_significations_head "
                           "(personnel_id, year_id)"),
            // Rows may reach the database before their header inside one transaction.
            QStringLiteral("CREATE TABLE b_significations_detail (id BIGINT NOT NULL PRIMARY KEY, "
                           "hid BIGINT REFERENCES b_significations_head(id) ON DELETE CASCADE "
                           "DEFERRABLE INITIALLY DEFERRED, %1)")
                .arg(detail),
            QStringLiteral("CREATE INDEX ix_b_sign_detail_hid ON b_significations_detail (hid)"),
            QStringLiteral("CREATE INDEX ix_b_sign_detail_org ON b_significations_detail "
                           "(org_id, train_group_id)"),
            QStringLiteral("CREATE INDEX ix_b_sign_detail_group ON b_significations_detail "
                           "(train_group_id, status_in_tovra)"),

            QStringLiteral("CREATE VIEW b_significations_head_v AS SELECT h.id, %1, "
                           "(SELECT MIN(d.start_date) FROM b_significations_detail d "
                           "WHERE d.hid = h.id) AS sumtimesign_date "
                           "FROM b_significations_head h%2")
                .arg(QLatin1String(kHeadViewColumns), QLatin1String(kHeadViewJoins)),
            QStringLiteral(
                "CREATE VIEW b_significations_v AS SELECT h.id, h.personnel_id, "
                "COALESCE(pm.f_nam, '') || ' ' || COALESCE(pm.f_fam, '') AS personnel_name, "
                "h.year_id, h.region_id, h.state_id, h.letterno, h.letterdate, h.hours, "
                "h.mainorg_id, "
                "h.maintrain_field_id, h.maintrain_type_id, h.maintrain_group_id, "
                "h.post_id AS mainpost_id, h.post_date AS mainpost_date, h.status_id, "
                "h.isconfirmed, "
                "h.lastchangedate, h.lastuser, d.id AS did, d.hid, d.org_id, o.name AS org_name, "
                "o.section_id, d.post_id, op.name AS post_name, d.train_field_id, "
                "d.train_group_id, "
                "d.train_type_id, d.hours AS dhours, d.start_date, d.end_date, d.status_in_hokm, "
                "d.status_in_personeli, d.status_in_tovra, d.taraz_group, d.grp, d.usenorms, "
                "d.state_id AS dstate_id, d.region_id AS dregion_id, d.status_id AS dstatus_id, "
                "d.isconfirmed AS disconfirmed, d.licensecode, d.lastchangedate AS "
                "dlastchangedate, "
                "d.lastuser AS dlastuser "
                "FROM b_significations_head h INNER JOIN b_significations_detail d ON d.hid = h.id "
                "LEFT JOIN p_master_1 pm ON pm.f_cod = h.personnel_id "
                "LEFT JOIN b_orgs o ON o.id = d.org_id "
                "LEFT JOIN al_organ_posts op ON op.id = d.post_id"),
            QStringLiteral("CREATE VIEW b_sign_detail_repv AS SELECT d.id, d.hid, d.org_id, "
                           "o.name AS org_name, d.post_id, op.name AS post_name, d.train_field_id, "
                           "f.name AS train_field_name, d.hours, t.name AS train_type_name, "
                           "d.start_date, d.end_date "
                           "FROM b_significations_detail d LEFT JOIN b_orgs o ON o.id = d.org_id "
                           "LEFT JOIN al_organ_posts op ON op.id = d.post_id "
                           "LEFT JOIN al_train_fields f ON f.id = d.train_field_id "
                           "LEFT JOIN b_train_hour_types t ON t.id = d.train_type_id"),
            QStringLiteral(
                "CREATE VIEW b_sign_detail_head_repv AS SELECT d.id, d.hid, d.org_id, h.year_id, "
                "d.post_id, op.name AS post_name, h.personnel_id, "
                "COALESCE(pm.f_nam, '') || ' ' || COALESCE(pm.f_fam, '') AS personnel_name, "
                "h.letterno, h.letterdate, d.train_type_id, t.name AS train_type_name, "
                "d.start_date, "
                "d.end_date, d.status_in_hokm, es.name AS status_in_hokm_name, "
                "d.status_in_personeli, "
                "ps.name AS status_in_personeli_name, d.status_in_tovra, "
                "ts.name AS status_in_tovra_name, d.hours, d.train_field_id, "
                "f.name AS train_field_name, d.train_group_id, g.name AS train_group_name "
                "FROM b_significations_detail d "
                "INNER JOIN b_significations_head h ON h.id = d.hid "
                "LEFT JOIN p_master_1 pm ON pm.f_cod = h.personnel_id "
                "LEFT JOIN al_organ_posts op ON op.id = d.post_id "
                "LEFT JOIN b_train_hour_types t ON t.id = d.train_type_id "
                "LEFT JOIN b_employee_states es ON es.id = d.status_in_hokm "
                "LEFT JOIN b_personeli_states ps ON ps.id = d.status_in_personeli "
                "LEFT JOIN b_tovra_states ts ON ts.id = d.status_in_tovra "
                "LEFT JOIN al_train_fields f ON f.id = d.train_field_id "
                "LEFT JOIN al_train_groups g ON g.id = d.train_group_id"),
            QStringLiteral("CREATE VIEW b_personnels AS SELECT f_cod AS code, f_nam AS name, "
                           "f_fam AS lastname, f_fat AS father_name, f_mna AS region_id "
                           "FROM p_master_1"),
            QStringLiteral("CREATE VIEW b_personnels_v AS SELECT f_cod AS code, f_nam AS name, "
                           "f_fam AS lastname, f_fat AS father_name, "
                           "COALESCE(f_nam, '') || ' ' || COALESCE(f_fam, '') AS fullname, "
                           "f_mna AS region_id, f_shm AS national_code, f_bdt AS birth_date "
                           "FROM p_master_1"),

            // Copies taken before a numbered letter changes: one entry per archiving.
            QStringLiteral("CREATE TABLE b_significations_head_archive (id_num %1, "
                           "id BIGINT NOT NULL, %2, registerdatetime TIMESTAMP, "
                           "registerdatetime_fa VARCHAR(10), registertime VARCHAR(8))")
                .arg(id, head),
            QStringLiteral("CREATE INDEX ix_b_sign_head_archive ON b_significations_head_archive "
                           "(personnel_id, year_id)"),
            QStringLiteral("CREATE TABLE b_significations_detail_archive (id_num BIGINT NOT NULL "
                           "REFERENCES b_significations_head_archive(id_num) ON DELETE CASCADE, "
                           "id BIGINT NOT NULL, hid BIGINT, %1, PRIMARY KEY (id_num, id))")
                .arg(detail),
            QStringLiteral("CREATE VIEW b_significations_head_archive_v AS SELECT h.id_num, h.id, "
                           "%1, h.registerdatetime, h.registerdatetime_fa, h.registertime "
                           "FROM b_significations_head_archive h%2")
                .arg(QLatin1String(kHeadViewColumns), QLatin1String(kHeadViewJoins)),

            // Secretariat number counters, one per region and system.
            QStringLiteral("CREATE TABLE al_letter_mng (id %1, region_id INTEGER NOT NULL, "
                           "system_id INTEGER NOT NULL DEFAULT 7, all_systems INTEGER DEFAULT 0, "
                           "automatic INTEGER DEFAULT 0, pishnevis VARCHAR(100), serial BIGINT, "
                           "step INTEGER, %2 BIGINT, pasnevis VARCHAR(100))")
                .arg(id, limit),
            QStringLiteral("CREATE UNIQUE INDEX ux_al_letter_mng ON al_letter_mng "
                           "(region_id, system_id)"),

            QStringLiteral(
                "CREATE TABLE b_signrules (id BIGINT NOT NULL PRIMARY KEY, "
                "priority INTEGER NOT NULL, errorcode INTEGER NOT NULL, "
                "errormessage VARCHAR(200) NOT NULL, fromdate TIMESTAMP, thrudate TIMESTAMP, "
                "errordescription VARCHAR(500), state_id INTEGER, region_id INTEGER, %1, "
                "lastuser INTEGER, lastchangedate TIMESTAMP)")
                .arg(conditionColumns()),
            QStringLiteral(
                "CREATE UNIQUE INDEX ux_b_signrules_errorcode ON b_signrules (errorcode)"),
            QStringLiteral("CREATE TABLE b_signhoursrules (id BIGINT NOT NULL PRIMARY KEY, "
                           "trainhours INTEGER NOT NULL, description VARCHAR(500), "
                           "fromdate TIMESTAMP, thrudate TIMESTAMP, state_id INTEGER, "
                           "region_id INTEGER, %1, overload INTEGER DEFAULT 0, "
                           "taghlil INTEGER DEFAULT 0, taghlil_taalogh_migidrad INTEGER DEFAULT 0, "
                           "lastuser INTEGER, lastchangedate TIMESTAMP)")
                .arg(conditionColumns()),
            QStringLiteral(
                "CREATE TABLE al_userrolesignreclimit (user_id INTEGER NOT NULL PRIMARY KEY, "
                "postsqlstr VARCHAR(4000), postfarsistr VARCHAR(4000), "
                "orgsqlstr VARCHAR(4000), orgfarsistr VARCHAR(4000), "
                "personnelsqlstr VARCHAR(4000), personnelfarsistr VARCHAR(4000))"),

            // Need rows of the need procedures and purchased teaching services.
            QStringLiteral("CREATE TABLE b_need (id %1, region_id INTEGER, org_id BIGINT, "
                           "post_id INTEGER, train_group_id INTEGER, year_id INTEGER, grp INTEGER, "
                           "hours NUMERIC(10,2))")
                .arg(id),
            QStringLiteral("CREATE INDEX ix_b_need ON b_need (train_group_id, year_id, org_id)"),
            QStringLiteral("CREATE TABLE b_outsources (id %1, region_id INTEGER, year_id INTEGER, "
                           "org_id BIGINT, train_group_id INTEGER, post_id INTEGER, "
                           "hours NUMERIC(10,2), start_date TIMESTAMP, end_date TIMESTAMP)")
                .arg(id),
            QStringLiteral("CREATE INDEX ix_b_outsources ON b_outsources (org_id, train_group_id)"),
        });
}

} // namespace server
