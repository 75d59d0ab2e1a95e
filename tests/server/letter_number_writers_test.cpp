/*
 * Calls headerForPerson on the server for a person who has a letter header for the year or has
 * none, and reads back the letter number that the header ends up with. Each case uses a new person
 * id, so a header made in one case cannot be found in the next.
 */
#include "letters_fixture.h"
#include "server/letters/letter_writes.h"

using namespace rztest;

namespace
{

class LetterNumberWritersTest : public LettersDbTest
{
};
RZ_INSTANTIATE_DB_TEST(LetterNumberWritersTest);

} // namespace

// A header that takes new rows keeps the number it has in its stored form, blank at the end
// included; one without a number takes the given number in that form.
TEST_P(LetterNumberWritersTest, TheHeaderForAPersonKeepsTheStoredFormOfItsNumber)
{
    const QVariant none;
    // A stored number counts when it is more than blanks. A given number is trimmed and gets one
    // blank at its end: two blanks after 1301/ب 8 become one.
    struct Case {
        const char* what;
        bool existing;
        QVariant stored;
        const char* given;
        QVariant expected;
    } const cases[] = {
        {"numbered, none given", true, QStringLiteral("1301/ب 242 "), "",
         QStringLiteral("1301/ب 242 ")},
        {"numbered, another given", true, QStringLiteral("1301/ب 242 "), "1301/ب 7",
         QStringLiteral("1301/ب 242 ")},
        {"no number", true, none, "1301/ب 7", QStringLiteral("1301/ب 7 ")},
        {"blank number", true, QStringLiteral("  "), " 1301/ب 8  ", QStringLiteral("1301/ب 8 ")},
        {"nothing either side", true, none, "", none},
        {"new header", false, none, "1301/ب 9", QStringLiteral("1301/ب 9 ")},
        {"new header, no number", false, none, "  ", none},
    };
    qint64 person = 9001;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++person;
        if (c.existing) addHeader(person, 1301, 6, c.stored);
        bool created = false;
        const qint64 id = server::headerForPerson(a(), person, 6, 1301, QString::fromUtf8(c.given),
                                                  QDate(), 3, &created);
        EXPECT_EQ(created, !c.existing);
        const QVariant number = a().scalar(
            QStringLiteral("SELECT letterno FROM b_significations_head WHERE id = ?"), {id});
        // Null is compared apart from the text, because a null and an empty text both read as an
        // empty string.
        EXPECT_EQ(number.isNull(), c.expected.isNull());
        EXPECT_EQ(number.toString(), c.expected.toString());
    }
}
