/*
 * Checks the readers that turn one field of a fixed-length binary record into an integer, text,
 * boolean, double or date, and the offsets they seek to. Most tests walk a table of cases with
 * field settings, raw bytes and an expected value. The bytes go into a temporary file behind a
 * short prefix, whose length becomes the field's FileOffset before the reader runs. The pair
 * in_datatype and ex_datatype picks the conversion, and exPacked sends the bytes through the
 * field's formula.
 */
#include "byte_helpers.h"
#include "exchange/files/import_fields.h"
#include "platform/jalali.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

using namespace exchange;

using rztest::bytes;
using rztest::hex;

namespace
{

QByteArray doubleBytes(double d)
{
    QByteArray out(8, '\0');
    std::memcpy(out.data(), &d, 8);
    return out;
}

TImportField field(int length, int in, int ex, const QString& formula = {}, bool convert = false)
{
    TImportField f;
    f.length = length;
    f.in_datatype = uchar(in);
    f.ex_datatype = uchar(ex);
    f.formula = formula;
    f.convertdata = convert;
    return f;
}

// A real file holding a few bytes before the field, so every reader must seek.
class FieldFile
{
public:
    explicit FieldFile(const QByteArray& content)
    {
        QFile out(m_dir.filePath(QStringLiteral("record.dat")));
        out.open(QIODevice::WriteOnly);
        out.write("pre" + content);
        out.close();
        m_file.setFileName(out.fileName());
        m_file.open(QIODevice::ReadOnly);
    }
    QFile& file() { return m_file; }
    // Must stay equal to the length of the "pre" prefix, or the readers would start at the wrong
    // byte.
    static constexpr qint64 offset = 3;

private:
    // Declared before m_file so that it is destroyed after it: the file is closed before its
    // directory is deleted.
    QTemporaryDir m_dir;
    QFile m_file;
};

// The result type follows from the reader passed in. The field is taken by value, so setting
// FileOffset leaves the case tables as written.
template <class T>
T read(T (*reader)(const TImportField&, QIODevice&), TImportField f, const QByteArray& content)
{
    FieldFile file(content);
    f.FileOffset = FieldFile::offset;
    return reader(f, file.file());
}

} // namespace

// Record numbers start at 0, and SetRecordOffsets returns the offset just past the chosen record:
// record 3 starts at 3 * 16 = 48, its last field at 60, and 60 + 4 gives 64.
TEST(ImportFields, RecordOffsets)
{
    TImportFieldList list;
    for (int length : {2, 10, 4})
        list.append(field(length, inString, exChar));
    EXPECT_EQ(list.RecordLength, 16);
    EXPECT_EQ(list.SetRecordOffsets(3), 64);
    EXPECT_EQ(list[0].FileOffset, 48);
    EXPECT_EQ(list[1].FileOffset, 50);
    EXPECT_EQ(list[2].FileOffset, 60);
    // Offsets are computed afresh from the record number, not added to the last ones, so going
    // back works: 0 + 2 + 10 = 12.
    EXPECT_EQ(list.SetRecordOffsets(0), 16);
    EXPECT_EQ(list[2].FileOffset, 12);
}

// Bytes are read low byte first and missing high bytes count as zero, so FF FF gives 65535, not
// -1. ReadInteger uses at most four bytes and ReadInt64 at most eight, which is why four FF bytes
// are -1 for the one and 4294967295 for the other.
TEST(ImportFields, IntegerReaders)
{
    struct Case {
        int length;
        QByteArray content;
        qint32 integer;
        qint64 int64;
    } cases[] = {
        {1, bytes({0xFF}), 255, 255},
        {2, bytes({0xFF, 0xFF}), 65535, 65535},
        {3, bytes({0xFF, 0xFF, 0xFF}), 16777215, 16777215},
        {4, bytes({0xFF, 0xFF, 0xFF, 0xFF}), -1, 4294967295LL},
        {4, bytes({0x00, 0x00, 0x00, 0x80}), std::numeric_limits<qint32>::min(), 2147483648LL},
        {4, bytes({0x15, 0x05, 0x00, 0x00}), 1301, 1301},
        // Longer than the value: the first bytes count.
        {6, bytes({0x01, 0x02, 0, 0, 0xFF, 0xFF}), 513, 0xFFFF00000201LL},
        {8, QByteArray(8, char(0xFF)), -1, -1},
        {10, QByteArray(8, char(0xFF)) + bytes({1, 2}), -1, -1},
        // The file ends inside the field: what is there counts.
        {4, bytes({0x07}), 7, 7},
        {0, bytes({0x07}), 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read(ReadInteger, field(c.length, inInt, exInt), c.content), c.integer)
            << c.length << " " << c.content.toHex().constData();
        EXPECT_EQ(read(ReadInt64, field(c.length, inLongInt, exLong), c.content), c.int64)
            << c.length << " " << c.content.toHex().constData();
    }
    // Only integer types read as integers.
    EXPECT_EQ(read(ReadInteger, field(1, inString, exByte), bytes({5})), 0);
    EXPECT_EQ(read(ReadInt64, field(1, inFloat, exByte), bytes({5})), 0);
    // Packed: the formula's result.
    EXPECT_EQ(read(ReadInteger,
                   field(2, inInt, exPacked, QStringLiteral("ConvertHalfDigit(InputStr, '2')")),
                   bytes({0x25, 0x80})),
              2580);
    // The raw formula hands on the bytes, which are then parsed as decimal text: "ab" is no number
    // and gives 0.
    EXPECT_EQ(read(ReadInteger, field(2, inInt, exPacked, QLatin1String(kRawFormula)), "ab"), 0);
    EXPECT_EQ(read(ReadInt64, field(2, inInt, exPacked, QLatin1String(kRawFormula)), "42"), 42);
}

// Numbers come out as decimal text and a bit as "1" or "0". A packed field whose formula is empty,
// fails or does not compile gives "0", not an empty text. In the quoted case pos counts from 1, so
// the answer 2 shows that the opening quote is still there.
TEST(ImportFields, TextReader)
{
    // The blanks and the NUL at the end are there to be trimmed; both cases using these bytes set
    // convertdata.
    const QByteArray salam = bytes({0xF4, 0xF2, 0xA8, ' ', ' ', 0x00});
    struct Case {
        const char* what;
        TImportField f;
        QByteArray content;
        QString expected;
    } cases[] = {
        {"char keeps blanks and NUL", field(4, inString, exChar), QByteArray("ab \0", 4),
         QString::fromLatin1("ab \0", 4)},
        {"Iran System char is converted and trimmed", field(6, inString, exChar, {}, true), salam,
         QStringLiteral("سلام")},
        {"Windows-1256 char", field(3, inString, exChar), bytes({0xD3, 0xE1, 0xC7}),
         QStringLiteral("سلا")},
        {"unsigned int", field(2, inInt, exUnsignedInt), bytes({0xFF, 0xFF}),
         QStringLiteral("65535")},
        {"signed long", field(4, inLongInt, exLong), bytes({0xFE, 0xFF, 0xFF, 0xFF}),
         QStringLiteral("-2")},
        {"double", field(8, inFloat, exFloat), doubleBytes(2.5), QStringLiteral("2.5")},
        {"bit set", field(1, inBit, exByte), bytes({2}), QStringLiteral("1")},
        {"bit clear", field(1, inBit, exByte), bytes({0}), QStringLiteral("0")},
        {"date", field(10, inDateTime, exChar), "1390/07/01", QStringLiteral("1390/07/01")},
        {"no date", field(10, inDateTime, exChar), "13900701xx", QString()},
        {"raw formula", field(3, inString, exPacked, QLatin1String(kRawFormula)),
         QByteArray("a\0'", 3), QString::fromLatin1("a\0'", 3)},
        {"raw formula with conversion",
         field(6, inString, exPacked, QLatin1String(kRawFormula), true), salam,
         QStringLiteral("سلام")},
        {"empty formula", field(3, inString, exPacked), "abc", QStringLiteral("0")},
        {"packed digits",
         field(2, inString, exPacked, QStringLiteral("ConvertHalfDigit(InputStr, '2')")),
         bytes({0x25, 0x80}), QStringLiteral("2580")},
        {"failing formula", field(2, inString, exPacked, QStringLiteral("HHalf(InputStr, 'x')")),
         bytes({1, 2}), QStringLiteral("0")},
        {"formula that does not compile", field(2, inString, exPacked, QStringLiteral("(((")),
         bytes({1, 2}), QStringLiteral("0")},
        // The extra quotes keep the evaluator from unquoting the bytes: the formula sees them
        // as they stand.
        {"quoted input is seen as it stands",
         field(3, inString, exPacked, QStringLiteral("pos('a', InputStr)")), "'a'",
         QStringLiteral("2")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(ReadText, c.f, c.content), c.expected) << c.what;
}

// in_datatype stays inBit, so ex_datatype picks the rule. A char field is true for 'Y', 'T', '1'
// or the byte 1, and case matters. Integers must be above zero, so -1 is false. A double must
// exceed a small tolerance: 0.5 does, 0.0000001 does not.
TEST(ImportFields, BooleanReader)
{
    struct Case {
        TImportField f;
        QByteArray content;
        bool expected;
    } cases[] = {
        {field(1, inBit, exChar), "Y", true},
        {field(1, inBit, exChar), "T", true},
        {field(1, inBit, exChar), "1", true},
        {field(1, inBit, exChar), bytes({1}), true},
        {field(1, inBit, exChar), "N", false},
        {field(1, inBit, exChar), "y", false},
        {field(0, inBit, exChar), "Y", false},
        {field(1, inBit, exPacked, QLatin1String(kRawFormula)), "Y", true},
        {field(1, inBit, exPacked, QLatin1String(kRawFormula)), "0", false},
        {field(1, inBit, exPacked), "Y", false}, // no formula reads "0"
        {field(8, inBit, exFloat), doubleBytes(0.5), true},
        {field(8, inBit, exFloat), doubleBytes(0.0000001), false},
        {field(1, inBit, exByte), bytes({3}), true},
        {field(1, inBit, exByte), bytes({0}), false},
        {field(4, inBit, exLong), bytes({0xFF, 0xFF, 0xFF, 0xFF}), false}, // -1
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(ReadBoolean, c.f, c.content), c.expected)
            << int(c.f.ex_datatype) << " " << c.content.toHex().constData();
}

// Text is trimmed and must then be a number as a whole: "1x2" gives 0, not 1. A float field of
// length 12 uses its first eight bytes, and a date field gives 0 even over the bytes of 7.5. The
// packed digits 01 50 form "0150", which is 150.
TEST(ImportFields, FloatReader)
{
    struct Case {
        TImportField f;
        QByteArray content;
        double expected;
    } cases[] = {
        {field(6, inString, exChar), " 12.5 ", 12.5},
        {field(3, inString, exChar), "1x2", 0},
        {field(2, inInt, exInt), bytes({0xFF, 0xFF}), 65535},
        {field(1, inBit, exByte), bytes({1}), 1},
        {field(4, inLongInt, exLong), bytes({0xFF, 0xFF, 0xFF, 0xFF}), -1},
        {field(8, inFloat, exFloat), doubleBytes(-3.25), -3.25},
        {field(12, inFloat, exFloat), doubleBytes(7.5) + "tail", 7.5},
        {field(8, inDateTime, exFloat), doubleBytes(7.5), 0},
        {field(2, inFloat, exPacked, QStringLiteral("ConvertHalfDigit(InputStr, '2')")),
         bytes({0x01, 0x50}), 150},
        {field(2, inFloat, exPacked, QLatin1String(kRawFormula)), "zz", 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(read(ReadFloat, c.f, c.content), c.expected)
            << int(c.f.in_datatype) << " " << c.content.toHex().constData();
}

// Char and byte types expect a slashed date, int and long types six or eight plain digits, and a
// packed field a day number: 45000 days after 1899-12-30 is 2023-03-15. Jalali years are kept as
// written, without conversion to Gregorian. Input that fits no form gives an invalid QDate.
TEST(ImportFields, DateReader)
{
    struct Case {
        const char* what;
        TImportField f;
        QByteArray content;
        QDate expected;
    } cases[] = {
        {"char date", field(10, inDateTime, exChar), "1390/07/01", QDate(1390, 7, 1)},
        {"char date, short parts and blanks", field(10, inDateTime, exChar), " 1390/7/1 ",
         QDate(1390, 7, 1)},
        {"byte type reads text too", field(10, inDateTime, exByte), "1975/03/21",
         QDate(1975, 3, 21)},
        {"not a date", field(10, inDateTime, exUnsignedChar), "1390-07-01", QDate()},
        {"no such day", field(10, inDateTime, exChar), "1390/13/01", QDate()},
        {"eight digits", field(8, inDateTime, exInt), "19750321", QDate(1975, 3, 21)},
        {"eight digits, long type", field(8, inDateTime, exUnsignedLong), "13900701",
         QDate(1390, 7, 1)},
        {"six digits take the nearest century", field(6, inDateTime, exLong), "900701",
         QDate(1390, 7, 1)},
        {"six digits, not digits", field(6, inDateTime, exLong), "90 701", QDate()},
        {"four-byte integer is no slashed date", field(4, inDateTime, exLong),
         bytes({0x9D, 0x1A, 0xD4, 0x00}), QDate()},
        {"day number of a packed field", field(1, inDateTime, exPacked, QStringLiteral("45000")),
         "x", QDate(2023, 3, 15)},
        {"packed zero is no date", field(1, inDateTime, exPacked, QStringLiteral("0")), "x",
         QDate()},
        {"packed text is no date", field(1, inDateTime, exPacked, QLatin1String(kRawFormula)), "x",
         QDate()},
        {"float type has no date", field(8, inDateTime, exFloat), doubleBytes(45000), QDate()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(ReadDate, c.f, c.content), c.expected) << c.what;
}

// Of the years ending in the two digits, the closest to the current one wins. From 1405, 40 gives
// 1440 (35 away, against 65 for 1340) and 60 gives 1360 (45 away, against 55).
TEST(ImportFields, TwoDigitYearNearestToTheCurrentYear)
{
    EXPECT_EQ(expandTwoDigitYear(3, 1405), 1403);
    EXPECT_EQ(expandTwoDigitYear(99, 1405), 1399);
    EXPECT_EQ(expandTwoDigitYear(40, 1405), 1440);
    EXPECT_EQ(expandTwoDigitYear(60, 1405), 1360);
    EXPECT_EQ(expandTwoDigitYear(0, 1399), 1400);
    // A tie goes to the earlier century, as in the date edits.
    EXPECT_EQ(expandTwoDigitYear(54, 1404), 1354);
    // Both functions must agree, or the same digits would mean different years in different
    // places. The current years shift the window: 1399 allows 1349 to 1448, 1404 allows 1354 to
    // 1453, and 1450 allows 1400 to 1499.
    for (int current : {1399, 1404, 1450})
        for (int yy = 0; yy < 100; ++yy)
            EXPECT_EQ(expandTwoDigitYear(yy, current), fullJalaliYear(yy, current))
                << yy << " " << current;
}
