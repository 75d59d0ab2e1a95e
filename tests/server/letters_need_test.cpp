#include "letters_fixture.h"
#include "server/row_need.h"
#include "server/sign_check.h"

#include <functional>

using namespace rztest;

class NeedTest : public LettersDbTest
{
public:
    qint64 other(int hours, int post = 1, const QVariant& field = 201, int tovra = 1,
                 qint64 org = 501, const QDate& start = firstDay(), const QDate& end = lastDay(),
                 int year = 6, int region = 1301)
    {
        return addRow(addHeader(9002, region, year), org, post, field, 2, hours, start, end, tovra);
    }
    void outsource(double hours, const QDate& start, const QDate& end, const QVariant& post = {})
    {
        a().exec(QStringLiteral(
                     "INSERT INTO b_outsources (region_id, year_id, org_id, train_group_id, "
                     "post_id, hours, start_date, end_date) VALUES (1301, 6, 501, 2, ?, ?, ?, ?)"),
                 {post, hours, start, end});
    }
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
    const NeedCase cases[] = {
        {"no need", [](NeedTest& t, CheckArgs&) { t.other(100); }, 0, 100, false},
        {"need left",
         [](NeedTest& t, CheckArgs& c) {
             t.addNeed(501, 2, 30);
             t.other(20);
             c.dHours = 10;
         },
         30, 20, false},
        {"need short",
         [](NeedTest& t, CheckArgs& c) {
             t.addNeed(501, 2, 30);
             t.other(20);
             c.dHours = 11;
         },
         30, 20, true},
        {"need below one hour does not concern the row",
         [](NeedTest& t, CheckArgs&) {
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
             t.addNeed(501, 2, 40);
             t.other(0, 1, 0);
             c.dHours = 8;
         },
         40, 36, true},
        {"other period",
         [mid](NeedTest& t, CheckArgs& c) {
             t.addNeed(501, 2, 30);
             t.other(20, 1, 201, 1, 501, firstDay(), mid.addDays(-1));
             c.start = QStringLiteral("2027/01/01");
             c.dHours = 20;
         },
         30, 0, false},
        {"overlapping period",
         [mid](NeedTest& t, CheckArgs& c) {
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
             c.signId = t.other(20);
             c.dHours = 30;
         },
         30, 0, false},
        {"purchased services of the payroll month",
         [](NeedTest& t, CheckArgs& c) {
             t.addNeed(501, 2, 30);
             t.other(20);
             t.payroll("1405", "7"); // 2026-09-23
             t.outsource(5, QDate(2026, 9, 1), QDate(2026, 9, 23));
             c.dHours = 8;
         },
         25, 20, true},
        {"purchased services of another month",
         [](NeedTest& t, CheckArgs& c) {
             t.addNeed(501, 2, 30);
             t.other(20);
             t.payroll("05", "8"); // two digits: 1405/08/01
             t.outsource(5, QDate(2026, 9, 1), QDate(2026, 9, 30));
             c.dHours = 8;
         },
         30, 20, false},
        {"need of a post counts that post only",
         [](NeedTest& t, CheckArgs& c) {
             t.addNeed(501, 2, 30, 1);
             t.other(20, 3);
             c.dHours = 12;
         },
         30, 0, false},
        {"need of the unit counts every post",
         [](NeedTest& t, CheckArgs& c) {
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
             t.addNeed(QVariant(), 2, 30, QVariant(), 1302);
             t.other(20);
         },
         0, 20, false},
        {"lump sum over the region",
         [](NeedTest& t, CheckArgs& c) {
             t.addNeed(QVariant(), 2, 30);
             t.other(20, 1, 201, 91, 502);
             t.other(50, 1, 201, 91, 503, firstDay(), lastDay(), 6, 1302); // another region
             c.tovra = 91;
             c.dHours = 12;
         },
         30, 20, true},
    };
    for (const NeedCase& k : cases) {
        for (const char* t :
             {"b_need", "b_outsources", "b_significations_detail", "b_significations_head"})
            a().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        a().exec(QStringLiteral("DELETE FROM al_parameters WHERE paramname LIKE 'PAYROLL%'"));
        CheckArgs c;
        c.dHours = 12;
        k.setUp(*this, c);

        const server::RowNeed need = server::computeRowNeed(a(), c.needInput());
        EXPECT_EQ(need.groupId, 2) << k.name;
        EXPECT_DOUBLE_EQ(need.need, k.need) << k.name;
        EXPECT_DOUBLE_EQ(need.assigned, k.assigned) << k.name;
        EXPECT_DOUBLE_EQ(need.remaining, k.need - k.assigned - c.dHours) << k.name;
        EXPECT_EQ(need.exceeded(), k.refused) << k.name;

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
    server::RowNeedInput in;
    in.postId = 3; // head of school: group 53
    in.trainFieldId = 201;
    EXPECT_EQ(server::computeRowNeed(a(), in).groupId, 53);
    in.postId = 1; // a teacher's post has no group: the field's
    const server::RowNeed need = server::computeRowNeed(a(), in);
    EXPECT_EQ(need.groupId, 2);
    EXPECT_EQ(need.groupName, QStringLiteral("رياضي"));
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
    const server::RowNeed need = server::computeRowNeed(a(), in, true);
    ASSERT_EQ(need.otherRows.size(), 1);
    EXPECT_EQ(need.otherRows[0].integer("id"), shown);
    EXPECT_EQ(need.otherRows[0].integer("personnel_id"), 9002);
    EXPECT_EQ(need.otherRows[0].text("p_name"), QStringLiteral("زهرا كريمي"));
}
