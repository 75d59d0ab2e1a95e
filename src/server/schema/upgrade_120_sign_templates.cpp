/*
 * Creates the two tables behind letter templates and then describes both in the data dictionary.
 * The SQL list fixes what the database stores, while the description list gives each column its
 * title, type and link to a master table. Nothing here checks the two lists against each other, so
 * a column added, renamed or retyped in one has to be changed in the other as well.
 */
#include "db/connection.h"
#include "server/schema/dictionary_rows.h"
#include "server/schema/schema.h"
#include "server/schema/upgrades.h"

namespace server
{

// Letter templates: named sets of letter rows from which the letter wizard issues letters.
void upgrade120SignTemplates(db::Connection& a)
{
    // Order matters: the detail table references b_sign_templates, and the index needs the detail
    // table. Deleting a template removes its detail rows through the cascade, which SQLite applies
    // only while foreign key enforcement is on. Neither id has a default, so an insert must supply
    // it. The index is needed because a REFERENCES clause does not index the referencing column by
    // itself.
    execAll(a, {
                   QStringLiteral("CREATE TABLE b_sign_templates (id BIGINT NOT NULL PRIMARY KEY, "
                                  "name VARCHAR(100), notes VARCHAR(1000))"),
                   QStringLiteral(
                       "CREATE TABLE b_sign_template_details (id BIGINT NOT NULL PRIMARY KEY, "
                       "template_id BIGINT REFERENCES b_sign_templates(id) ON DELETE CASCADE, "
                       "post_id INTEGER, train_field_id INTEGER, hours INTEGER, "
                       "hour_type_id INTEGER, start_date INTEGER, end_date INTEGER, "
                       "status_in_hokm INTEGER, status_in_personeli INTEGER, "
                       "status_in_tovra INTEGER, notes VARCHAR(200))"),
                   QStringLiteral("CREATE INDEX ix_b_sign_template_details ON "
                                  "b_sign_template_details (template_id)"),
               });
    // Only template_id is a real foreign key. The other links, such as post_id to
    // al_organ_posts.id, exist just in this description, so the database accepts values that have
    // no master row.
    describeTables(
        a, {{1020,
             u"b_sign_templates",
             u"نمونه هاي ابلاغ",
             {{u"id", u"شماره", u"LongInt", 0, u"", false, false, u"SIGNTEMPLATE"},
              {u"name", u"نام", u"string", 100, u"", true},
              {u"notes", u"ملاحظات", u"string", 1000}}},
            {1021,
             u"b_sign_template_details",
             u"رديفهاي نمونه ابلاغ",
             {{u"id", u"شماره رديف", u"LongInt", 0, u"", false, false, u"SIGNTROW"},
              {u"template_id", u"نمونه ابلاغ", u"LongInt", 0, u"b_sign_templates.id"},
              {u"post_id", u"پست", u"int", 0, u"al_organ_posts.id"},
              {u"train_field_id", u"رشته تدريس", u"int", 0, u"al_train_fields.id"},
              {u"hours", u"ساعت", u"int"},
              {u"hour_type_id", u"نوع ساعت", u"int", 0, u"b_train_hour_types.id"},
              {u"start_date", u"تاريخ شروع", u"int"},
              {u"end_date", u"تاريخ پايان", u"int"},
              {u"status_in_hokm", u"وضعيت حقوق", u"int", 0, u"b_employee_states.id"},
              {u"status_in_personeli", u"وضعيت پرسنلي", u"int", 0, u"b_personeli_states.id"},
              {u"status_in_tovra", u"وضعيت کلوپا", u"int", 0, u"b_tovra_states.id"},
              {u"notes", u"ملاحظات", u"string", 200}}}});
}

} // namespace server
