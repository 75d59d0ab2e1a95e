/*
 * Checks the carrying over of assignment letters into the next school year, along with the date
 * shift behind it, the list of persons without a letter and the yearly summary of a person's
 * letters. A letter is a row in b_significations_head with its rows in b_significations_detail,
 * joined by hid. The copy tests write letters of year 6, call the server function and read year 7
 * back, so SetUp must first create year 7 and the employment states that decide who qualifies. A
 * copy replaces the region's earlier next-year letters and treats each header as a unit: all its
 * rows or none.
 */
#include "db/db_error.h"
#include "db/id_sequences.h"
#include "server/common/school_year.h"
#include "server/letters/next_year_letters.h"
#include "server/letters/proc_next_year.h"
#include "server/letters_fixture.h"

namespace
{

using server::jalaliDay;

// All dates are Jalali. A zero in ny marks a day without a counterpart and makes the expected
// value an invalid QDate.
struct ShiftCase {
    int y, m, d;
    int ny, nm, nd; // 0: no next-year day
};

// The shift keeps month and day and adds one to the year. It gives no date when that day is
// missing in the next year or when the year is before 1350.
TEST(NextYearDate, MovesTheJalaliDayOnByOneYear)
{
    // 1403 is a leap year and 1404 is not, so Esfand 30 of 1403 has nowhere to go. 1349/12/29 and
    // 1350/1/1 are neighbouring days on the two sides of the lower limit.
    const ShiftCase cases[] = {
        {1405, 7, 1, 1406, 7, 1},     {1406, 6, 31, 1407, 6, 31}, {1350, 1, 1, 1351, 1, 1},
        {1402, 12, 29, 1403, 12, 29}, {1403, 12, 30, 0, 0, 0},    {1349, 12, 29, 0, 0, 0},
        {1320, 7, 1, 0, 0, 0},
    };
    for (const ShiftCase& c : cases) {
        const QDate from = jalaliDay(c.y, c.m, c.d);
        // Guards the input: an invalid start would also yield an invalid result and let the zero
        // cases pass for the wrong reason.
        ASSERT_TRUE(from.isValid()) << c.y << "/" << c.m << "/" << c.d;
        const QDate expected = c.ny ? jalaliDay(c.ny, c.nm, c.nd) : QDate();
        EXPECT_EQ(server::nextYearDate(from), expected) << c.y << "/" << c.m << "/" << c.d;
    }
    EXPECT_FALSE(server::nextYearDate(QDate()).isValid());
}

// Adds to the base data what a copy depends on: the target year, employment states and three more
// persons.
class NextYearLettersTest : public rztest::LettersDbTest
{
protected:
    void SetUp() override
    {
        LettersDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The year after 6; the copied headers below are looked up under year_id 7.
        a().exec(QStringLiteral("INSERT INTO al_education_years (id, name, item_id) VALUES "
                                "(7, '1406-1407', 1406)"));
        // Employment state 1 gets 100 here, and the copy takes persons of this state. Person 9003
        // is given state 2 below to serve as the one who does not qualify.
        a().exec(QStringLiteral("UPDATE p_employee_types SET darsad_eblagh = 100 WHERE id = 1"));
        a().exec(QStringLiteral("UPDATE p_master_1 SET f_vsh = 1"));
        a().exec(QStringLiteral(
            "INSERT INTO p_master_1 (f_cod, f_nam, f_fam, f_mna, f_jnc, f_vsh) VALUES "
            "(9003, 'رضا', 'صالحي', 1301, 1, 2), (9004, 'مينا', 'نوري', 1302, 2, 1), "
            "(9005, 'حسن', 'پاكزاد', 1301, 1, 1)"));
    }

    // A row of the given hour type.
    qint64 row(qint64 hid, qint64 org, int hours, int type, const QDate& start, const QDate& end)
    {
        const qint64 id = addRow(hid, org, 1, 201, 2, hours, start, end);
        // The two status fields get 1 and 0 on purpose: the copy keeps the 1 but turns the 0 into
        // NULL, and equal values could not show this.
        a().exec(QStringLiteral("UPDATE b_significations_detail SET train_type_id = ?, "
                                "status_in_hokm = 1, status_in_personeli = 0, grp = 1 "
                                "WHERE id = ?"),
                 {type, id});
        return id;
    }

    int count(const QString& sql, const QVariantList& params = {})
    {
        return a().scalar(sql, params).toInt();
    }

    // Reads year 7 only and sorts by unit, so tests can address rows by index. The header's
    // isconfirmed gets an alias because the detail row has a column of the same name.
    db::Rows nextYearRows(qint64 person)
    {
        return a().query(
            QStringLiteral("SELECT d.org_id, d.hours, d.train_type_id, d.start_date, d.end_date, "
                           "d.status_in_hokm, d.status_in_personeli, d.grp, d.isconfirmed, "
                           "h.region_id, h.isconfirmed AS head_confirmed, h.letterno "
                           "FROM b_significations_detail d INNER JOIN b_significations_head h "
                           "ON h.id = d.hid WHERE h.year_id = 7 AND h.personnel_id = ? "
                           "ORDER BY d.org_id"),
            {person});
    }
};

// Four headers, of which only the first is copied; the others each fail one condition: hour type,
// employment state or region. The first also mixes rows that are copied with one that is not.
TEST_P(NextYearLettersTest, CopiesTypeOneRowsOfQualifyingPersonsWithShiftedDates)
{
    const QDate start = jalaliDay(1405, 7, 1), end = jalaliDay(1406, 6, 31);
    const qint64 h1 = addHeader(9001, 1301, 6, QStringLiteral("1301/ب 5"));
    // Sets values that must behave differently in the copy: confirmation and letter number are
    // dropped, hours and post are kept, and a main unit of 0 becomes NULL.
    a().exec(QStringLiteral("UPDATE b_significations_head SET isconfirmed = 1, hours = 30, "
                            "mainorg_id = 0, post_id = 1 WHERE id = ?"),
             {h1});
    row(h1, 501, 20, 1, start, end);
    row(h1, 502, 6, 2, start, end);                                     // fee-paid: left out
    row(h1, 503, 4, 1, jalaliDay(1349, 7, 1), jalaliDay(1403, 12, 30)); // no next-year days
    const qint64 h2 = addHeader(9002);
    row(h2, 502, 8, 2, start, end); // no type-1 row: not copied
    const qint64 h3 = addHeader(9003);
    row(h3, 501, 24, 1, start, end); // employment state without letters: not copied
    const qint64 h4 = addHeader(9004, 1302);
    row(h4, 503, 24, 1, start, end); // another region

    const server::NextYearCopyResult r = server::copyLettersToNextYear(a(), 6, 1301);
    // Counts headers, while `rows` counts detail rows: the letter of 9001 has three, and its type
    // 2 row stays behind.
    EXPECT_EQ(r.selected, 1);
    EXPECT_EQ(r.copied, 1);
    EXPECT_EQ(r.rows, 2);
    EXPECT_TRUE(r.failures.isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM b_significations_head WHERE year_id = 7")),
              1);

    const db::Rows rows = nextYearRows(9001);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].integer(QStringLiteral("org_id")), 501);
    EXPECT_EQ(db::toDate(rows[0][QStringLiteral("start_date")]), jalaliDay(1406, 7, 1));
    EXPECT_EQ(db::toDate(rows[0][QStringLiteral("end_date")]), jalaliDay(1407, 6, 31));
    EXPECT_EQ(rows[0].integer(QStringLiteral("train_type_id")), 1);
    EXPECT_EQ(rows[0].integer(QStringLiteral("status_in_hokm")), 1);
    EXPECT_TRUE(rows[0][QStringLiteral("status_in_personeli")].isNull()); // 0 becomes empty
    EXPECT_EQ(rows[0].integer(QStringLiteral("grp")), 1);
    // The source header is confirmed, yet the copy starts unconfirmed in both the header and its
    // rows, so it has to be confirmed anew.
    EXPECT_EQ(rows[0].integer(QStringLiteral("isconfirmed")), 0);
    EXPECT_EQ(rows[0].integer(QStringLiteral("head_confirmed")), 0);
    EXPECT_TRUE(rows[0][QStringLiteral("letterno")].isNull());
    EXPECT_EQ(rows[0].integer(QStringLiteral("region_id")), 1301);
    EXPECT_EQ(rows[1].integer(QStringLiteral("org_id")), 503);
    // A date that cannot be shifted leaves the field empty; the row itself is still copied, with
    // its hours.
    EXPECT_TRUE(rows[1][QStringLiteral("start_date")].isNull());
    EXPECT_TRUE(rows[1][QStringLiteral("end_date")].isNull());

    const db::Rows head = a().query(QStringLiteral(
        "SELECT hours, mainorg_id, post_id FROM b_significations_head WHERE year_id = 7"));
    EXPECT_EQ(head[0].integer(QStringLiteral("hours")), 30);
    EXPECT_TRUE(head[0][QStringLiteral("mainorg_id")].isNull());
    EXPECT_EQ(head[0].integer(QStringLiteral("post_id")), 1);
    // this year's letters are untouched
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail d INNER JOIN "
                                   "b_significations_head h ON h.id = d.hid WHERE h.year_id = 6")),
              6);
}

// Running the copy twice must end in the same state as running it once, and neither copy nor
// delete may touch another region or year 6.
TEST_P(NextYearLettersTest, CopyingAgainReplacesTheRegionsNextYearLettersOnly)
{
    const QDate start = jalaliDay(1405, 7, 1), end = jalaliDay(1406, 6, 31);
    row(addHeader(9001), 501, 20, 1, start, end);
    row(addHeader(9005), 502, 24, 1, start, end);
    // Placed directly in year 7 for region 1302, so it would be lost if the deletion went by year
    // alone.
    const qint64 other = addHeader(9004, 1302, 7); // another region's next-year letter
    row(other, 503, 24, 1, jalaliDay(1406, 7, 1), jalaliDay(1407, 6, 31));

    EXPECT_EQ(server::copyLettersToNextYear(a(), 6, 1301).copied, 2);
    const server::NextYearCopyResult again = server::copyLettersToNextYear(a(), 6, 1301);
    // The second call first removes the two headers of the first call and then writes them again.
    EXPECT_EQ(again.deleted, 2);
    EXPECT_EQ(again.copied, 2);
    EXPECT_EQ(server::nextYearLetterCount(a(), 6, 1301), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail d INNER JOIN "
                                   "b_significations_head h ON h.id = d.hid WHERE h.year_id = 7 "
                                   "AND h.region_id = 1301")),
              2);
    // new keys come from the sequences, never twice
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT id) FROM b_significations_detail")),
              count(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail")));

    EXPECT_EQ(server::deleteNextYearLetters(a(), 6, 1301), 2);
    EXPECT_EQ(server::nextYearLetterCount(a(), 6, 1301), 0);
    // Looks for detail rows whose header is gone: deleting a letter must take its rows along.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail d WHERE NOT "
                                   "EXISTS (SELECT 1 FROM b_significations_head h WHERE "
                                   "h.id = d.hid)")),
              0);
    // the other region's letter and this year's stay
    EXPECT_EQ(server::nextYearLetterCount(a(), 6, 1302), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail WHERE hid = ?"),
                    {other}),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM b_significations_head WHERE year_id = 6")),
              2);
}

// One failing row must undo its whole header without stopping the others. The failure is forced by
// a unique index and a row that already holds the values the copy is about to write.
TEST_P(NextYearLettersTest, AFailingHeaderIsLeftOutWholeAndReported)
{
    const QDate start = jalaliDay(1405, 7, 1), end = jalaliDay(1406, 6, 31);
    const QDate later = jalaliDay(1406, 1, 15);
    row(addHeader(9001), 501, 20, 1, start, end);
    const qint64 failing = addHeader(9005);
    // This first row of the failing header can be inserted without trouble, so leaving it behind
    // would show that the header was only half undone.
    row(failing, 501, 10, 1, start, later);
    row(failing, 502, 7, 1, later, end);
    // a next-year row of another region that the failing header's second row would repeat
    const qint64 other = addHeader(9004, 1302, 7);
    // Same unit, hours and shifted start as the copy of the failing header's second row: unit 502,
    // 7 hours, 1407/01/15.
    row(other, 502, 7, 1, server::nextYearDate(later), server::nextYearDate(end));
    // Created after the rows above, which do not clash with each other; only the copy runs into
    // it.
    a().exec(QStringLiteral("CREATE UNIQUE INDEX ux_test_rows ON b_significations_detail "
                            "(org_id, hours, start_date)"));

    const server::NextYearCopyResult r = server::copyLettersToNextYear(a(), 6, 1301);
    // Both headers are selected and one is copied; the difference must appear in `failures`.
    EXPECT_EQ(r.selected, 2);
    EXPECT_EQ(r.copied, 1);
    EXPECT_EQ(r.rows, 1);
    ASSERT_EQ(r.failures.size(), 1);
    EXPECT_EQ(r.failures[0].headerId, failing);
    EXPECT_EQ(r.failures[0].personnelId, 9005);
    // Only the presence of a message is checked, since its wording comes from the database in use.
    EXPECT_FALSE(r.failures[0].error.isEmpty());
    EXPECT_EQ(nextYearRows(9001).size(), 1);
    // neither the header nor its first row
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM b_significations_head WHERE year_id = 7 "
                                   "AND personnel_id = 9005")),
              0);
    // The one match is the original row of year 6; its copy must be gone.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail WHERE "
                                   "org_id = 501 AND hours = 10")),
              1);
}

// Reserving three keys moves the next single key on by 6, so keys lie two apart: first, first + 2
// and first + 4 are reserved, and first + 6 is the next free one.
TEST_P(NextYearLettersTest, ReservedKeysFollowTheSequence)
{
    const qint64 first =
        db::GetNextSeqIds(a(), QStringLiteral("SIGNIFICATIONSDETAIL"),
                          QStringLiteral("b_significations_detail"), QStringLiteral("id"), 3);
    const qint64 next =
        db::GetNextSeqId(a(), QStringLiteral("SIGNIFICATIONSDETAIL"),
                         QStringLiteral("b_significations_detail"), QStringLiteral("id"));
    EXPECT_EQ(next, first + 6);
}

// A person is listed when the employment state calls for a letter, the region fits and no letter
// row covers the given day.
TEST_P(NextYearLettersTest, PersonsWithoutALetterInForceOnTheDay)
{
    const QDate start = jalaliDay(1405, 7, 1), end = jalaliDay(1406, 6, 31);
    row(addHeader(9001), 501, 20, 1, start, end);                    // in force
    row(addHeader(9005), 502, 20, 1, start, jalaliDay(1405, 7, 30)); // ended before the day
    const db::Rows rows = server::nonSignPersonnel(a(), jalaliDay(1405, 8, 1), 1301);
    QList<qint64> codes;
    for (int i = 0; i < rows.size(); ++i)
        codes << rows[i].integer(QStringLiteral("f_cod"));
    // Sorted here so that the comparison does not depend on the order in which the query returns
    // the persons.
    std::sort(codes.begin(), codes.end());
    // 9002 has no letter, 9005's has ended; 9003's state needs none, 9004 is of another region
    EXPECT_EQ(codes, (QList<qint64>{9002, 9005}));
    EXPECT_EQ(rows[0].text(QStringLiteral("vsh_name")), QStringLiteral("شاغل"));

    // The same list through the stored procedure, on the first day of the school year. Only 9002
    // is left.
    const db::Rows called =
        a().call(QStringLiteral("b_get_nonSign_personnel"),
                 {{"@date", jalaliDay(1405, 7, 1)}, {"@year_id", 6}, {"@region_id", 1301}})
            .rows();
    EXPECT_EQ(called.size(), 1); // on the first day 9005's letter is in force
}

// This summary reads b_significations, a separate table with dates as plain digits. The item
// number chooses which fact is returned.
TEST_P(NextYearLettersTest, YearLetterSummaryFollowsTheHeaderRule)
{
    a().exec(QStringLiteral(
        "INSERT INTO b_significations (id, region_id, year_id, personnel_id, org_id, "
        "train_field_id, train_type_id, start_date, end_date, train_group_id, hours, post_id) "
        "VALUES (1, 1301, 6, 9001, 501, 201, 1, '14050701', '14060631', 2, 18, 1), "
        "(3, 1301, 6, 9001, 502, 101, 1, '14050701', '14060631', 1, 6, 2), "
        "(5, 1301, 6, 9001, 502, 101, 1, '14050801', '14060631', 1, 30, 2), "
        "(7, 1302, 6, 9001, 503, 201, 1, '14050701', '14060631', 2, 40, 1)"));
    a().exec(QStringLiteral("UPDATE p_master_1 SET f_pma = 2 WHERE f_cod = 9001"));
    const auto item = [&](int n) { return server::significateDetail(a(), 9001, 1301, 6, n); };
    // 18 + 6 = 24. The 30 hours start a month later, so they are left out, and the 40 hours belong
    // to region 1302.
    EXPECT_EQ(item(1).toInt(), 24); // rows in force on the earliest start
    EXPECT_EQ(item(2).toString(), QStringLiteral("دبيرستان فردوسي"));
    EXPECT_EQ(item(3).toString(), QStringLiteral("رياضي"));
    // Stored as 14050701 and returned with slashes.
    EXPECT_EQ(item(5).toString(), QStringLiteral("1405/07/01"));
    EXPECT_EQ(item(6).toString(), QStringLiteral("دبير"));
    EXPECT_EQ(item(7).toString(), QStringLiteral("آموزگار"));
    // A person without rows gives null, which callers can tell apart from 0 hours.
    EXPECT_TRUE(server::significateDetail(a(), 9002, 1301, 6, 1).isNull());
    // Through the procedure, the value arrives as the return value and not as an output parameter
    // or a row.
    EXPECT_EQ(
        a().call(QStringLiteral("get_significate_detial"),
                 {{"@personnel_id", 9001}, {"@region_id", 1302}, {"@year_id", 6}, {"@item", 1}})
            .returnValue.toInt(),
        40);
}

// This copy fills an existing header for one person. Unlike the copy of a whole region, it takes
// type 2 rows too and works the teaching group out again instead of keeping the stored one.
TEST_P(NextYearLettersTest, APersonsRowsCopiedInTheEditorTakeTheirTeachingGroup)
{
    const QDate start = jalaliDay(1405, 7, 1), end = jalaliDay(1406, 6, 31);
    const qint64 h = addHeader(9001);
    row(h, 501, 20, 1, start, end); // post 1 has no group: the field's
    // Starts on Esfand 30 of a leap year, so its shifted start will be empty.
    const qint64 second = row(h, 502, 4, 2, jalaliDay(1403, 12, 30), end);
    a().exec(QStringLiteral("UPDATE b_significations_detail SET post_id = 2, train_group_id = 9 "
                            "WHERE id = ?"),
             {second}); // the post's group wins over the field's
    // The target header has to exist beforehand, as the function receives its id and adds only
    // detail rows.
    const qint64 next = addHeader(9001, 1301, 7);
    EXPECT_EQ(server::copyPersonRowsToNextYear(a(), next, 9001, 6, 3), 2);
    const db::Rows rows = a().query(
        QStringLiteral("SELECT org_id, train_group_id, train_type_id, start_date, end_date, "
                       "lastuser, isconfirmed FROM b_significations_detail WHERE hid = ? "
                       "ORDER BY org_id"),
        {next});
    ASSERT_EQ(rows.size(), 2);
    // The expected groups are read from the master tables, so the test does not repeat ids of the
    // base data.
    const int math = a().scalar(QStringLiteral("SELECT train_group_id FROM al_train_fields "
                                               "WHERE id = 201"))
                         .toInt();
    const int primary = a().scalar(QStringLiteral("SELECT train_group_id FROM al_organ_posts "
                                                  "WHERE id = 2"))
                            .toInt();
    EXPECT_EQ(rows[0].integer(QStringLiteral("train_group_id")), math);
    EXPECT_EQ(db::toDate(rows[0][QStringLiteral("start_date")]), jalaliDay(1406, 7, 1));
    // The stored group 9 must not survive; post 2 brings its own group.
    EXPECT_EQ(rows[1].integer(QStringLiteral("train_group_id")), primary);
    EXPECT_EQ(rows[1].integer(QStringLiteral("train_type_id")), 2);
    EXPECT_TRUE(rows[1][QStringLiteral("start_date")].isNull()); // Esfand 30 has no next-year day
    // 3 is the user id passed as the last argument of the copy, recorded on each new row.
    EXPECT_EQ(rows[1].integer(QStringLiteral("lastuser")), 3);
    // the header's summary follows its new rows (a row without a start counts nowhere)
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT hours FROM b_significations_head WHERE id = ?"), {next})
            .toInt(),
        20);
}

// Inside the unnamed namespace, because the fixture class is visible only there.
RZ_INSTANTIATE_DB_TEST(NextYearLettersTest);

} // namespace
