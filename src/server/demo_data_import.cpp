/*
 * Writes one import layout for personnel records, one map that ties it to P_MASTER_1, and their
 * field rows. The master's table and column ids are looked up in al_tables and al_fields, so those
 * dictionary rows have to be there before buildImportDemoData runs. The layout and map headers go
 * in first, then a single loop writes each layout field and, where the master has the column, its
 * map row.
 */
#include "server/demo_data_import.h"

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

// One slice of the record; the slices follow each other in array order, which the loop below
// stores as seq.
struct LayoutField {
    const char16_t* column; // of p_master_1
    const char16_t* title;  // the column's title, the field's name
    // Bytes in the record: 4 + 20 + 25 + 20 + 10 + 3 + 2 + 8 + 1 + 1 + 1 = 95, so a changed length
    // also changes the record size named in the schema's description.
    int length;
    int inType;
    int exType;
    // Set for the three name fields only.
    bool convert = false;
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
    // The upper() makes the lookup independent of how the name's case was stored. A null result
    // converts to 0.
    return a
        .scalar(QStringLiteral("SELECT id FROM al_tables WHERE upper(table_name) = 'P_MASTER_1'"))
        .toLongLong();
}

} // namespace

void buildImportDemoData(db::Connection& a)
{
    const qint64 table = personnelTableId(a);
    a.exec(QStringLiteral("INSERT INTO al_import_schemas (id, name, description, filename, "
                          "import_export, pkfieldname, active) VALUES (?, ?, ?, ?, 1, ?, 1)"),
           {kDemoPersonnelSchemaId, QStringLiteral("مشخصات پرسنل (فايل DAT)"),
            QStringLiteral("مشخصات پايه پرسنل از سيستم پرسنلي تحت داس، يك ركورد 95 بايتي براي "
                           "هر نفر"),
            QStringLiteral("*.dat"), QStringLiteral("f_cod")});
    // The master's f_cod field id is fetched by a nested query while the parameter list is built,
    // so it is known before this row is written.
    a.exec(QStringLiteral("INSERT INTO al_import_maps (id, name, schema_id, table_id, import_type, "
                          "master_field1, isdefault) VALUES (?, ?, ?, ?, 3, ?, 1)"),
           {kDemoPersonnelMapId, QStringLiteral("ورود مشخصات پرسنل"), kDemoPersonnelSchemaId, table,
            a.scalar(QStringLiteral("SELECT id FROM al_fields WHERE table_id = ? AND "
                                    "field_name = 'f_cod'"),
                     {table})});
    // One counter serves as the layout field's id, its place in the record and the map row's id,
    // which lets the map row refer to the layout field without reading an id back.
    int seq = 0;
    for (const LayoutField& f : kPersonnelLayout) {
        ++seq;
        a.exec(QStringLiteral("INSERT INTO al_import_schema_fields (id, schema_id, seq, name, "
                              "length, in_datatype, ex_datatype, formula, convertdata, arrlen) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
               {seq, kDemoPersonnelSchemaId, seq, QString::fromUtf16(f.title), f.length, f.inType,
                f.exType, QString::fromUtf16(f.formula), f.convert ? 1 : 0});
        const QVariant column = a.scalar(
            QStringLiteral("SELECT id FROM al_fields WHERE table_id = ? AND field_name = ?"),
            {table, QString::fromUtf16(f.column)});
        // A column the dictionary doesn't describe keeps its layout row, since the record's later
        // bytes depend on it, but gets no map row; the map ids then have a gap.
        if (column.isNull()) continue;
        a.exec(QStringLiteral("INSERT INTO al_import_map_fields (id, map_id, field_id, "
                              "schema_field_id) VALUES (?, ?, ?, ?)"),
               {seq, kDemoPersonnelMapId, column, seq});
    }
}

} // namespace server
