/*
 * Checks that Check20years returns 1 from the day on which twenty years are reached, and 0 before
 * it or when no date is given. The last lines check how the procedure is registered.
 */
#include "db/procedures.h"
#include "server/letters_fixture.h"

namespace
{

class TwentyYearsTest : public rztest::LettersDbTest
{
protected:
    int check(const QVariant& twentyYears, const QVariant& birth = {})
    {
        return a()
            .call(QStringLiteral("Check20years"),
                  {{QStringLiteral("@twentyyears_date"), twentyYears},
                   {QStringLiteral("@birth_date"), birth}})
            .returnValue.toInt();
    }
};
RZ_INSTANTIATE_DB_TEST(TwentyYearsTest);

TEST_P(TwentyYearsTest, OneOnceTheDayOfTwentyYearsHasCome)
{
    // Read once, so the cases for today and tomorrow rest on the same day.
    const QDate today = QDate::currentDate();
    const struct {
        const char* name;
        QVariant day;
        int expected;
    } cases[] = {{"long past", QDate(2001, 3, 21), 1},
                 {"today", today, 1},
                 {"tomorrow", today.addDays(1), 0},
                 {"no date", QVariant(), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(check(c.day, QDate(1970, 1, 1)), c.expected) << c.name;
    // a scalar function, as the letter form reads it
    const db::Procedure* p = db::procedures().find(QStringLiteral("check20years"));
    // Stops the test here on a failed lookup, since the next line follows the pointer.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->returnType, QStringLiteral("int"));
}

} // namespace
