/*
 * Checks that a hashed password verifies only with exactly the same text, that a stored text which
 * is no hash is refused, and that a hash made with lower limits still verifies while asking to be
 * made anew.
 */
#include "platform/password_hash.h"

#include <gtest/gtest.h>
#include <sodium.h>

TEST(PasswordHash, VerifiesAndRefuses)
{
    const QString password = QStringLiteral("رمز 549\u00A0x");
    const QString hash = platform::hashPassword(password);
    ASSERT_FALSE(hash.isEmpty());
    EXPECT_TRUE(hash.startsWith(QLatin1String("$argon2id$")));
    EXPECT_FALSE(hash.contains(password));
    EXPECT_TRUE(platform::isPasswordHash(hash));
    EXPECT_FALSE(platform::passwordNeedsRehash(hash));

    EXPECT_TRUE(platform::verifyPassword(hash, password));
    // Each wrong text is a near miss: the no-break space turned into a plain one, the last letter
    // cut, nothing at all, and one space added. Trimming or unifying spaces before the comparison
    // would show here.
    for (const QString& wrong : {QStringLiteral("رمز 549 x"), QStringLiteral("رمز 549\u00A0"),
                                 QString(), password + u' '}) {
        EXPECT_FALSE(platform::verifyPassword(hash, wrong)) << wrong.toStdString();
    }
    // A fresh salt each time.
    EXPECT_NE(platform::hashPassword(password), hash);
}

TEST(PasswordHash, TextsThatAreNoHash)
{
    for (const QString& stored :
         {QString(), QStringLiteral("549\u00A0"), QStringLiteral("12345678901234567890123456"),
          QStringLiteral("$argon2id$garbage")}) {
        // The stored text also serves as the password, so a fallback to comparing plain texts
        // would be caught.
        EXPECT_FALSE(platform::verifyPassword(stored, stored)) << stored.toStdString();
        EXPECT_TRUE(platform::passwordNeedsRehash(stored));
        EXPECT_FALSE(platform::isPasswordHash(stored));
    }
}

TEST(PasswordHash, WeakerHashStillVerifiesButNeedsRehash)
{
    // A hash made with the smallest limits, as an older setting might have.
    char out[crypto_pwhash_STRBYTES];
    ASSERT_GE(sodium_init(), 0);
    ASSERT_EQ(
        crypto_pwhash_str(out, "old", 3, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN),
        0);
    const QString weak = QString::fromLatin1(out);
    EXPECT_TRUE(platform::verifyPassword(weak, QStringLiteral("old")));
    EXPECT_TRUE(platform::isPasswordHash(weak));
    EXPECT_TRUE(platform::passwordNeedsRehash(weak));
}
