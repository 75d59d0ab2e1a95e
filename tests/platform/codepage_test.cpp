#include "platform/codepage.h"

#include <gtest/gtest.h>

TEST(Codepage, Windows1256RoundTripsEveryByte)
{
    QByteArray all;
    for (int b = 1; b < 256; ++b)
        all.append(char(b));
    const QString text = platform::fromWindows1256(all);
    ASSERT_EQ(text.size(), 255);
    EXPECT_FALSE(text.contains(QChar(0xFFFD)));
    bool ok = false;
    EXPECT_EQ(platform::toWindows1256(text, &ok), all);
    EXPECT_TRUE(ok);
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
    EXPECT_TRUE(platform::decodeBytes("no-such-codepage", "abc", &ok).isEmpty());
    EXPECT_FALSE(ok);
}
