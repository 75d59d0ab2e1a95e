/*
 * Checks the conversion between Windows-1256 text and Iran System bytes, which lie in visual order
 * and hold one code per letter shape. TMapList leads from the DOS bytes to Windows letters, and
 * TConvertDos picks the shapes for the way back. The table-driven tests feed both with byte
 * strings, and the smaller ones check the steps these conversions rest on. The last two tests go
 * through the Unicode functions. The two directions are not exact inverses: spaces, letter
 * variants and the order of date parts can change on the way.
 */
#include "byte_helpers.h"
#include "exchange/files/iran_system.h"
#include "platform/codepage.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using exchange::TConvertDos;
using exchange::TMapList;

using rztest::bytes;
using rztest::hex;

namespace
{

// One row of a conversion table; `what` is printed when the row fails. Inputs with a zero byte
// have to be built with bytes(), because a QByteArray made from a plain literal ends at the first
// zero.
struct Case {
    const char* what;
    QByteArray input;
    QByteArray expected;
};

} // namespace

TEST(IranSystem, PairTableFollowsTheCodePage)
{
    const TMapList map;
    // Every DOS code of the table once, in table order; B0..DF and FF have no pair.
    EXPECT_EQ(map.pairs().size(), 79);
    // The 79 pairs are the 48 codes 0x80 to 0xAF and the 31 codes 0xE0 to 0xFE.
    EXPECT_EQ(map.pairs().front().dos, 0x80);
    EXPECT_EQ(map.pairs().back().dos, 0xFE);
    for (int c = 0xB0; c <= 0xDF; ++c)
        EXPECT_EQ(map.MapChar(uchar(c)), ' ') << c;
    EXPECT_EQ(map.MapChar(0xFF), ' ');
    EXPECT_EQ(map.MapChar(0x85), '5');
    // Two DOS codes lead to the same Windows letter, so the table cannot simply be read backwards
    // to get the DOS code.
    EXPECT_EQ(map.MapChar(0x8A), 0xE6);
    EXPECT_EQ(map.MapChar(0xF8), 0xE6);
    EXPECT_EQ(map.MapChar('('), ')');
    EXPECT_EQ(map.MapChar(']'), '[');
    EXPECT_EQ(map.MapChar('A'), 'A');

    // Adding a pair that is already there changes nothing. The same code with another letter is
    // appended, but the lookup still stops at the earlier entry.
    TMapList more;
    more.AddPair(0x80, 0x30);
    EXPECT_EQ(more.pairs().size(), 79);
    more.AddPair(0x80, 0x31);
    EXPECT_EQ(more.pairs().size(), 80);
    EXPECT_EQ(more.MapChar(0x80), '0'); // the first pair of a code wins
}

TEST(IranSystem, ReverseVisualOrderKeepsDigitRuns)
{
    EXPECT_EQ(exchange::ReverseVisualOrder("AB12CD"), QByteArray("DC12BA"));
    // Iran System digits and ASCII digits count as one run, so the three middle bytes move
    // together and keep their order.
    EXPECT_EQ(exchange::ReverseVisualOrder(bytes({'x', 0x81, '2', 0x83, 'y'})),
              bytes({'y', 0x81, '2', 0x83, 'x'}));
    EXPECT_EQ(exchange::ReverseVisualOrder("12"), QByteArray("12"));
    EXPECT_EQ(exchange::ReverseVisualOrder(""), QByteArray());
}

TEST(IranSystem, FromIranSystemTextCases)
{
    const TMapList map;
    // Inputs are in visual order, so the last byte is read first. In "salam" 0xA8 gives 0xD3, 0xF2
    // gives the two letters 0xE1 0xC7, and 0xF4 gives 0xE3 with a space, because a final shape
    // ends a word. Trimming comes before the conversion, so a space added after the last letter
    // stays.
    const QList<Case> cases = {
        {"empty", "", ""},
        {"only blanks and controls", bytes({' ', 0x0D, 0x0A, 0x00}), ""},
        {"byte without a pair", bytes({0xB0}), " "},
        {"FF", bytes({'a', 0xFF}), " a"},
        {"Latin kept, brackets swapped", "a(b]", "[b)a"},
        {"digits keep their order", "12AB", "BA12"},
        {"Iran System digits", bytes({0x81, 0x85, 'A'}), "A15"},
        {"date reads in its own runs",
         bytes({0x81, 0x83, 0x89, 0x80, '/', 0x80, 0x87, '/', 0x80, 0x81}), "01/07/1390"},
        {"final heh at the end: one space", bytes({0xF9}), bytes({0xE5, ' '})},
        {"final heh before a letter: two spaces", bytes({0x93, 0xF9}),
         bytes({0xE5, ' ', ' ', 0xC8})},
        {"final heh before a space: one space", bytes({0x93, ' ', 0xF9}),
         bytes({0xE5, ' ', ' ', 0xC8})},
        {"lam-alef becomes two letters, no space", bytes({0xF2}), bytes({0xE1, 0xC7})},
        {"salam", bytes({0xF4, 0xF2, 0xA8}), bytes({0xD3, 0xE1, 0xC7, 0xE3, ' '})},
        {"be: final heh", bytes({0xF9, 0x93}), bytes({0xC8, 0xE5, ' '})},
        {"isolated and final shapes restore the space", bytes({0x92, 0x92}),
         bytes({0xC8, ' ', 0xC8, ' '})},
        {"initial shapes add nothing", bytes({0x93, 0x95}), bytes({0x81, 0xC8})},
        {"trimmed first", bytes({' ', ' ', 0x92, ' '}), bytes({0xC8, ' '})},
        {"yeh shapes", bytes({0xFC, 0xFD, 0xFE}), bytes({0xED, 0xED, ' ', 0xED, ' '})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex(map.FromIranSystemText(c.input)), hex(c.expected)) << c.what;
}

TEST(IranSystem, ToIranSystemTextCases)
{
    const TConvertDos dos;
    // Shapes depend on the neighbours, and the result is then turned round: 0xC8 0xE5 0xC8 becomes
    // initial 0x93, medial 0xFA and final 0x92, written as 92 FA 93. Code 0x92 serves for both the
    // isolated and the final shape. Brackets are swapped as well as moved, so "[x]" comes out as
    // "[x]".
    const QList<Case> cases = {
        {"empty", "", ""},
        {"date stays left to right in Iran System digits", "1390/07/01",
         bytes({0x81, 0x83, 0x89, 0x80, '/', 0x80, 0x87, '/', 0x80, 0x81})},
        {"salam: lam-alef ligature", bytes({0xD3, 0xE1, 0xC7, 0xE3}), bytes({0xF4, 0xF2, 0xA8})},
        {"lam then alef", bytes({0xE1, 0xC7}), bytes({0xF2})},
        {"isolated letter", bytes({0xC8}), bytes({0x92})},
        {"final heh", bytes({0xC8, 0xE5}), bytes({0xF9, 0x93})},
        {"medial heh", bytes({0xC8, 0xE5, 0xC8}), bytes({0x92, 0xFA, 0x93})},
        {"initial heh", bytes({0xE5, 0xC8}), bytes({0x92, 0xFB})},
        {"teh marbuta like heh", bytes({0xC8, 0xC9}), bytes({0xF9, 0x93})},
        {"double space", bytes({0xC8, ' ', ' ', ' ', 0xC8}), bytes({0x92, ' ', 0x92})},
        {"ZWNJ becomes a space", bytes({0xC8, 0x9D, 0xC8}), bytes({0x92, ' ', 0x92})},
        {"ZWNJ next to a space", bytes({0xC8, 0x9D, ' ', 0xC8}), bytes({0x92, ' ', 0x92})},
        {"space after alef disappears", bytes({0xC7, ' ', 0xC8}), bytes({0x92, 0x90})},
        {"space after vav disappears", bytes({0xE6, ' ', 0xC8}), bytes({0x92, 0xF8})},
        {"space around slash and dash disappears",
         bytes({0xC8, ' ', '/', ' ', 0xC8, ' ', '-', 0xC8}), bytes({0x92, '-', 0x92, '/', 0x92})},
        {"letter after a digit is isolated", bytes({'1', 0xC8}), bytes({0x92, 0x81})},
        {"letter after Latin takes its initial shape", bytes({'a', 0xC8, 0xC8}),
         bytes({0x92, 0x93, 'a'})},
        {"letter before a question mark joins", bytes({0xC8, 0xBF}), bytes({0xBF, 0x93})},
        {"brackets swapped", bytes({'(', 0xC8, ')'}), bytes({'(', 0x92, ')'})},
        {"square brackets swapped", bytes({'[', 'x', ']'}), bytes({'[', 'x', ']'})},
        {"diacritics stripped", bytes({0xC8, 0xF3, 0xF0, 0xC8}), bytes({0x92, 0x93})},
        {"alef maksura copied unchanged", bytes({0xEC}), bytes({0xEC})},
        {"Arabic kaf like keheh", bytes({0xDF, 0x98}), bytes({0xED, 0xEE})},
        {"number inside text keeps its order", bytes({0xC8, ' ', '1', '2', ' ', 0xC8}),
         bytes({0x92, ' ', 0x81, 0x82, ' ', 0x92})},
        {"Latin word is reversed like the rest", "ab", "ba"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex(dos.ToIranSystemText(c.input)), hex(c.expected)) << c.what;
}

TEST(IranSystem, Steps)
{
    EXPECT_EQ(TConvertDos::NormalizeSpaces("  a  b   c "), QByteArray("a b c"));
    // A dash between digits belongs to the run. Turning the result round once more gives "y12-3x",
    // where the number reads left to right again; in "a-1" the dash has a digit on one side only
    // and stays out.
    EXPECT_EQ(TConvertDos::ReverseDigitRuns("x12-3y"), QByteArray("x3-21y"));
    EXPECT_EQ(TConvertDos::ReverseDigitRuns("a-1"), QByteArray("a-1"));
    EXPECT_EQ(TConvertDos::FindLetterRow(0xC6), 0);
    // A code without a row is no letter to the shaper, which is why 0xEC is copied unchanged in
    // the table above.
    EXPECT_EQ(TConvertDos::FindLetterRow(0xEC), -1);
    // These are Windows-1256 codes, not DOS digits: 0x81 is peh, which joins the next letter, and
    // 0xD2 is zain, which does not.
    EXPECT_TRUE(TConvertDos::IsNonJoining(0x80));
    EXPECT_FALSE(TConvertDos::IsNonJoining(0x81));
    EXPECT_TRUE(TConvertDos::IsNonJoining(0xD2));
    EXPECT_EQ(TConvertDos::MapNonLetter('9'), 0x89);
}

TEST(IranSystem, UnicodeBothWays)
{
    EXPECT_EQ(hex(exchange::textToIranSystem(u"سلام")), hex(bytes({0xF4, 0xF2, 0xA8})));
    // The space that FromIranSystemText leaves after a final shape is gone here.
    EXPECT_EQ(exchange::iranSystemToText(bytes({0xF4, 0xF2, 0xA8})), QStringLiteral("سلام"));
    // Persian yeh and keheh have Iran System shapes, not '?'.
    EXPECT_EQ(hex(exchange::textToIranSystem(u"کی")), hex(bytes({0xFC, 0xEE})));
    // Persian yeh comes back as Arabic yeh, since both share one Windows-1256 letter.
    EXPECT_EQ(exchange::iranSystemToText(bytes({0xFC, 0xEE})), QStringLiteral("کي"));
    EXPECT_EQ(exchange::textToIranSystem(u"۱۳۹۰"), bytes({0x81, 0x83, 0x89, 0x80}));
    EXPECT_EQ(exchange::iranSystemToText(""), QString());
}

TEST(IranSystem, NoPersianLetterBecomesAQuestionMark)
{
    const QString letters =
        QStringLiteral("آاأإءئبپتثجچحخدذرزژسشصضطظعغفقکكگلمنوؤهةۀیيىۍ۰۱۲۳۴۵۶۷۸۹٠١٢٣٤٥٦٧٨٩ﻻﺏ\u200C");
    for (const QChar c : letters) {
        // The flag is not checked: a near letter may stand in for the real one, and only '?'
        // counts as a loss.
        bool exact = true;
        const QByteArray win = platform::toWindows1256BestFit(QString(c), &exact);
        EXPECT_FALSE(win.contains('?')) << QString(c).toStdString();
        EXPECT_FALSE(exchange::textToIranSystem(QString(c)).contains('?'))
            << QString(c).toStdString();
    }
}
