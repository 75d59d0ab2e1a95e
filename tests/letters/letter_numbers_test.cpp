/*
 * Checks the text of letter numbers from three sides: drawing the next one from a region's
 * counter, finding letters by a range of numbers, and bringing older stored numbers into the same
 * form at a schema upgrade. What ties them together is the blank that ends a drawn number, which
 * storage keeps and the range search must not trip over. The tests put counters and headers
 * straight into the tables and then call the function under test on the same connection.
 */
#include "letters/check_signs_filter.h"
#include "letters/letter_numbers.h"
#include "server/letters_fixture.h"
#include "server/schema/schema.h"

using namespace rztest;

class NextLetterNumberTest : public LettersDbTest
{
};
RZ_INSTANTIATE_DB_TEST(NextLetterNumberTest);

TEST_P(NextLetterNumberTest, GivesTheTextOrTellsWhyNot)
{
    // Starts with a text so that the empty message below proves that the call clears it, and not
    // merely that it leaves it alone.
    QString message = QStringLiteral("stale");
    EXPECT_TRUE(letters::NextLetterNumber(a(), 1301, &message).isEmpty()); // no counter
    EXPECT_TRUE(message.isEmpty());

    a().exec(QStringLiteral(
        "INSERT INTO al_letter_mng (region_id, system_id, automatic, pishnevis, serial, step, "
        "\"limit\", pasnevis) VALUES (1301, 7, 1, 'د', 99, 0, 100, 'ب')"));
    // Serial 99 with step 0 moves to 100, which equals the limit and is still given. The next call
    // would need 101, so it returns an empty text and the message that the range is used up.
    EXPECT_EQ(letters::NextLetterNumber(a(), 1301, &message), QStringLiteral("د 100 ب "));
    EXPECT_TRUE(message.isEmpty());
    EXPECT_TRUE(letters::NextLetterNumber(a(), 1301, &message).isEmpty());
    EXPECT_EQ(message,
              QStringLiteral("محدوده تخصيص شماره دبيرخانه به اتمام رسيده است . از منوي مديريت آيتم "
                             "مديريت شماره دبيرخانه اقدام نماييد"));

    // The higher limit rules out a used-up range, so the empty result now comes from automatic = 0
    // alone; that case gives no message.
    a().exec(QStringLiteral("UPDATE al_letter_mng SET automatic = 0, \"limit\" = 1000"));
    EXPECT_TRUE(letters::NextLetterNumber(a(), 1301, &message).isEmpty());
    EXPECT_TRUE(message.isEmpty());
}

namespace
{

void numberedHeader(db::Connection& a, qint64 id, const QVariant& number)
{
    // The personnel id is derived from the header id, 91 giving 9091, so that the headers of one
    // test belong to different people. The number is a QVariant so that a null can be stored as
    // well.
    a.exec(
        QStringLiteral("INSERT INTO b_significations_head (id, personnel_id, year_id, region_id, "
                       "letterno) VALUES (?, ?, 6, 1301, ?)"),
        {id, 9000 + id, number});
}

QVariant storedNumber(db::Connection& a, qint64 id)
{
    return a.scalar(QStringLiteral("SELECT letterno FROM b_significations_head WHERE id = ?"),
                    {id});
}

} // namespace

// Numbers end with a blank as drawn; the batch check's number range leaves the blank out, so a
// range of one number finds that letter.
TEST_P(NextLetterNumberTest, TheNumberRangeOfTheBatchCheckIgnoresTheEndingBlank)
{
    numberedHeader(a(), 91, QStringLiteral("1301/ب 361 "));
    numberedHeader(a(), 92, QStringLiteral("1301/ب 362 "));
    struct Case {
        const char* from;
        const char* to;
        QList<qint64> found;
    };
    // The cases cover a range of one number, a lower end typed with its blank, and ranges open at
    // one side, where an empty text sets no bound.
    for (const Case& c :
         {Case{"1301/ب 361", "1301/ب 361", {91}}, Case{"1301/ب 361 ", "1301/ب 362", {91, 92}},
          Case{"1301/ب 362", "", {92}}, Case{"", "1301/ب 361", {91}}}) {
        letters::CheckSignsLimit limit;
        limit.fromNumber = QString::fromUtf8(c.from);
        limit.toNumber = QString::fromUtf8(c.to);
        const letters::CheckSignsCondition cond = letters::buildCheckSignsCondition(limit, 6);
        QList<qint64> found;
        const db::Rows rows =
            a().query(QStringLiteral("SELECT id FROM b_significations_head WHERE id IN (91, 92)") +
                          cond.filter.sql + QStringLiteral(" ORDER BY id"),
                      cond.filter.params);
        // The condition's SQL is appended right after the IN list, so it has to bring its own
        // leading AND. The ids are sorted, which lets the lists be compared directly.
        for (int i = 0; i < rows.size(); ++i)
            found << rows[i][QStringLiteral("id")].toLongLong();
        EXPECT_EQ(found, c.found) << c.from << " - " << c.to;
    }
}

// A number the wizard or the need forms wrote without the blank takes it at the upgrade; a blank
// number becomes empty.
TEST_P(NextLetterNumberTest, TheUpgradeGivesOldNumbersTheEndingBlank)
{
    numberedHeader(a(), 93, QStringLiteral("1301/ب 363"));
    numberedHeader(a(), 94, QStringLiteral(" 1301/ب 364  "));
    numberedHeader(a(), 95, QStringLiteral("1301/ب 365 "));
    numberedHeader(a(), 96, QStringLiteral("  "));
    // A null of type QString, to tell a header without a number from one whose number is only
    // blanks.
    numberedHeader(a(), 97, QVariant(QMetaType(QMetaType::QString)));
    // Forgetting the versions from 361 on makes ensureSchema run those steps again, this time over
    // the headers inserted above; the order of these lines therefore matters.
    a().exec(QStringLiteral("DELETE FROM rz_schema_version WHERE version >= 361"));
    server::ensureSchema(a());
    EXPECT_EQ(storedNumber(a(), 93).toString(), QStringLiteral("1301/ب 363 "));
    // Blanks at both ends are replaced by a single one at the end, and a number that already ends
    // with one, as 365 does, does not get a second.
    EXPECT_EQ(storedNumber(a(), 94).toString(), QStringLiteral("1301/ب 364 "));
    EXPECT_EQ(storedNumber(a(), 95).toString(), QStringLiteral("1301/ب 365 "));
    EXPECT_TRUE(storedNumber(a(), 96).isNull());
    EXPECT_TRUE(storedNumber(a(), 97).isNull());
}
