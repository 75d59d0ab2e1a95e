/*
 * Describes three tables to the report builder's dictionary and gives the four stored demo reports
 * their layouts. Each report is a title, a query and a list of columns, which listTemplate turns
 * into a JSON document that is then written into the report's rb_item row. Those rows are only
 * updated here, so buildAccessDemoData, which inserts items 1 to 4, has to run first. The
 * dictionary rows are inserted without checking for existing ones, so the build is meant for one
 * run on a fresh database.
 */
#include "server/demo/demo_data_stored_reports.h"

#include "db/connection.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace server
{

namespace
{

// One column of a list report, used both for its head and for its value in each record. The
// strings are literals, so the pointers stay valid for the whole run.
struct Column {
    // Must be the name of a result column of the report's query, alias included: "person" matches
    // AS person.
    const char* field;
    const char16_t* title;
    double width; // mm
};

// Starts a layout element with the values common to all kinds, in millimetres. Font 10 and right
// alignment are defaults that the caller overwrites by assigning the same key again.
QJsonObject element(const char* kind, double right, double top, double width, double height)
{
    return {{QStringLiteral("kind"), QLatin1String(kind)},
            {QStringLiteral("right"), right},
            {QStringLiteral("top"), top},
            {QStringLiteral("width"), width},
            {QStringLiteral("height"), height},
            {QStringLiteral("font"), 10},
            {QStringLiteral("align"), QStringLiteral("right")}};
}

// A list template in the program's report layout format (version 1): the title and column
// heads on every page, one framed row per record, the page number below. A4 portrait with
// margins of 10 mm: 190 mm wide.
QByteArray listTemplate(const QString& title, const QString& sql, const QList<Column>& columns)
{
    QJsonArray header, detail;
    // The header is 21 mm high: the title takes 2 to 11 and the column heads 13 to 20. Moving
    // either means changing the band height as well.
    QJsonObject caption = element("text", 0, 2, 190, 9);
    caption[QStringLiteral("text")] = title;
    caption[QStringLiteral("font")] = 14;
    caption[QStringLiteral("bold")] = true;
    caption[QStringLiteral("align")] = QStringLiteral("center");
    // Appending stores a copy, so all properties must be set before this point; later changes to
    // the object wouldn't reach the band.
    header.append(caption);
    QJsonObject rowHead = element("text", 0, 13, 12, 7);
    rowHead[QStringLiteral("text")] = QStringLiteral("رديف");
    rowHead[QStringLiteral("bold")] = true;
    rowHead[QStringLiteral("frame")] = true;
    rowHead[QStringLiteral("align")] = QStringLiteral("center");
    header.append(rowHead);
    QJsonObject row = element("row", 0, 0, 12, 7);
    row[QStringLiteral("frame")] = true;
    row[QStringLiteral("align")] = QStringLiteral("center");
    detail.append(row);
    // The row number takes the first 12 mm, so the data columns start there. Nothing checks the
    // sum of the widths: the letter columns add up to 35 + 55 + 18 + 70 = 178, which with the 12
    // fills the 190 mm exactly.
    double right = 12;
    for (const Column& c : columns) {
        QJsonObject head = element("text", right, 13, c.width, 7);
        head[QStringLiteral("text")] = QString::fromUtf16(c.title);
        head[QStringLiteral("bold")] = true;
        head[QStringLiteral("frame")] = true;
        head[QStringLiteral("align")] = QStringLiteral("center");
        header.append(head);
        // Same offset and width as the head above it, so that heads and values line up in one
        // grid.
        QJsonObject value = element("field", right, 0, c.width, 7);
        value[QStringLiteral("field")] = QLatin1String(c.field);
        value[QStringLiteral("frame")] = true;
        value[QStringLiteral("wrap")] = true;
        detail.append(value);
        right += c.width;
    }
    // Centred by position: 80 + 30 + 80 = 190.
    QJsonObject page = element("page", 80, 1, 30, 6);
    page[QStringLiteral("text")] = QStringLiteral("صفحه ");
    page[QStringLiteral("align")] = QStringLiteral("center");
    const QJsonObject root{
        {QStringLiteral("format"), QStringLiteral("rezaroruzu-report-layout")},
        {QStringLiteral("version"), 1},
        {QStringLiteral("title"), title},
        {QStringLiteral("page"),
         QJsonObject{{QStringLiteral("size"), QStringLiteral("A4")},
                     {QStringLiteral("orientation"), QStringLiteral("portrait")},
                     {QStringLiteral("margins"), QJsonArray{10, 10, 10, 10}}}},
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("sql"), sql}}},
        {QStringLiteral("bands"),
         QJsonObject{{QStringLiteral("header"), QJsonObject{{QStringLiteral("height"), 21},
                                                            {QStringLiteral("elements"), header}}},
                     {QStringLiteral("detail"), QJsonObject{{QStringLiteral("height"), 7},
                                                            {QStringLiteral("elements"), detail}}},
                     {QStringLiteral("footer"),
                      QJsonObject{{QStringLiteral("height"), 8},
                                  {QStringLiteral("elements"), QJsonArray{page}}}}}},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace

void buildStoredReportDemoData(db::Connection& a)
{
    // The table names written here are the keys that the field and join rows below repeat, so a
    // renamed table must be changed in all three places.
    const QString table =
        QStringLiteral("INSERT INTO rb_table_personneli (table_name, table_alias) VALUES (?, ?)");
    a.exec(table, {QStringLiteral("p_master_1"), QStringLiteral("مشخصات پرسنل")});
    a.exec(table, {QStringLiteral("b_orgs"), QStringLiteral("واحدهاي سازماني")});
    a.exec(table, {QStringLiteral("b_significations_head"), QStringLiteral("ابلاغها")});
    // The four constants are the same for all fields: no automatic search, not mandatory, but open
    // to searching and sorting.
    const QString field = QStringLiteral(
        "INSERT INTO rb_field (table_name, field_name, field_alias, datatype, autosearch, "
        "mandatory, searchable, sortable) VALUES (?, ?, ?, ?, 'F', 'F', 'T', 'T')");
    const struct {
        const char* table;
        const char* field;
        const char16_t* alias;
        const char* type;
    } fields[] = {
        {"p_master_1", "f_cod", u"شماره پرسنلي", "dtInteger"},
        {"p_master_1", "f_nam", u"نام", "dtString"},
        {"p_master_1", "f_fam", u"نام خانوادگي", "dtString"},
        {"p_master_1", "f_fat", u"نام پدر", "dtString"},
        {"b_orgs", "id", u"کد واحد", "dtInteger"},
        {"b_orgs", "name", u"نام واحد", "dtString"},
        {"b_significations_head", "personnel_id", u"شماره پرسنلي", "dtInteger"},
        {"b_significations_head", "letterno", u"شماره ابلاغ", "dtString"},
        {"b_significations_head", "hours", u"ساعت", "dtInteger"},
    };
    for (const auto& f : fields)
        a.exec(field, {QLatin1String(f.table), QLatin1String(f.field), QString::fromUtf16(f.alias),
                       QLatin1String(f.type)});
    // Tells the builder that a letter belongs to the person whose f_cod equals its personnel_id.
    // Only this pair of tables gets a join row.
    a.exec(QStringLiteral("INSERT INTO rb_join (table_name1, table_name2, join_type, field_names1, "
                          "field_names2, operators) VALUES (?, ?, ?, ?, ?, ?)"),
           {QStringLiteral("b_significations_head"), QStringLiteral("p_master_1"),
            QStringLiteral("INNER"), QStringLiteral("personnel_id"), QStringLiteral("f_cod"),
            QStringLiteral("=")});

    // Ends without a WHERE or ORDER BY so that two reports can add their own; each addition must
    // begin with a space. The left join keeps letters whose unit isn't found, while letters
    // without a person drop out.
    const QString letters = QStringLiteral(
        "SELECT h.letterno, p.f_nam || ' ' || p.f_fam AS person, h.hours, o.name AS org FROM "
        "b_significations_head h JOIN p_master_1 p ON p.f_cod = h.personnel_id LEFT JOIN b_orgs o "
        "ON o.id = h.mainorg_id");
    const QList<Column> letterColumns = {{"letterno", u"شماره ابلاغ", 35},
                                         {"person", u"نام و نام خانوادگي", 55},
                                         {"hours", u"ساعت", 18},
                                         {"org", u"واحد سازماني", 70}};
    // The ids are those of the rb_item rows, and the titles repeat the item names given there.
    const struct {
        int id;
        QString title;
        QString sql;
        QList<Column> columns;
    } templates[] = {
        {1,
         QStringLiteral("فهرست پرسنل منطقه"),
         QStringLiteral("SELECT f_cod, f_nam, f_fam, f_fat FROM p_master_1 ORDER BY f_fam, f_nam"),
         {{"f_cod", u"شماره پرسنلي", 35},
          {"f_nam", u"نام", 40},
          {"f_fam", u"نام خانوادگي", 55},
          {"f_fat", u"نام پدر", 40}}},
        {2, QStringLiteral("ابلاغهاي صادر شده"), letters + QStringLiteral(" ORDER BY h.letterno"),
         letterColumns},
        {3, QStringLiteral("ابلاغهاي چاپ شده"),
         letters + QStringLiteral(" WHERE h.isconfirmed = 1 ORDER BY h.letterno"), letterColumns},
        {4,
         QStringLiteral("واحدهاي بدون آمار"),
         QStringLiteral("SELECT o.id, o.name FROM b_orgs o WHERE NOT EXISTS (SELECT 1 FROM "
                        "b_org_details d WHERE d.org_id = o.id) ORDER BY o.name"),
         {{"id", u"کد واحد", 40}, {"name", u"نام واحد", 120}}},
    };
    // An id without an rb_item row makes the update change nothing. The size is counted in bytes
    // of the UTF-8 JSON, not in characters, so each Persian letter counts as two.
    for (const auto& t : templates) {
        const QByteArray document = listTemplate(t.title, t.sql, t.columns);
        a.exec(QStringLiteral("UPDATE rb_item SET template = ?, item_size = ?, modified = ? WHERE "
                              "item_id = ?"),
               {document, qint64(document.size()), QDateTime::currentDateTime(), t.id});
    }
}

} // namespace server
