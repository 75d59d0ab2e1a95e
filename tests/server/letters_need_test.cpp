/*
 * Tests how many hours of a teaching group a unit still needs once the other letter rows,
 * purchased services and the row's own hours are taken into account. Each case stores needs and
 * rows, then calls computeRowNeed or computeRowNeeds; the first test also sends the same CheckArgs
 * through SP_CheckRules, so that the computation and the check cannot drift apart. Later tests
 * compare two ways to one result: the sum with the listed rows, rows computed together with rows
 * computed alone, and memoised need lines with freshly read ones.
 */
#include "letters_fixture.h"
#include "server/common/lookup_memo.h"
#include "server/letters/sign_check.h"
#include "server/need/row_need.h"

#include <functional>

using namespace rztest;

class NeedTest : public LettersDbTest
{
public:
    // Adds a competing row under its own new header for person 9002, always in group 2, and
    // returns the row's id. The group is fixed even when the post is changed.
    qint64 other(int hours, int post = 1, const QVariant& field = 201, int tovra = 1,
                 qint64 org = 501, const QDate& start = firstDay(), const QDate& end = lastDay(),
                 int year = 6, int region = 1301)
    {
        return addRow(addHeader(9002, region, year), org, post, field, 2, hours, start, end, tovra);
    }
    // Purchased hours for unit 501, group 2, in region 1301 and year 6, the place of the default
    // CheckArgs row. A null post ties them to no post.
    void outsource(double hours, const QDate& start, const QDate& end, const QVariant& post = {})
    {
        a().exec(QStringLiteral(
                     "INSERT INTO b_outsources (region_id, year_id, org_id, train_group_id, "
                     "post_id, hours, start_date, end_date) VALUES (1301, 6, 501, 2, ?, ?, ?, ?)"),
                 {post, hours, start, end});
    }
    // Sets the month whose purchased services are taken off the need. The values are Jalali and
    // stored as text; the year may have four digits or two.
    void payroll(const char* year, const char* month)
    {
        a().exec(QStringLiteral(
                     "INSERT INTO al_parameters (paramname, paramvalue) VALUES ('PAYROLLYEAR', ?)"),
                 {QLatin1String(year)});
        a().exec(
            QStringLiteral(
                "INSERT INTO al_parameters (paramname, paramvalue) VALUES ('PAYROLLMONTH', ?)"),
            {QLatin1String(month)});
    }
};
RZ_INSTANTIATE_DB_TEST(NeedTest);

// One situation and its expected result. setUp stores the data and may change the arguments; need
// and assigned are expected from the computation, and refused from both the computation and the
// procedure.
struct NeedCase {
    const char* name;
    std::function<void(NeedTest&, rztest::CheckArgs&)> setUp;
    double need;
    double assigned;
    bool refused;
};

TEST_P(NeedTest, CheckRefusesExactlyWhatTakesTheNeedBelowZero)
{
    const QDate mid(2027, 1, 1);
    // Without a need nothing is refused, although the first case leaves 0 - 100 - 12 = -112 hours.
    const NeedCase cases[] = {
        {"no need", [](NeedTest& t, CheckArgs&) { t.other(100); }, 0, 100, false},
        {"need left",
         [](NeedTest& t, CheckArgs& c) {
             // 30 - 20 - 10 = 0: using up the need exactly is still allowed.
             t.addNeed(501, 2, 30);
             t.other(20);
             c.dHours = 10;
         },
         30, 20, false},
        {"need short",
         [](NeedTest& t, CheckArgs& c) {
             // One hour more than the case before: 30 - 20 - 11 = -1, so the row is refused.
             t.addNeed(501, 2, 30);
             t.other(20);
             c.dHours = 11;
         },
         30, 20, true},
        {"need below one hour does not concern the row",
         [](NeedTest& t, CheckArgs&) {
             // 0.5 - 20 - 12 is far below zero, yet a need under one hour refuses nothing.
             t.addNeed(501, 2, 0.5);
             t.other(20);
         },
         0.5, 20, false},
        {"status 17 counts nothing",
         [](NeedTest& t, CheckArgs& c) {
             t.addNeed(501, 2, 30);
             t.other(20, 1, 201, 17);
             c.dHours = 12;
         },
         30, 0, false},
        {"no field and no hours count 36",
         [](NeedTest& t, CheckArgs& c) {
             // The other row has field 0 and 0 hours and is counted as 36, which leaves 40 - 36 -
             // 8 = -4.
             t.addNeed(501, 2, 40);
             t.other(0, 1, 0);
             c.dHours = 8;
         },
         40, 36, true},
        {"other period",
         [mid](NeedTest& t, CheckArgs& c) {
             // The other row ends on 2026-12-31, the day before this one starts, so its 20 hours
             // do not count.
             t.addNeed(501, 2, 30);
             t.other(20, 1, 201, 1, 501, firstDay(), mid.addDays(-1));
             c.start = QStringLiteral("2027/01/01");
             c.dHours = 20;
         },
         30, 0, false},
        {"overlapping period",
         [mid](NeedTest& t, CheckArgs& c) {
             // Now the other row ends on the very day this one starts. Both ends belong to a
             // period, so the two overlap: 30 - 20 - 20 = -10.
             t.addNeed(501, 2, 30);
             t.other(20, 1, 201, 1, 501, firstDay(), mid);
             c.start = QStringLiteral("2027/01/01");
             c.dHours = 20;
         },
         30, 20, true},
        {"other unit",
         [](NeedTest& t, CheckArgs&) {
             t.addNeed(501, 2, 30);
             t.other(20, 1, 201, 1, 502);
         },
         30, 0, false},
        {"other year",
         [](NeedTest& t, CheckArgs&) {
             t.addNeed(501, 2, 30);
             t.other(20, 1, 201, 1, 501, firstDay(), lastDay(), 5);
         },
         30, 0, false},
        {"the row itself never counts",
         [](NeedTest& t, CheckArgs& c) {
             t.addNeed(501, 2, 30);
             // The stored row is checked against itself. Its id goes out as signId, its 20 hours
             // are left out, and 30 - 0 - 30 = 0 is allowed.
             c.signId = t.other(20);
             c.dHours = 30;
         },
         30, 0, false},
        {"purchased services of the payroll month",
         [](NeedTest& t, CheckArgs& c) {
             // The services end on the first day of the payroll month and still count, so they
             // lower the need: 30 - 5 = 25, and 25 - 20 - 8 = -3. Without them 2 hours would be
             // left.
             t.addNeed(501, 2, 30);
             t.other(20);
             t.payroll("1405", "7"); // 2026-09-23
             t.outsource(5, QDate(2026, 9, 1), QDate(2026, 9, 23));
             c.dHours = 8;
         },
         25, 20, true},
        {"purchased services of another month",
         [](NeedTest& t, CheckArgs& c) {
             // The month starts on 2026-10-23, after the services have ended, so the need stays at
             // 30 and 30 - 20 - 8 = 2.
             t.addNeed(501, 2, 30);
             t.other(20);
             t.payroll("05", "8"); // two digits: 1405/08/01
             t.outsource(5, QDate(2026, 9, 1), QDate(2026, 9, 30));
             c.dHours = 8;
         },
         30, 20, false},
        {"need of a post counts that post only",
         [](NeedTest& t, CheckArgs& c) {
             // The need names post 1 and the other row has post 3, so its hours are not set
             // against it.
             t.addNeed(501, 2, 30, 1);
             t.other(20, 3);
             c.dHours = 12;
         },
         30, 0, false},
        {"need of the unit counts every post",
         [](NeedTest& t, CheckArgs& c) {
             // The same other row counts here because the need names no post. It counts by its
             // stored group 2, although post 3 has a group of its own.
             t.addNeed(501, 2, 30);
             t.other(20, 3);
             c.dHours = 12;
         },
         30, 20, true},
        {"need of the region counts for its units",
         [](NeedTest& t, CheckArgs& c) {
             t.addNeed(QVariant(), 2, 30);
             t.other(20);
             c.dHours = 12;
         },
         30, 20, true},
        {"need of another region does not",
         [](NeedTest& t, CheckArgs&) {
             // The need belongs to region 1302 while unit 501 lies in 1301: the need is 0, and the
             // 20 assigned hours refuse nothing.
             t.addNeed(QVariant(), 2, 30, QVariant(), 1302);
             t.other(20);
         },
         0, 20, false},
        {"lump sum over the region",
         [](NeedTest& t, CheckArgs& c) {
             // With status 91 the other rows of the whole region count, not just those of the
             // unit: the 20 hours in unit 502 do, the 50 in region 1302 do not. 30 - 20 - 12 = -2.
             t.addNeed(QVariant(), 2, 30);
             t.other(20, 1, 201, 91, 502);
             t.other(50, 1, 201, 91, 503, firstDay(), lastDay(), 6, 1302); // another region
             c.tovra = 91;
             c.dHours = 12;
         },
         30, 20, true},
    };
    // All cases share one database, so what the previous case stored is removed first. Details go
    // before the headers they point to.
    for (const NeedCase& k : cases) {
        for (const char* t :
             {"b_need", "b_outsources", "b_significations_detail", "b_significations_head"})
            a().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        a().exec(QStringLiteral("DELETE FROM al_parameters WHERE paramname LIKE 'PAYROLL%'"));
        CheckArgs c;
        // The default for cases that do not set the hours themselves; setUp runs afterwards and
        // may overwrite it.
        c.dHours = 12;
        k.setUp(*this, c);

        const server::RowNeed need = server::computeRowNeed(a(), c.needInput());
        EXPECT_EQ(need.groupId, 2) << k.name;
        EXPECT_DOUBLE_EQ(need.need, k.need) << k.name;
        EXPECT_DOUBLE_EQ(need.assigned, k.assigned) << k.name;
        // The remainder is plain arithmetic even where nothing is refused, so it can be negative
        // while exceeded() is false.
        EXPECT_DOUBLE_EQ(need.remaining, k.need - k.assigned - c.dHours) << k.name;
        EXPECT_EQ(need.exceeded(), k.refused) << k.name;

        // No rule is stored in this test, so an error row can only come from the need, and one
        // such row means refused.
        const db::Rows rows = check(c);
        bool refused = false;
        for (int i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].integer("Type"), server::NeedExceeded) << k.name;
            refused = true;
        }
        EXPECT_EQ(refused, k.refused) << k.name;
    }
}

TEST_P(NeedTest, TeachingGroupComesFromThePostElseTheField)
{
    // Unit, dates and year stay unset: the group depends on post and field alone.
    server::RowNeedInput in;
    in.postId = 3; // head of school: group 53
    in.trainFieldId = 201;
    EXPECT_EQ(server::computeRowNeed(a(), in).groupId, 53);
    in.postId = 1; // a teacher's post has no group: the field's
    const server::RowNeed need = server::computeRowNeed(a(), in);
    EXPECT_EQ(need.groupId, 2);
    EXPECT_EQ(need.groupName, QStringLiteral("رياضي"));
    // Neither the post nor the field gives a group now, and the result is 0.
    in.trainFieldId = 0;
    EXPECT_EQ(server::computeRowNeed(a(), in).groupId, 0);
}

TEST_P(NeedTest, OtherRowsAreListedWithTheirPersons)
{
    addNeed(501, 2, 30);
    const qint64 shown = other(20);
    other(5, 1, 201, 17); // status 17 is left out
    server::RowNeedInput in;
    in.orgId = 501;
    in.postId = 1;
    in.trainFieldId = 201;
    in.startDate = firstDay();
    in.endDate = lastDay();
    in.yearId = 6;
    // The last argument asks for the other rows themselves and not only for their sum.
    const server::RowNeed need = server::computeRowNeed(a(), in, true);
    ASSERT_EQ(need.otherRows.size(), 1);
    EXPECT_EQ(need.otherRows[0].integer("id"), shown);
    EXPECT_EQ(need.otherRows[0].integer("personnel_id"), 9002);
    EXPECT_EQ(need.otherRows[0].text("p_name"), QStringLiteral("زهرا كريمي"));
}

TEST_P(NeedTest, AssignedHoursAreThoseOfTheListedOtherRows)
{
    // Periods around the row's, stored in every form the columns may hold; the hours are
    // powers of two, so the sum tells which rows counted.
    const QDate s(2026, 10, 1), e(2027, 3, 1);
    struct Period {
        QVariant start, end;
    };
    // The row at position i gets 1 << i hours. Positions 0, 1, 2, 5, 6, 9, 10 and 12 count
    // everywhere: 1 + 2 + 4 + 32 + 64 + 512 + 1024 + 4096 = 5735. Position 7 drops out because it
    // starts at eight on the last day, after the midnight that stands for that day, and position
    // 11 because it has neither start nor end.
    QList<Period> periods = {
        {s, e},
        {firstDay(), s},             // ends on the row's first day
        {e, lastDay()},              // starts on its last day
        {firstDay(), s.addDays(-1)}, // ends the day before
        {e.addDays(1), lastDay()},   // starts the day after
        {s.addDays(10), e.addDays(-10)},
        {firstDay(), lastDay()},
        {QDateTime(e, QTime(8, 0)), lastDay()}, // starts in the morning of the last day
        {firstDay(), QDateTime(s.addDays(-1), QTime(23, 59, 59))},
        {QVariant(), s.addDays(5)}, // no start
        {s.addDays(5), QVariant()}, // no end
        {QVariant(), QVariant()},
        {e.addDays(-5), s.addDays(5)}, // the wrong way round
    };
    // SQLite keeps texts and numbers in these columns as they come, so there the forms are tested
    // too. They take positions 13 to 16 and all count: 8192 + 16384 + 32768 + 65536 = 122880, and
    // 5735 + 122880 = 128615.
    const bool sqlite = !a().dialect().isPostgres();
    if (sqlite) {
        periods << Period{QStringLiteral("2026-10-01"), QStringLiteral("2027-01-01")}
                << Period{QStringLiteral("2027-03-01 00:00:00"), lastDay()}
                << Period{20261001, QStringLiteral("2027-01-01T00:00:00.000")}
                << Period{QStringLiteral("2026-10-05T00:00:00.000"), 20270101};
    }
    addNeed(501, 2, 1000);
    QList<qint64> ids;
    for (int i = 0; i < periods.size(); ++i) {
        // The row is stored with the default period first; the updates below then replace its
        // start and end.
        const qint64 id = other(1 << i);
        ids << id;
        // Stored as given, not through the date binding.
        for (const auto& [column, value] :
             {std::pair{"start_date", periods[i].start}, std::pair{"end_date", periods[i].end}}) {
            // A date is turned into a date-time at midnight, which keeps it clear of the
            // conversion that bound dates go through.
            QVariant v = value;
            if (v.typeId() == QMetaType::QDate) v = QDateTime(v.toDate(), QTime(0, 0));
            a().exec(QStringLiteral("UPDATE b_significations_detail SET %1 = ? WHERE id = ?")
                         .arg(QLatin1String(column)),
                     {v, id});
        }
    }
    // Computes the need for a period and expects the assigned hours to equal the sum over the
    // listed rows, then returns them. self is the id of the row to leave out; 0 leaves out none.
    const auto check = [&](const QDate& from, const QDate& to, qint64 self) {
        server::RowNeedInput in;
        in.rowId = self;
        in.orgId = 501;
        in.postId = 1;
        in.trainFieldId = 201;
        in.startDate = from;
        in.endDate = to;
        in.yearId = 6;
        const server::RowNeed need = server::computeRowNeed(a(), in, true);
        double listed = 0;
        for (int i = 0; i < need.otherRows.size(); ++i)
            listed += double(need.otherRows[i].integer("hours"));
        EXPECT_DOUBLE_EQ(need.assigned, listed) << qPrintable(from.toString(Qt::ISODate)) << " "
                                                << qPrintable(to.toString(Qt::ISODate));
        return need.assigned;
    };
    // Counted: the same period, both that touch it, the inner one, the whole year, those
    // without start or end that meet it, the one the wrong way round; on SQLite also the texts
    // without time or with a blank, and the numbers (below every text).
    EXPECT_DOUBLE_EQ(check(s, e, 0), sqlite ? 128615 : 5735);
    // Leaving out the first row takes away its single hour and nothing else.
    EXPECT_DOUBLE_EQ(check(s, e, ids[0]), sqlite ? 128614 : 5734);
    // For these periods only the agreement of sum and list is tested: a single day, a period whose
    // end comes before its start, and the whole year without the row that spans it.
    check(s, s, 0);
    check(e, s, 0);
    check(firstDay(), lastDay(), ids[6]);
}

TEST_P(NeedTest, UnitRowsMemoStartingAfreshKeepsTheKeysOfTheLoad)
{
    for (int i = 0; i < 3; ++i)
        other(1, 1, 201, 1, 501); // unit 501, group 2
    for (int i = 0; i < 3; ++i)
        other(1, 1, 201, 1, 502);
    const server::UnitRowsMemo::Key first{501, 2, 6}, second{502, 2, 6};
    // The bound counts rows: the three of one unit fit within 4, the six of both units do not.
    server::UnitRowsMemo memo(4);
    memo.load(a(), {first});
    // An assertion, not an expectation, because the next line follows the pointer.
    ASSERT_NE(memo.rows(first), nullptr);
    EXPECT_EQ(memo.rows(first)->size(), 3u);
    // The second unit's rows pass the bound: the memo starts afresh, yet keeps what this load
    // asks for, the first unit's rows too.
    memo.load(a(), {first, second});
    ASSERT_NE(memo.rows(first), nullptr);
    ASSERT_NE(memo.rows(second), nullptr);
    EXPECT_EQ(memo.rows(first)->size(), 3u);
    EXPECT_EQ(memo.rows(second)->size(), 3u);
}

// Rows computed together find each row's teaching group (the post's, else the field's, else
// none) and region (the unit's, else the row's) as a row computed alone does.
TEST_P(NeedTest, RowsComputedTogetherFindTheGroupOfEachAsAlone)
{
    // Needs at three levels, each with its own hours, so a sum shows which of them were found:
    // units 501 and 503, region 1301 and region 1302.
    addNeed(501, 2, 30);
    addNeed(501, 1, 20);
    addNeed(503, 2, 9);
    addNeed(QVariant(), 2, 7);
    addNeed(QVariant(), 3, 5, {}, 1302);
    struct Case {
        qint64 org;
        int post, field;
    };
    const Case cases[] = {
        {501, 1, 201},    // a post without a group: the field's
        {501, 2, 201},    // the post's group
        {501, 1, 9999},   // no field, no group
        {503, 1, 201},    // a unit of another region
        {503, 3, 0},      // the post's group, no field
        {9999, 1, 201},   // a unit not on the register: the row's region
        {501, 9999, 101}, // a post not on the register: the field's group
        {501, 1, 201},    // the same as the first
        {502, 0, 0},      // neither
    };
    QList<server::RowNeedInput> rows;
    for (const Case& c : cases) {
        server::RowNeedInput in;
        in.orgId = c.org;
        in.postId = c.post;
        in.trainFieldId = c.field;
        in.startDate = firstDay();
        in.endDate = lastDay();
        in.hours = 4;
        in.yearId = 6;
        // Matters only for the unit that is not on the register; the other rows take the region of
        // their unit.
        in.regionId = 1301;
        rows << in;
    }
    const QList<server::RowNeed> together = server::computeRowNeeds(a(), rows);
    ASSERT_EQ(together.size(), rows.size());
    QList<int> groups;
    for (int i = 0; i < rows.size(); ++i) {
        // A list of one row is the yardstick for the same row in the larger list.
        const server::RowNeed alone = server::computeRowNeeds(a(), {rows[i]}).first();
        EXPECT_EQ(together[i].groupId, alone.groupId) << i;
        EXPECT_EQ(together[i].groupName, alone.groupName) << i;
        EXPECT_DOUBLE_EQ(together[i].need, alone.need) << i;
        EXPECT_DOUBLE_EQ(together[i].remaining, alone.remaining) << i;
        EXPECT_EQ(together[i].needLines.size(), alone.needLines.size()) << i;
        groups << together[i].groupId;
    }
    EXPECT_EQ(groups, (QList<int>{2, 1, 0, 2, 53, 2, 1, 2, 0}));
    // Unit 501 has 30 hours for group 2 and its region adds 7, which makes 37. Row 1 is in group
    // 1, for which only the unit's 20 exist. Row 3 gets just the 9 of unit 503, since the 7 belong
    // to region 1301 and not to 1302.
    EXPECT_DOUBLE_EQ(together[0].need, 37);
    EXPECT_DOUBLE_EQ(together[1].need, 20);
    EXPECT_DOUBLE_EQ(together[3].need, 9);
}

TEST_P(NeedTest, NeedLinesKeptForARunAreThoseReadAlone)
{
    addNeed(501, 2, 30);
    addNeed(501, 2, 4, 1);     // of post 1 only: the unit's need names posts
    addNeed(QVariant(), 2, 7); // the region's
    addNeed(502, 2, 12);
    // Rows of two units and two posts, each key more than once, some twice in one call.
    QList<server::RowNeedInput> rows;
    for (const auto& [org, post] : {std::pair{501, 1}, {501, 2}, {502, 1}, {501, 1}, {502, 2}}) {
        server::RowNeedInput in;
        in.orgId = org;
        in.postId = post;
        in.trainFieldId = 201;
        in.startDate = firstDay();
        in.endDate = lastDay();
        in.yearId = 6;
        in.regionId = 1301;
        rows << in;
    }
    // Computed without a memo, this is what every later call is measured against.
    const QList<server::RowNeed> alone = server::computeRowNeeds(a(), rows);
    ASSERT_EQ(alone.size(), rows.size());
    // Row 0 gets 30 for the unit, 4 for post 1 and 7 from the region, 41 in all. Row 2 gets 12 + 7
    // = 19, and as no need of unit 502 names a post, it is marked unitWide.
    EXPECT_DOUBLE_EQ(alone[0].need, 41);
    EXPECT_FALSE(alone[0].unitWide);
    EXPECT_DOUBLE_EQ(alone[2].need, 19);
    EXPECT_TRUE(alone[2].unitWide);
    // The large bound lets later rounds use lines kept from earlier ones; the small one forces the
    // memo to drop keys between calls.
    for (const qsizetype bound : {qsizetype(1000), qsizetype(2)}) {
        server::LookupMemo memo;
        memo.needLines().maxKeys = bound; // 2: the memo starts afresh at every call
        for (int round = 0; round < 3; ++round) {
            // each call takes the rows from another place on
            QList<server::RowNeedInput> turned = rows.mid(round) + rows.mid(0, round);
            const QList<server::RowNeed> kept = server::computeRowNeeds(a(), turned, &memo);
            for (int i = 0; i < turned.size(); ++i) {
                // Undoes the turning: in round 2 the list starts at row 2, so place 4 holds row (4
                // + 2) % 5 = 1.
                const server::RowNeed& want = alone[(i + round) % rows.size()];
                EXPECT_DOUBLE_EQ(kept[i].need, want.need) << bound << " " << round << " " << i;
                EXPECT_EQ(kept[i].unitWide, want.unitWide) << bound << " " << round << " " << i;
                // Stops the test before the loop below indexes lines that are not there.
                ASSERT_EQ(kept[i].needLines.size(), want.needLines.size());
                for (int l = 0; l < want.needLines.size(); ++l) {
                    EXPECT_DOUBLE_EQ(kept[i].needLines[l].hours, want.needLines[l].hours);
                    EXPECT_EQ(kept[i].needLines[l].regionLevel, want.needLines[l].regionLevel);
                }
            }
        }
    }
}
