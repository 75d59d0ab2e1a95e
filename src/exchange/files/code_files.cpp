/*
 * Describes the exam and payroll code files as lists of fixed-width fields and writes query rows
 * in that form. For each level or kind there is a layout, a query and a caption, and the layout's
 * column names must exist in the query's result. writeCodeFile() runs the query, puts one blank
 * record first, then has writeCodeRecord() encode each row field by field. A value that cannot be
 * encoded becomes zero bytes and a problem line, so the record length never depends on the data.
 * An unknown level or kind gives an empty layout, query and caption.
 */
#include "exchange/files/code_files.h"

#include "core/abort.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/rows.h"
#include "exchange/files/export_fields.h"
#include "platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace exchange
{

namespace
{

using P = CodePart;

// The first 105 bytes of every exam record; `kind` is the unit-kind column of the layout.
CodeLayout examHead(const char* kind)
{
    // The widths add up to 105: 4+4+2+1+1+1+1+1+30+2+1+50+3+4. A change here moves every later
    // field in all four exam layouts.
    return {{P::Zero, 4},
            {P::UnitCode, 4, "id"},
            {P::Packed, 2, "region_id"},
            {P::Packed, 1, "section_id"},
            {P::Packed, 1, kind},
            {P::Packed, 1, "address_type_id"},
            {P::Packed, 1, "sex_id"},
            {P::Packed, 1, "shift_id"},
            {P::Text, 30, "name"},
            {P::Packed, 2, "found_year"},
            {P::Packed, 1, "status_id"},
            {P::Text, 50, "address"},
            {P::Packed, 3, "postal_code"},
            {P::Packed, 4, "phone"}};
}

// Thirteen one-byte counts followed by thirteen two-byte areas, 39 bytes in all. The layouts for
// levels 0 and 1 hold 39 zero bytes in the same place, so org_types_id starts at offset 144 in
// each of them.
CodeLayout examRooms()
{
    static const char* rooms[] = {"classrooms", "officerooms", "laboratory", "cages",
                                  "warehouses", "libraries",   "mediarooms", "computerrooms",
                                  "prayrooms",  "publicrooms", "sportrooms", "janitorrooms",
                                  "otherrooms"};
    // Spelled out and not built from the room names, because they differ: laboratory goes with
    // a_laboratories.
    static const char* areas[] = {
        "a_classrooms", "a_officerooms",  "a_laboratories",  "a_cages",     "a_warehouses",
        "a_libraries",  "a_mediarooms",   "a_computerrooms", "a_prayrooms", "a_publicrooms",
        "a_sportrooms", "a_janitorrooms", "a_otherrooms"};
    // Static because the fields point into these joined names; a local list would leave the
    // returned layout with dangling pointers.
    static const QList<QByteArray> counts = [] {
        QList<QByteArray> list;
        for (const char* r : rooms)
            list << QByteArray("c_") + r;
        return list;
    }();
    CodeLayout layout;
    for (const QByteArray& c : counts)
        layout << CodeField{P::Byte, 1, c.constData()};
    for (const char* a : areas)
        layout << CodeField{P::Word, 2, a};
    return layout;
}

// Maps a layout part to the field description the export writers take. Byte, Word and Long have
// fixed sizes of 1, 2 and 4, so the bytes given in the layout must agree with them or
// recordLength() will not match what is written.
TExportField writerField(const CodeField& f)
{
    switch (f.part) {
    case P::Packed:
    case P::UnitCode:
        return exportField(exportPacked, f.bytes);
    case P::Text:
        return exportField(exportText, f.bytes, true);
    case P::Byte:
        return exportField(exportByte, 1);
    case P::Word:
        return exportField(exportInt, 2);
    case P::Long:
        return exportField(exportLong, 4);
    case P::Zero:
        break;
    }
    return exportField(0, f.bytes);
}

void writePart(const CodeField& f, QByteArray& out, const QVariant& value)
{
    const TExportField field = writerField(f);
    switch (f.part) {
    case P::Zero:
        return WriteBlankField(field, out);
    case P::UnitCode: {
        // A null id is written as 0. Up to eight digits go out unchanged; a longer id is first
        // shortened by ExamUnitCode().
        const qint64 id = value.isNull() ? 0 : value.toLongLong();
        return WritePackedNumber(field, out,
                                 QString::number(id).size() <= 8 ? id : ExamUnitCode(id));
    }
    default:
        return WriteTypedField(field, out, value);
    }
}

} // namespace

// Also gives the size of the blank first record, so it has to equal what writeCodeRecord() appends
// for one row.
int recordLength(const CodeLayout& layout)
{
    int n = 0;
    for (const CodeField& f : layout)
        n += f.bytes;
    return n;
}

void writeCodeRecord(const CodeLayout& layout, QByteArray& out, const db::Rows& rows, int row,
                     QStringList& problems)
{
    for (const CodeField& f : layout) {
        // Zero parts have no column and get an empty value, which writePart() does not look at.
        const QVariant value = f.column ? rows.value(row, QLatin1String(f.column)) : QVariant();
        try {
            writePart(f, out, value);
        } catch (const ExportValueError& e) {
            // Zero bytes take the place of the failed value so that the following fields keep
            // their offsets. This relies on the writer throwing before it has appended anything.
            out.append(f.bytes, '\0');
            // Records are numbered from 1 for the reader. Passing the column and error text in one
            // arg() call keeps a percent sign in the first from being taken as a placeholder for
            // the second.
            problems << QStringLiteral(" در  اجراي سيستم خطا رخ داد رکورد شماره : %1 (%2): %3")
                            .arg(row + 1)
                            .arg(QLatin1String(f.column), e.text);
        }
    }
}

// Replaces the first three digits with 95: 123456789 becomes 95456789, which is eight digits. Ids
// that differ only in those three digits get the same code.
qint64 ExamUnitCode(qint64 id)
{
    return (QStringLiteral("95") + QString::number(id).mid(3)).toLongLong();
}

QString examCaptionSuffix(int level)
{
    switch (level) {
    case 0:
        return QStringLiteral(" مقطع ابتدايي");
    case 1:
        return QStringLiteral(" مقطع راهنمايي");
    case 2:
        return QStringLiteral(" مقطع متوسطه");
    case 3:
        return QStringLiteral(" مقطع پيش دانشگاهي");
    }
    return {};
}

// Every level gives a record of 173 bytes. Levels 0 and 1 share one layout; levels 2 and 3 differ
// in a few fields and make up the difference with zero bytes.
CodeLayout examLayout(int level)
{
    if (level == 0 || level == 1) {
        CodeLayout l = examHead("f_ted");
        l << CodeField{P::Zero, 39} << CodeField{P::Packed, 1, "org_types_id"}
          << CodeField{P::Packed, 2, "generate_year"} << CodeField{P::Long, 4, "a_ground"}
          << CodeField{P::Word, 2, "a_subgrade"} << CodeField{P::Word, 2, "a_allrooms"}
          << CodeField{P::Byte, 1, "c_floors"} << CodeField{P::Word, 2, "c_rooms"}
          << CodeField{P::Packed, 1, "owner_types_id"}
          << CodeField{P::Packed, 1, "building_types_id"} << CodeField{P::Word, 2, "degree"}
          << CodeField{P::Packed, 1, "destroy_types_id"} << CodeField{P::Zero, 10};
        return l;
    }
    if (level != 2 && level != 3) return {};
    const bool c = level == 3;
    // Level 3 takes its unit kind from f_ted, as levels 0 and 1 do; level 2 takes it from
    // organ_type_id.
    CodeLayout l = examHead(c ? "f_ted" : "organ_type_id");
    l << examRooms() << CodeField{P::Packed, 1, "org_types_id"};
    // This extra byte moves the fields after it by one compared with level 2, up to the padding
    // below.
    if (c) l << CodeField{P::Packed, 1, "active"};
    l << CodeField{P::Packed, 2, "generate_year"} << CodeField{P::Long, 4, "a_ground"}
      << CodeField{P::Word, 2, "a_subgrade"} << CodeField{P::Word, 2, "a_allrooms"}
      << CodeField{P::Byte, 1, "c_floors"} << CodeField{P::Word, 2, "c_rooms"}
      << CodeField{P::Packed, 1, "owner_types_id"} << CodeField{P::Packed, 1, "building_types_id"}
      << CodeField{P::Word, 2, "a_first_floor"} << CodeField{P::Packed, 1, "destroy_types_id"}
      << CodeField{P::Packed, 4, "code1_id"};
    // Three zero bytes here against four for code2_id balance the extra active byte, so f_mah is
    // at offset 171 in both layouts.
    if (c)
        l << CodeField{P::Zero, 3};
    else
        l << CodeField{P::Packed, 4, "code2_id"};
    l << CodeField{P::Byte, 1, "f_mah"} << CodeField{P::Zero, 1};
    return l;
}

QString examQuery(int level)
{
    // Indexed by level, so the order must follow examCaptionSuffix(), and the range check has to
    // come before the lookup.
    static const char* sections[] = {"2, 3, 30, 31", "4, 32, 45", "5, 6, 7, 8, 25, 33, 34, 35, 37",
                                     "26, 36"};
    if (level < 0 || level > 3) return {};
    // A null destroy_types_id counts as 0 and passes. If al_education_years is empty, MAX(id) is
    // null and no row is selected.
    return QStringLiteral("SELECT * FROM b_orgs WHERE section_id IN (%1) AND id > 10000000 AND "
                          "COALESCE(destroy_types_id, 0) BETWEEN 0 AND (SELECT MAX(id) FROM "
                          "al_education_years) AND region_id = ? ORDER BY id")
        .arg(QLatin1String(sections[level]));
}

QString payrollCaption(int kind)
{
    switch (kind) {
    case 0:
        return QStringLiteral("ساخت فايل unit.datواحدهاي سازماني");
    case 1:
        return QStringLiteral("ساخت فايل sazpost.dat پست سازماني");
    case 2:
        return QStringLiteral("ساخت فايل majr.dat رشته تحصيل");
    case 3:
        return QStringLiteral("ساخت فايل rshth.dat رشته شغلي");
    }
    return {};
}

QString payrollFileName(int kind)
{
    static const char* names[] = {"unit.dat", "sazpost.dat", "majr.dat", "rshth.dat"};
    return kind >= 0 && kind <= 3 ? QLatin1String(names[kind]) : QString();
}

// Kind 0 gives records of 130 bytes. The others hold just an id and a name and come to 66, 36 and
// 46 bytes.
CodeLayout payrollLayout(int kind)
{
    if (kind == 0)
        return {{P::Zero, 4},
                {P::Long, 4, "id"},
                {P::Text, 60, "name"},
                {P::Word, 2, "region_id"},
                {P::Byte, 1, "section_id"},
                {P::Byte, 1, "sex_id"},
                {P::Byte, 1, "address_type_id"},
                {P::Byte, 1, "f_wth"},
                {P::Byte, 1, "f_mah"},
                {P::Byte, 1, "f_mar"},
                {P::Byte, 1, "degree"},
                {P::Byte, 1, "f_war"},
                {P::Byte, 1, "f_ros"},
                {P::Zero, 1},
                {P::Word, 2, "state_id"},
                {P::Byte, 1, "f_mad"},
                {P::Word, 2, "cities_id"},
                {P::Byte, 1, "f_tej"},
                {P::Byte, 1, "org_types_id"},
                {P::Byte, 1, "organ_type_id"},
                {P::Zero, 42}};
    // Indexed by kind; the first entry is a filler, since kind 0 has returned above.
    static const int nameBytes[] = {0, 60, 30, 40};
    if (kind < 1 || kind > 3) return {};
    return {{P::Zero, 4}, {P::Word, 2, "id"}, {P::Text, nameBytes[kind], "name"}};
}

QString payrollQuery(int kind)
{
    switch (kind) {
    case 0:
        return QStringLiteral("SELECT * FROM b_orgs WHERE region_id = ? ORDER BY id");
    case 1:
        return QStringLiteral("SELECT id, name FROM al_organ_posts ORDER BY id");
    case 2:
        return QStringLiteral("SELECT id, name FROM al_educational_fields ORDER BY id");
    case 3:
        return QStringLiteral("SELECT id, name FROM b_employee_fields ORDER BY id");
    }
    return {};
}

// Must stay in step with payrollQuery(): only its kind 0 text has a placeholder to bind.
bool payrollQueryTakesRegion(int kind)
{
    return kind == 0;
}

CodeFileResult writeCodeFile(db::Connection& a, const QString& sql, const QVariantList& params,
                             const CodeLayout& layout, const QString& fileName,
                             const std::function<bool(int, int)>& progress)
{
    // The old file goes before the query runs, so a query without rows leaves no file at all
    // instead of stale data.
    if (QFile::exists(fileName) && !QFile::remove(fileName))
        throw Abort(QStringLiteral("فايل %1 حذف نشد").arg(fileName));
    const db::Rows rows = a.query(sql, params);
    CodeFileResult result;
    if (rows.isEmpty()) return result;
    QFile file(fileName);
    if (!platform::makePrivateFile(fileName) ||
        !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Abort(QStringLiteral("فايل %1 ساخته نشد").arg(fileName));
    result.written = true;
    // The file opens with one record of zero bytes that is not counted in records. Ten rows of
    // payroll kind 0 therefore make 11 * 130 = 1430 bytes.
    QByteArray record(recordLength(layout), '\0');
    bool ok = file.write(record) == record.size();
    for (int r = 0; r < rows.size() && ok; ++r) {
        // Asked before each row with the number already written, so the first call passes 0 and a
        // stop never cuts a record in half.
        if (progress && !progress(r, rows.size())) {
            result.complete = false;
            break;
        }
        record.clear();
        writeCodeRecord(layout, record, rows, r, result.problems);
        // A short write counts as a failure and ends the loop; records then holds only the rows
        // written whole.
        ok = file.write(record) == record.size();
        if (ok) ++result.records;
    }
    if (!ok) {
        result.complete = false;
        result.problems << QStringLiteral("نوشتن فايل %1 پس از %2 رکورد متوقف شد")
                               .arg(fileName)
                               .arg(result.records);
    }
    file.close();
    return result;
}

QString defaultCodeFilePath(const QString& fileName)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when the platform names no documents folder.
    if (folder.isEmpty()) folder = QDir::homePath();
    return QDir(folder).filePath(fileName);
}

} // namespace exchange
