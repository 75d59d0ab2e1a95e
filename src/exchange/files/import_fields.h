#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

class QIODevice;

namespace db
{
class Connection;
class Rows;
} // namespace db

// Fixed-record DAT files: a layout (al_import_schemas with its al_import_schema_fields)
// describes one record, field after field, with no header and no separators. The readers
// turn one field's bytes into a value; they never fail on bad content.
namespace exchange
{

// Types of a field in the database (in_datatype).
enum InDataType : unsigned char {
    inString = 1,
    inInt = 2,
    inFloat = 3,
    inBit = 4,
    inBlob = 5,
    inDateTime = 6,
    inMemo = 7,
    inLongInt = 8,
    inOther = 9,
};

// Types of a field in an import file (ex_datatype).
enum ExDataType : unsigned char {
    exChar = 1,
    exInt = 2,
    exLong = 3,
    exByte = 4,
    exUnsignedChar = 5,
    exUnsignedInt = 6,
    exUnsignedLong = 7,
    exPacked = 8,
    exFloat = 9,
};

// The formula of a packed field that takes its bytes as they are.
inline constexpr const char* kRawFormula = "vantelConvert";

struct TImportField {
    qint64 FileOffset = 0;
    int seq = 0;
    qint64 id = 0;
    QString name;
    int length = 0;
    unsigned char in_datatype = 0;
    unsigned char ex_datatype = 0;
    QString formula;
    bool convertdata = false;
    int arrLen = 0;
    QString weak_table_name;
    QString weak_table_value;
    QString weak_table_pk;
};

class TImportFieldList
{
public:
    TImportFieldList() = default;
    // The fields of the layout in seq order.
    TImportFieldList(db::Connection& a, qint64 schemaId);

    void append(const TImportField& field);
    // Every field's offset in record `recordIndex` (from 0); returns the record's end.
    qint64 SetRecordOffsets(qint64 recordIndex);
    // Index of the field with this id, -1 when none.
    int indexOfId(qint64 id) const;

    int size() const { return int(fields.size()); }
    TImportField& operator[](int i) { return fields[i]; }
    const TImportField& operator[](int i) const { return fields[i]; }

    QString pkfieldname;
    qint64 RecordLength = 0;
    QList<TImportField> fields;
};

// The layout's pkfieldname (trimmed) and its field rows in seq order.
db::Rows layoutFieldRows(db::Connection& a, qint64 schemaId, QString* pkfieldname);

// The field's bytes as they stand (fewer at the end of the file).
QByteArray ReadRawText(const TImportField& f, QIODevice& file);
// A packed field's value as text; "0" for no formula or a formula that fails.
QString ReadFormulaText(const TImportField& f, QIODevice& file);
QString ReadText(const TImportField& f, QIODevice& file);
qint32 ReadInteger(const TImportField& f, QIODevice& file);
qint64 ReadInt64(const TImportField& f, QIODevice& file);
bool ReadBoolean(const TImportField& f, QIODevice& file);
double ReadFloat(const TImportField& f, QIODevice& file);
// The date whose digits the field holds, taken as they stand; an invalid date for none.
QDate ReadDate(const TImportField& f, QIODevice& file);

// The same readers on the field's bytes in a record held in memory.
// The bytes of field `f` at `offset` in `record` (fewer at the end of the file).
QByteArrayView FieldBytes(const TImportField& f, QByteArrayView record, qint64 offset);
QString ReadFormulaText(const TImportField& f, QByteArrayView bytes);
QString ReadText(const TImportField& f, QByteArrayView bytes);
qint32 ReadInteger(const TImportField& f, QByteArrayView bytes);
qint64 ReadInt64(const TImportField& f, QByteArrayView bytes);
bool ReadBoolean(const TImportField& f, QByteArrayView bytes);
double ReadFloat(const TImportField& f, QByteArrayView bytes);
QDate ReadDate(const TImportField& f, QByteArrayView bytes);

// The year of a two-digit year: the one ending in those digits nearest to `currentYear`, the
// earlier one on a tie, as typed dates take it.
int expandTwoDigitYear(int twoDigits, int currentYear);

// Stores the elements of every array field of the current record under the record's key
// in the field's weak table. Elements that are empty, "0" or "NULL" are skipped; a failing
// statement is undone alone and the next element follows. Returns the number stored.
int ReadArrayFields(const TImportFieldList& fields, QIODevice& file, db::Connection& a,
                    const QString& tableName, const QVariant& key);

} // namespace exchange
