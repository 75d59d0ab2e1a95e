/*
 * Tests two ways of storing short texts. EncodeNumberString turns a text into digits, some of them
 * random, with a length, check digits and six digits for each Windows-1256 byte;
 * DecodeNumberString gives the text back, or an empty one when something does not fit. The Ini
 * functions swap characters by fixed tables of pairs, which loses some texts, and the fault
 * functions tell why a text would not survive. The last test runs a text through both forms and
 * back, and holds the faults to the outcome.
 */
#include "platform/codepage.h"
#include "platform/number_string.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <tuple>
#include <utility>

using namespace platform;

namespace
{

QString stripSeparators(QString s)
{
    return s.remove(u'-');
}

// A random text of Windows-1256 characters (codes 1..255, none of them blank at the ends).
QString randomText(QRandomGenerator& rng, int length)
{
    QByteArray bytes;
    for (int i = 0; i < length; ++i) {
        // The upper bound is exclusive, so codes run from 1 to 255; code 0 is left out because a
        // text with a zero character is not encodable.
        int code = int(rng.bounded(1, 256));
        // The encoder trims blanks at the ends, which would spoil the comparison. Codes 1 to 0x20
        // move to 0x22 to 0x41, so a space at an end becomes "A". The no-break space may stay, as
        // the encoder keeps it.
        if ((i == 0 || i == length - 1) && code <= 0x20) code += 0x21;
        bytes.append(char(code));
    }
    return platform::fromWindows1256(bytes);
}

} // namespace

TEST(NumberString, EmptyTextGivesEighteenDigitsThatDecodeToEmpty)
{
    // The digits are drawn anew on each call, so one try would show little.
    for (int i = 0; i < 20; ++i) {
        const QString plain = EncodeNumberString(QString(), false);
        // A text of blanks is trimmed to an empty one. Its separated form has the same 18 digits
        // and two hyphens, 20 characters.
        const QString separated = EncodeNumberString(QStringLiteral("   "), true);
        EXPECT_EQ(plain.size(), 18);
        EXPECT_EQ(separated.size(), 20);
        EXPECT_EQ(separated.count(u'-'), 2);
        EXPECT_TRUE(DecodeNumberString(plain).isEmpty());
        EXPECT_TRUE(DecodeNumberString(separated).isEmpty());
    }
}

TEST(NumberString, LayoutHoldsTheWindows1256Codes)
{
    const QString text = QStringLiteral("a يک€9");
    const QByteArray codes = platform::toWindows1256(text);
    const QString s = EncodeNumberString(QStringLiteral("  ") + text + QStringLiteral("\t"), false);
    // 12 digits stand before the character groups and 6 after them. The six characters here take
    // one byte each, which makes 18 + 36 = 54 digits; the blanks at the ends are not counted.
    ASSERT_EQ(s.size(), 18 + 6 * codes.size());
    // Digits 2 and 3 hold a start and digits 4 and 5 the start plus the byte count: with start 17
    // and 6 bytes they read 1723. A start of at most 49 and a text of at most 50 bytes add up to
    // 99, so two digits are enough.
    const int start = s.mid(2, 2).toInt();
    EXPECT_LT(start, 50);
    EXPECT_EQ(s.mid(4, 2).toInt() - start, codes.size());
    for (qsizetype i = 0; i < codes.size(); ++i) {
        // A group is the code plus a number r, then r itself. The letter a, code 97, with r = 120
        // gives 217120. The largest sum is 255 + 499 = 754, which still fits three digits.
        const int x = s.mid(12 + 6 * i, 3).toInt();
        const int r = s.mid(15 + 6 * i, 3).toInt();
        EXPECT_LE(r, 499);
        EXPECT_EQ(x - r, static_cast<unsigned char>(codes[i])) << i;
    }
    EXPECT_EQ(DecodeNumberString(s), text);
}

TEST(NumberString, SameTextTwiceDiffersAndBothDecode)
{
    const QString a = EncodeNumberString(QStringLiteral("4.26"), true);
    const QString b = EncodeNumberString(QStringLiteral("4.26"), true);
    // Stored forms cannot be compared to find out whether two texts are equal; both must be
    // decoded first.
    EXPECT_NE(a, b);
    EXPECT_EQ(DecodeNumberString(a), QStringLiteral("4.26"));
    EXPECT_EQ(DecodeNumberString(b), QStringLiteral("4.26"));
}

TEST(NumberString, SurroundingBlanksAreTrimmedButNoBreakSpaceIsKept)
{
    EXPECT_EQ(DecodeNumberString(EncodeNumberString(QStringLiteral("  pass word \r\n"), false)),
              QStringLiteral("pass word"));
    // QString::trimmed would cut a no-break space as well, so the encoder cannot rely on it for
    // its trimming.
    EXPECT_EQ(DecodeNumberString(EncodeNumberString(QStringLiteral("549\u00A0"), false)),
              QStringLiteral("549\u00A0"));
}

TEST(NumberString, SeparatorsMayBePresentOrAbsent)
{
    const QString separated = EncodeNumberString(QStringLiteral("سرور"), true);
    const QString plain = stripSeparators(separated);
    EXPECT_EQ(DecodeNumberString(separated), QStringLiteral("سرور"));
    EXPECT_EQ(DecodeNumberString(plain), QStringLiteral("سرور"));
    // Hyphens are ignored wherever they stand, even doubled or inside a group; blanks around the
    // whole string are dropped too.
    QString odd = plain;
    odd.insert(3, QStringLiteral("--"));
    odd.insert(17, u'-');
    EXPECT_EQ(DecodeNumberString(odd), QStringLiteral("سرور"));
    EXPECT_EQ(DecodeNumberString(QStringLiteral("  ") + separated + QStringLiteral(" ")),
              QStringLiteral("سرور"));
}

TEST(NumberString, AnyChangedCheckDigitIsRefused)
{
    for (int round = 0; round < 5; ++round) {
        const QString s = EncodeNumberString(QStringLiteral("db_user"), false);
        ASSERT_EQ(DecodeNumberString(s), QStringLiteral("db_user"));
        // The 7 characters of db_user give 60 digits, so the places are 6 to 11 and 54 to 59. Each
        // is tried with the nine other digits, 108 changed strings a round.
        QList<qsizetype> checkPositions;
        for (qsizetype p = 6; p < 12; ++p)
            checkPositions << p; // A and B
        for (qsizetype p = s.size() - 6; p < s.size(); ++p)
            checkPositions << p; // C and D
        for (qsizetype p : checkPositions) {
            for (char16_t d = u'0'; d <= u'9'; ++d) {
                // Putting the same digit back changes nothing, and that string would rightly
                // decode.
                if (s[p] == QChar(d)) continue;
                QString changed = s;
                changed[p] = QChar(d);
                EXPECT_TRUE(DecodeNumberString(changed).isEmpty()) << changed.toStdString();
            }
        }
    }
}

TEST(NumberString, RoundTripsRandomTexts)
{
    // A fixed seed gives the same texts on each run.
    QRandomGenerator rng(20240611);
    for (int i = 0; i < 2000; ++i) {
        // The bound is exclusive, hence the + 1: lengths run from an empty text to the longest one
        // allowed.
        const QString text = randomText(rng, int(rng.bounded(0, kNumberStringMaxLength + 1)));
        bool ok = false;
        const QString s = EncodeNumberString(text, rng.bounded(2) == 1, &ok);
        ASSERT_TRUE(ok) << i;
        ASSERT_EQ(DecodeNumberString(s), text) << s.toStdString();
    }
}

TEST(NumberString, TextsThatCannotBeEncoded)
{
    // The limit of 50 counts after trimming, so 50 letters with a blank on each side, 52
    // characters in all, still encode.
    struct Case {
        QString text;
        bool encodes;
    } cases[] = {
        {QString(50, u'x'), true},
        {QString(51, u'x'), false},
        {QStringLiteral(" ") + QString(50, u'x') + QStringLiteral(" "), true},
        {QStringLiteral("ی"), false}, // Persian yeh has no Windows-1256 code
        {QStringLiteral("a✓"), false},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), false},
        // Invisible characters Windows-1256 lacks cannot round-trip either.
        {QStringLiteral("a\uFEFFb"), false},
        {QStringLiteral("a\u200Bb"), false},
        {QStringLiteral("a\u2060b"), false},
        {QStringLiteral("a\u200Cb"), true}, // ZWNJ has a code
    };
    for (const Case& c : cases) {
        // Starts as the wrong answer, so a call that left ok alone would fail the check.
        bool ok = !c.encodes;
        const QString s = EncodeNumberString(c.text, false, &ok);
        EXPECT_EQ(ok, c.encodes) << c.text.size();
        // An empty result means refusal without doubt, since even an empty text encodes to 18
        // digits.
        EXPECT_EQ(s.isEmpty(), !c.encodes);
        if (c.encodes) {
            EXPECT_EQ(DecodeNumberString(s), c.text.trimmed());
        }
    }
}

TEST(NumberString, GarbageDecodesToEmpty)
{
    const QString good = EncodeNumberString(QStringLiteral("abc"), false);
    ASSERT_EQ(good.size(), 36);
    // Overwrites part of a good string at a place and keeps its length, so only the digits there
    // can be the reason for refusal.
    auto with = [&good](qsizetype pos, const QString& part) {
        QString s = good;
        s.replace(pos, part.size(), part);
        return s;
    };
    // "4010" sets start 40 and end 10, a count of -30; "1010" a count of 0 although three groups
    // follow. With 99 as the end and a start below 50, the count is at least 50. Cutting to 30
    // digits and adding 7 gives 37, which is no whole number of groups.
    const QString cases[] = {
        QString(),
        QStringLiteral("12345678901234567890123"), // 23 characters
        QStringLiteral("-----------------------------"),
        QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789"),
        with(0, QStringLiteral("x")),              // filler not a number
        with(2, QStringLiteral("a")),              // start not a number
        with(13, QStringLiteral("z")),             // character digits
        with(16, QStringLiteral(" ")),             // R not a number
        with(4, QStringLiteral("99")),             // N beyond the string
        with(2, QStringLiteral("4010")),           // N negative
        with(2, QStringLiteral("1010")),           // N 0 with character groups
        good + QStringLiteral("000000"),           // a group too many
        good.left(30),                             // a group too few
        good.left(30) + QStringLiteral("1234567"), // not whole groups
        QStringLiteral("９９") + good.mid(2),      // non-ASCII digits
    };
    for (const QString& c : cases)
        EXPECT_TRUE(DecodeNumberString(c).isEmpty()) << c.toStdString();

    // About half of the characters are ASCII digits, so that some of the junk gets past the first
    // tests of form.
    QRandomGenerator rng(7);
    for (int i = 0; i < 5000; ++i) {
        QString junk;
        const int len = int(rng.bounded(0, 80));
        for (int k = 0; k < len; ++k)
            junk +=
                QChar(char16_t(rng.bounded(2) ? u'0' + rng.bounded(10) : rng.bounded(1, 0x700)));
        DecodeNumberString(junk); // must not crash
    }
}

TEST(IniSubstitution, FixedTablesGiveKnownResults)
{
    // Stored files depend on these tables; they must never change.
    EXPECT_EQ(DecodeIniUser(QStringLiteral("rezaroruzu")), QStringLiteral("83z7808uzu"));
    // Capitals decode as their small letters do, so the case of a stored name is lost.
    EXPECT_EQ(DecodeIniUser(QStringLiteral("REZAroruzu")), QStringLiteral("83z7808uzu"));
    // Passwords have a table of their own: o gives 2 here, while in the user name above it gives
    // 0.
    EXPECT_EQ(DecodeIniPassword(QStringLiteral("demo1404")), QStringLiteral("5872t4n4"));
    // The walk depends on order: the first position decides the whole pair.
    EXPECT_EQ(DecodeIniUser(QStringLiteral("a7")), QStringLiteral("aa"));
    // "a7" gives "aa" and "7a" gives "77": both characters of a pair come out as one. This is why
    // a text that holds both cannot be encoded.
    EXPECT_EQ(DecodeIniUser(QStringLiteral("7a")), QStringLiteral("77"));
    // Characters outside the table stay.
    EXPECT_EQ(DecodeIniUser(QStringLiteral("کاربر_@ .")), QStringLiteral("کاربر_@ ."));
}

TEST(IniSubstitution, EncodersInvertTheDecoders)
{
    const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "0123456789_-.@ يکپ");
    QRandomGenerator rng(42);
    for (int i = 0; i < 3000; ++i) {
        QString raw;
        const int len = int(rng.bounded(0, 30));
        for (int k = 0; k < len; ++k)
            raw += alphabet[int(rng.bounded(int(alphabet.size())))];
        for (auto [decode, encode] : {std::pair{&DecodeIniUser, &EncodeIniUser},
                                      std::pair{&DecodeIniPassword, &EncodeIniPassword}}) {
            // The raw text goes through the decoder first, because only texts a decoder can
            // produce have an encoded form.
            const QString produced = decode(raw);
            bool ok = false;
            const QString stored = encode(produced, &ok);
            ASSERT_TRUE(ok) << produced.toStdString();
            // Different raw texts can decode alike, so the stored text need not equal raw; it only
            // has to decode to the same result.
            ASSERT_EQ(decode(stored), produced) << raw.toStdString();
        }
    }
}

TEST(IniSubstitution, TextsNoDecoderProducesAreRefused)
{
    // Admin has a capital, which decoding does not produce; a7 and x3e each hold both characters
    // of a pair.
    for (const QString& text :
         {QStringLiteral("Admin"), QStringLiteral("a7"), QStringLiteral("x3e")}) {
        bool ok = true;
        EXPECT_TRUE(EncodeIniUser(text, &ok).isEmpty());
        EXPECT_FALSE(ok) << text.toStdString();
    }
    bool ok = true;
    EXPECT_TRUE(EncodeIniPassword(QStringLiteral("a4"), &ok).isEmpty());
    EXPECT_FALSE(ok);
    // Usual names survive their tables.
    for (const QString& text : {QStringLiteral("rezaroruzu"), QStringLiteral("postgres"),
                                QStringLiteral("admin"), QString()}) {
        EXPECT_EQ(DecodeIniUser(EncodeIniUser(text, &ok)), text);
        EXPECT_TRUE(ok);
    }
    for (const QString& text :
         {QStringLiteral("demo1404"), QStringLiteral("postgres"), QString()}) {
        EXPECT_EQ(DecodeIniPassword(EncodeIniPassword(text, &ok)), text);
        EXPECT_TRUE(ok);
    }
}

// The fault told for a text is none exactly when the scrambled form keeps the text whole, and
// otherwise names the first character it refuses.
TEST(IniSubstitution, TheFaultNamesWhatTheScrambledFormCannotKeep)
{
    using Kind = IniCodeFault::Kind;
    // The character and its partner are 0 for the kinds that name none. In daftar-ramz-1405 the
    // letters d, a and t all meet their partners; d stands first in the text, so d and 5 are
    // named. In 4-a the digit comes first and is the character.
    const struct {
        const char* text;
        Kind kind;
        char16_t character, partner;
    } cases[] = {
        {"choose-one", Kind::None, 0, 0},
        {"daftar-ramz-1405", Kind::Pair, u'd', u'5'},
        {"office-2026", Kind::Pair, u'o', u'2'},
        {"4-a", Kind::Pair, u'4', u'a'},
        {"Office", Kind::Capital, u'O', 0},
        {"choose-one ", Kind::Blank, u' ', 0},
        {"\tchoose", Kind::Blank, u'\t', 0},
        {"ćhoose", Kind::Unstored, u'ć', 0},
        {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", Kind::TooLong, 0, 0},
    };
    for (const auto& c : cases) {
        const IniCodeFault f = IniPasswordFault(QString::fromUtf8(c.text));
        EXPECT_EQ(f.kind, c.kind) << c.text;
        EXPECT_EQ(f.character.unicode(), c.character) << c.text;
        EXPECT_EQ(f.partner.unicode(), c.partner) << c.text;
    }
    // r and 8 are a pair for user names only; in the password table r goes with v.
    EXPECT_EQ(IniUserFault(QStringLiteral("r8")).kind, Kind::Pair);
    EXPECT_EQ(IniUserFault(QStringLiteral("rezaroruzu_login")).kind, Kind::None);
    // The 18 pairs use each of the 26 letters and 10 digits once, so each letter or digit has
    // exactly one partner.
    EXPECT_EQ(IniPasswordPairs(), QStringLiteral("a4 bq cy d5 e8 fl gx hz i6 jp kw m7 n0 o2 rv s3 "
                                                 "t1 u9"));
    EXPECT_EQ(IniUserPairs(), QStringLiteral("a7 bw ck d2 e3 fx gq hy i9 jv lp mz n6 o0 r8 s4 "
                                             "t1 u5"));

    // Mixes in what the fault kinds are about: two capitals, a blank, ć, which Windows-1256 lacks,
    // and é, which it has. With lengths of 1 to 11 the limit on length is not reached.
    const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzAZ0123456789_-. يکćé");
    QRandomGenerator rng(7);
    for (int i = 0; i < 3000; ++i) {
        QString text;
        const int len = int(rng.bounded(1, 12));
        for (int k = 0; k < len; ++k)
            text += alphabet[int(rng.bounded(int(alphabet.size())))];
        for (auto [fault, encode, decode] :
             {std::tuple{&IniUserFault, &EncodeIniUser, &DecodeIniUser},
              std::tuple{&IniPasswordFault, &EncodeIniPassword, &DecodeIniPassword}}) {
            bool substituted = false, scrambled = false;
            const QString stored = encode(text, &substituted);
            const QString digits = EncodeNumberString(stored, true, &scrambled);
            // The comparison at the end is needed beside the two flags: both steps can succeed on
            // a text with a blank at its end, and the number string still trims it.
            const bool kept =
                substituted && scrambled && decode(DecodeNumberString(digits)) == text;
            // Holds in both directions: no fault is told for a text that survives, and none is
            // left untold for one that does not.
            ASSERT_EQ(fault(text).kind == IniCodeFault::Kind::None, kept) << text.toStdString();
        }
    }
}
