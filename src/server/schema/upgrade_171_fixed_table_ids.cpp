/*
 * Makes sure that certain tables carry the dictionary ids by which stored data refers to them. The
 * upgrade first creates the teaching hours table and the person details view and describes them,
 * then walks kFixedTableIds and compares each table's present id with the wanted one. Where they
 * differ, moveTableId() clears the wanted id of any other table and then moves the right table
 * onto it. The current state is read again from al_tables at each step, because an earlier move
 * may have changed it.
 */
#include "db/catalogue.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/rows.h"
#include "server/schema/dictionary_rows.h"
#include "server/schema/schema.h"
#include "server/schema/upgrades.h"

namespace server
{

namespace
{

// Table ids that stored data names: form definitions, rule conditions and the editors'
// field lists of an office refer to these tables by number.
const struct {
    int id;
    const char* table;
} kFixedTableIds[] = {{6, "b_personnel_details"},
                      {19, "al_organ_posts"},
                      {26, "al_grades"},
                      {28, "al_course_fields"},
                      {32, "b_train_hours"},
                      {39, "b_orgs"},
                      {43, "b_org_details"},
                      {62, "al_courses"},
                      {118, "b_form_groups"},
                      {211, "b_significations_head"},
                      {212, "b_significations_detail"},
                      {301, "p_master_1"}};

QList<DictTable> fixedIdTables()
{
    // These two audit fields are described for the hours table only.
    const DictField lastUser{u"lastuser", u"آخرين كاربر", u"int"};
    const DictField lastChange{u"lastchangedate", u"تاريخ آخرين تغيير", u"datetime"};
    // Describes a view, so its fields must follow the output names of the CREATE VIEW below, such
    // as national_code for f_shm.
    DictTable person{6,
                     u"b_personnel_details",
                     u"مشخصات تكميلي پرسنل",
                     {{u"code", u"كد پرسنلي", u"LongInt", 0, u"p_master_1.f_cod", true},
                      {u"name", u"نام", u"string", 100, u"", true},
                      {u"lastname", u"نام خانوادگي", u"string", 100, u"", true},
                      {u"father_name", u"نام پدر", u"string", 100},
                      {u"national_code", u"شماره ملي", u"string", 20},
                      {u"certificate_no", u"شماره شناسنامه", u"string", 20},
                      {u"region_id", u"منطقه", u"int", 0, u"b_regions.code"},
                      {u"birth_date", u"تاريخ تولد", u"datetime"},
                      {u"sex_id", u"جنسيت", u"int", 0, u"p_sex.id"},
                      {u"emp_type_id", u"نوع استخدام", u"int", 0, u"b_employee_types.id"},
                      {u"job_state", u"وضعيت استخدام", u"int", 0, u"p_employee_types.id"},
                      {u"marriage_id", u"تاهل", u"int", 0, u"b_marriage_types.id"},
                      {u"grade_id", u"پايه", u"int"},
                      {u"group_id", u"گروه", u"int"}},
                     true,
                     true,
                     true};
    DictTable hours{32,
                    u"b_train_hours",
                    u"ساعات تدريس",
                    {{u"id", u"شماره", u"int", 0, u"", false, false, u"TRAINHOURS"},
                     {u"grp", u"گروه ابلاغ", u"int"},
                     {u"course_id", u"درس", u"int", 0, u"al_courses.id"},
                     {u"course_field_id", u"رشته", u"int", 0, u"al_course_fields.id"},
                     {u"grade_id", u"پايه", u"int", 0, u"al_grades.id"},
                     {u"post_id", u"پست", u"int", 0, u"al_organ_posts.id"},
                     {u"train_group_id", u"گروه تدريس", u"int", 0, u"al_train_groups.id"},
                     {u"week_act_hours", u"ساعات عملي هفتگي", u"float"},
                     {u"week_teo_hours", u"ساعات تئوري هفتگي", u"float"},
                     {u"week_sum_hours", u"جمع ساعات هفتگي", u"float"},
                     {u"cage_hourse", u"کارگاهي", u"bit"},
                     {u"isargaran_increase", u"افزايش مدارس ايثارگران", u"float"},
                     {u"entekhabi", u"انتخابي", u"bit"},
                     lastUser,
                     lastChange}};
    return {person, hours};
}

// Finds a table's dictionary id by name, ignoring case, and returns 0 if the table is not
// described. The caller treats 0 as "nothing to move", so 0 can't serve as a real table id.
int describedTableId(db::Connection& a, const QString& name)
{
    const QVariant id = a.scalar(
        QStringLiteral("SELECT id FROM al_tables WHERE upper(table_name) = ?"), {name.toUpper()});
    return id.isNull() ? 0 : id.toInt();
}

// The dictionary may describe a table that the database lacks; an UPDATE on it in moveTableId()
// would fail.
bool isStoredTableForIds(db::Connection& a, const QString& name)
{
    return db::tableExists(a, name);
}

// The stored columns that hold a dictionary table id (their master is al_tables.id).
QList<QPair<QString, QString>> tableIdColumns(db::Connection& a)
{
    // masterfield holds the id of a field row, not of a table. The inner query therefore looks up
    // the field "id" of al_tables, and the outer one lists the fields that name it as their
    // master. A column whose description lacks this link is not found, and its values would keep
    // the old id.
    const db::Rows rows = a.query(QStringLiteral(
        "SELECT t.table_name, f.field_name FROM al_fields f JOIN al_tables t ON t.id = f.table_id "
        "WHERE f.masterfield IN (SELECT k.id FROM al_fields k JOIN al_tables kt ON kt.id = "
        "k.table_id WHERE lower(kt.table_name) = 'al_tables' AND lower(k.field_name) = 'id')"));
    QList<QPair<QString, QString>> out;
    for (int i = 0; i < rows.size(); ++i) {
        const QString table = rows[i].text(QStringLiteral("table_name"));
        if (isStoredTableForIds(a, table))
            out << qMakePair(table, rows[i].text(QStringLiteral("field_name")));
    }
    return out;
}

// Gives a described table another id: its row, its columns and every stored reference move.
void moveTableId(db::Connection& a, int from, int to)
{
    // Reads only the column names of al_tables, so that the copy below carries over whatever
    // columns the table has, without listing them here.
    const db::Rows shape = a.query(QStringLiteral("SELECT * FROM al_tables WHERE 1 = 0"));
    QStringList others;
    for (const QString& c : shape.columns)
        if (c.compare(QLatin1String("id"), Qt::CaseInsensitive) != 0)
            others << a.dialect().quoteIdentifier(c);
    const QString list = others.join(QStringLiteral(", "));
    // The id is the key that others refer to, so the row is copied under the new id instead of
    // being changed in place. The target id must be free. From here until the final DELETE both
    // rows exist, and no reference points to a missing table at any moment.
    a.exec(QStringLiteral(
               "INSERT INTO al_tables (id, %1) SELECT CAST(? AS INTEGER), %1 FROM al_tables "
               "WHERE id = ?")
               .arg(list),
           {to, from});
    // Comes before tableIdColumns(), which joins fields to tables by table_id; the fields of the
    // moved table then join its new row, which has the same name.
    a.exec(QStringLiteral("UPDATE al_fields SET table_id = ? WHERE table_id = ?"), {to, from});
    for (const auto& [table, column] : tableIdColumns(a)) {
        // the schema's names are unquoted, so lower case on PostgreSQL; SQLite ignores case
        const QString t = a.dialect().quoteIdentifier(table.toLower());
        const QString c = a.dialect().quoteIdentifier(column.toLower());
        // Only values equal to the old id change, so references to other tables stay as they are.
        a.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?").arg(t, c), {to, from});
    }
    a.exec(QStringLiteral("DELETE FROM al_tables WHERE id = ?"), {from});
}

// One above the highest id under 10000, or 1 if there is none: with 1068 as the highest, the
// result is 1069. Larger ids are left out of the maximum.
int freeTableId(db::Connection& a)
{
    // below 10000, where the system tables window lists tables
    return a
        .scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM al_tables WHERE id < 10000"))
        .toInt();
}
} // namespace

// The table ids that stored data names are the fixed ones; the person details view and the
// weekly teaching hours join them.
void upgrade171FixedTableIds(db::Connection& a)
{
    // An existing b_train_hours keeps its columns and rows, whereas the view is dropped and
    // rebuilt so that its definition is the current one. The view reads f_grp, which
    // upgrade150ImportEngine adds, so that upgrade has to run first.
    execAll(a, {QStringLiteral("CREATE TABLE IF NOT EXISTS b_train_hours (id INTEGER NOT NULL "
                               "PRIMARY KEY, grp INTEGER, course_id INTEGER, course_field_id "
                               "INTEGER, grade_id INTEGER, post_id INTEGER, train_group_id "
                               "INTEGER, week_act_hours NUMERIC(6,2), week_teo_hours "
                               "NUMERIC(6,2), week_sum_hours NUMERIC(6,2), cage_hourse INTEGER, "
                               "isargaran_increase NUMERIC(6,2), entekhabi INTEGER, lastuser "
                               "INTEGER, lastchangedate TIMESTAMP)"),
                QStringLiteral("DROP VIEW IF EXISTS b_personnel_details"),
                QStringLiteral("CREATE VIEW b_personnel_details AS SELECT f_cod AS code, f_nam AS "
                               "name, f_fam AS lastname, f_fat AS father_name, f_shm AS "
                               "national_code, f_shn AS certificate_no, f_mna AS region_id, "
                               "f_bdt AS birth_date, f_jnc AS sex_id, f_emt AS emp_type_id, "
                               "f_vsh AS job_state, f_tah AS marriage_id, f_ctb AS grade_id, "
                               "f_grp AS group_id FROM p_master_1")});
    // Has to come before the loop, which looks tables up by name and can place only those that are
    // described.
    describeTables(a, fixedIdTables());
    for (const auto& fixed : kFixedTableIds) {
        const QString name = QLatin1String(fixed.table);
        const int current = describedTableId(a, name);
        // A table that already has its fixed id is left alone, so repeating the loop on a finished
        // dictionary changes nothing.
        if (current == fixed.id) continue;
        const QVariant holder =
            a.scalar(QStringLiteral("SELECT table_name FROM al_tables WHERE id = ?"), {fixed.id});
        // Frees the wanted id first. Suppose b_orgs has id 57, another table holds 39 and the
        // highest id below 10000 is 1068: the other table goes to 1069, then b_orgs moves from 57
        // to 39. If the displaced table is itself on the list, its own turn finds it under its new
        // id.
        if (!holder.isNull()) moveTableId(a, fixed.id, freeTableId(a));
        // A table that is not described has no row to move, but its fixed id has still been
        // cleared of another holder.
        if (current) moveTableId(a, current, fixed.id);
    }
}

} // namespace server
