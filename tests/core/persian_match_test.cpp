/*
 * Pins how searchTextMatches finds a typed text inside a value: a part is enough, and neither
 * letter case nor the form of kaf or yeh makes a difference.
 */
#include "core/persian_match.h"

#include <gtest/gtest.h>

TEST(PersianMatch, EitherKafAndEitherYehFindTheSameText)
{
    const QString arabicKaf = QStringLiteral("كريمي");  // Arabic kaf, Arabic yeh
    const QString persianKaf = QStringLiteral("کریمی"); // Persian kaf, Persian yeh
    // Empty texts are not symmetric: an empty typed text matches the value x, while an empty value
    // does not match the typed a.
    const struct {
        QString value;
        QString typed;
        bool match;
    } cases[] = {
        {arabicKaf, QStringLiteral("کريم"), true},
        {persianKaf, QStringLiteral("كريم"), true},
        {arabicKaf, QStringLiteral("ریمی"), true},
        {QStringLiteral("کيك"), QStringLiteral("کيك"), true}, // mixed kafs find themselves
        {QStringLiteral("کيك"), QStringLiteral("كيک"), true},
        {QStringLiteral("  abc  "), QStringLiteral("abc"), true}, // case and blanks of the value
        {QStringLiteral("ABC"), QStringLiteral("bc"), true},
        {arabicKaf, QStringLiteral("رحيم"), false},
        {QStringLiteral(""), QStringLiteral("a"), false},
        {QStringLiteral("x"), QString(), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(searchTextMatches(c.value, c.typed), c.match)
            << c.value.toStdString() << " / " << c.typed.toStdString();
}
