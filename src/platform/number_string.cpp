/*
 * Turns short texts into strings of digits and back, and applies a separate substitution of
 * letters and digits. The encoder writes a header that carries the text's length, two drawn check
 * numbers, a six-digit group per Windows-1256 byte and two derived check numbers; the decoder
 * recomputes the derived ones and compares them before it reads a group. The substitution walks a
 * text with one of two constant partner tables, and its inverse counts characters instead of
 * walking backwards. The fault functions use the same tables to name what the encoder or the
 * inverse would refuse.
 */
#include "platform/number_string.h"

#include "platform/codepage.h"
#include "platform/trim.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <array>

namespace platform
{
namespace
{

// The check numbers: A and B are drawn from 100..999, and C, D follow from
// them. C is one-to-one in A for a fixed B and D in B for a fixed A, so a
// change of any digit of A or B changes C or D.
constexpr int kCheckMin = 100;
constexpr int kCheckMax = 999;
// With the largest byte the sum is 499 + 255 = 754, so filler plus byte still fits three digits.
constexpr int kMaxRandom = 499; // R of a character group
constexpr int kHeaderDigits = 12;
constexpr int kTrailerDigits = 6;
constexpr int kGroupDigits = 6;

// 7 and 13 share no factor with 900, which makes the mapping one-to-one in each argument; the same
// holds for 11 and 17 in checkD. For a = 101 and b = 100, C is 100 + (7 + 0 + 400) % 900 = 507 and
// D is 100 + (0 + 17 + 250) % 900 = 367. Other factors or offsets would make strings that are
// already stored fail their check.
int checkC(int a, int b)
{
    return 100 + ((a - 100) * 7 + (b - 100) * 13 + 400) % 900;
}

int checkD(int a, int b)
{
    return 100 + ((b - 100) * 11 + (a - 100) * 17 + 250) % 900;
}

QString pad(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// The number of `count` digits at `pos`, or -1 when they are not all digits.
int digitsAt(QStringView s, qsizetype pos, int count)
{
    if (pos < 0 || pos + count > s.size()) return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = s[pos + i].unicode();
        if (c < u'0' || c > u'9') return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

void reportOk(bool* ok, bool value)
{
    if (ok) *ok = value;
}

// A substitution table: each of a-z and 0-9 with its partner. Every table is
// its own inverse (pairs), which makes the walk undoable.
class PartnerTable
{
public:
    constexpr explicit PartnerTable(const char (&pairs)[37])
    {
        // Enters each pair in both directions. Every letter and digit must stand in the list
        // exactly once, or the table is no longer its own inverse; the array size of 37 is those
        // 36 characters and the closing NUL.
        for (int i = 0; i < 36; i += 2) {
            partner_[index(pairs[i])] = pairs[i + 1];
            partner_[index(pairs[i + 1])] = pairs[i];
        }
    }
    // The partner of a letter or digit (any case), or 0.
    char16_t partner(QChar c) const
    {
        const int i = index(fold(c.unicode()));
        return i < 0 ? 0 : char16_t(partner_[i]);
    }
    static constexpr char16_t fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? c + 32 : c; }
    // The pairs as given, "a4 e8 ...".
    QString pairs() const
    {
        QString out;
        for (int i = 0; i < 36; ++i) {
            const char c = i < 26 ? char('a' + i) : char('0' + i - 26);
            const char p = partner_[std::size_t(i)];
            // Skips a pair whose other half came earlier, so that it is listed once: the user
            // table gives "a7" at a and nothing at 7.
            if (index(char16_t(p)) < i) continue;
            if (!out.isEmpty()) out += u' ';
            out += QLatin1Char(c);
            out += QLatin1Char(p);
        }
        return out;
    }

private:
    static constexpr int index(char16_t c)
    {
        if (c >= u'a' && c <= u'z') return c - u'a';
        if (c >= u'0' && c <= u'9') return 26 + (c - u'0');
        return -1;
    }
    std::array<char, 36> partner_{};
};

constexpr PartnerTable kUserTable("a7e3i9o0u5r8s4t1n6d2bwckfxgqhyjvlpmz");
constexpr PartnerTable kPasswordTable("a4e8i6o2u9m7d5s3n0t1bqcyflgxhzjpkwrv");

QString walk(const PartnerTable& table, const QString& text)
{
    QString t = text;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t from = PartnerTable::fold(t[i].unicode());
        const char16_t to = table.partner(t[i]);
        if (!to) continue;
        // Replaces over the whole text, positions already passed included, so t[i] has to be read
        // afresh at each step. With the user table "ab" becomes "7b" and then "7w", while "aa"
        // becomes "77" and then "aa" again.
        for (QChar& c : t)
            if (PartnerTable::fold(c.unicode()) == from) c = QChar(to);
    }
    return t;
}

// The walk leaves every pair's characters all alike, each flipped once per
// position of the pair; so the stored text starts flipped by that count.
QString unwalk(const PartnerTable& table, const QString& text, bool* ok)
{
    std::array<int, 128> count{};
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z') {
            reportOk(ok, false);
            return {};
        }
        // Only ASCII letters and digits have a partner, so u stays within the array's 128 entries.
        if (table.partner(c)) ++count[u];
    }
    for (char16_t u = 0; u < 128; ++u) {
        const char16_t p = count[u] ? table.partner(QChar(u)) : 0;
        if (p && count[p]) {
            reportOk(ok, false);
            return {};
        }
    }
    QString out = text;
    for (QChar& c : out) {
        const char16_t p = table.partner(c);
        // An odd count means the walk's flips end on the partner, an even one that they cancel
        // out: with the user table "7w" has to start as "ab", but "aa" as itself.
        if (p && (count[c.unicode()] % 2) == 1) c = QChar(p);
    }
    reportOk(ok, true);
    return out;
}

IniCodeFault faultOf(const PartnerTable& table, const QString& text)
{
    IniCodeFault f;
    const auto fault = [&f](IniCodeFault::Kind kind, QChar c = {}, QChar p = {}) {
        f.kind = kind;
        f.character = c;
        f.partner = p;
        return f;
    };
    if (trimText(text) != text)
        return fault(IniCodeFault::Kind::Blank,
                     text.isEmpty() || text.front().unicode() > 0x20 ? text.back() : text.front());
    if (text.size() > kNumberStringMaxLength) return fault(IniCodeFault::Kind::TooLong);
    for (QChar c : text) {
        bool fits = false;
        platform::toWindows1256(QStringView(&c, 1), &fits);
        if (!fits || c.isNull()) return fault(IniCodeFault::Kind::Unstored, c);
        if (c.unicode() >= u'A' && c.unicode() <= u'Z')
            return fault(IniCodeFault::Kind::Capital, c);
    }
    // Pairs are looked for last, once each character has passed on its own, so an unstorable or
    // capital character is reported even when a pair stands before it.
    for (QChar c : text) {
        const char16_t p = table.partner(c);
        if (p && text.contains(QChar(p))) return fault(IniCodeFault::Kind::Pair, c, QChar(p));
    }
    return f;
}

} // namespace

QString EncodeNumberString(const QString& text, bool separated, bool* ok)
{
    const QString trimmed = trimText(text);
    bool fits = false;
    const QByteArray codes = platform::toWindows1256(trimmed, &fits);
    if (!fits || codes.size() > kNumberStringMaxLength || codes.contains('\0')) {
        reportOk(ok, false);
        return {};
    }
    QRandomGenerator* rng = QRandomGenerator::global();
    const QString sep = separated ? QStringLiteral("-") : QString();
    const int n = int(codes.size());
    // At most 49, and n is at most 50, so start + n never exceeds 99 and fits its two header
    // digits.
    const int start = int(rng->bounded(50));
    const int a = int(rng->bounded(kCheckMin, kCheckMax + 1));
    const int b = int(rng->bounded(kCheckMin, kCheckMax + 1));

    // The first two digits are filler that the decoder only checks for being digits; the length is
    // kept solely as the difference between the next two numbers.
    QString out = pad(int(rng->bounded(100)), 2) + pad(start, 2) + pad(start + n, 2) + sep;
    out += pad(a, 3) + pad(b, 3) + sep;
    for (char byte : codes) {
        const int r = int(rng->bounded(kMaxRandom + 1));
        // The filler follows the sum so that the decoder can subtract it: byte 65 with r = 120 is
        // written as "185120".
        out += pad(r + static_cast<unsigned char>(byte), 3) + pad(r, 3) + sep;
    }
    out += pad(checkC(a, b), 3) + pad(checkD(a, b), 3);
    reportOk(ok, true);
    return out;
}

QString DecodeNumberString(const QString& digits)
{
    // One character already takes 12 + 6 + 6 = 24 digits, so anything shorter could only stand for
    // empty text.
    if (digits.size() <= 23) return {};
    QString s = trimText(digits);
    s.remove(u'-');
    const qsizetype len = s.size();
    if (len < kHeaderDigits + kTrailerDigits) return {};

    const int a = digitsAt(s, 6, 3);
    const int b = digitsAt(s, 9, 3);
    const int c = digitsAt(s, len - 6, 3);
    const int d = digitsAt(s, len - 3, 3);
    // The lower bound also catches the -1 of digitsAt, and keeps the remainders in checkC and
    // checkD from going negative.
    if (a < kCheckMin || b < kCheckMin || c < 0 || d < 0 || c != checkC(a, b) || d != checkD(a, b))
        return {};

    const int start = digitsAt(s, 2, 2);
    const int end = digitsAt(s, 4, 2);
    if (start < 0 || end < 0 || digitsAt(s, 0, 2) < 0) return {};
    const int n = end - start;
    // The length must match exactly: start 10 and end 12 call for 12 + 2 * 6 + 6 = 30 digits. This
    // also keeps the groups read below clear of the trailer.
    if (n < 0 || n > kNumberStringMaxLength ||
        len != kHeaderDigits + qsizetype(n) * kGroupDigits + kTrailerDigits)
        return {};

    QByteArray codes;
    codes.reserve(n);
    for (int i = 0; i < n; ++i) {
        const qsizetype pos = kHeaderDigits + qsizetype(i) * kGroupDigits;
        const int x = digitsAt(s, pos, 3);
        const int r = digitsAt(s, pos + 3, 3);
        // A difference of 0 is refused because the encoder never writes a NUL byte.
        if (x < 0 || r < 0 || r > kMaxRandom || x - r < 1 || x - r > 255) return {};
        codes.append(char(x - r));
    }
    return platform::fromWindows1256(codes);
}

QString DecodeIniUser(const QString& text)
{
    return walk(kUserTable, text);
}

QString DecodeIniPassword(const QString& text)
{
    return walk(kPasswordTable, text);
}

QString EncodeIniUser(const QString& text, bool* ok)
{
    return unwalk(kUserTable, text, ok);
}

QString EncodeIniPassword(const QString& text, bool* ok)
{
    return unwalk(kPasswordTable, text, ok);
}

} // namespace platform

namespace platform
{

IniCodeFault IniUserFault(const QString& text)
{
    return faultOf(kUserTable, text);
}

IniCodeFault IniPasswordFault(const QString& text)
{
    return faultOf(kPasswordTable, text);
}

QString IniUserPairs()
{
    return kUserTable.pairs();
}

QString IniPasswordPairs()
{
    return kPasswordTable.pairs();
}

} // namespace platform
