/*
 * Compares byte texts and extracts numbers and dates from them, giving a double in each case. The
 * six ordering comparisons rest on compareBytes, the byte functions on byteAt and textToInteger,
 * and both date decoders build a Jalali text for jalaliTextToDateValue. Data that holds no match,
 * byte or date gives 0, but a malformed position or count throws.
 */
#include "expr/expr_text_functions.h"

#include "expr/expr_chain.h"
#include "platform/jalali.h"

#include <cstring>
#include <limits>

namespace
{

// Orders by unsigned byte value, so case matters; if one text begins the other, the shorter comes
// first, as "ab" before "abc". memcmp is skipped for empty texts, whose data pointer may be null.
int compareBytes(QByteArrayView a, QByteArrayView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    if (n > 0) {
        const int c = std::memcmp(a.data(), b.data(), size_t(n));
        if (c != 0) return c;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

double truthOf(bool value)
{
    return value ? 1.0 : 0.0;
}

double textEqual(QByteArrayView a, QByteArrayView b)
{
    return truthOf(compareBytes(a, b) == 0);
}
double textNotEqual(QByteArrayView a, QByteArrayView b)
{
    return truthOf(compareBytes(a, b) != 0);
}
double textLess(QByteArrayView a, QByteArrayView b)
{
    return truthOf(compareBytes(a, b) < 0);
}
double textGreater(QByteArrayView a, QByteArrayView b)
{
    return truthOf(compareBytes(a, b) > 0);
}
double textLessEqual(QByteArrayView a, QByteArrayView b)
{
    return truthOf(compareBytes(a, b) <= 0);
}
double textGreaterEqual(QByteArrayView a, QByteArrayView b)
{
    return truthOf(compareBytes(a, b) >= 0);
}

// Compares a with each comma-separated item exactly, without trimming: "b" is found in "a,b" but
// not in "a, b". An empty a matches an empty item, and an empty list counts as one such item.
double textIn(QByteArrayView a, QByteArrayView list)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype comma = list.indexOf(',', start);
        const qsizetype end = comma < 0 ? list.size() : comma;
        if (compareBytes(a, list.sliced(start, end - start)) == 0) return 1;
        if (comma < 0) return 0;
        start = comma + 1;
    }
}

// The n-th byte of s, or -1 when s has none.
int byteAt(QByteArrayView s, QByteArrayView position)
{
    // The position is parsed before s is looked at, so a malformed one throws even when s is
    // empty.
    const int n = textToInteger(position);
    if (n < 1 || n > s.size()) return -1;
    // The unsigned cast keeps bytes from 0x80 up positive; otherwise 0xFF could be mistaken for
    // the -1 that means no byte.
    return static_cast<unsigned char>(s[n - 1]);
}

int highHalf(unsigned char byte)
{
    return byte >> 4;
}
int lowHalf(unsigned char byte)
{
    return byte & 0x0F;
}

} // namespace

// Matches exactly, so "in" must arrive in lower case, the form in which TExprWord stores names.
TextRoutine textComparisonRoutine(const QString& word)
{
    if (word == u"=") return textEqual;
    if (word == u"<>") return textNotEqual;
    if (word == u"<") return textLess;
    if (word == u">") return textGreater;
    if (word == u"<=") return textLessEqual;
    if (word == u">=") return textGreaterEqual;
    if (word == u"in") return textIn;
    return nullptr;
}

// Accepts leading spaces, one optional sign and then digits up to the end. Empty text, a lone sign
// and trailing spaces are refused.
int textToInteger(QByteArrayView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const qsizetype firstDigit = i;
    // Saturates beyond the range of int, so that long digit runs cannot overflow.
    constexpr qint64 kBeyondInt = qint64(std::numeric_limits<int>::max()) + 2;
    // Gathered without sign in 64 bits. The cap is 2147483649, so it is out of range with either
    // sign, while 2147483648 can still become the valid -2147483648.
    qint64 value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(value * 10 + (text[i] - '0'), kBeyondInt);
    if (negative) value = -value;
    if (i == firstDigit || i != text.size() || value > std::numeric_limits<int>::max() ||
        value < std::numeric_limits<int>::min()) {
        // Runs before the throw, so an error it raises is reported in place of the conversion
        // error.
        raisePendingMathError();
        throw ExpressionConvertError(u'\'' + QString::fromUtf8(text) +
                                     QStringLiteral("' is not a valid integer value"));
    }
    return int(value);
}

double textPos(QByteArrayView a, QByteArrayView b)
{
    // Needed because indexOf finds an empty text at index 0, which would be reported as position
    // 1.
    if (a.isEmpty()) return 0;
    return double(b.indexOf(a) + 1);
}

double textHighHalf(QByteArrayView s, QByteArrayView n)
{
    const int byte = byteAt(s, n);
    return byte < 0 ? 0 : highHalf(byte);
}

double textLowHalf(QByteArrayView s, QByteArrayView n)
{
    const int byte = byteAt(s, n);
    return byte < 0 ? 0 : lowHalf(byte);
}

double textByteValue(QByteArrayView s, QByteArrayView n)
{
    const int byte = byteAt(s, n);
    return byte < 0 ? 0 : byte;
}

// Each byte adds two decimal digits: 0x12 0x34 with a count of 2 gives 12, then 12 * 100 + 34 =
// 1234. A count of zero or less gives 0.
double textConvertHalfDigit(QByteArrayView s, QByteArrayView c)
{
    const int count = textToInteger(c);
    double value = 0;
    for (qsizetype i = 0; i < count && i < s.size(); ++i) {
        const auto byte = static_cast<unsigned char>(s[i]);
        value = value * 100 + highHalf(byte) * 10 + lowHalf(byte);
    }
    return value;
}

// Reads year, month and day from the halves of three bytes, with the century fixed at 13: 0x99
// 0x05 0x12 becomes "1399/05/12".
double textThreeByteToDate(QByteArrayView s, QByteArrayView)
{
    if (s.size() < 3) return 0;
    QString jalali = QStringLiteral("13");
    for (int k = 0; k < 3; ++k) {
        const auto byte = static_cast<unsigned char>(s[k]);
        if (k > 0) jalali += u'/';
        jalali += QString::number(highHalf(byte)) + QString::number(lowHalf(byte));
    }
    return jalaliTextToDateValue(jalali);
}

double textLongToDate(QByteArrayView s, QByteArrayView)
{
    if (s.size() < 3) return 0;
    // Three bytes, lowest first, so the number is at most 16777215 and has no more than eight
    // digits.
    const quint32 number = quint32(static_cast<unsigned char>(s[0])) +
                           quint32(static_cast<unsigned char>(s[1])) * 256 +
                           quint32(static_cast<unsigned char>(s[2])) * 65536;
    const QString digits = QString::number(number);
    // Eight digits carry the full year, six a two-digit year of century 13: 13990512 and 990512
    // both give 1399/05/12. Other lengths give 0.
    if (digits.size() == 8)
        return jalaliTextToDateValue(digits.left(4) + u'/' + digits.mid(4, 2) + u'/' +
                                     digits.mid(6, 2));
    if (digits.size() == 6)
        return jalaliTextToDateValue(QStringLiteral("13") + digits.left(2) + u'/' +
                                     digits.mid(2, 2) + u'/' + digits.mid(4, 2));
    return 0;
}

double jalaliTextToDateValue(const QString& jalali)
{
    const QString gregorian = JalaliToGregorian(jalali);
    // Checked before the text is cut at fixed positions; QDate then has the last word on whether
    // the day exists.
    if (gregorian.isEmpty() || !IsDateTextPlausible(gregorian)) return 0;
    const QDate date(gregorian.left(4).toInt(), gregorian.mid(5, 2).toInt(),
                     gregorian.mid(8, 2).toInt());
    return date.isValid() ? toDateValue(date) : 0;
}
