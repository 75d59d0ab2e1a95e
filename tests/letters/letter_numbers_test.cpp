#include "letters/letter_numbers.h"
#include "server/letters_fixture.h"

using namespace rztest;

class NextLetterNumberTest : public LettersDbTest
{
};
RZ_INSTANTIATE_DB_TEST(NextLetterNumberTest);

TEST_P(NextLetterNumberTest, GivesTheTextOrTellsWhyNot)
{
    QString message = QStringLiteral("stale");
    EXPECT_TRUE(letters::NextLetterNumber(a(), 1301, &message).isEmpty()); // no counter
    EXPECT_TRUE(message.isEmpty());

    a().exec(QStringLiteral(
        "INSERT INTO al_letter_mng (region_id, system_id, automatic, pishnevis, serial, step, "
        "\"limit\", pasnevis) VALUES (1301, 7, 1, 'د', 99, 0, 100, 'ب')"));
    EXPECT_EQ(letters::NextLetterNumber(a(), 1301, &message), QStringLiteral("د 100 ب "));
    EXPECT_TRUE(message.isEmpty());
    EXPECT_TRUE(letters::NextLetterNumber(a(), 1301, &message).isEmpty());
    EXPECT_EQ(message,
              QStringLiteral("محدوده تخصيص شماره دبيرخانه به اتمام رسيده است . از منوي مديريت آيتم "
                             "مديريت شماره دبيرخانه اقدام نماييد"));

    a().exec(QStringLiteral("UPDATE al_letter_mng SET automatic = 0, \"limit\" = 1000"));
    EXPECT_TRUE(letters::NextLetterNumber(a(), 1301, &message).isEmpty());
    EXPECT_TRUE(message.isEmpty());
}
