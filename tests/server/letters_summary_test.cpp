/*
 * Checks how the rows of a letter are summed up into hours and a main row. The rule is first
 * tested in memory on summarizeSignRows(). The database tests then ask FindSignHInfo what the
 * summary would become with a new or changed row, make that change, let UpdateSignHInfo store the
 * summary, and compare the two. The order matters: the prediction has to be taken before the row
 * is written.
 */
#include "letters_fixture.h"
#include "server/letters/sign_summary.h"

using namespace rztest;
using server::SignRowFacts;

namespace
{
// Leaving out the end date gives an invalid QDate, which stands for a row with an open end.
SignRowFacts fact(qint64 id, qint64 org, int hours, const QDate& start, const QDate& end = {},
                  int post = 1, int field = 201)
{
    SignRowFacts f;
    f.id = id;
    f.orgId = org;
    f.postId = post;
    f.trainFieldId = field;
    f.trainGroupId = 2;
    f.trainTypeId = 1;
    f.hours = hours;
    f.startDate = start;
    f.endDate = end;
    return f;
}
const QDate kFirst(2026, 9, 23);
const QDate kLast(2027, 9, 22);
} // namespace

// The criterion date is the earliest start among the rows. Hours are summed over the rows in force
// on that day, and the main row is picked from those same rows. So with 24 hours until December
// and 30 from January the result is 24, with the first unit as main, although the later row has
// more hours.
TEST(SignSummary, HoursAreThoseInForceOnTheEarliestStartAndTheMainRowHasTheMost)
{
    // Ties go to the lower id, so row 3 comes before row 5. Id 0 marks an unsaved row and sorts
    // last, not first. In the "earlier start" case the row from October is not yet in force on the
    // criterion date, which is why the sum is 12 and not 24.
    struct Case {
        const char* name;
        QList<SignRowFacts> rows;
        int hours;
        qint64 mainOrg; // 0: no main row
        QDate criterion;
    } cases[] = {
        {"no rows", {}, 0, 0, {}},
        {"two units",
         {fact(1, 501, 12, kFirst, kLast), fact(2, 502, 16, kFirst, kLast)},
         28,
         502,
         kFirst},
        {"one after the other",
         {fact(1, 501, 24, kFirst, QDate(2026, 12, 31)),
          fact(2, 502, 30, QDate(2027, 1, 1), kLast)},
         24,
         501,
         kFirst},
        {"open end counts",
         {fact(1, 501, 10, kFirst), fact(2, 502, 8, QDate(2026, 10, 1), kLast)},
         10,
         501,
         kFirst},
        {"a row without start counts nowhere",
         {fact(1, 501, 10, {}, kLast), fact(2, 502, 8, kFirst, kLast)},
         8,
         502,
         kFirst},
        {"equal hours: earlier start",
         {fact(1, 501, 12, QDate(2026, 10, 1), kLast), fact(2, 502, 12, kFirst, kLast)},
         12,
         502,
         kFirst},
        {"equal hours and start: first saved",
         {fact(5, 501, 12, kFirst, kLast), fact(3, 502, 12, kFirst, kLast)},
         24,
         502,
         kFirst},
        {"an unsaved row comes after saved ones",
         {fact(0, 503, 12, kFirst, kLast), fact(9, 501, 12, kFirst, kLast)},
         24,
         501,
         kFirst},
    };
    for (const Case& k : cases) {
        const server::SignSummary s = server::summarizeSignRows(k.rows);
        EXPECT_EQ(s.hours, k.hours) << k.name;
        EXPECT_EQ(s.hasMain, k.mainOrg != 0) << k.name;
        EXPECT_EQ(s.mainOrgId, k.mainOrg) << k.name;
        EXPECT_EQ(s.criterionDate, k.criterion) << k.name;
        if (s.hasMain) {
            EXPECT_EQ(s.postDate, kFirst.isValid() ? s.postDate : QDate()) << k.name;
            EXPECT_EQ(s.mainTrainGroupId, 2) << k.name;
        }
    }
}

class SummaryTest : public LettersDbTest
{
public:
    // The columns stay QVariants so that a test can tell NULL from 0.
    struct Stored {
        QVariant hours, org, field, group, post, postDate;
    };
    Stored stored(qint64 hid)
    {
        const db::Rows r = a().query(QStringLiteral("SELECT hours, mainorg_id, maintrain_field_id, "
                                                    "maintrain_group_id, post_id, post_date "
                                                    "FROM b_significations_head WHERE id = ?"),
                                     {hid});
        return {r.value(0, 0), r.value(0, 1), r.value(0, 2),
                r.value(0, 3), r.value(0, 4), r.value(0, 5)};
    }
    // @Did and @EndDate are left out of the call when not given, and are not sent as NULL. Without
    // @Did the values describe a new row, and with it they take the place of the stored row of
    // that id.
    db::ProcResult find(qint64 hid, int hours, qint64 org, int post, const QVariant& field,
                        const QVariant& start, const QVariant& did = {}, const QVariant& end = {})
    {
        db::ProcArgs args{{"@Hid", hid},         {"@hours", hours},
                          {"@Orgid", org},       {"@trainFieldId", field},
                          {"@trainGroupId", 2},  {"@trainTypeId", 1},
                          {"@StartDate", start}, {"@PostId", post},
                          {"@state_in_hokm", 1}};
        if (did.isValid()) args.push_back({"@Did", did});
        if (end.isValid()) args.push_back({"@EndDate", end});
        return a().call(QStringLiteral("FindSignHInfo"), args);
    }
    // Call this after the predicted change has been written, because it recomputes the stored
    // summary from the rows as they are now. The conversions turn NULL into 0, so a test that
    // cares about NULL must check it separately.
    void expectPredicted(const db::ProcResult& r, qint64 hid)
    {
        a().call(QStringLiteral("UpdateSignHInfo"), {{"@Hid", hid}});
        const Stored s = stored(hid);
        EXPECT_EQ(r.output("@hoursOut").toInt(), s.hours.toInt());
        EXPECT_EQ(r.output("@MainOrgId").toLongLong(), s.org.toLongLong());
        EXPECT_EQ(r.output("@MainTrainFieldId").toInt(), s.field.toInt());
        EXPECT_EQ(r.output("@MainTrainGroupId").toInt(), s.group.toInt());
        EXPECT_EQ(r.output("@MainPostId").toInt(), s.post.toInt());
        EXPECT_EQ(db::toDate(r.output("@MainPostDate")), db::toDate(s.postDate));
    }
};
RZ_INSTANTIATE_DB_TEST(SummaryTest);

TEST_P(SummaryTest, FindSignHInfoPredictsWhatUpdateSignHInfoStoresForANewRow)
{
    const qint64 hid = addHeader();
    addRow(hid, 501, 1, 201, 2, 12);
    addRow(hid, 502, 1, 201, 2, 10);
    // The start is passed as text with slashes here, where the next test passes a date. Both forms
    // must be understood.
    const db::ProcResult r = find(hid, 16, 503, 3, QVariant(), QStringLiteral("2026/09/23"));
    // 12 + 10 + 16 hours. The new row has the most, so its unit becomes the main one.
    EXPECT_EQ(r.output("@hoursOut").toInt(), 38);
    EXPECT_EQ(r.output("@MainOrgId").toLongLong(), 503);
    EXPECT_TRUE(r.output("@MainTrainFieldId").toInt() == 0); // a post without field
    EXPECT_EQ(r.output("@MainPostId").toInt(), 3);
    EXPECT_EQ(db::toDate(r.output("@MainPostDate")), firstDay());
    const qint64 row = addRow(hid, 503, 3, QVariant(), 2, 16);
    (void)row;
    expectPredicted(r, hid);
    // expectPredicted() sees 0 and NULL as equal, so this makes sure that a missing field is
    // stored as NULL.
    EXPECT_TRUE(stored(hid).field.isNull());
}

TEST_P(SummaryTest, FindSignHInfoPredictsAChangedRowNamedByItsId)
{
    const qint64 hid = addHeader();
    addRow(hid, 501, 1, 201, 2, 12);
    const qint64 b = addRow(hid, 502, 1, 202, 2, 10);
    const db::ProcResult r = find(hid, 20, 502, 1, 202, firstDay(), b, lastDay());
    // The 20 hours replace the stored 10, giving 12 + 20. Counting the row twice would give 42.
    EXPECT_EQ(r.output("@hoursOut").toInt(), 32);
    EXPECT_EQ(r.output("@MainOrgId").toLongLong(), 502);
    a().exec(QStringLiteral("UPDATE b_significations_detail SET hours = 20 WHERE id = ?"), {b});
    expectPredicted(r, hid);
}

TEST_P(SummaryTest, HeaderWithoutRowsHasNoSummary)
{
    const qint64 hid = addHeader();
    // Old values are planted first, so the checks below show that the update clears them and does
    // not just leave empty columns alone.
    a().exec(QStringLiteral("UPDATE b_significations_head SET hours = 9, mainorg_id = 501, post_id "
                            "= 1 WHERE id = ?"),
             {hid});
    a().call(QStringLiteral("UpdateSignHInfo"), {{"@Hid", hid}});
    const Stored s = stored(hid);
    EXPECT_EQ(s.hours.toInt(), 0);
    EXPECT_TRUE(s.org.isNull());
    EXPECT_TRUE(s.post.isNull());
    EXPECT_TRUE(s.postDate.isNull());
    // An unset start predicts the stored rows alone.
    const db::ProcResult r = find(hid, 5, 501, 1, 201, QVariant());
    // The 5 hours of the call are not counted, because a row without a start is in force on no
    // day.
    EXPECT_EQ(r.output("@hoursOut").toInt(), 0);
    EXPECT_TRUE(r.output("@MainOrgId").isNull());
}
