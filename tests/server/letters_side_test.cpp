/*
 * Covers two side jobs of the letters code: the store that keeps deleted headers and rows, and the
 * procedures for weekday teaching marks. Both are driven through the database, with the fixture
 * supplying headers and rows. The first test copies data into the store, deletes the originals and
 * reads the store back through its two listing procedures. The second checks table names, the
 * mapping of timepieces to columns, and clashes between two rows of one person.
 */
#include "db/db_error.h"
#include "server/letters/deleted_letters.h"
#include "server/letters/detail_hours.h"
#include "server/letters_fixture.h"

namespace
{

class LettersSideTest : public rztest::LettersDbTest
{
};
RZ_INSTANTIATE_DB_TEST(LettersSideTest);

TEST_P(LettersSideTest, DeletedStoreKeepsHeadersAndRows)
{
    const qint64 gone = addHeader(9001, 1301, 6, QStringLiteral("17 "));
    const qint64 r1 = addRow(gone, 501, 1, 201, 2, 20);
    const qint64 kept = addHeader(9002, 1302);
    addRow(kept, 503, 1, 201, 2, 10);
    const qint64 r3 = addRow(kept, 503, 1, 201, 2, 6);
    {
        // Copies and deletions share one transaction, so a row cannot vanish without its copy
        // being kept.
        db::Tx tx(a());
        // The keep functions get ids only and have to read the live rows, so they must run before
        // the deletes.
        server::keepDeletedLetter(a(), gone, 3);
        server::keepDeletedRows(a(), {r3, 999}, 3); // a missing row is skipped
        a().exec(QStringLiteral("DELETE FROM b_significations_detail WHERE id = ?"), {r3});
        a().exec(QStringLiteral("DELETE FROM b_significations_head WHERE id = ?"), {gone});
        tx.commit();
    }
    const db::Rows heads = a().call(QStringLiteral("GetSignificationHDeleted")).rows();
    // The header that only lost a row is listed too, since its deleted row needs a header to
    // appear under. mHeadDeleted tells the two apart.
    ASSERT_EQ(heads.size(), 2);
    for (const char* c : {"MainId", "mLetterNo", "mLetterDate", "mPersonnel_id", "personName",
                          "mYearName", "mRegion_id", "mRegionName"})
        EXPECT_GE(heads.columnIndex(QLatin1String(c)), 0) << c;
    for (int i = 0; i < heads.size(); ++i) {
        const db::Row h = heads[i];
        if (h.integer(QStringLiteral("MainId")) == gone) {
            EXPECT_EQ(h.text(QStringLiteral("mLetterNo")), QStringLiteral("17 "));
            EXPECT_EQ(h.text(QStringLiteral("personName")), QStringLiteral("علي احمدي"));
            EXPECT_EQ(h.text(QStringLiteral("mYearName")), QStringLiteral("1405-1406"));
            EXPECT_EQ(h.text(QStringLiteral("mRegionName")), QStringLiteral("ناحيه يك"));
            EXPECT_EQ(h.integer(QStringLiteral("mHeadDeleted")), 1);
        } else {
            EXPECT_EQ(h.integer(QStringLiteral("MainId")), kept);
            EXPECT_EQ(h.integer(QStringLiteral("mRegion_id")), 1302);
            EXPECT_EQ(h.integer(QStringLiteral("mHeadDeleted")), 0);
        }
    }
    const db::Rows rows = a().call(QStringLiteral("GetSignificationDDeleted")).rows();
    // r1 was never named to the store: it came along with its header. Id 999 added nothing, and
    // the 10 hour row that stays in the kept header is not listed.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].integer(QStringLiteral("Hid")), gone);
    EXPECT_EQ(rows[0].integer(QStringLiteral("MainId")), r1);
    EXPECT_EQ(rows[0].integer(QStringLiteral("mHour")), 20);
    EXPECT_EQ(rows[0].integer(QStringLiteral("mOrgid")), 501);
    EXPECT_EQ(rows[1].integer(QStringLiteral("MainId")), r3);
}

TEST_P(LettersSideTest, WeekdayProceduresWorkOnTheCallersTableOnly)
{
    // The table name is an argument, so a call naming another table has to fail, and so does a
    // name with more text after it.
    EXPECT_THROW(a().call(QStringLiteral("Sp_FillTempTable_DetailHours"),
                          {{"@Detail_id", 0}, {"@TableName", QStringLiteral("b_orgs")}}),
                 db::DbError);
    EXPECT_THROW(
        a().call(QStringLiteral("SP_InsertUpdate_b_significations_detail_hours"),
                 {{"@Detail_id", 1}, {"@TableName", QStringLiteral("tmp_detailhours; x")}}),
        db::DbError);
    // Timepieces run from 2 to 13, two to each ordinal: 2 and 3 are the first, 12 and 13 the
    // sixth. Outside that range the column name is empty.
    EXPECT_EQ(server::timepieceColumn(2), QStringLiteral("firsttimepiece1"));
    EXPECT_EQ(server::timepieceColumn(13), QStringLiteral("sixthtimepiece2"));
    EXPECT_TRUE(server::timepieceColumn(1).isEmpty());
    EXPECT_TRUE(server::timepieceColumn(14).isEmpty());

    const qint64 hid = addHeader(9001);
    const qint64 first = addRow(hid, 501, 1, 201, 2, 24);
    const qint64 second = addRow(hid, 502, 2, 101, 1, 24);
    // Marks weekday 5 in the second half of the third timepiece, which by the same count is
    // timepiece 7.
    a().exec(QStringLiteral("INSERT INTO b_significations_detail_hours (detail_id, weekday, "
                            "thirdtimepiece2) VALUES (?, 5, 1)"),
             {first});
    // Asks on behalf of the second row, which has no marks itself, so a clash can come only from
    // the first.
    const auto check = [&](int weekday, int timepiece) {
        return a().call(QStringLiteral("SP_CheckValidTimepiece"), {{"@personnel_id", 9001},
                                                                   {"@Detail_id", second},
                                                                   {"@Weekday", weekday},
                                                                   {"@Timepiece", timepiece}});
    };
    const db::ProcResult clash = check(5, 7);
    EXPECT_EQ(clash.returnValue.toInt(), 1);
    EXPECT_EQ(clash.output(QStringLiteral("@OrgName")).toString(),
              QStringLiteral("دبيرستان فردوسي"));
    // Neither the other half of the same timepiece nor the same one a day earlier is a clash. A
    // timepiece that does not exist gives 0 and no error.
    EXPECT_EQ(check(5, 6).returnValue.toInt(), 0);
    EXPECT_EQ(check(4, 7).returnValue.toInt(), 0);
    EXPECT_EQ(check(5, 99).returnValue.toInt(), 0);
    // the row never clashes with itself
    EXPECT_EQ(
        a().call(
               QStringLiteral("SP_CheckValidTimepiece"),
               {{"@personnel_id", 9001}, {"@Detail_id", first}, {"@Weekday", 5}, {"@Timepiece", 7}})
            .returnValue.toInt(),
        0);
    // deleting a row drops its marks
    a().exec(QStringLiteral("DELETE FROM b_significations_detail WHERE id = ?"), {first});
    // The test deletes no marks itself, so an empty table shows that they went with their row.
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail_hours")).toInt(),
        0);
}

} // namespace
