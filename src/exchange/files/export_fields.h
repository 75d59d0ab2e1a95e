#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace db
{
class Connection;
class Rows;
} // namespace db

// Fixed-record DAT files written for other systems: an export layout (import_export 2) names
// the fields of one record, a map names the column behind each field. The writers append the
// bytes of one field to the record; integers are little-endian, packed numbers two decimal
// digits a byte (the first in the high four bits), texts right-aligned and space-filled.
namespace exchange
{

// Types of a field in an export file (ex_datatype of an export layout).
enum ExportType : unsigned char {
    exportText = 1,         // char[]: the text, right-aligned
    exportPacked = 2,       // char[]: packed decimal digits
    exportCharNumber = 3,   // one byte
    exportInt = 4,          // two bytes
    exportLong = 5,         // four bytes
    exportByte = 6,         // one byte
    exportUnsignedChar = 7, // one byte
    exportUnsignedInt = 8,  // two bytes
    exportUnsignedLong = 9, // four bytes
    exportLongDate = 10,    // Jalali yyMMdd as a four-byte number
    exportPackedDate = 11,  // Jalali yy, MM, dd as three packed bytes
    exportFloat = 12,       // four-byte single-precision number
};

// Ids that stored layouts and maps of existing installations give a meaning: the map of the
// second form, its per-person counter field, and the field that carries the new-person mark.
inline constexpr qint64 kFormTwoMapId = 57;
inline constexpr qint64 kPersonCounterFieldId = 5902;
inline constexpr qint64 kNewPersonFieldId = 5824;

struct TExportField {
    int seq = 0;
    qint64 id = 0;
    QString name;
    int arrlen = 0;
    // The bytes of one element: the length, or for an array field its share of it.
    int ElementLength = 0;
    int length = 0;
    QString formula;
    int ex_datatype = 0;
    // For an array field: the query that yields its elements.
    QString weak_table_name;
    bool convertdata = false;
};

// A field of `length` bytes of type `type` (and `arrlen` elements).
TExportField exportField(int type, int length, bool convert = false, int arrlen = 0);

class TExportFieldList
{
public:
    TExportFieldList() = default;
    // The fields of the layout in seq order.
    TExportFieldList(db::Connection& a, qint64 schemaId);

    QList<TExportField> fields;
    QString pkfieldname;
    // The running counter of the second form's map: the last person code and its count.
    qint64 lastPersonCode = 0;
    int counter = 0;
};

// A value a writer cannot turn into its field's bytes (text in a number field, a date that
// is no date).
struct ExportValueError {
    QString text;
};

// The writers append exactly the bytes their type writes (see the type list).
void WriteBlankField(const TExportField& f, QByteArray& out);
void WriteTextField(const TExportField& f, QByteArray& out, const QVariant& value);
void WritePackedField(const TExportField& f, QByteArray& out, const QVariant& value);
void WritePackedNumber(const TExportField& f, QByteArray& out, qint64 value);
void WriteByteField(const TExportField& f, QByteArray& out, const QVariant& value);
void WriteWordField(const TExportField& f, QByteArray& out, const QVariant& value);
void WriteLongField(const TExportField& f, QByteArray& out, const QVariant& value);
void WriteFloatField(const TExportField& f, QByteArray& out, const QVariant& value);
void WriteLongDate(const TExportField& f, QByteArray& out, const QVariant& value);
void WritePackedDate(const TExportField& f, QByteArray& out, const QVariant& value);
// The writer of the field's type; a type without one writes nothing. Throws ExportValueError.
void WriteTypedField(const TExportField& f, QByteArray& out, const QVariant& value);

// Where an export reads its rows and reports what it could not write.
struct ExportContext {
    db::Connection& a;
    int regionId = 0;
    // One line per field written blank because its value could not be written.
    QStringList problems;
};

class TImportMapList;

// Appends the record of row `row`. A field whose value cannot be written is written blank and
// reported in the context's problems.
void WriteExportRecord(ExportContext& context, TExportFieldList& fields, const TImportMapList& maps,
                       QByteArray& out, qint64 newPerson, bool formTwoMap, const db::Rows& rows,
                       int row);
// Appends the elements of an array field: the field's query (with @CODE@ bound to the key and
// @REGIONID@ to the region), its first column row by row, blank elements where rows run out.
void WriteExportField(ExportContext& context, const TExportField& f, QByteArray& out,
                      const QString& keyText);

struct ExportResult {
    int records = 0;
    // True for the second form's map when it had no row.
    bool emptyFormTwo = false;
    QStringList problems;
};

// Writes the rows of the map's table (its condition, and `extra` when given) into `fileName`,
// one record a row, replacing the file. Rows of a region other than `keepToRegion` are left out
// (0 keeps every region's; see foundation::dataRegionOf). `progress` is told the rows done and
// their count. Throws Abort when the map, the table or the file cannot be used. Unless
// `showsSecrets` (the administrator's export), a secret table is refused, a secret column is
// written blank and a secret row is left out (server/common/secret_data.h).
ExportResult ExportTableToDat(db::Connection& a, int regionId, qint64 mapId, const QString& extra,
                              const QString& fileName, int keepToRegion,
                              const std::function<void(int, int)>& progress = {},
                              bool showsSecrets = false);

} // namespace exchange
