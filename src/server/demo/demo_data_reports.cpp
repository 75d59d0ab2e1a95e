/*
 * Stores a set of demo reports, each assembled as a header, one source file, its fields and, for
 * one of them, a condition, and then turned into SQL by report id. The reports are independent
 * except for the staff pair: the fourth reads the table that storing the third yields, so those
 * two must stay in this order. Field ids are looked up by table and name, which requires the field
 * catalogue to be filled first.
 */
#include "server/demo/demo_data_reports.h"

#include "db/connection.h"
#include "server/reports/proc_reports.h"
#include "server/reports/report_rows.h"

namespace server
{

namespace
{

int reportFieldId(db::Connection& a, int tableId, const char* name)
{
    // Only the stored name is lowered, so callers must pass the name in lower case; "F_COD" would
    // match nothing.
    return a
        .scalar(QStringLiteral("SELECT id FROM v_al_fields WHERE table_id = ? AND "
                               "lower(field_name) = ?"),
                {tableId, QString::fromLatin1(name)})
        .toInt();
}

ReportRows::Field reportColumn(int id, const QString& alias, const QString& title, const char* type)
{
    // Sorting, paging, function and tag keep their defaults here; callers that need them set them
    // on the result before adding the field.
    ReportRows::Field f;
    f.fieldId = id;
    f.alias = alias;
    f.title = title;
    f.type = QString::fromLatin1(type);
    return f;
}

// Table ids as the field catalogue knows them. The same id must go to addFile and to the field
// lookup, or the columns would belong to another table than the report's source.
constexpr int kOrgs = 39;
constexpr int kPersonnel = 301;
constexpr int kSections = 37;

} // namespace

void buildReportDemoData(db::Connection& a)
{
    const QString unit = QStringLiteral("[واحد]");

    // Units with their section and sex shown by name.
    ReportRows units(a, {1, QStringLiteral("فهرست واحدهاي سازماني"), 7, 0, true});
    units.addFile(kOrgs, QStringLiteral("اصلي"), unit);
    // Prepared early to receive its sort settings, but added after the code, so the columns run
    // code, name, section, sex.
    ReportRows::Field name =
        reportColumn(reportFieldId(a, kOrgs, "name"), unit, QStringLiteral("نام واحد"), "A");
    name.sort = QStringLiteral("1");
    name.sortType = QStringLiteral("1");
    units.addField(
        reportColumn(reportFieldId(a, kOrgs, "id"), unit, QStringLiteral("كد واحد"), "N"));
    units.addField(name);
    units.addField(reportColumn(reportFieldId(a, kOrgs, "section_id"), unit,
                                QStringLiteral("دوره تحصيلي"), "d"));
    units.addField(
        reportColumn(reportFieldId(a, kOrgs, "sex_id"), unit, QStringLiteral("جنسيت"), "H"));
    // Only the id is handed over, so the file and fields have to be added before this call.
    storeReportSql(a, units.id());

    // Drill-down: sections, then sexes, then the units.
    ReportRows levels(
        a, {2, QStringLiteral("تعداد واحدها به تفكيك دوره و جنسيت"), 7, 0, true, false, 0, 2});
    levels.addFile(kOrgs, QStringLiteral("اصلي"), unit);
    // The two paging fields are added in drill order, section before sex; swapping them would swap
    // the levels.
    ReportRows::Field section = reportColumn(reportFieldId(a, kOrgs, "section_id"), unit,
                                             QStringLiteral("دوره تحصيلي"), "d");
    section.paging = true;
    levels.addField(section);
    ReportRows::Field sex =
        reportColumn(reportFieldId(a, kOrgs, "sex_id"), unit, QStringLiteral("جنسيت"), "d");
    sex.paging = true;
    levels.addField(sex);
    levels.addField(
        reportColumn(reportFieldId(a, kOrgs, "name"), unit, QStringLiteral("نام واحد"), "A"));
    ReportRows::Field count =
        reportColumn(reportFieldId(a, kOrgs, "id"), unit, QStringLiteral("تعداد واحد"), "N");
    // The unit id serves as the thing counted here, not as a code to show. The tag below lists 1
    // and 2, as many numbers as there are paging fields above.
    count.function = QStringLiteral("count");
    count.tempTag = QStringLiteral(",1,2,");
    levels.addField(count);
    storeReportSql(a, levels.id());

    // A report file of the working personnel, and a report that reads it.
    const QString person = QStringLiteral("[پرسنل]");
    ReportRows staff(a, {3, QStringLiteral("پرسنل شاغل"), 7, 0, true});
    staff.addFile(kPersonnel, QStringLiteral("اصلي"), person);
    // The order of these four fields matters to the report that reads the file: it addresses them
    // by position, so the given name added second is its c2 and the family name added third is its
    // c3. Inserting a field before them would shift those columns.
    staff.addField(reportColumn(reportFieldId(a, kPersonnel, "f_cod"), person,
                                QStringLiteral("كد پرسنلي"), "N"));
    staff.addField(
        reportColumn(reportFieldId(a, kPersonnel, "f_nam"), person, QStringLiteral("نام"), "A"));
    staff.addField(reportColumn(reportFieldId(a, kPersonnel, "f_fam"), person,
                                QStringLiteral("نام خانوادگي"), "A"));
    staff.addField(
        reportColumn(reportFieldId(a, kPersonnel, "f_mna"), person, QStringLiteral("منطقه"), "N"));
    // The condition filters on a field that is not among the report's columns.
    ReportRows::Condition working;
    working.fieldId = reportFieldId(a, kPersonnel, "f_hes");
    working.alias = person;
    working.value = QStringLiteral("1");
    staff.addCondition(working);
    storeReportSql(a, staff.id(), 0, true);
    // Read back only after the store call above; the number found is the table id under which the
    // file's own columns are looked up.
    const int fileTable =
        a.scalar(QStringLiteral("SELECT FileReportNO FROM P_RPG WHERE ID = ?"), {staff.id()})
            .toInt();
    // Without a positive number there is no table to read, so report 4 is left out and the rest
    // continues.
    if (fileTable > 0) {
        const QString file = QStringLiteral("[شاغلين]");
        ReportRows reader(a, {4, QStringLiteral("شاغلين به ترتيب نام خانوادگي"), 7, 0, true});
        reader.addFile(fileTable, QStringLiteral("اصلي"), file);
        ReportRows::Field family = reportColumn(reportFieldId(a, fileTable, "c3"), file,
                                                QStringLiteral("نام خانوادگي"), "A");
        family.sort = QStringLiteral("1");
        family.sortType = QStringLiteral("1");
        reader.addField(family);
        reader.addField(
            reportColumn(reportFieldId(a, fileTable, "c2"), file, QStringLiteral("نام"), "A"));
        storeReportSql(a, reader.id());
    }

    // A standard report: numbered above 9999, only the administrator changes it.
    const QString sections = QStringLiteral("[دوره]");
    // The demo reports above use ids 1 to 4 and so stay outside that range.
    ReportRows standard(a, {10001, QStringLiteral("دوره هاي تحصيلي"), 7, 0, true});
    standard.addFile(kSections, QStringLiteral("اصلي"), sections);
    standard.addField(
        reportColumn(reportFieldId(a, kSections, "id"), sections, QStringLiteral("كد"), "N"));
    standard.addField(reportColumn(reportFieldId(a, kSections, "name"), sections,
                                   QStringLiteral("دوره تحصيلي"), "A"));
    storeReportSql(a, standard.id());
}

} // namespace server
