/*
 * Prepares the schema for next-year letters. Columns that may already exist are added first and
 * conditionally, then the exemption table, the flat year letter table and the person view are
 * created, and last the dictionary descriptions are written. The view reads p_master_1.f_pma, so
 * the column step can't be moved behind it. Tables and view are created without an existence check
 * and must not be there beforehand.
 */
#include "db/catalogue.h"
#include "db/connection.h"
#include "server/schema/dictionary_rows.h"
#include "server/schema/schema.h"
#include "server/schema/upgrades.h"

namespace server
{

namespace
{

// Another branch of the schema may bring the same column of an imported table.
void addColumnIfMissing(db::Connection& a, const QString& table, const QString& column,
                        const QString& type)
{
    // Makes the step harmless where the column exists already. Its present type and default stay
    // as they are and are not compared with the requested ones.
    if (db::columnExists(a, table, column)) return;
    // Table and column are quoted, and PostgreSQL takes quoted names literally, so callers must
    // pass them in the stored case, here lower case. The type is inserted unquoted because it may
    // hold more than a type name, as in "INTEGER DEFAULT 0".
    a.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
               .arg(a.dialect().quoteIdentifier(table), a.dialect().quoteIdentifier(column), type));
}

} // namespace

// Next-year letters, the letter group switch and the year letter table: the share of a letter
// an employment state needs, the persons' pay status and post, the persons exempted from the
// group-3 test, the flat year letter table and the person view it shows.
void upgrade140NextYear(db::Connection& a)
{
    // Only b_haghtad_allowed numbers its own rows. b_significations has a plain BIGINT key, so
    // whoever writes to it must supply the id.
    const QString id = a.dialect().identityKey();
    // With the default, the employment states already stored read 0 rather than null.
    addColumnIfMissing(a, QStringLiteral("p_employee_types"), QStringLiteral("darsad_eblagh"),
                       QStringLiteral("INTEGER DEFAULT 0"));
    // upgrade130LetterSideTables also adds f_vah and f_pma, so after it has run these two calls
    // change nothing.
    addColumnIfMissing(a, QStringLiteral("p_master_1"), QStringLiteral("f_vah"),
                       QStringLiteral("INTEGER"));
    // Must be done before the view below is created, since PostgreSQL resolves a view's columns at
    // creation. Without a default, the persons already stored have no post here until one is
    // entered.
    addColumnIfMissing(a, QStringLiteral("p_master_1"), QStringLiteral("f_pma"),
                       QStringLiteral("INTEGER"));
    // No unique constraint guards b_haghtad_allowed, so the same person can be entered twice for
    // one region and year. The index of b_significations starts with personnel_id, which suits
    // looking up one person's letters; a search by region and year alone doesn't match its leading
    // column. In the view the left joins keep persons without a degree row or post, with nulls in
    // those columns. A person with several rows in v_p_mad_field would appear once for each of
    // them.
    execAll(
        a,
        {
            QStringLiteral("CREATE TABLE b_haghtad_allowed (id %1, personnel_id BIGINT NOT NULL, "
                           "region_id INTEGER NOT NULL, year_id INTEGER NOT NULL)")
                .arg(id),
            QStringLiteral("CREATE INDEX ix_b_haghtad_allowed ON b_haghtad_allowed "
                           "(region_id, year_id)"),
            QStringLiteral(
                "CREATE TABLE b_significations (id BIGINT NOT NULL PRIMARY KEY, "
                "region_id INTEGER, year_id INTEGER, personnel_id BIGINT, org_id BIGINT, "
                "train_field_id INTEGER, train_type_id INTEGER, start_date VARCHAR(10), "
                "end_date VARCHAR(10), train_group_id INTEGER, hours INTEGER, "
                "status_in_hokm INTEGER, post_id INTEGER, user_id INTEGER, "
                "status_in_personeli INTEGER, status_in_tovra INTEGER, taraz_group INTEGER, "
                "change_date VARCHAR(10), audit INTEGER DEFAULT 0)"),
            QStringLiteral("CREATE INDEX ix_b_significations ON b_significations "
                           "(personnel_id, region_id, year_id)"),
            QStringLiteral(
                "CREATE VIEW b_v_personnels AS SELECT p.f_cod AS code, p.f_nam AS name, "
                "p.f_fam AS lastname, p.f_fat AS father_name, p.f_mna AS region_id, "
                "mf.madrak AS degree_name, "
                "mf.field_name AS field_name, p.f_sdc AS job_years_count, "
                "op.name AS suggested_post_name "
                "FROM p_master_1 p LEFT JOIN v_p_mad_field mf ON mf.f_p_master_1_code = p.f_cod "
                "LEFT JOIN al_organ_posts op ON op.id = p.f_pma"),
        });
    // The view is described like a table, under its output names: the dictionary knows code and
    // lastname, not f_cod and f_fam. Dates of b_significations are described as strings of length
    // 10 to match VARCHAR(10), unlike the integer dates of the letter template rows. audit is an
    // INTEGER in the database but is described as a bit.
    describeTables(
        a, {{1050,
             u"b_haghtad_allowed",
             u"غير موظف مجاز گروه ابلاغ",
             {{u"id", u"كد", u"LongInt"},
              {u"personnel_id", u"كد پرسنلي", u"LongInt", 0, u"p_master_1.f_cod", true},
              {u"region_id", u"منطقه", u"int", 0, u"b_regions.code"},
              {u"year_id", u"سال تحصيلي", u"int", 0, u"al_education_years.id"}}},
            {1051,
             u"b_significations",
             u"ابلاغ سالانه",
             {{u"id", u"كد", u"LongInt", 0, u"", false, false, u"SIGNIFICATION"},
              {u"region_id", u"منطقه", u"int", 0, u"b_regions.code"},
              {u"year_id", u"سال تحصيلي", u"int", 0, u"al_education_years.id"},
              {u"personnel_id", u"كد پرسنلي", u"LongInt", 0, u"p_master_1.f_cod", true},
              {u"org_id", u"واحد سازماني", u"LongInt", 0, u"b_orgs.id", true},
              {u"train_field_id", u"رشته تدريس", u"int", 0, u"al_train_fields.id"},
              {u"train_type_id", u"نوع", u"int", 0, u"b_train_hour_types.id"},
              {u"start_date", u"تاريخ شروع", u"string", 10},
              {u"end_date", u"تاريخ خاتمه", u"string", 10},
              {u"train_group_id", u"گروه تدريس", u"int", 0, u"al_train_groups.id"},
              {u"hours", u"ساعت", u"int"},
              {u"status_in_hokm", u"وضعيت حقوق", u"int", 0, u"b_employee_states.id"},
              {u"post_id", u"پست سازماني", u"int", 0, u"al_organ_posts.id"},
              {u"user_id", u"كاربر", u"int"},
              {u"status_in_personeli", u"وضعيت در پرسنلي", u"int", 0, u"b_personeli_states.id"},
              {u"status_in_tovra", u"وضعيت در کلوپا", u"int", 0, u"b_tovra_states.id"},
              {u"taraz_group", u"گروه تراز", u"int"},
              {u"change_date", u"تاريخ تغيير", u"string", 10},
              {u"audit", u"بازبيني", u"bit"}},
             true,
             true},
            {1052,
             u"b_v_personnels",
             u"مشخصات پرسنل و مدرک",
             {{u"code", u"كد پرسنلي", u"LongInt", 0, u"p_master_1.f_cod"},
              {u"name", u"نام", u"string", 100, u"", true},
              {u"lastname", u"نام خانوادگي", u"string", 100, u"", true},
              {u"father_name", u"نام پدر", u"string", 100},
              {u"region_id", u"منطقه", u"int", 0, u"b_regions.code"},
              {u"degree_name", u"مدرک", u"string", 200},
              {u"field_name", u"رشته", u"string", 200},
              {u"job_years_count", u"سنوات", u"int"},
              {u"suggested_post_name", u"پست", u"string", 200}},
             false,
             true},
            // New columns of described tables: their rows join the table's own.
            {1053,
             u"p_employee_types",
             u"وضعيتهاي استخدام",
             {{u"darsad_eblagh", u"درصد ابلاغ", u"int"}}},
            {1054,
             u"p_master_1",
             u"مشخصات پرسنل",
             {{u"f_vah", u"وضعيت حقوقي", u"int"},
              {u"f_pma", u"پست", u"int", 0, u"al_organ_posts.id"}}}});
}

} // namespace server
