/*
 * Seeds the definitions of fixed-length DAT records: one import layout for personnel and two
 * export layouts, each with a map that ties its fields to dictionary columns. Constant tables
 * describe the records, and the build functions turn them into schema, map, schema field and map
 * field rows. The dictionary entries of the tables and columns must be there first, because maps
 * refer to them by id. Ids are fixed and existing rows are not checked, so the demo ids must be
 * free; no transaction is opened here.
 */
#include "server/demo/demo_data_import.h"

#include "db/connection.h"
#include "db/rows.h"

#include <QVariant>

namespace server
{

namespace
{

// Types of the layout rows (the in_datatype and ex_datatype codes).
enum : int { inString = 1, inInt = 2, inBit = 4, inDateTime = 6, inLongInt = 8 };
enum : int { exChar = 1, exInt = 2, exLong = 3, exByte = 4, exUnsignedChar = 5, exPacked = 8 };

// One field of the import record. The order of the array is the order in the file, since seq is
// counted from it.
struct LayoutField {
    const char16_t* column; // of p_master_1
    const char16_t* title;  // the column's title, the field's name
    // Bytes in the record; the lengths of kPersonnelLayout must add up to the 95 its description
    // names.
    int length;
    // Set apart from exType because the two can differ: f_hes pairs inBit with exChar.
    int inType;
    int exType;
    bool convert = false;
    // Empty when the value needs no formula; f_shn alone has one.
    const char16_t* formula = u"";
};

// One record of the personnel DAT file, 95 bytes.
const LayoutField kPersonnelLayout[] = {
    {u"f_cod", u"كد پرسنلي", 4, inLongInt, exLong},
    {u"f_nam", u"نام", 20, inString, exChar, true},
    {u"f_fam", u"نام خانوادگي", 25, inString, exChar, true},
    {u"f_fat", u"نام پدر", 20, inString, exChar, true},
    {u"f_shm", u"شماره ملي", 10, inString, exChar},
    {u"f_shn", u"شماره شناسنامه", 3, inString, exPacked, false, u"ConvertHalfDigit(InputStr, '3')"},
    {u"f_mna", u"كد منطقه", 2, inInt, exInt},
    {u"f_bdt", u"تاريخ تولد", 8, inDateTime, exInt},
    {u"f_jnc", u"جنسيت", 1, inInt, exByte},
    {u"f_hes", u"شاغل", 1, inBit, exChar},
    {u"f_sdc", u"سنوات خدمت", 1, inInt, exUnsignedChar},
};

// The dictionary id of the personnel master.
qint64 personnelTableId(db::Connection& a)
{
    // The comparison ignores case. A table the dictionary lacks gives 0 and not null, because of
    // toLongLong.
    return a
        .scalar(QStringLiteral("SELECT id FROM al_tables WHERE upper(table_name) = 'P_MASTER_1'"))
        .toLongLong();
}

// Export layouts: every export field type is used by one of them.
enum : int {
    // A separate number series from the ex codes, though both are stored in ex_datatype: 2 is
    // exInt in an import layout but outPacked in an export one. The schema's import_export value
    // tells them apart.
    outText = 1,
    outPacked = 2,
    outCharNumber = 3,
    outInt = 4,
    outLong = 5,
    outByte = 6,
    outUnsignedChar = 7,
    outUnsignedInt = 8,
    outUnsignedLong = 9,
    outLongDate = 10,
    outPackedDate = 11,
    outFloat = 12
};

// A column may occur more than once in a record, as f_bdt does in two date types, so the name has
// to tell the fields apart.
struct ExportField {
    const char16_t* column;
    const char16_t* name;
    // Bytes in the record, which depend on the type: f_shm takes 10 as characters in the import
    // layout and 5 here as packed. The sums, 86 and 53, are quoted in the layout descriptions.
    int length;
    int type;
    bool convert = false;
};

struct ExportLayout {
    // Serves as schema id and map id, and as the base of the field ids.
    int id;
    // Must be lower case, like the column names, because it is compared unchanged with
    // lower(table_name).
    const char16_t* table;
    const char16_t* name;
    const char16_t* description;
    const char16_t* key;
    const char16_t* mapName;
    QList<ExportField> fields;
};

const ExportLayout kExportLayouts[] = {
    {kDemoPersonnelExportSchemaId,
     u"p_master_1",
     u"مشخصات پرسنل (خروجي DAT)",
     u"مشخصات پايه پرسنل منطقه، يك ركورد 86 بايتي براي هر نفر",
     u"f_cod",
     u"خروج مشخصات پرسنل",
     {{u"f_cod", u"كد پرسنلي", 4, outUnsignedLong},
      {u"f_nam", u"نام", 20, outText, true},
      {u"f_fam", u"نام خانوادگي", 25, outText, true},
      {u"f_fat", u"نام پدر", 20, outText, true},
      {u"f_shm", u"شماره ملي", 5, outPacked},
      {u"f_mna", u"كد منطقه", 2, outUnsignedInt},
      {u"f_bdt", u"تاريخ تولد", 3, outPackedDate},
      {u"f_bdt", u"تاريخ تولد (عدد)", 4, outLongDate},
      {u"f_jnc", u"جنسيت", 1, outCharNumber},
      {u"f_hes", u"شاغل", 1, outByte},
      {u"f_sdc", u"سنوات خدمت", 1, outUnsignedChar}}},
    {kDemoUnitsExportSchemaId,
     u"b_orgs",
     u"واحدهاي سازماني (خروجي DAT)",
     u"واحدهاي سازماني منطقه، يك ركورد 53 بايتي براي هر واحد",
     u"id",
     u"خروج واحدهاي سازماني",
     {{u"id", u"كد واحد", 4, outLong},
      {u"name", u"نام واحد", 40, outText, true},
      {u"region_id", u"كد منطقه", 2, outInt},
      {u"section_id", u"دوره تحصيلي", 1, outByte},
      {u"sex_id", u"جنسيت", 1, outByte},
      {u"active", u"فعال", 1, outByte},
      {u"student_count", u"تعداد دانش آموز", 4, outFloat}}},
};

// The dictionary id of a column, null when the dictionary does not describe it.
QVariant columnId(db::Connection& a, const QString& table, const QString& column)
{
    // The result stays a QVariant so that callers can test for null before they store a map row.
    return a.scalar(
        QStringLiteral("SELECT f.id FROM al_fields f JOIN al_tables t ON t.id = f.table_id "
                       "WHERE lower(t.table_name) = ? AND lower(f.field_name) = ?"),
        {table, column});
}

// Export layouts of the personnel master and the units, with a map of each onto its table.
void buildExportDemoData(db::Connection& a)
{
    for (const ExportLayout& l : kExportLayouts) {
        const QString table = QString::fromUtf16(l.table);
        const QVariant tableId = a.scalar(
            QStringLiteral("SELECT id FROM al_tables WHERE lower(table_name) = ?"), {table});
        // A table unknown to the dictionary loses its whole layout, so no schema is left without a
        // map.
        if (tableId.isNull()) continue;
        a.exec(QStringLiteral("INSERT INTO al_import_schemas (id, name, description, filename, "
                              "import_export, pkfieldname, active) VALUES (?, ?, ?, ?, 2, ?, 1)"),
               {l.id, QString::fromUtf16(l.name), QString::fromUtf16(l.description),
                QStringLiteral("*.dat"), QString::fromUtf16(l.key)});
        const int map = l.id;
        // No stored condition: the session's region rule decides which rows an export takes.
        a.exec(QStringLiteral("INSERT INTO al_import_maps (id, name, schema_id, table_id, "
                              "import_type, isdefault) VALUES (?, ?, ?, ?, 1, 1)"),
               {map, QString::fromUtf16(l.mapName), l.id, tableId});
        int seq = 0;
        for (const ExportField& f : l.fields) {
            const QVariant column = columnId(a, table, QString::fromUtf16(f.column));
            // Skipped before seq is raised, so the numbers stay without gaps and the record gets
            // shorter. Without f_fat, f_shm would take seq 4 and id 204.
            if (column.isNull()) continue;
            ++seq;
            // Gives 201 to 211 for the personnel and 301 to 307 for the units, clear of the import
            // fields 1 to 11. A layout of 100 fields or more would run into the ids of the next.
            const int id = l.id * 100 + seq;
            a.exec(
                QStringLiteral("INSERT INTO al_import_schema_fields (id, schema_id, seq, name, "
                               "length, in_datatype, ex_datatype, formula, convertdata, arrlen) "
                               "VALUES (?, ?, ?, ?, ?, 0, ?, '', ?, 0)"),
                {id, l.id, seq, QString::fromUtf16(f.name), f.length, f.type, f.convert ? 1 : 0});
            a.exec(QStringLiteral("INSERT INTO al_import_map_fields (id, map_id, field_id, "
                                  "schema_field_id) VALUES (?, ?, ?, ?)"),
                   {id, map, column, id});
        }
    }
}

} // namespace

// Writes the import schema first, then its map, then the fields that refer to both, and the export
// layouts last.
void buildImportDemoData(db::Connection& a)
{
    const qint64 table = personnelTableId(a);
    a.exec(QStringLiteral("INSERT INTO al_import_schemas (id, name, description, filename, "
                          "import_export, pkfieldname, active) VALUES (?, ?, ?, ?, 1, ?, 1)"),
           {kDemoPersonnelSchemaId, QStringLiteral("مشخصات پرسنل (فايل DAT)"),
            QStringLiteral("مشخصات پايه پرسنل از سيستم پرسنلي تحت داس، يك ركورد 95 بايتي براي "
                           "هر نفر"),
            QStringLiteral("*.dat"), QStringLiteral("f_cod")});
    // master_field1 holds the dictionary id of f_cod, the same column that the schema names as its
    // key.
    a.exec(QStringLiteral("INSERT INTO al_import_maps (id, name, schema_id, table_id, import_type, "
                          "master_field1, isdefault) VALUES (?, ?, ?, ?, 3, ?, 1)"),
           {kDemoPersonnelMapId, QStringLiteral("ورود مشخصات پرسنل"), kDemoPersonnelSchemaId, table,
            a.scalar(QStringLiteral("SELECT id FROM al_fields WHERE table_id = ? AND "
                                    "field_name = 'f_cod'"),
                     {table})});
    int seq = 0;
    for (const LayoutField& f : kPersonnelLayout) {
        // Counted before the dictionary lookup, unlike in the export: a field without a column
        // still occupies its bytes in the file, and dropping it would shift the ones behind it.
        // Without a column for f_shm, f_shn still starts at offset 79.
        ++seq;
        a.exec(QStringLiteral("INSERT INTO al_import_schema_fields (id, schema_id, seq, name, "
                              "length, in_datatype, ex_datatype, formula, convertdata, arrlen) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
               {seq, kDemoPersonnelSchemaId, seq, QString::fromUtf16(f.title), f.length, f.inType,
                f.exType, QString::fromUtf16(f.formula), f.convert ? 1 : 0});
        const QVariant column = a.scalar(
            QStringLiteral("SELECT id FROM al_fields WHERE table_id = ? AND field_name = ?"),
            {table, QString::fromUtf16(f.column)});
        // The field stays in the layout and merely gets no map row.
        if (column.isNull()) continue;
        // seq doubles as the map field's id and as the schema field it points to, which works
        // because this schema's field ids start at 1.
        a.exec(QStringLiteral("INSERT INTO al_import_map_fields (id, map_id, field_id, "
                              "schema_field_id) VALUES (?, ?, ?, ?)"),
               {seq, kDemoPersonnelMapId, column, seq});
    }
    buildExportDemoData(a);
}

} // namespace server
