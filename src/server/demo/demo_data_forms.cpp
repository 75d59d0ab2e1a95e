/*
 * Seeds the demo statistical forms in one transaction: grade and course lists, the settings and
 * fields of two forms, their error rules, the views and trigger, and sample rows. Rows already in
 * b_org_detail_form_fields stop the whole run at the start. Forms 1 and 2 and the dictionary
 * entries of b_org_details must exist beforehand, since the code updates the former and looks up
 * the latter. The design goes in before the views and trigger are built, and the statistics come
 * last.
 */
#include "server/demo/demo_data_forms.h"

#include "db/connection.h"
#include "db/transaction.h"
#include "server/orgs/form_views.h"

namespace server
{

namespace
{

// The table name is put into the SQL text because an identifier can't be bound, so pass fixed
// names. Existing rows are not looked at; the caller checks first.
void fillIdNames(db::Connection& a, const char* table,
                 std::initializer_list<std::pair<int, const char*>> rows)
{
    for (const auto& r : rows)
        a.exec(QStringLiteral("INSERT INTO %1 (id, name) VALUES (?, ?)").arg(QLatin1String(table)),
               {r.first, QString::fromUtf8(r.second)});
}

// Resolves a column name of b_org_details to its dictionary id. A column the dictionary lacks
// comes out as 0, since toInt turns a null into 0.
int fieldId(db::Connection& a, const char* column)
{
    return a
        .scalar(QStringLiteral("SELECT f.id FROM al_fields f INNER JOIN al_tables t ON t.id = "
                               "f.table_id WHERE t.table_name = 'b_org_details' AND "
                               "f.field_name = ?"),
                {QLatin1String(column)})
        .toInt();
}

// One row of b_org_detail_form_fields, with the column still given by name; fieldId turns it into
// the id that is stored.
struct FormField {
    int id;
    int form;
    int seq;
    const char* column;
    const char* group;
    // The check in two forms: here with field titles in brackets for people, in checksumSql with
    // column names for the database. Both are empty when the field has no check.
    const char* checksum;
    const char* checksumSql;
    const char* message;
    int mandatory;
    // 0 stands for no rule and is stored as NULL.
    int ruleUse;
};

} // namespace

void buildFormDemoData(db::Connection& a)
{
    // Returns before the transaction opens, so the later steps, statistics included, are skipped
    // as well.
    if (a.scalar(QStringLiteral("SELECT COUNT(*) FROM b_org_detail_form_fields")).toInt() > 0)
        return;
    db::Tx tx(a);
    // An empty al_grades stands for all four lists: the course fields, courses and form groups are
    // not checked on their own.
    if (a.scalar(QStringLiteral("SELECT COUNT(*) FROM al_grades")).toInt() == 0) {
        const char* names[] = {"اول", "دوم", "سوم", "چهارم", "پنجم", "ششم", "هفتم", "هشتم", "نهم"};
        // Grades 1 to 6 go to section 1 and 7 to 9 to section 2: i = 5 gives id 6 in section 1, i
        // = 6 gives id 7 in section 2.
        for (int i = 0; i < 9; ++i)
            a.exec(QStringLiteral("INSERT INTO al_grades (id, name, section_id) VALUES (?, ?, ?)"),
                   {i + 1, QString::fromUtf8(names[i]), i < 6 ? 1 : 2});
        fillIdNames(a, "al_course_fields",
                    {{1, "رياضي فيزيك"}, {2, "علوم تجربي"}, {3, "ادبيات و علوم انساني"}});
        fillIdNames(a, "al_courses", {{1, "رياضي"}, {2, "فيزيك"}, {3, "شيمي"}});
        fillIdNames(a, "b_form_groups", {{1, "گروه الف"}, {2, "گروه ب"}});
    }
    // Form 1 is entered in the plain grid; form 2 in the formatted grid, grades along the columns.
    a.exec(QStringLiteral(
               "UPDATE b_org_detail_forms SET showinform = 0, description = ? WHERE id = 1"),
           {QStringLiteral("تعداد كلاسها و دانش آموزان كل واحد را وارد كنيد.")});
    // base_condition keeps the grades of section 1, and its title says the same in words; change
    // the two together.
    a.exec(
        QStringLiteral("UPDATE b_org_detail_forms SET showinform = 1, base_id = 1, colfield = 2, "
                       "rowfield = 0, base_condition = 'G.section_id = 1', "
                       "base_condition_title = ? WHERE id = 2"),
        {QStringLiteral("[دوره تحصيلي] = ابتدايي")});
    // class_count appears in both forms, as fields 1 and 6, so a field is told apart by its id and
    // not by its column.
    const FormField fields[] = {
        {1, 1, 1, "class_count", "كلاس", "", "", "", 1, 2},
        {2, 1, 2, "student_count", "دانش آموز", "", "", "", 0, 1},
        {3, 2, 1, "boystudent_count", "دانش آموز", "", "", "", 0, 0},
        {4, 2, 2, "girlstudent_count", "دانش آموز", "", "", "", 0, 0},
        {5, 2, 3, "sumstudent_count", "دانش آموز", " [دانش آموز پسر] + [دانش آموز دختر] ",
         " boystudent_count + girlstudent_count ", "جمع دانش آموزان با مجموع پسر و دختر برابر نيست",
         0, 0},
        {6, 2, 4, "class_count", "كلاس", "", "", "", 1, 2},
    };
    for (const FormField& f : fields)
        a.exec(QStringLiteral("INSERT INTO b_org_detail_form_fields (id, b_org_detail_forms_id, "
                              "seq, field_name, groupname, checksum, checksum_sql, "
                              "checksum_message, mandatory, rule_use_id) VALUES "
                              "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {f.id, f.form, f.seq, fieldId(a, f.column), QString::fromUtf8(f.group),
                QString::fromUtf8(f.checksum), QString::fromUtf8(f.checksumSql),
                QString::fromUtf8(f.message), f.mandatory,
                f.ruleUse ? QVariant(f.ruleUse) : QVariant()});
    // err_body is the readable wording and err_sql the condition run on the inserted row. The
    // condition describes the wrong row, as class_count < 0 in the next rule shows.
    a.exec(QStringLiteral("INSERT INTO b_org_detail_errors (id, b_org_detail_forms_id, err_text, "
                          "err_body, err_sql) VALUES (?, ?, ?, ?, ?)"),
           {1, 2, QStringLiteral("براي مدرسه دخترانه نبايد اين فيلد پر شود"),
            QStringLiteral("جنس_دخترانه([دانش آموز پسر])=0"),
            QStringLiteral(
                "dbo.b_check_MatchSex(inserted.org_id , 2 , inserted.boystudent_count)=0")});
    a.exec(QStringLiteral("INSERT INTO b_org_detail_errors (id, b_org_detail_forms_id, err_text, "
                          "err_body, err_sql) VALUES (?, ?, ?, ?, ?)"),
           {3, 2, QStringLiteral("تعداد كلاس نمي تواند منفي باشد"),
            QStringLiteral(" [تعداد كلاس] < 0"), QStringLiteral(" inserted.class_count < 0")});
    // Both calls get just the connection, so the fields and rules must already be in the tables
    // here.
    RebuildFormViews(a);
    BuildFormTrigger(a);

    // Statistics of the first boys' and mixed primary units of the first region.
    const int year =
        a.scalar(
             QStringLiteral("SELECT paramvalue FROM al_parameters WHERE paramname = 'THISYEAR'"))
            .toInt();
    // Girls' units (sex 2) are left out because the form 2 rows below carry boys, which the first
    // error rule forbids there. With no units in the region the loop adds nothing and the design
    // alone is stored.
    const db::Rows units = a.query(QStringLiteral(
        "SELECT id, student_count, c_classrooms FROM b_orgs WHERE region_id = 1301 AND "
        "section_id = 1 AND sex_id <> 2 ORDER BY id LIMIT 2"));
    // One counter numbers the rows of both forms: the first unit takes 1 for form 1 and 2 to 4 for
    // its grades, the second 5 to 8.
    qint64 id = 1;
    for (int u = 0; u < units.size(); ++u) {
        const qint64 org = units[u].integer(QStringLiteral("id"));
        a.exec(QStringLiteral("INSERT INTO b_org_details (id, org_id, year_id, statistic_id, "
                              "form_id, class_count, student_count) VALUES (?, ?, ?, 1, 1, ?, ?)"),
               {id++, org, year, units[u].integer(QStringLiteral("c_classrooms")),
                units[u].integer(QStringLiteral("student_count"))});
        for (int grade = 1; grade <= 3; ++grade) {
            // The stored sum must equal boys plus girls to meet the check of field 5. First unit,
            // grade 1: 13 boys, 2 girls, sum 15, 2 classes; grade 2: 16, 4, 20 and 1 class.
            const int boys = 10 + grade * 3 + u, girls = grade * 2;
            a.exec(QStringLiteral(
                       "INSERT INTO b_org_details (id, org_id, year_id, statistic_id, "
                       "form_id, base_id, boystudent_count, girlstudent_count, "
                       "sumstudent_count, class_count) VALUES (?, ?, ?, 1, 2, ?, ?, ?, ?, ?)"),
                   {id++, org, year, grade, boys, girls, boys + girls, 1 + grade % 2});
        }
    }
    tx.commit();
}

} // namespace server
