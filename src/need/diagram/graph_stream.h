#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <stdexcept>

// Byte-level pieces of the diagram stream: little-endian integers, the 10-byte extended float,
// and the tagged values of the component form. Readers check every length against what is left
// and throw StreamError on anything that does not fit.
namespace diagram::stream
{

enum ValueTag : quint8 {
    vaNull = 0,
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,
    vaSet = 11,
    vaLString = 12,
    vaWString = 18,
    vaInt64 = 19,
    vaUTF8String = 20,
};

struct StreamError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The x87 extended format: a 64-bit significand with its integer bit, then sign and a 15-bit
// exponent biased by 16383, little-endian. Done with integers, so that it does not depend on the
// compiler's long double.
std::array<quint8, 10> encodeExtended(double v);
double decodeExtended(const quint8* bytes);

class Writer
{
public:
    explicit Writer(QByteArray& out) : fOut(out) {}
    void u8(quint8 v) { fOut.append(char(v)); }
    void i32(qint32 v);
    void i64(qint64 v);
    void bytes(const QByteArray& b) { fOut.append(b); }
    void extended(double v);
    void shortString(const QByteArray& s); // at most 255 bytes
    // A length-prefixed byte field: the 4-byte length, the bytes.
    void lengthAndBytes(const QByteArray& b);

    // Tagged values.
    void intValue(qint64 v);
    void boolValue(bool v) { u8(v ? vaTrue : vaFalse); }
    void floatValue(double v);
    void identValue(const QByteArray& ident);
    void stringValue(const QByteArray& bytes);
    void wideStringValue(const QString& s);
    void binaryValue(const QByteArray& b);
    void setValue(const QList<QByteArray>& members);

private:
    QByteArray& fOut;
};

// One tagged value as read.
struct Value {
    quint8 tag = vaNull;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes;          // strings (UTF-8), identifiers, binary data
    QString text;              // strings as text
    QList<QByteArray> members; // sets

    bool isInteger() const
    {
        return tag == vaInt8 || tag == vaInt16 || tag == vaInt32 || tag == vaInt64;
    }
    bool isString() const;
};

class Reader
{
public:
    explicit Reader(const QByteArray& data, qsizetype pos = 0) : fData(data), fPos(pos) {}
    qsizetype pos() const { return fPos; }
    qsizetype remaining() const { return fData.size() - fPos; }
    void need(qsizetype n) const;

    quint8 u8();
    qint32 i32();
    qint64 i64();
    QByteArray bytes(qsizetype n);
    double extended(); // finite values only
    QByteArray shortString();
    // A count or length of 4 bytes that must be at least 0 and at most what is left divided by
    // the smallest size of one element.
    qint32 count(qsizetype minElementSize);
    // A 4-byte length and that many bytes.
    QByteArray lengthAndBytes();

    Value value();

private:
    const QByteArray& fData;
    qsizetype fPos;
};

} // namespace diagram::stream
