/*
 * Converts text between Iran System bytes, Windows-1256 and Unicode, and finds the characters a
 * conversion would lose. Reading trims the bytes, turns visual order into logical order, maps each
 * byte through a table and puts back left-out spaces and the second letter of a ligature. Writing
 * cleans the Windows-1256 text, turns its digit runs round, shapes each letter by its neighbours
 * and reverses the whole result. The loss check sends single characters out and back and compares
 * what returns.
 */
#include "exchange/files/iran_system.h"

#include "platform/codepage.h"

#include <QHash>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <cstring>

namespace exchange
{

namespace
{

using uchar = unsigned char;

struct PairRange {
    uchar dosFirst;
    uchar dosLast;
    uchar win;
};

// DOS codes and the Windows-1256 letter they show, in the order the list is built.
constexpr std::array<PairRange, 48> kPairs = {{
    {0x80, 0x80, 0x30}, {0x81, 0x81, 0x31}, {0x82, 0x82, 0x32}, {0x83, 0x83, 0x33},
    {0x84, 0x84, 0x34}, {0x85, 0x85, 0x35}, {0x86, 0x86, 0x36}, {0x87, 0x87, 0x37},
    {0x88, 0x88, 0x38}, {0x89, 0x89, 0x39}, {0x8A, 0x8A, 0xE6}, {0x8B, 0x8B, 0x5F},
    {0x8C, 0x8C, 0xBF}, {0x8D, 0x8D, 0xC2}, {0x8E, 0x8E, 0xC6}, {0x8F, 0x8F, 0xC1},
    {0x90, 0x91, 0xC7}, {0x92, 0x93, 0xC8}, {0x94, 0x95, 0x81}, {0x96, 0x97, 0xCA},
    {0x98, 0x99, 0xCB}, {0x9A, 0x9B, 0xCC}, {0x9C, 0x9D, 0x8D}, {0x9E, 0x9F, 0xCD},
    {0xA0, 0xA1, 0xCE}, {0xA2, 0xA2, 0xCF}, {0xA3, 0xA3, 0xD0}, {0xA4, 0xA4, 0xD1},
    {0xA5, 0xA5, 0xD2}, {0xA6, 0xA6, 0x8E}, {0xA7, 0xA8, 0xD3}, {0xA9, 0xAA, 0xD4},
    {0xAB, 0xAC, 0xD5}, {0xAD, 0xAE, 0xD6}, {0xAF, 0xAF, 0xD8}, {0xE0, 0xE0, 0xD9},
    {0xE1, 0xE4, 0xDA}, {0xE5, 0xE8, 0xDB}, {0xE9, 0xEA, 0xDD}, {0xEB, 0xEC, 0xDE},
    {0xED, 0xEE, 0x98}, {0xEF, 0xF0, 0x90}, {0xF1, 0xF3, 0xE1}, {0xF4, 0xF5, 0xE3},
    {0xF6, 0xF7, 0xE4}, {0xF8, 0xF8, 0xE6}, {0xF9, 0xFB, 0xE5}, {0xFC, 0xFE, 0xED},
}};

// Final and isolated shapes after which Iran System text leaves out the space.
bool isFinalShape(uchar c)
{
    // Filled at compile time, so a test is one array read. A code used for every position of its
    // letter, such as 0xA2, is left out because it does not show that a word ended.
    static constexpr auto kFinal = [] {
        std::array<bool, 256> t{};
        for (const uchar c :
             {0x92, 0x94, 0x96, 0x98, 0x9A, 0x9C, 0x9E, 0xA0, 0xA7, 0xA9, 0xAB, 0xAD, 0xE1,
              0xE2, 0xE5, 0xE6, 0xE9, 0xEB, 0xED, 0xEF, 0xF1, 0xF4, 0xF6, 0xF9, 0xFC, 0xFD})
            t[c] = true;
        return t;
    }();
    return kFinal[c];
}

bool isAsciiDigit(uchar c)
{
    return c >= '0' && c <= '9';
}

// The unsigned parameter matters: as a signed char, letters from 0x80 up would be negative and
// pass for control characters.
bool isBlankOrControl(uchar c)
{
    return c <= 0x20;
}

QByteArrayView trimmedView(QByteArrayView text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isBlankOrControl(uchar(text[first])))
        ++first;
    while (last > first && isBlankOrControl(uchar(text[last - 1])))
        --last;
    return text.sliced(first, last - first);
}

QByteArray trimmed(QByteArrayView text)
{
    return trimmedView(text).toByteArray();
}

bool isDigitByte(uchar c)
{
    return isAsciiDigit(c) || (c >= 0x80 && c <= 0x89);
}

// ReverseVisualOrder into `out`, which holds text.size() bytes.
void reverseVisualOrder(QByteArrayView text, char* out)
{
    // Walks from the last byte to the first. A digit run is measured back to its first digit, then
    // copied forwards: for A B 1 2 the run at indexes 2 and 3 goes out first as 1 2, i becomes 1,
    // and B and A follow.
    for (qsizetype i = text.size() - 1; i >= 0;) {
        if (!isDigitByte(uchar(text[i]))) {
            *out++ = text[i--];
            continue;
        }
        qsizetype first = i;
        while (first > 0 && isDigitByte(uchar(text[first - 1])))
            --first;
        std::memcpy(out, text.data() + first, size_t(i - first + 1));
        out += i - first + 1;
        i = first - 1;
    }
}

// An opening bracket becomes a closing one when the text is turned round, so both directions of
// the conversion swap brackets. Swapping twice gives the same byte back.
uchar swapBracket(uchar c)
{
    switch (c) {
    case '(':
        return ')';
    case ')':
        return '(';
    case '[':
        return ']';
    case ']':
        return '[';
    }
    return c;
}

// Windows byte, then the Iran System codes of the initial, medial, final and isolated
// shapes.
struct LetterForms {
    uchar win;
    uchar initial;
    uchar medial;
    uchar final;
    uchar isolated;
};

// Two letters with the same codes cannot be told apart afterwards: 0x98 and 0xDF both write 0xEE
// or 0xED, which TMapList reads as 0x98, and 0xC9 comes back as 0xE5. Letters with fewer shapes
// repeat a code, so choosing a shape needs no special case for them.
constexpr LetterForms kLetterForms[] = {
    {0xC6, 0x8E, 0x8E, 0x8E, 0x8E}, {0xC1, 0x8F, 0x8F, 0x8F, 0x8F}, {0xC2, 0x8D, 0x8D, 0x8D, 0x8D},
    {0xC7, 0x90, 0x91, 0x91, 0x90}, {0xC8, 0x93, 0x93, 0x92, 0x92}, {0x81, 0x95, 0x95, 0x94, 0x94},
    {0xCA, 0x97, 0x97, 0x96, 0x96}, {0xCB, 0x99, 0x99, 0x98, 0x98}, {0xCC, 0x9B, 0x9B, 0x9A, 0x9A},
    {0x8D, 0x9D, 0x9D, 0x9C, 0x9C}, {0xCD, 0x9F, 0x9F, 0x9E, 0x9E}, {0xCE, 0xA1, 0xA1, 0xA0, 0xA0},
    {0xCF, 0xA2, 0xA2, 0xA2, 0xA2}, {0xD0, 0xA3, 0xA3, 0xA3, 0xA3}, {0xD1, 0xA4, 0xA4, 0xA4, 0xA4},
    {0xD2, 0xA5, 0xA5, 0xA5, 0xA5}, {0x8E, 0xA6, 0xA6, 0xA6, 0xA6}, {0xD3, 0xA8, 0xA8, 0xA7, 0xA7},
    {0xD4, 0xAA, 0xAA, 0xA9, 0xA9}, {0xD5, 0xAC, 0xAC, 0xAB, 0xAB}, {0xD6, 0xAE, 0xAE, 0xAD, 0xAD},
    {0xD8, 0xAF, 0xAF, 0xAF, 0xAF}, {0xD9, 0xE0, 0xE0, 0xE0, 0xE0}, {0xDA, 0xE4, 0xE3, 0xE2, 0xE1},
    {0xDB, 0xE8, 0xE7, 0xE6, 0xE5}, {0xDD, 0xEA, 0xEA, 0xE9, 0xE9}, {0xDE, 0xEC, 0xEC, 0xEB, 0xEB},
    {0x98, 0xEE, 0xEE, 0xED, 0xED}, {0xDF, 0xEE, 0xEE, 0xED, 0xED}, {0x90, 0xF0, 0xF0, 0xEF, 0xEF},
    {0xE1, 0xF3, 0xF3, 0xF1, 0xF1}, {0xE3, 0xF5, 0xF5, 0xF4, 0xF4}, {0xE4, 0xF7, 0xF7, 0xF6, 0xF6},
    {0xE6, 0xF8, 0xF8, 0xF8, 0xF8}, {0xE5, 0xFB, 0xFA, 0xF9, 0xF9}, {0xC9, 0xFB, 0xFA, 0xF9, 0xF9},
    {0xED, 0xFE, 0xFE, 0xFC, 0xFD},
};

// These letters connect to the one before them but not to the one after, so the letter that
// follows starts afresh.
bool isNonJoiningLetter(uchar c)
{
    switch (c) {
    case 0x8E:
    case 0xC2:
    case 0xC7:
    case 0xCF:
    case 0xD0:
    case 0xD1:
    case 0xD2:
    case 0xE6:
        return true;
    }
    return false;
}

bool isRunSeparator(uchar c)
{
    return c == '-' || c == '/' || c == '_';
}

} // namespace

QByteArray ReverseVisualOrder(QByteArrayView text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    reverseVisualOrder(text, out.data());
    return out;
}

TMapList::TMapList()
{
    // Has to come before the first AddPair, which reads m_first to see whether a code already has
    // a pair.
    m_first.fill(-1);
    for (const PairRange& r : kPairs) {
        for (int c = r.dosFirst; c <= r.dosLast; ++c)
            AddPair(uchar(c), r.win);
    }
}

void TMapList::AddPair(unsigned char dos, unsigned char win)
{
    for (const Map& m : m_pairs)
        if (m.dos == dos && m.win == win) return;
    // Only the first pair of a code is indexed: a later pair with the same DOS code and another
    // letter shows in pairs() but does not change MapChar.
    if (m_first[dos] < 0) m_first[dos] = short(m_pairs.size());
    m_pairs.append({dos, win});
}

unsigned char TMapList::MapChar(unsigned char c) const
{
    if (c < 0x80) return swapBracket(c);
    return m_first[c] < 0 ? ' ' : m_pairs[m_first[c]].win;
}

namespace
{

// FromIranSystemText into `out`, each byte mapped by `mapChar`.
template <class MapChar>
void fromIranSystem(const MapChar& mapChar, QByteArrayView text, QVarLengthArray<char, 256>& out)
{
    const QByteArrayView t = trimmedView(text);
    QVarLengthArray<char, 256> logical(t.size());
    reverseVisualOrder(t, logical.data());
    // Each byte gives at most three.
    out.resize(logical.size() * 3);
    char* o = out.data();
    for (qsizetype i = 0; i < logical.size(); ++i) {
        const uchar c = uchar(logical[i]);
        *o++ = char(mapChar(c));
        // 0xF9 is in the final-shape list too, so 0xF9 followed by 0x85 gives 0xE5, two spaces and
        // 0x35. This is the case that needs three bytes.
        if (c == 0xF9 && i + 1 < logical.size() && logical[i + 1] != ' ') *o++ = ' ';
        // One glyph stands for two letters: the table gives 0xE1 and this adds 0xC7, undoing the
        // replacement at the end of ToIranSystemText.
        if (c == 0xF2) *o++ = char(0xC7);
        if (isFinalShape(c)) *o++ = ' ';
    }
    // A final shape at the very end leaves a trailing space, which iranSystemToText trims and
    // FromIranSystemText keeps.
    out.resize(o - out.data());
}

} // namespace

QByteArray TMapList::FromIranSystemText(QByteArrayView text) const
{
    QVarLengthArray<char, 256> out;
    fromIranSystem([this](uchar c) { return MapChar(c); }, text, out);
    return QByteArray(out.data(), out.size());
}

QByteArray TConvertDos::StripDiacritics(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const char ch : text) {
        // The Windows-1256 codes of the Arabic vowel and doubling marks. One left between two
        // letters would be taken for a neighbour when shapes are chosen.
        switch (uchar(ch)) {
        case 0xF0:
        case 0xF1:
        case 0xF2:
        case 0xF3:
        case 0xF5:
        case 0xF6:
        case 0xF8:
        case 0xFA:
            continue;
        }
        out += ch;
    }
    return out;
}

QByteArray TConvertDos::NormalizeSpaces(QByteArrayView text)
{
    QByteArray s = trimmed(text);
    // 0x9D is the zero-width non-joiner of Windows-1256. As a space it still keeps the letters on
    // its two sides from joining.
    s.replace(char(0x9D), ' ');
    while (s.contains("  "))
        s.replace("  ", " ");
    qsizetype i = 0;
    while (i < s.size()) {
        if (s[i] == ' ') {
            const uchar before = i > 0 ? uchar(s[i - 1]) : 0;
            const uchar after = i + 1 < s.size() ? uchar(s[i + 1]) : 0;
            const bool afterNonJoining =
                i > 0 && (before == '/' || before == '-' || isNonJoiningLetter(before));
            if (afterNonJoining || after == '/' || after == '-') {
                // i stays because the next byte has moved into its place. In 5 / 3 the first space
                // goes because a slash follows it, the second because a slash precedes it, leaving
                // 5/3.
                s.remove(i, 1);
                continue;
            }
        }
        ++i;
    }
    return s;
}

QByteArray TConvertDos::ReverseDigitRuns(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    // Index in out where the current run begins, -1 outside a run. Inserting each byte there turns
    // the run round: 12/34 grows as 1, 21, /21, 3/21, 43/21. The full reversal in ToIranSystemText
    // then restores 12/34.
    qsizetype runStart = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const uchar c = uchar(text[i]);
        const uchar before = i > 0 ? uchar(text[i - 1]) : 0;
        // A separator belongs to the run only straight after a digit; the second dash of 12-- ends
        // the run and is appended.
        if (isRunSeparator(c) && !isAsciiDigit(before)) runStart = -1;
        if (runStart >= 0 && !isAsciiDigit(c) && !isRunSeparator(c)) runStart = -1;
        if (runStart < 0 && isAsciiDigit(c)) runStart = out.size();
        if (runStart >= 0)
            out.insert(runStart, char(c));
        else
            out += char(c);
    }
    return out;
}

int TConvertDos::FindLetterRow(unsigned char c)
{
    for (int row = 0; row < int(std::size(kLetterForms)); ++row)
        if (kLetterForms[row].win == c) return row;
    return -1;
}

bool TConvertDos::IsNonJoining(unsigned char c)
{
    // Asked about the byte before a letter. The byte after is tested against 0x80 alone, since a
    // non-joining letter still connects backwards.
    return c <= 0x80 || isNonJoiningLetter(c);
}

unsigned char TConvertDos::MapNonLetter(unsigned char c)
{
    if (isAsciiDigit(c)) return uchar(0x80 + (c - '0'));
    return swapBracket(c);
}

QByteArray TConvertDos::ToIranSystemText(QByteArrayView text) const
{
    // The order matters: marks go before spaces are judged by their neighbours, and digit runs are
    // turned only when the spaces around / and - are gone, so that 5 / 3 counts as one run.
    const QByteArray s = ReverseDigitRuns(NormalizeSpaces(StripDiacritics(text)));
    const qsizetype n = s.size();
    QByteArray out;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const uchar c = uchar(s[i]);
        const int row = FindLetterRow(c);
        if (row < 0) {
            out += char(MapNonLetter(c));
            continue;
        }
        const LetterForms& f = kLetterForms[row];
        const bool prevBreaks = i > 0 && IsNonJoining(uchar(s[i - 1]));
        const bool nextBreaks = i + 1 < n && uchar(s[i + 1]) <= 0x80;
        // For the bytes 0xC8 0xC7 the first has a letter after it and takes its initial shape
        // 0x93; the second is last and follows a joining letter, so it takes its final shape 0x91.
        // Reversed, the output is 0x91 0x93.
        uchar shape;
        if (i == 0)
            shape = (n == 1 || nextBreaks) ? f.isolated : f.initial;
        else if (i == n - 1)
            shape = prevBreaks ? f.isolated : f.final;
        else if (prevBreaks)
            shape = nextBreaks ? f.isolated : f.initial;
        else
            shape = nextBreaks ? f.final : f.medial;
        out += char(shape);
    }
    std::reverse(out.begin(), out.end());
    // Runs after the reversal, so the pair is matched in visual order: 0xE1 0xC7 became 0xF3 0x91
    // and then 0x91 0xF3.
    out.replace(QByteArrayView("\x91\xF3"), QByteArrayView("\xF2"));
    return out;
}

QString iranSystemToText(QByteArrayView dos)
{
    // Each Iran System byte straight to its character: the code page's pairs, then
    // Windows-1256.
    static const std::array<uchar, 256> windows = [] {
        const TMapList map;
        std::array<uchar, 256> t{};
        for (int c = 0; c < 256; ++c)
            t[size_t(c)] = map.MapChar(uchar(c));
        return t;
    }();
    static const std::array<char16_t, 256> unicode = [] {
        std::array<char16_t, 256> t{};
        for (int c = 0; c < 256; ++c) {
            const char byte = char(c);
            const QString one = platform::fromWindows1256(QByteArrayView(&byte, 1));
            // A byte that does not convert to exactly one UTF-16 unit becomes U+FFFD, so the
            // result below can be sized by its byte count.
            t[size_t(c)] = one.size() == 1 ? one.front().unicode() : u'\uFFFD';
        }
        return t;
    }();
    QVarLengthArray<char, 256> text;
    fromIranSystem([](uchar c) { return windows[c]; }, dos, text);
    // Trimmed of blanks and control characters, which Windows-1256 keeps as they are.
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isBlankOrControl(uchar(text[first])))
        ++first;
    while (last > first && isBlankOrControl(uchar(text[last - 1])))
        --last;
    if (first == last) return {};
    QString out(last - first, Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = first; i < last; ++i)
        *o++ = unicode[uchar(text[i])];
    return out;
}

QByteArray textToIranSystem(QStringView text)
{
    return TConvertDos().ToIranSystemText(platform::toWindows1256BestFit(text));
}

namespace
{

// Letters the code pages hold in one form only count as the same.
QString folded(QString text)
{
    text.replace(u'\u06CC', u'\u064A'); // Persian yeh
    text.replace(u'\u0643', u'\u06A9'); // Arabic kaf
    return text;
}

// What one character becomes when written alone and read back; `lost` when nothing does.
struct CharFate {
    bool lost = false;
    QString back; // empty when it comes back as itself
};

CharFate fateOf(QChar c, bool iranSystem)
{
    const QByteArray windows = platform::toWindows1256BestFit(QStringView(&c, 1));
    // A question mark in the output means that the character had no byte, unless it is a question
    // mark itself.
    if (windows.isEmpty() || (windows.contains('?') && c != u'?')) return {true, {}};
    const QString fitted = platform::fromWindows1256(windows);
    if (!iranSystem) return {};
    const QString back = iranSystemToText(TConvertDos().ToIranSystemText(windows));
    if (back.isEmpty()) return {true, {}};
    // Compared with the Windows-1256 result and not with c, so what the best fit already replaced
    // is not reported. U+0629 is 0xC9, is written as 0xF9 and read as 0xE5, so it counts as
    // changed to U+0647.
    if (folded(back) == folded(fitted)) return {};
    return {false, back};
}

} // namespace

TextLoss textLoss(QStringView text, bool iranSystem)
{
    // Per character and code page, cached: exports write many values.
    thread_local QHash<quint32, CharFate> fates;
    TextLoss loss;
    for (const QChar c : text) {
        // A space alone would be trimmed away on reading back and be counted as lost.
        if (c == u' ') continue;
        // Bit 16 lies above any UTF-16 unit, so the two modes never share an entry.
        const quint32 key = c.unicode() | (iranSystem ? 0x10000u : 0u);
        auto it = fates.constFind(key);
        if (it == fates.cend()) it = fates.insert(key, fateOf(c, iranSystem));
        if (it->lost) {
            if (!loss.lost.contains(c)) loss.lost += c;
        } else if (!it->back.isEmpty()) {
            bool seen = false;
            for (const auto& ch : std::as_const(loss.changed))
                seen = seen || ch.first == c;
            if (!seen) loss.changed.append({c, it->back});
        }
    }
    return loss;
}

} // namespace exchange
