/*
 * Turns numbers, strings, identifiers, binary data and sets into little-endian bytes and back.
 * Writer appends to the caller's array; Reader walks another with a position that moves only after
 * a length check has passed. Both hold references, so the arrays must outlive them. A tagged value
 * is one kind byte followed by its payload, and Reader::value picks the matching read from that
 * byte, so the two sides must change together. Bad input ends in a StreamError.
 */
#include "need/diagram/graph_stream.h"

#include <QtEndian>
#include <cmath>
#include <cstring>
#include <limits>

namespace diagram::stream
{

std::array<quint8, 10> encodeExtended(double v)
{
    // The double is split into sign, 11-bit exponent and 52-bit fraction. For 1.0 the exponent
    // field is 1023, so e becomes 16383 and the mantissa is the integer bit alone; the last three
    // bytes are 80 FF 3F.
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    const bool negative = bits >> 63;
    const int exp = int((bits >> 52) & 0x7FF);
    quint64 frac = bits & ((quint64(1) << 52) - 1);
    quint64 mantissa = 0;
    int e = 0;
    if (exp == 0x7FF) { // infinity or NaN
        e = 0x7FFF;
        // The shift by 11 lines up the 52 fraction bits right below bit 63, the integer bit that a
        // double leaves implicit. It keeps a NaN's payload.
        mantissa = (quint64(1) << 63) | (frac << 11);
    } else if (exp == 0) {
        if (frac != 0) { // subnormal double: normal in the wider exponent
            int shift = 0;
            // Shifts until the leading one stands at bit 52, and each step lowers the exponent by
            // one. The smallest double, 2^-1074, has frac 1: 52 shifts, then e = 15309, which is
            // 16383 - 1074. Zero must not get here, as the loop would never end.
            while (!(frac & (quint64(1) << 52))) {
                frac <<= 1;
                ++shift;
            }
            mantissa = frac << 11;
            e = 1 - 1023 - shift + 16383;
        }
    } else {
        mantissa = (quint64(1) << 63) | (frac << 11);
        e = exp - 1023 + 16383;
    }
    std::array<quint8, 10> out{};
    for (int i = 0; i < 8; ++i)
        out[i] = quint8(mantissa >> (8 * i));
    const quint16 se = quint16(e | (negative ? 0x8000 : 0));
    out[8] = quint8(se);
    out[9] = quint8(se >> 8);
    return out;
}

double decodeExtended(const quint8* b)
{
    // Takes exactly 10 bytes, so the caller must have checked that they are there.
    quint64 mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa |= quint64(b[i]) << (8 * i);
    const int se = b[8] | (b[9] << 8);
    const bool negative = se & 0x8000;
    const int e = se & 0x7FFF;
    double v;
    // Shifting left by one drops the integer bit, so only an all-zero fraction counts as infinity.
    // In the finite case the mantissa is taken as a whole number, which is why 63 is subtracted
    // along with the bias.
    if (e == 0x7FFF)
        v = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                                 : std::numeric_limits<double>::quiet_NaN();
    else if (mantissa == 0)
        v = 0;
    else
        // Zero exponents are denormals, scaled as exponent 1.
        v = std::ldexp(double(mantissa), std::max(e, 1) - 16383 - 63);
    return negative ? -v : v;
}

void Writer::i32(qint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    fOut.append(b, 4);
}

void Writer::i64(qint64 v)
{
    char b[8];
    qToLittleEndian(v, b);
    fOut.append(b, 8);
}

void Writer::extended(double v)
{
    const auto b = encodeExtended(v);
    fOut.append(reinterpret_cast<const char*>(b.data()), 10);
}

void Writer::shortString(const QByteArray& s)
{
    // The length must fit in one byte, so anything past 255 bytes is dropped.
    const QByteArray cut = s.left(255);
    u8(quint8(cut.size()));
    fOut.append(cut);
}

void Writer::lengthAndBytes(const QByteArray& b)
{
    i32(qint32(b.size()));
    fOut.append(b);
}

void Writer::intValue(qint64 v)
{
    // The smallest form that holds the value is chosen: 100 takes two bytes with its tag, while
    // 200 is above 127 and takes three.
    if (v >= -128 && v <= 127) {
        u8(vaInt8);
        u8(quint8(qint8(v)));
    } else if (v >= -32768 && v <= 32767) {
        u8(vaInt16);
        char b[2];
        qToLittleEndian(qint16(v), b);
        fOut.append(b, 2);
    } else if (v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max()) {
        u8(vaInt32);
        i32(qint32(v));
    } else {
        u8(vaInt64);
        i64(v);
    }
}

void Writer::floatValue(double v)
{
    u8(vaExtended);
    extended(v);
}

void Writer::identValue(const QByteArray& ident)
{
    u8(vaIdent);
    shortString(ident);
}

void Writer::stringValue(const QByteArray& bytes)
{
    // A one-byte length reaches only 255; longer strings get the 4-byte length and another tag.
    if (bytes.size() <= 255) {
        u8(vaString);
        shortString(bytes);
    } else {
        u8(vaLString);
        lengthAndBytes(bytes);
    }
}

void Writer::wideStringValue(const QString& s)
{
    const QByteArray utf8 = s.toUtf8();
    // UTF-8 is used only when it is shorter than two bytes per UTF-16 unit. "abc" gives 3 < 6 and
    // goes out as a plain string; three Persian letters give 6, not less than 6, and go out as
    // UTF-16. An empty string also takes the UTF-16 branch, with count 0.
    if (utf8.size() < 2 * s.size()) {
        if (utf8.size() == s.size()) { // plain ASCII
            stringValue(utf8);
        } else {
            u8(vaUTF8String);
            lengthAndBytes(utf8);
        }
        return;
    }
    u8(vaWString);
    i32(qint32(s.size()));
    for (QChar c : s) {
        char b[2];
        qToLittleEndian(c.unicode(), b);
        fOut.append(b, 2);
    }
}

void Writer::binaryValue(const QByteArray& b)
{
    u8(vaBinary);
    lengthAndBytes(b);
}

void Writer::setValue(const QList<QByteArray>& members)
{
    u8(vaSet);
    for (const QByteArray& m : members)
        shortString(m);
    // A zero length ends the set, so a member must not be empty: the reader would stop there and
    // take the remaining members for the next value.
    u8(0);
}

bool Value::isString() const
{
    return tag == vaString || tag == vaLString || tag == vaWString || tag == vaUTF8String;
}

void Reader::need(qsizetype n) const
{
    // The negative check matters because a negative length would otherwise pass the comparison and
    // move the position backwards.
    if (n < 0 || n > remaining()) throw StreamError("the stream ends early");
}

quint8 Reader::u8()
{
    need(1);
    return quint8(fData[fPos++]);
}

qint32 Reader::i32()
{
    need(4);
    const qint32 v = qFromLittleEndian<qint32>(fData.constData() + fPos);
    fPos += 4;
    return v;
}

qint64 Reader::i64()
{
    need(8);
    const qint64 v = qFromLittleEndian<qint64>(fData.constData() + fPos);
    fPos += 8;
    return v;
}

QByteArray Reader::bytes(qsizetype n)
{
    need(n);
    const QByteArray b = fData.mid(fPos, n);
    fPos += n;
    return b;
}

double Reader::extended()
{
    need(10);
    const double v = decodeExtended(reinterpret_cast<const quint8*>(fData.constData() + fPos));
    fPos += 10;
    // Also catches finite extended numbers too large for a double, which decodeExtended turns into
    // infinity.
    if (!std::isfinite(v)) throw StreamError("a number is not finite");
    return v;
}

QByteArray Reader::shortString()
{
    const quint8 n = u8();
    return bytes(n);
}

qint32 Reader::count(qsizetype minElementSize)
{
    const qint32 n = i32();
    // The product is taken in 64 bits so that a huge count cannot wrap round and pass. With 10
    // bytes left and elements of 2 bytes, 5 is accepted and 6 throws.
    if (n < 0 || qint64(n) * std::max<qsizetype>(minElementSize, 1) > remaining())
        throw StreamError("a count is larger than the stream");
    return n;
}

QByteArray Reader::lengthAndBytes()
{
    return bytes(count(1));
}

Value Reader::value()
{
    Value v;
    v.tag = u8();
    switch (v.tag) {
    case vaInt8:
        // Going through qint8 restores the sign: byte FF reads as -1.
        v.integer = qint8(u8());
        break;
    case vaInt16:
        need(2);
        v.integer = qFromLittleEndian<qint16>(fData.constData() + fPos);
        fPos += 2;
        break;
    case vaInt32:
        v.integer = i32();
        break;
    case vaInt64:
        v.integer = i64();
        break;
    case vaExtended:
        v.real = extended();
        break;
    case vaFalse:
    case vaTrue:
        v.integer = v.tag == vaTrue;
        break;
    case vaIdent:
        v.bytes = shortString();
        break;
    case vaString:
        v.bytes = shortString();
        v.text = QString::fromUtf8(v.bytes);
        break;
    case vaLString:
    case vaUTF8String:
        v.bytes = lengthAndBytes();
        v.text = QString::fromUtf8(v.bytes);
        break;
    case vaWString: {
        // The count is in UTF-16 units, not bytes, hence the element size of 2 here and the
        // doubled length below.
        const qint32 n = count(2);
        const QByteArray raw = bytes(qsizetype(n) * 2);
        v.text.resize(n);
        for (qint32 i = 0; i < n; ++i)
            v.text[i] = QChar(qFromLittleEndian<quint16>(raw.constData() + 2 * i));
        v.bytes = v.text.toUtf8();
        break;
    }
    case vaBinary:
        v.bytes = lengthAndBytes();
        break;
    case vaSet:
        for (QByteArray m = shortString(); !m.isEmpty(); m = shortString())
            v.members.append(m);
        break;
    // The size of an unknown payload cannot be told, so reading cannot go on past it. vaNull and
    // vaList have no case and end here too.
    default:
        throw StreamError("a value of an unknown kind");
    }
    return v;
}

} // namespace diagram::stream
