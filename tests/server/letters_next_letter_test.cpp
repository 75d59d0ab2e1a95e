/*
 * Runs the stored procedures that number a letter header and recompute its confirmed flag, against
 * a test database. Each test starts with one automatic counter for region 1301 at serial 10, step
 * 1 and limit 12, so two numbers are left to give: 11 and 12. Headers and rows come from the
 * fixture helpers, number() makes the call, and the stored header and counter are then read back
 * by plain SQL. That way a correct return value cannot hide a wrong write.
 */
#include "letters_fixture.h"

using namespace rztest;

class NextLetterTest : public LettersDbTest
{
public:
    void SetUp() override
    {
        LettersDbTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so without
        // this check the insert would still run.
        if (IsSkipped() || HasFatalFailure()) return;
        a().exec(QStringLiteral(
            "INSERT INTO al_letter_mng (region_id, system_id, automatic, pishnevis, serial, "
            "step, \"limit\") VALUES (1301, 7, 1, 'ب', 10, 1, 12)"));
    }
    // Gives back the procedure's output flag, 1 when the header was numbered and 0 when it was
    // refused. It is not the letter number itself, which letterNo() reads.
    int number(qint64 hid, int region = 1301)
    {
        return a()
            .call(QStringLiteral("Usp_Sign_head_Get_Next_Letter"),
                  {{"@Hid", hid}, {"@region_id", region}, {"@returned_value", 0}})
            .output("@returned_value")
            .toInt();
    }
    QVariant letterNo(qint64 hid)
    {
        return a().scalar(QStringLiteral("SELECT letterno FROM b_significations_head WHERE id = ?"),
                          {hid});
    }
    // There is no WHERE because SetUp leaves a single counter row. A test that adds a second one
    // would need a filter here.
    qint64 serial()
    {
        return a().scalar(QStringLiteral("SELECT serial FROM al_letter_mng")).toLongLong();
    }
};
RZ_INSTANTIATE_DB_TEST(NextLetterTest);

TEST_P(NextLetterTest, NumbersAFullyConfirmedHeaderWithNumberAndDateTogether)
{
    const qint64 h = addHeader();
    addRow(h, 501, 1, 201, 2, 12, firstDay(), lastDay(), 1, true);
    addRow(h, 502, 1, 201, 2, 12, firstDay(), lastDay(), 1, true);
    EXPECT_EQ(number(h), 1);
    // Prefix, blank, serial 10 + 1, and the closing blank that stays although there is no suffix.
    EXPECT_EQ(letterNo(h).toString(), QStringLiteral("ب 11 "));
    EXPECT_EQ(
        db::toDate(a().scalar(
            QStringLiteral("SELECT letterdate FROM b_significations_head WHERE id = ?"), {h})),
        QDate::currentDate());
    // A header numbered is complete, and says so at once.
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT isconfirmed FROM b_significations_head WHERE id = ?"),
                   {h})
            .toInt(),
        1);
    EXPECT_EQ(serial(), 11);
}

TEST_P(NextLetterTest, NeverRenumbersAndNumbersOnlyFullyConfirmedHeaders)
{
    // The row of this header is confirmed, so the number it already has is the one reason to
    // refuse it.
    const qint64 numbered = addHeader(9001, 1301, 6, QStringLiteral("old 1 "));
    addRow(numbered, 501, 1, 201, 2, 12, firstDay(), lastDay(), 1, true);
    const qint64 partly = addHeader(9002);
    addRow(partly, 501, 1, 201, 2, 12, firstDay(), lastDay(), 1, true);
    addRow(partly, 502, 1, 201, 2, 12, firstDay(), lastDay(), 1, false);
    const qint64 empty = addHeader(9003);
    // Its row is confirmed as well, but number() asks for region 1301 while the header belongs to
    // 1302.
    const qint64 otherRegion = addHeader(9004, 1302);
    addRow(otherRegion, 503, 1, 201, 2, 12, firstDay(), lastDay(), 1, true);
    for (qint64 h : {numbered, partly, empty, otherRegion, qint64(999)})
        EXPECT_EQ(number(h), 0) << h;
    EXPECT_EQ(letterNo(numbered).toString(), QStringLiteral("old 1 "));
    EXPECT_TRUE(letterNo(partly).toString().isEmpty());
    EXPECT_TRUE(letterNo(empty).toString().isEmpty());
    EXPECT_TRUE(letterNo(otherRegion).toString().isEmpty());
    // A refused call must not use up a serial, or the numbering would have gaps.
    EXPECT_EQ(serial(), 10);
}

TEST_P(NextLetterTest, ExhaustedCounterLeavesTheHeaderAsItWas)
{
    QList<qint64> heads;
    for (int i = 0; i < 3; ++i) {
        heads << addHeader(9001 + i);
        addRow(heads.last(), 501, 1, 201, 2, 12, firstDay(), lastDay(), 1, true);
    }
    EXPECT_EQ(number(heads[0]), 1);
    EXPECT_EQ(number(heads[1]), 1);
    // The counter went from 10 to 11 to 12, and a third number would be 13.
    EXPECT_EQ(number(heads[2]), 0); // the limit is 12
    EXPECT_TRUE(letterNo(heads[2]).toString().isEmpty());
    // Number and date are written together or not at all, so a refused header must not keep a
    // date.
    EXPECT_TRUE(
        a().scalar(QStringLiteral("SELECT letterdate FROM b_significations_head WHERE id = ?"),
                   {heads[2]})
            .isNull());
    EXPECT_EQ(serial(), 12);
}

TEST_P(NextLetterTest, UpdateIsConfirmedFollowsTheRowsOfTheRegionsHeaders)
{
    const qint64 all = addHeader(9001);
    addRow(all, 501, 1, 201, 2, 12, firstDay(), lastDay(), 1, true);
    const qint64 some = addHeader(9002);
    addRow(some, 501, 1, 201, 2, 12, firstDay(), lastDay(), 1, true);
    addRow(some, 502, 1, 201, 2, 12, firstDay(), lastDay(), 1, false);
    const qint64 none = addHeader(9003);
    // Both flags start out wrong, so the procedure has to clear them and not just set the
    // confirmed ones.
    a().exec(QStringLiteral("UPDATE b_significations_head SET isconfirmed = 1 WHERE id IN (?, ?)"),
             {some, none});
    // A flag never set is written too, either way.
    const qint64 unsetAll = addHeader(9005);
    addRow(unsetAll, 504, 1, 201, 2, 12, firstDay(), lastDay(), 1, true);
    const qint64 unsetNone = addHeader(9006);
    a().exec(
        QStringLiteral("UPDATE b_significations_head SET isconfirmed = NULL WHERE id IN (?, ?)"),
        {unsetAll, unsetNone});
    // Fully confirmed but in region 1302, so its flag would turn to 1 if the procedure ignored the
    // region.
    const qint64 other = addHeader(9004, 1302);
    addRow(other, 503, 1, 201, 2, 12, firstDay(), lastDay(), 1, true);
    a().call(QStringLiteral("Sp_UpdateIsConfiremd"), {{"@region_id", 1301}});
    const auto flag = [&](qint64 h) {
        return a().scalar(
            QStringLiteral("SELECT isconfirmed FROM b_significations_head WHERE id = ?"), {h});
    };
    EXPECT_EQ(flag(all).toInt(), 1);
    EXPECT_EQ(flag(some).toInt(), 0);
    EXPECT_EQ(flag(none).toInt(), 0);
    EXPECT_EQ(flag(unsetAll).toInt(), 1);
    // A NULL also converts to 0, so the next check alone could not tell a written 0 from a flag
    // left unset.
    EXPECT_FALSE(flag(unsetNone).isNull());
    EXPECT_EQ(flag(unsetNone).toInt(), 0);
    EXPECT_EQ(flag(other).toInt(), 0); // another region is left alone
}
