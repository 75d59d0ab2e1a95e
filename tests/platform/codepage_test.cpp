/*
 * Checks the conversions between Unicode text and Windows-1256. The strict toWindows1256 writes a
 * question mark for a character the code page lacks and reports it through ok, while
 * toWindows1256BestFit first tries a close substitute and reports through exact whether the text
 * survived unchanged. Flags are mostly preset to the opposite of the expected value, so a call
 * that forgets to set them fails the test.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

TEST(Codepage, Windows1256RoundTripsEveryByte)
{
    QByteArray all;
    for (int b = 1; b < 256; ++b)
        all.append(char(b));
    const QString text = platform::fromWindows1256(all);
    // Bytes 1 to 255 must give one character apiece, so 255 in all; the zero byte is covered by
    // the next test.
    ASSERT_EQ(text.size(), 255);
    EXPECT_FALSE(text.contains(QChar(0xFFFD)));
    bool ok = false;
    EXPECT_EQ(platform::toWindows1256(text, &ok), all);
    EXPECT_TRUE(ok);
}

TEST(Codepage, Windows1256TableMatchesTheConverter)
{
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        bool ok = false;
        const QString byConverter =
            platform::decodeBytes("windows-1256", QByteArrayView(&byte, 1), &ok);
        // The length is given explicitly, so byte 0 is one character and not the end of a string.
        // The converter must know all 256 bytes for the comparison to mean anything.
        ASSERT_TRUE(ok);
        EXPECT_EQ(platform::fromWindows1256(QByteArrayView(&byte, 1)), byConverter) << b;
    }
}

TEST(Codepage, KnownLettersAndUnmappable)
{
    // Arabic yeh and Persian kaf exist in Windows-1256; Persian yeh does not.
    EXPECT_EQ(platform::toWindows1256(QStringLiteral("يک")), QByteArray("\xED\x98"));
    EXPECT_EQ(platform::fromWindows1256("\xC7\xE1\xDD"), QStringLiteral("الف"));
    bool ok = true;
    EXPECT_EQ(platform::toWindows1256(QStringLiteral("aی"), &ok), QByteArray("a?"));
    EXPECT_FALSE(ok);
    EXPECT_FALSE(platform::isWindows1256(QStringLiteral("€✓")));
    EXPECT_TRUE(platform::isWindows1256(QStringLiteral("€پ")));

    ok = true;
    // An empty result could also come from empty input, so ok is what tells an unknown code page
    // apart.
    EXPECT_TRUE(platform::decodeBytes("no-such-codepage", "abc", &ok).isEmpty());
    EXPECT_FALSE(ok);
}

TEST(Codepage, NothingIsDroppedWithoutAWord)
{
    // ICU's own callbacks skip these silently; the strict conversion reports them.
    for (const char16_t c : {u'\uFEFF', u'\u200B', u'\u2060', u'\u034F'}) {
        // The neighbours make a silent drop visible: it would give "ab" instead of "a?b".
        const QString text = QStringLiteral("a") + QChar(c) + QStringLiteral("b");
        bool ok = true;
        EXPECT_EQ(platform::toWindows1256(text, &ok), QByteArray("a?b")) << int(c);
        EXPECT_FALSE(ok) << int(c);
        EXPECT_FALSE(platform::isWindows1256(text)) << int(c);
    }
    // Invisible characters the code page has still convert.
    bool ok = false;
    // The byte literal is split before the b because b is a hex digit and would otherwise be read
    // as part of the \xAD escape.
    EXPECT_EQ(platform::toWindows1256(u"a\u200C\u200D\u200E\u00ADb", &ok),
              QByteArray("a\x9D\x9E\xFD\xAD"
                         "b"));
    EXPECT_TRUE(ok);
}

TEST(Codepage, BestFitKeepsPersianLetters)
{
    // exact is false as soon as one character is replaced. Persian yeh takes the byte of Arabic
    // yeh, both Persian and Arabic digits become ASCII, and the single lam-alef ligature turns
    // into two bytes, so the result can be longer than the text. What has no substitute still
    // becomes a question mark.
    struct Case {
        QString text;
        QByteArray bytes;
        bool exact;
    } cases[] = {
        {QStringLiteral("يک"), QByteArray("\xED\x98"), true},
        {QStringLiteral("ی"), QByteArray("\xED"), false},
        {QStringLiteral("می\u200Cروم"), QByteArray("\xE3\xED\x9D\xD1\xE6\xE3"), false},
        {QStringLiteral("۱۴۰۳/٠٥"), QByteArray("1403/05"), false},
        {QStringLiteral("\uFEFB"), QByteArray("\xE1\xC7"), false}, // lam-alef ligature
        {QStringLiteral("خانۀ"), QByteArray("\xCE\xC7\xE4\xE5"), false},
        {QStringLiteral("a✓"), QByteArray("a?"), false},
        {QStringLiteral("a\uFEFF"), QByteArray("a?"), false},
    };
    for (const Case& c : cases) {
        bool exact = !c.exact;
        // Compared as hex so that a failure prints readable bytes.
        EXPECT_EQ(platform::toWindows1256BestFit(c.text, &exact).toHex(), c.bytes.toHex())
            << c.text.toStdString();
        EXPECT_EQ(exact, c.exact) << c.text.toStdString();
    }
}
