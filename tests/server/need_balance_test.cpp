/*
 * Runs the hours balance against a test database and compares the rows it leaves in b_balance with
 * figures worked out by hand. The table-driven balance tests empty the tables, add need lines,
 * letter rows and purchased hours, call server::computeBalance for region 1301 and year 6, and
 * read the result back. Later tests hold the balance against server::computeRowNeed, run it
 * through ComputeBalanceSP, and check the default criterion date. Letter rows must be confirmed
 * and in force on the criterion day to count.
 */
#include "db/db_error.h"
#include "letters_fixture.h"
#include "server/common/school_year.h"
#include "server/need/need_balance.h"
#include "server/need/row_need.h"

#include <functional>

using namespace rztest;

namespace
{

// One balance row: unit (0 for the region), need, bound, unbound, purchased, deviation.
struct Figures {
    qint64 org;
    double need, bound, unbound, bought, deviation;
    bool operator==(const Figures&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Figures;
// without it a failed comparison would print raw bytes.
void PrintTo(const Figures& f, std::ostream* os)
{
    *os << "{org " << f.org << ", need " << f.need << ", bound " << f.bound << ", unbound "
        << f.unbound << ", bought " << f.bought << ", deviation " << f.deviation << "}";
}

} // namespace

// The members are public, and a() is re-exported as public, because the set-up lambdas of the
// cases reach them through a BalanceTest reference; protected access from a test body would be
// refused for such a reference.
class BalanceTest : public LettersDbTest
{
public:
    using LettersDbTest::a;
    void SetUp() override
    {
        LettersDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        param("THISYEAR", "6");
    }
    void param(const char* name, const char* value)
    {
        // Deleting first lets a test set the same name again; a second value replaces the first
        // and leaves one row.
        a().exec(QStringLiteral("DELETE FROM al_parameters WHERE paramname = ?"),
                 {QLatin1String(name)});
        a().exec(QStringLiteral("INSERT INTO al_parameters (paramname, paramvalue) VALUES (?, ?)"),
                 {QLatin1String(name), QLatin1String(value)});
    }
    // A confirmed row of person 9002 in unit 501, group 2.
    qint64 letter(int hours, int type = 1, const QDate& start = firstDay(),
                  const QDate& end = lastDay(), int tovra = 1, bool confirmed = true,
                  const QVariant& field = 201)
    {
        // addRow takes no hour type, so the type is written afterwards by id. Type 1 ends up in
        // the bound hours and type 2 in the unbound ones.
        const qint64 id =
            addRow(addHeader(9002), 501, 1, field, 2, hours, start, end, tovra, confirmed);
        a().exec(
            QStringLiteral("UPDATE b_significations_detail SET train_type_id = ? WHERE id = ?"),
            {type, id});
        return id;
    }
    void outsource(double hours, const QDate& start = firstDay(), const QDate& end = lastDay())
    {
        a().exec(
            QStringLiteral("INSERT INTO b_outsources (region_id, year_id, org_id, train_group_id, "
                           "hours, start_date, end_date) VALUES (1301, 6, 501, 2, ?, ?, ?)"),
            {hours, start, end});
    }
    QList<Figures> balance()
    {
        // A null unit is read as 0 and sorted on that value, so the region's own row comes before
        // those of the units and the expected lists can be written in a fixed order.
        const db::Rows r = a().query(QStringLiteral(
            "SELECT COALESCE(org_id, 0), reqhrscount, curhrscountbound, curhrscountunbound, "
            "curoutsource, rejectempty, sumcurhrscount FROM b_balance WHERE region_id = 1301 AND "
            "year_id = 6 AND train_group_id = 2 ORDER BY COALESCE(org_id, 0)"));
        QList<Figures> out;
        for (const QVariantList& v : r.values) {
            EXPECT_DOUBLE_EQ(v.at(6).toDouble(),
                             v.at(2).toDouble() + v.at(3).toDouble() + v.at(4).toDouble());
            out << Figures{v.at(0).toLongLong(), v.at(1).toDouble(), v.at(2).toDouble(),
                           v.at(3).toDouble(),   v.at(4).toDouble(), v.at(5).toDouble()};
        }
        return out;
    }
    void clear()
    {
        for (const char* t : {"b_need", "b_balance", "b_outsources", "b_significations_detail",
                              "b_significations_head"})
            a().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
    }
    static QDate day() { return QDate(2026, 10, 23); } // 1405/08/01
};
RZ_INSTANTIATE_DB_TEST(BalanceTest);

TEST_P(BalanceTest, FiguresOfNeedLettersAndPurchasedHours)
{
    const QDate early(2026, 9, 23), beforeDay(2026, 10, 22);
    struct Case {
        const char* name;
        std::function<void(BalanceTest&)> setUp;
        QList<Figures> expected;
    };
    const Case cases[] = {
        {"need without letters",
         [](BalanceTest& t) { t.addNeed(501, 2, 30); },
         {{501, 30, 0, 0, 0, 30}}},
        {"confirmed hours within and beyond the load",
         [](BalanceTest& t) {
             // Type 1 gives 20 bound hours, type 2 gives 6 unbound ones, and 30 - 20 - 6 leaves a
             // deviation of 4.
             t.addNeed(501, 2, 30);
             t.letter(20, 1);
             t.letter(6, 2);
         },
         {{501, 30, 20, 6, 0, 4}}},
        {"unconfirmed rows do not count",
         [](BalanceTest& t) {
             t.addNeed(501, 2, 30);
             t.letter(20, 1, firstDay(), lastDay(), 1, false);
         },
         {{501, 30, 0, 0, 0, 30}}},
        {"a row ended before the day does not count",
         [&](BalanceTest& t) {
             t.addNeed(501, 2, 30);
             t.letter(20, 1, early, beforeDay);
         },
         {{501, 30, 0, 0, 0, 30}}},
        {"status 17 and a row without field and hours",
         [](BalanceTest& t) {
             // The 20 hours of status 17 are left out, while the row with neither field nor hours
             // counts as 36 unbound hours: 40 - 36 = 4.
             t.addNeed(501, 2, 40);
             t.letter(20, 1, firstDay(), lastDay(), 17);
             t.letter(0, 2, firstDay(), lastDay(), 1, true, QVariant());
         },
         {{501, 40, 0, 36, 0, 4}}},
        {"purchased hours in force on the day",
         [&](BalanceTest& t) {
             t.addNeed(501, 2, 30);
             t.letter(20);
             t.outsource(5);
         },
         {{501, 30, 20, 0, 5, 5}}},
        // One row per year, unit and group: the ended row is a case of its own.
        {"purchased hours ended before the day",
         [&](BalanceTest& t) {
             t.addNeed(501, 2, 30);
             t.letter(20);
             t.outsource(7, early, beforeDay);
         },
         {{501, 30, 20, 0, 0, 10}}},
        {"confirmed hours without need",
         [](BalanceTest& t) { t.letter(24); },
         {{501, 0, 24, 0, 0, -24}}},
        {"region-level line gives a row without unit",
         [](BalanceTest& t) {
             // The region's line is kept apart and not spread over its units: the row without unit
             // shows 12, and unit 501 shows 30 - 10 = 20.
             t.addNeed(QVariant(), 2, 12);
             t.addNeed(501, 2, 30);
             t.letter(10);
         },
         {{0, 12, 0, 0, 0, 12}, {501, 30, 10, 0, 0, 20}}},
        {"need of another region or year stays out",
         [](BalanceTest& t) {
             t.addNeed(503, 2, 30, {}, 1302);
             t.addNeed(501, 2, 30, {}, 1301, 7);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        c.setUp(*this);
        server::computeBalance(a(), 1301, 6, day(), false);
        EXPECT_EQ(balance(), c.expected);
    }
}

// Every key of the region: unit (0 for the region), post (0 for none), letter group, need,
// bound, unbound and purchased hours.
struct KeyFigures {
    qint64 org;
    int post, grp;
    double need, bound, unbound, bought;
    bool operator==(const KeyFigures&) const = default;
};

void PrintTo(const KeyFigures& f, std::ostream* os)
{
    *os << "{org " << f.org << ", post " << f.post << ", grp " << f.grp << ", need " << f.need
        << ", bound " << f.bound << ", unbound " << f.unbound << ", bought " << f.bought << "}";
}

TEST_P(BalanceTest, KeysOfRowsAcrossRegionsPostsAndLetterGroups)
{
    // A confirmed row in force on the day: header region, unit, post, hours, status, hour type,
    // letter group (null stays null) and field.
    const auto row = [](BalanceTest& t, int region, qint64 org, int post, int hours, int tovra = 1,
                        int type = 1, const QVariant& grp = 0, const QVariant& field = 201) {
        const qint64 id = t.addRow(t.addHeader(9001, region), org, post, field, 2, hours,
                                   firstDay(), lastDay(), tovra, true);
        t.a().exec(QStringLiteral("UPDATE b_significations_detail SET train_type_id = ?, grp = ? "
                                  "WHERE id = ?"),
                   {type, grp, id});
        return id;
    };
    const auto bought = [](BalanceTest& t, qint64 org, const QVariant& post, double hours) {
        t.a().exec(QStringLiteral("INSERT INTO b_outsources (region_id, year_id, org_id, "
                                  "train_group_id, post_id, hours, start_date, end_date) VALUES "
                                  "(1301, 6, ?, 2, ?, ?, ?, ?)"),
                   {org, post, hours, firstDay(), lastDay()});
    };
    struct Case {
        const char* name;
        std::function<void(BalanceTest&)> setUp;
        QList<KeyFigures> expected;
    };
    const Case cases[] = {
        {"lump-sum rows count for the region of their header",
         [&](BalanceTest& t) {
             // Unit 503 belongs to region 1302, yet its 8 hours with status 10 land in the row
             // without unit of region 1301, the header's region. The 6 hours with status 91 follow
             // their header to region 1302 and are not seen here.
             row(t, 1301, 503, 1, 8, 10);
             row(t, 1302, 501, 1, 6, 91);
         },
         {{0, 0, 0, 0, 8, 0, 0}}},
        {"rows count at their unit's region, rows of an unknown unit at their header's",
         [&](BalanceTest& t) {
             // With status 1 the unit decides: 501 lies in region 1301, so its 10 hours count
             // despite the other header, and the 7 hours of 503 do not. Units 999 and 998 are
             // unknown, so the header decides: 4 hours count and 3 do not.
             row(t, 1302, 501, 1, 10);
             row(t, 1301, 503, 1, 7);
             row(t, 1301, 999, 1, 4);
             row(t, 1302, 998, 1, 3);
         },
         {{501, 0, 0, 0, 10, 0, 0}, {999, 0, 0, 0, 4, 0, 0}}},
        {"a line naming a post takes the post's rows and purchased hours, others go to the group",
         [&](BalanceTest& t) {
             // Post 1 has a line of its own and takes the 8 hours and the 4 purchased ones,
             // leaving 20 - 8 - 4 = 8. No line names post 2, so its 5 hours go to the line without
             // post. The 3 lump-sum hours reach post 1 at region level but keep letter group 0,
             // apart from the region's line in group 1.
             t.addNeed(501, 2, 20, 1);
             t.addNeed(501, 2, 10);
             t.addNeed(QVariant(), 2, 6, 1);
             row(t, 1301, 501, 1, 8, 1, 1, QVariant());
             row(t, 1301, 501, 2, 5);
             row(t, 1301, 503, 1, 3, 92);
             bought(t, 501, 1, 4);
         },
         {{0, 1, 0, 0, 3, 0, 0},
          {0, 1, 1, 6, 0, 0, 0},
          {501, 0, 1, 10, 5, 0, 0},
          {501, 1, 1, 20, 8, 0, 4}}},
        {"a row's letter group is its own, else its unit's first line's",
         [&](BalanceTest& t) {
             // addNeed writes letter group 1, and the second line has group 4. The 6 hours keep
             // their own group 3. Groups 0 and null both mean none given, so the 7 bound and 2
             // unbound hours fall to group 1 of the first line. Unit 502 has no line, so its 9
             // hours stay in group 0.
             t.addNeed(501, 2, 30);
             t.a().exec(QStringLiteral("INSERT INTO b_need (region_id, org_id, train_group_id, "
                                       "year_id, grp, hours) VALUES (1301, 501, 2, 6, 4, 5)"));
             row(t, 1301, 501, 1, 6, 1, 1, 3);
             row(t, 1301, 501, 1, 7, 1, 1, 0);
             row(t, 1301, 501, 1, 2, 1, 2, QVariant());
             row(t, 1301, 502, 1, 9);
         },
         {{501, 0, 1, 30, 7, 2, 0},
          {501, 0, 3, 0, 6, 0, 0},
          {501, 0, 4, 5, 0, 0, 0},
          {502, 0, 0, 0, 9, 0, 0}}},
        {"rows of several statuses and hour types share their key; purchased hours alone",
         [&](BalanceTest& t) {
             row(t, 1301, 501, 1, 4);
             // The inner call adds the row first and hands its id to the update that blanks the
             // status. A null status counts like status 1 here: 4 + 5 = 9 bound hours.
             t.a().exec(QStringLiteral("UPDATE b_significations_detail SET status_in_tovra = NULL "
                                       "WHERE id = ?"),
                        {row(t, 1301, 501, 1, 5)});
             row(t, 1301, 501, 1, 3, 1, 2);
             // No hours and no field count as 36, so with the 3 hours above the unbound total is
             // 39.
             row(t, 1301, 501, 1, 0, 1, 2, 0, QVariant());
             bought(t, 502, QVariant(), 4);
         },
         {{501, 0, 0, 0, 9, 39, 0}, {502, 0, 0, 0, 0, 0, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        c.setUp(*this);
        server::computeBalance(a(), 1301, 6, day(), false);
        const db::Rows r = a().query(QStringLiteral(
            "SELECT COALESCE(org_id, 0), COALESCE(post_id, 0), grp, reqhrscount, "
            "curhrscountbound, curhrscountunbound, curoutsource, rejectempty FROM b_balance "
            "WHERE region_id = 1301 AND year_id = 6 ORDER BY 1, 2, 3"));
        QList<KeyFigures> got;
        for (const QVariantList& v : r.values) {
            got << KeyFigures{v.at(0).toLongLong(), v.at(1).toInt(),    v.at(2).toInt(),
                              v.at(3).toDouble(),   v.at(4).toDouble(), v.at(5).toDouble(),
                              v.at(6).toDouble()};
            // The deviation is checked from the row's own figures, which is why KeyFigures has no
            // field for it.
            EXPECT_DOUBLE_EQ(v.at(7).toDouble(), v.at(3).toDouble() - v.at(4).toDouble() -
                                                     v.at(5).toDouble() - v.at(6).toDouble());
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST_P(BalanceTest, DeviationEqualsTheRowNeedRemainderOfAZeroHourRow)
{
    param("PAYROLLYEAR", "1405");
    param("PAYROLLMONTH", "8");
    addNeed(501, 2, 30);
    addNeed(501, 2, 14);
    letter(12, 1);
    letter(8, 2);
    letter(0, 1, firstDay(), lastDay(), 1, true, QVariant());
    letter(9, 1, firstDay(), QDate(2026, 10, 1));
    // A row that starts and ends on the criterion day itself still counts, so both ends of the
    // period are inclusive.
    letter(5, 3, day(), day());
    outsource(3);
    server::computeBalance(a(), 1301, 6, day(), false);
    double deviation = 0;
    for (const Figures& f : balance())
        deviation += f.deviation;

    // The row asked about covers the criterion day alone and is given no hours, so nothing of its
    // own lowers the remainder.
    server::RowNeedInput row;
    row.orgId = 501;
    row.postId = 1;
    row.trainFieldId = 201;
    row.startDate = day();
    row.endDate = day();
    row.statusInTovra = 1;
    row.yearId = 6;
    row.regionId = 1301;
    EXPECT_DOUBLE_EQ(deviation, server::computeRowNeed(a(), row).remaining);
    // The need is 30 + 14 = 44; the row without field and hours weighs 36, and the sum comes to
    // -20: more is covered than needed.
    EXPECT_DOUBLE_EQ(deviation, 44 - 12 - 8 - 36 - 5 - 3);
}

TEST_P(BalanceTest, ProcedureReplacesTheRegionYearAndClearsTheChangeMarkInTheNeedRun)
{
    addNeed(501, 2, 30);
    addNeed(502, 2, 10);
    addNeed(503, 2, 10, {}, 1302);
    a().exec(QStringLiteral("INSERT INTO al_parameter_details (paramname_detail, "
                            "paramvalue_detail, region_id, year_id) VALUES "
                            "('CHANGEORGDETAILS', '1', 1301, 6)"));
    const auto count = [&](int region) {
        return a()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM b_balance WHERE region_id = ?"), {region})
            .toInt();
    };
    const auto mark = [&] {
        return a()
            .scalar(QStringLiteral("SELECT paramvalue_detail FROM al_parameter_details "
                                   "WHERE paramname_detail = 'CHANGEORGDETAILS'"))
            .toString();
    };
    // With @deleteinsert 0 the run takes the date it is given and leaves the change mark at '1'.
    const db::ProcArgs form{{"@deleteinsert", 0},
                            {"@st_work", 1},
                            {"@PAYROLLMONTH_Input", "1405/08/01"},
                            {"@ThisRegion_Multi", 1301}};
    // Run twice on purpose: the second run must replace the rows of the first, so region 1301
    // still has 2 rows and not 4.
    a().call(QStringLiteral("ComputeBalanceSP"), form);
    a().call(QStringLiteral("ComputeBalanceSP"), form);
    EXPECT_EQ(count(1301), 2);
    EXPECT_EQ(count(1302), 0);
    EXPECT_EQ(mark(), QStringLiteral("1"));
    EXPECT_EQ(db::toDate(a().scalar(QStringLiteral("SELECT MAX(criterion_date) FROM b_balance"))),
              day());

    // The need run passes defaults: the criterion date is the default one.
    param("PAYROLLMONTH", "7");
    // With no date passed, month 7 of school year 6 gives 1405/07/01, which is firstDay().
    // @deleteinsert 1 also sets the mark to '0'.
    a().call(QStringLiteral("ComputeBalanceSP"),
             {{"@deleteinsert", 1}, {"@ThisRegion_Multi", 1301}});
    EXPECT_EQ(count(1301), 2);
    EXPECT_EQ(mark(), QStringLiteral("0"));
    EXPECT_EQ(db::toDate(a().scalar(QStringLiteral("SELECT MAX(criterion_date) FROM b_balance"))),
              firstDay());

    // A month out of range, missing zeros, plain text and a date followed by more text must all be
    // refused with the old rows left in place, so the count after the loop is still 2.
    for (const char* bad : {"1405/13/01", "1405/8/1", "abc", "1405/08/01'; --"})
        EXPECT_THROW(
            a().call(QStringLiteral("ComputeBalanceSP"),
                     {{"@PAYROLLMONTH_Input", QLatin1String(bad)}, {"@ThisRegion_Multi", 1301}}),
            db::DbError)
            << bad;
    EXPECT_EQ(count(1301), 2);

    const QVariant view = a().scalar(QStringLiteral(
        "SELECT traingroupname FROM v_b_balance WHERE region_id = 1301 AND year_id = 6 AND "
        "orgid = 501"));
    EXPECT_EQ(view.toString(), QStringLiteral("رياضي"));
}

TEST_P(BalanceTest, DefaultCriterionDate)
{
    struct Case {
        const char* month;
        const char* stored;
        const char* expected;
    };
    // School year 6 starts in month 7 of 1405, so months 7 and 12 fall in 1405 and month 3 in
    // 1406. A missing or non-numeric month gives an empty text. A stored start date goes before
    // the month; the Gregorian 2026-10-23 is turned into 1405/08/01 and a Persian date is kept as
    // it is.
    const Case cases[] = {
        {"7", nullptr, "1405/07/01"},
        {"12", nullptr, "1405/12/01"},
        {"3", nullptr, "1406/03/01"},
        {nullptr, nullptr, ""},
        {"x", nullptr, ""},
        {"7", "2026-10-23", "1405/08/01"},
        {"7", "1405/09/01", "1405/09/01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        a().exec(QStringLiteral("DELETE FROM al_parameters WHERE paramname = 'PAYROLLMONTH'"));
        // A start date left by the case before would win over the month, so it is cleared too.
        a().exec(QStringLiteral("DELETE FROM al_parameter_details"));
        if (c.month) param("PAYROLLMONTH", c.month);
        if (c.stored)
            a().exec(QStringLiteral("INSERT INTO al_parameter_details (paramname_detail, "
                                    "paramvalue_detail, region_id, year_id) VALUES "
                                    "('PAYROLLMONTH_STARTDATE', ?, 1301, 6)"),
                     {QLatin1String(c.stored)});
        EXPECT_EQ(server::defaultCriterionDate(a(), 6, 1301), QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(a().call(QStringLiteral("Get_PersianDate"), {{"@date", QDate(2026, 9, 23)}})
                  .returnValue.toString(),
              QStringLiteral("1405/07/01"));
}
