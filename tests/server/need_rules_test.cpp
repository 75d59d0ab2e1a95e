/*
 * Checks how staff need is worked out and written to b_need. The tests fill rule tables such as
 * b_classifies, b_train_hours and b_samandehi, call the server functions or stored procedures, and
 * compare the outcome, mostly through lines(), which reads region 1301 and year 6 as a sorted
 * list. SetUp stores year 6 and statistic period 1 in al_parameters, and the helpers write rows
 * for that same year and period, so these values have to change together. Single rule kinds are
 * tested first, then the whole run, which clears the region's old lines, applies its steps in
 * order and must leave the previous lines standing when a step fails.
 */
#include "db/db_error.h"
#include "letters_fixture.h"
#include "server/need/need_balance.h"
#include "server/need/need_rules.h"
#include "server/need/need_run.h"

using namespace rztest;

namespace
{

// One need line: unit (0 for the region), post (0 for none), group, hours, persons.
struct Line {
    qint64 org;
    int post, group;
    // Compared exactly by the defaulted operator==; that holds because the expected hours are
    // whole numbers, which a double stores without rounding.
    double hours;
    int persons;
    bool operator==(const Line&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Line;
// without it a failed list comparison would print raw bytes.
void PrintTo(const Line& l, std::ostream* os)
{
    *os << "{org " << l.org << ", post " << l.post << ", group " << l.group << ", hours " << l.hours
        << ", persons " << l.persons << "}";
}

} // namespace

// Parameterised fixture whose helpers write rule rows straight into the tables. Units 501, 502,
// 503 and 601 are not created here but come with the base fixture.
class NeedRulesTest : public LettersDbTest
{
public:
    void SetUp() override
    {
        // Must come first, as param() below already uses the connection behind a().
        LettersDbTest::SetUp();
        // A skip or fatal failure inside the base SetUp only returns from that function, so it has
        // to be asked for here before the database is touched.
        if (IsSkipped() || HasFatalFailure()) return;
        param("THISYEAR", "6");
        param("THISYEARSTATISTIC", "1");
        param("PAYROLLMONTH", "7");
    }
    // Deletes before inserting, so a name has exactly one row afterwards whether or not it had one
    // before. Tests call it again to override a value from SetUp.
    void param(const char* name, const char* value)
    {
        a().exec(QStringLiteral("DELETE FROM al_parameters WHERE paramname = ?"),
                 {QLatin1String(name)});
        a().exec(QStringLiteral("INSERT INTO al_parameters (paramname, paramvalue) VALUES (?, ?)"),
                 {QLatin1String(name), QLatin1String(value)});
    }
    // Null dates leave the class open at that end. The condition is SQL text about the unit under
    // the alias O. The name carries the id, which lets tests look for the class in error texts and
    // traces.
    void addClass(int id, int region, int state, const QVariant& from, const QVariant& to,
                  const QString& condition = {})
    {
        a().exec(
            QStringLiteral("INSERT INTO b_classifies (id, name, region_id, state_id, "
                           "from_date, to_date, section_id, orgsqltext) VALUES (?, ?, ?, ?, ?, "
                           "?, 1, ?)"),
            {id, QStringLiteral("طبقه %1").arg(id), region, state, from, to, condition});
    }
    // Unit 501: 250 pupils and 8 classes on the whole-unit form, grade 7 in two rows (3
    // classes); unit 502: grade 1 only, 80 pupils in 3 classes.
    void addStatistics()
    {
        // The flag `whole` decides two things together: form 1 with the pupils in student_count,
        // or form 2 with them in sumstudent_count. Grade and field are QVariant so that {} is
        // stored as NULL.
        const auto row = [&](qint64 id, qint64 org, const QVariant& grade, const QVariant& field,
                             int classes, int pupils, bool whole) {
            a().exec(QStringLiteral("INSERT INTO b_org_details (id, org_id, year_id, statistic_id, "
                                    "form_id, base_id, field_id, class_count, %1) VALUES (?, ?, 6, "
                                    "1, ?, ?, ?, ?, ?)")
                         .arg(whole ? QStringLiteral("student_count")
                                    : QStringLiteral("sumstudent_count")),
                     {id, org, whole ? 1 : 2, grade, field, classes, pupils});
        };
        row(1, 501, {}, {}, 8, 250, true);
        row(2, 501, 7, {}, 2, 60, false);
        row(3, 501, 7, 1, 1, 30, false);
        // Unit 502 has no whole-unit row in period 1, so its totals of 80 pupils and 3 classes can
        // only come from this grade row.
        row(4, 502, 1, {}, 3, 80, false);
        // Another period does not count.
        a().exec(QStringLiteral("INSERT INTO b_org_details (id, org_id, year_id, statistic_id, "
                                "form_id, class_count, student_count) VALUES (5, 502, 6, 2, 1, 50, "
                                "900)"));
    }
    // One class for region 1301 with two channels. Channel 1 has bands up to 100, up to 300 and
    // without limit; channel 2 has bands up to 5 and up to 10. The expected lines show channel 1
    // measured in pupils and channel 2 in classes.
    void addBands()
    {
        addClass(1, 1301, 1, {}, {});
        const auto band = [&](int id, int channel, int priority, const QVariant& to) {
            a().exec(
                QStringLiteral("INSERT INTO b_classify_details (id, classifies_id, channel_id, "
                               "priority, to_count) VALUES (?, 1, ?, ?, ?)"),
                {id, channel, priority, to});
        };
        band(11, 1, 1, 100);
        band(12, 1, 2, 300);
        // A null upper count leaves the band open. It has no staff rows, so a unit that wrongly
        // landed here would lose its channel 1 lines.
        band(13, 1, 3, {});
        band(21, 2, 1, 5);
        band(22, 2, 2, 10);
        // The hours are per person: cnt 2 with 44 hours becomes a need line of 88 hours.
        const auto staff = [&](int id, int bandId, int post, int cnt, double hours,
                               const QString& condition = {}) {
            a().exec(
                QStringLiteral("INSERT INTO b_classify_hrs (id, classifiy_detail_id, grp, "
                               "post_id, cnt, hours, org_condition) VALUES (?, ?, 1, ?, ?, ?, ?)"),
                {id, bandId, post, cnt, hours, condition});
        };
        staff(101, 11, 3, 1, 44);
        staff(102, 12, 3, 1, 44);
        staff(103, 12, 4, 2, 44, QStringLiteral("O.section_id = 2"));
        // Same band as the row before but for section 1. Unit 501 gets post 4 and not post 5,
        // which shows that the condition is tested for each staff row and not once for the band.
        staff(106, 12, 5, 1, 44, QStringLiteral("O.section_id = 1"));
        staff(104, 21, 8, 1, 20);
        staff(105, 22, 8, 2, 20);
    }
    // Works for b_samandehi and b_samandehi_setad, which share these columns; the table name is
    // pasted into the SQL because a name cannot be bound. `basis` goes to hour_type and
    // `coefficient` to hour_type_zarib, where null counts as 1. In the rules below, vahed 2 with
    // basis 2 or 3 gives a line per unit, while vahed 1 gives one line for the region.
    void addRule(const char* table, int id, int basis, double hours, int persons, int group,
                 const QVariant& coefficient = {}, const QString& condition = {}, int vahed = 2,
                 int region = 1301, const QVariant& thru = {})
    {
        a().exec(
            QStringLiteral("INSERT INTO %1 (id, title, grp, hours, number_employees, "
                           "train_group_id, region_id, state_id, hour_type, hour_type_zarib, "
                           "vahed, orgsqltext, thrudate) VALUES (?, ?, 1, ?, ?, ?, ?, 1, ?, ?, "
                           "?, ?, ?)")
                .arg(QLatin1String(table)),
            {id, QStringLiteral("قانون %1").arg(id), hours, persons, group, region, basis,
             coefficient, vahed, condition, thru});
    }
    // NULL unit, post and person count are read as 0, so region-wide lines sort first. Expected
    // lists must follow the ORDER BY: unit, then group, then post, then hours, which is not the
    // field order of Line.
    QList<Line> lines()
    {
        const db::Rows r = a().query(QStringLiteral(
            "SELECT COALESCE(org_id, 0), COALESCE(post_id, 0), train_group_id, hours, "
            "COALESCE(cnt, 0), trace FROM b_need WHERE region_id = 1301 AND year_id = 6 "
            "ORDER BY COALESCE(org_id, 0), train_group_id, COALESCE(post_id, 0), hours"));
        QList<Line> out;
        for (const QVariantList& v : r.values) {
            out << Line{v.at(0).toLongLong(), v.at(1).toInt(), v.at(2).toInt(), v.at(3).toDouble(),
                        v.at(4).toInt()};
        }
        return out;
    }
    // Goes through the stored procedure name, as a client call would. No class comes back as 0,
    // since a null output converts to 0. The day may be Gregorian or Jalali text.
    int classOf(qint64 org, const QVariant& day)
    {
        return a()
            .call(QStringLiteral("GetClassifyID"),
                  {{QStringLiteral("@OrgId"), org}, {QStringLiteral("@CurrentDate"), day}})
            .output(QStringLiteral("@Result"))
            .toInt();
    }
};

// Pins the order of choice: the class must be in force on the day, fit the province and pass its
// condition; then the unit's own region goes before region 1000, then the latest start wins, then
// the lowest id.
TEST_P(NeedRulesTest, ClassInForceByDateRegionProvinceConditionAndOrder)
{
    // Region 1000 and province 0 fit every unit here, which makes this the fallback for unit 502
    // once the conditions of region 1301 fail.
    addClass(1, 1000, 0, QDate(2026, 1, 1), {});
    addClass(2, 1301, 1, QDate(2026, 6, 1), {}, QStringLiteral("O.section_id = 2"));
    addClass(3, 1301, 1, QDate(2026, 8, 1), QDate(2026, 12, 31),
             QStringLiteral("O.section_id = 2"));
    // Identical to class 3 apart from the id, so only the id can break the tie.
    addClass(6, 1301, 1, QDate(2026, 8, 1), QDate(2026, 12, 31),
             QStringLiteral("O.section_id = 2"));
    addClass(4, 1302, 0, {}, {});
    addClass(5, 1000, 2, QDate(2026, 3, 1), {});
    // With the province ignored, this unconditional class of region 1301 would beat class 1 for
    // unit 502, and would also turn the expected 0 for 2025 into 7.
    addClass(7, 1301, 2, {}, {}); // another province
    const struct {
        qint64 org;
        QVariant day;
        int expected;
    } cases[] = {
        {501, QStringLiteral("2026/10/01"), 3}, // region class, latest start, lowest id
        {501, QStringLiteral("1405/07/09"), 3}, // the same day as Jalali text
        {501, QStringLiteral("2027/02/01"), 2}, // class 3 has ended
        {502, QStringLiteral("2026/10/01"), 1}, // the region's conditions fail: class of 1000
        {502, QStringLiteral("2025/10/01"), 0}, // nothing in force yet
        {503, QStringLiteral("2026/10/01"), 4}, // its own region before 1000
        {601, QStringLiteral("2026/10/01"), 5}, // province 2: class 1 of province 0 starts earlier
        {999, QStringLiteral("2026/10/01"), 0}, // no such unit
    };
    for (const auto& c : cases)
        EXPECT_EQ(classOf(c.org, c.day), c.expected)
            << c.org << " " << c.day.toString().toStdString();
    // The C++ function called directly with a QDate must agree with the procedure that was given
    // text.
    EXPECT_EQ(server::classifyId(a(), 501, QDate(2026, 10, 1)), 3);
}

// A condition that fails to run must raise an error naming the class, not be taken as "does not
// match", which would quietly choose another class.
TEST_P(NeedRulesTest, ClassWhoseConditionCannotRunIsNamed)
{
    addClass(8, 1301, 1, {}, {}, QStringLiteral("O.no_such_column = 1"));
    try {
        classOf(501, QStringLiteral("2026/10/01"));
        // FAIL returns from the test instead of throwing, so the catch below cannot swallow it.
        FAIL() << "no error";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("طبقه 8"))) << e.text().toStdString();
    }
    // The text now holds a second statement. The call has to throw, and the count of 4 units
    // afterwards shows that the DELETE did not run.
    a().exec(QStringLiteral("UPDATE b_classifies SET orgsqltext = 'O.id = 1; DELETE FROM b_orgs'"));
    EXPECT_THROW(classOf(501, QStringLiteral("2026/10/01")), db::DbError);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_orgs")).toInt(), 4);
}

// The class lookup takes the school year from THISYEAR, not from the day passed in: the day stays
// the same in all cases while the outcome follows the parameter.
TEST_P(NeedRulesTest, ClassReadsTheSchoolYearOfTheParameters)
{
    addClass(3, 1301, 1, {}, {}, QStringLiteral("O.section_id = 2"));
    // Unit 501 is dissolved in year 7: alive in year 6, gone from year 7 on.
    a().exec(QStringLiteral("UPDATE b_orgs SET destroy_types_id = 7 WHERE id = 501"));
    // " 6 " shows that blanks around the number are accepted, while an empty text, a non-number
    // and a missing row are errors. Unit 501 has 7 in destroy_types_id, so it exists while the
    // year is below 7.
    const struct {
        const char* year; // null: no THISYEAR row
        qint64 org;
        int expected; // -1: the missing-year error
    } cases[] = {
        {" 6 ", 501, 3},    {"7", 501, 0},     {"", 501, -1}, {"x", 501, -1},
        {nullptr, 501, -1}, {nullptr, 999, 0}, // no such unit: no class, the year is not asked
    };
    for (const auto& c : cases) {
        // Removed in each round so that the null case really has no row; param() alone could not
        // produce that.
        a().exec(QStringLiteral("DELETE FROM al_parameters WHERE paramname = 'THISYEAR'"));
        if (c.year) param("THISYEAR", c.year);
        // The null check matters, since building a std::string from a null pointer is undefined.
        const std::string at = std::string(c.year ? c.year : "none") + " " + std::to_string(c.org);
        if (c.expected >= 0) {
            EXPECT_EQ(classOf(c.org, QStringLiteral("2026/10/01")), c.expected) << at;
            continue;
        }
        try {
            classOf(c.org, QStringLiteral("2026/10/01"));
            // ADD_FAILURE records the failure and lets the remaining cases run, where FAIL would
            // leave the test.
            ADD_FAILURE() << "no error " << at;
        } catch (const db::DbError& e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("THISYEAR"))) << e.text().toStdString();
        }
    }
}

// Bands are tried by priority, and the first whose upper count is not below the unit's figure
// applies. Unit 501: 250 is above 100 but within 300, so band 12; 8 classes are above 5 but within
// 10, so band 22.
TEST_P(NeedRulesTest, ClassifyTakesTheFirstBandThatReachesEachChannel)
{
    addStatistics();
    addBands();
    // The return value is the number of lines written: three for unit 501 and two for unit 502.
    EXPECT_EQ(server::evaluateClassify(a(), QDate(2026, 10, 1), 1301), 5);
    // 502: 80 pupils (band 11), 3 classes (band 21); 501: 250 pupils (band 12, its condition
    // rows by section), 8 classes (band 22).
    const QList<Line> expected = {
        {501, 3, 53, 44, 1}, {501, 4, 53, 88, 2}, {501, 8, 53, 40, 2},
        {502, 3, 53, 44, 1}, {502, 8, 53, 20, 1},
    };
    EXPECT_EQ(lines(), expected);
    // COALESCE makes a NULL trace count as empty too, so every line must explain where it came
    // from.
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_need WHERE COALESCE(trace, '') = ''"))
            .toInt(),
        0);
    const QString trace = a().scalar(QStringLiteral("SELECT trace FROM b_need WHERE org_id = 501 "
                                                    "AND post_id = 4"))
                              .toString();
    EXPECT_TRUE(trace.contains(QStringLiteral("طبقه 1"))) << trace.toStdString();
}

// Weekly hours are multiplied by the classes of the same grade, and of the same field where the
// rule names one; rules that lead to the same unit and group are added into one line.
TEST_P(NeedRulesTest, TrainHoursTimesClassesOfGradeAndField)
{
    addStatistics();
    const auto hours = [&](int id, int grade, const QVariant& field, int group, double week) {
        a().exec(QStringLiteral("INSERT INTO b_train_hours (id, grp, grade_id, course_field_id, "
                                "train_group_id, week_sum_hours) VALUES (?, 1, ?, ?, ?, ?)"),
                 {id, grade, field, group, week});
    };
    hours(1, 1, {}, 1, 24);
    hours(2, 7, {}, 2, 4);
    // Field 1 of grade 7 has one class, giving 3 x 1 = 3 hours. The next rule, without a field,
    // counts all 3 classes for 1 x 3 = 3, and both meet in group 3 as 6 hours.
    hours(3, 7, 1, 3, 3);
    hours(4, 7, {}, 3, 1);
    hours(5, 9, {}, 4, 5); // no unit has grade 9
    // Four rules match but only three lines result, because two of them share unit 501 and group
    // 3.
    EXPECT_EQ(server::evaluateTrainHours(a(), 1301), 3);
    const QList<Line> expected = {{501, 0, 2, 12, 1}, {501, 0, 3, 6, 1}, {502, 0, 1, 72, 3}};
    EXPECT_EQ(lines(), expected);
}

// One rule for each basis, then three that differ only in end date or region. Basis 1 is a fixed
// amount, 2 goes by unit, 3 by pupils and 4 by classes.
TEST_P(NeedRulesTest, OrganisingRulesByBasis)
{
    addStatistics();
    addRule("b_samandehi", 1, 1, 44, 1, 53);
    // 6 hours x coefficient 2.0 = 12, for unit 501 only, as 502 fails the section condition.
    addRule("b_samandehi", 2, 2, 6, 0, 83, 2.0, QStringLiteral("O.section_id = 2"));
    // 1 hour x 0.5 for each pupil: 250 pupils give 125 in unit 501, and 80 give 40 in unit 502.
    addRule("b_samandehi", 3, 3, 1, 0, 87, 0.5);
    addRule("b_samandehi", 4, 4, 2, 0, 6, {}, {}, 1);
    // Narrows rule 4 to grade 7, which has 2 + 1 classes in unit 501 and none in 502: 2 hours x 3
    // = 6 on one region line.
    a().exec(QStringLiteral("INSERT INTO b_samandehi_cond (samandehi_id, grade_id) VALUES (4, 7)"));
    addRule("b_samandehi", 5, 1, 10, 0, 53, {}, {}, 2, 1301, QDate(2025, 1, 1)); // ended
    addRule("b_samandehi", 6, 1, 10, 0, 53, {}, {}, 2, 1302);                    // other region
    addRule("b_samandehi", 7, 1, 3, 0, 53, {}, {}, 2, 1000);                     // every region
    // Six lines: one each from rules 1, 2, 4 and 7 and two from rule 3. The last argument chooses
    // the table: false for b_samandehi, true for b_samandehi_setad.
    EXPECT_EQ(server::evaluateSamandehi(a(), QDate(2026, 10, 1), 1301, false), 6);
    const QList<Line> expected = {
        {0, 0, 6, 6, 0},     {0, 0, 53, 3, 0},     {0, 0, 53, 44, 1},
        {501, 0, 83, 12, 0}, {501, 0, 87, 125, 0}, {502, 0, 87, 40, 0},
    };
    EXPECT_EQ(lines(), expected);

    // Emptied so that lines() shows only the second call. The b_samandehi rules are still there,
    // so their absence from the result proves that the other table was read.
    a().exec(QStringLiteral("DELETE FROM b_need"));
    addRule("b_samandehi_setad", 1, 2, 10, 1, 53);
    EXPECT_EQ(server::evaluateSamandehi(a(), QDate(2026, 10, 1), 1301, true), 2);
    EXPECT_EQ(lines(), (QList<Line>{{501, 0, 53, 10, 1}, {502, 0, 53, 10, 1}}));
}

// A region whose rules give more lines than are written at once, with a rule's unit condition
// read after a part was written: every line is written once.
TEST_P(NeedRulesTest, ManyLinesAreWrittenInParts)
{
    // Adds 2600 units with ids 900001 to 902600 in section 1 of the region.
    a().exec(QStringLiteral("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE "
                            "k < 2600) INSERT INTO b_orgs (id, name, region_id, state_id, "
                            "section_id) SELECT 900000 + k, 'واحد', 1301, 1, 1 FROM n"));
    // Has to pick the same units as the evaluation: those of the region not dissolved by year 6,
    // where a NULL dissolution year is read as 1000, later than any real one.
    const QString alive = QStringLiteral(
        "SELECT COUNT(*) FROM b_orgs O WHERE O.region_id = 1301 AND COALESCE(O.destroy_types_id, "
        "1000) > 6");
    const int units = a().scalar(alive).toInt();
    const int even = a().scalar(alive + QStringLiteral(" AND O.id % 2 = 0")).toInt();
    ASSERT_GT(units, 2600);
    addRule("b_samandehi", 1, 2, 6, 1, 83);
    addRule("b_samandehi", 2, 2, 4, 0, 84);
    // The condition is tested only after the two earlier rules have produced over 5000 lines, so
    // some are already written when this query runs.
    addRule("b_samandehi", 3, 2, 2, 0, 85, {}, QStringLiteral("O.id % 2 = 0"));
    EXPECT_EQ(server::evaluateSamandehi(a(), QDate(2026, 10, 1), 1301, false), 2 * units + even);
    // Equal COUNT(*) and COUNT(DISTINCT org_id) show that no unit got a line twice or was dropped
    // at the border between two parts.
    const db::Rows r = a().query(QStringLiteral(
        "SELECT train_group_id, COUNT(*), COUNT(DISTINCT org_id), SUM(hours), SUM(cnt), "
        "MIN(trace) FROM b_need WHERE region_id = 1301 AND year_id = 6 GROUP BY train_group_id "
        "ORDER BY train_group_id"));
    ASSERT_EQ(r.size(), 3);
    const int counts[] = {units, units, even};
    const double hours[] = {6, 4, 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.value(i, 0).toInt(), 83 + i);
        EXPECT_EQ(r.value(i, 1).toInt(), counts[i]);
        EXPECT_EQ(r.value(i, 2).toInt(), counts[i]);
        EXPECT_DOUBLE_EQ(r.value(i, 3).toDouble(), hours[i] * counts[i]);
        EXPECT_EQ(r.value(i, 4).toInt(), i == 0 ? units : 0);
        EXPECT_EQ(r.value(i, 5).toString(),
                  QStringLiteral("قانون ساماندهي %1 «قانون %1»: %2 ساعت x ضريب 1 بازاي واحد")
                      .arg(i + 1)
                      .arg(hours[i]));
    }
}

// Saves a work table as the chart of class 1 twice, first by procedure name and then by the C++
// function. The second save must replace the first, not add to it.
TEST_P(NeedRulesTest, ChartSaveReplacesTheClassChart)
{
    addClass(1, 1301, 1, {}, {});
    server::createChartTable(a(), QStringLiteral("tmp_need_chart_3"));
    a().exec(
        QStringLiteral("INSERT INTO tmp_need_chart_3 VALUES (-1, 'root', 0, ''), (2, 'a', -1, ''), "
                       "(3, 'b', 2, '')"));
    EXPECT_EQ(a().call(QStringLiteral("SP_Save_TrainGroupsChart"),
                       {{QStringLiteral("@Classifies_Id"), 1},
                        {QStringLiteral("@TableName"), QStringLiteral("tmp_need_chart_3")}})
                  .returnValue.toInt(),
              0);
    // With row 3 gone, one saved row remains: group 2 under parent -1. The root row itself is not
    // stored, and a leftover of the first save would raise the count.
    a().exec(QStringLiteral("DELETE FROM tmp_need_chart_3 WHERE child_traingroupsid = 3"));
    server::saveTrainGroupsChart(a(), 1, QStringLiteral("tmp_need_chart_3"));
    const db::Rows r = a().query(QStringLiteral("SELECT child_traingroupsid, parent_traingroupsid "
                                                "FROM al_train_groups_chart ORDER BY 1"));
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r.value(0, 0).toInt(), 2);
    EXPECT_EQ(r.value(0, 1).toInt(), -1);
    // The table name ends up in SQL, so a name that is not a chart work table is refused.
    EXPECT_THROW(server::checkedChartTable(QStringLiteral("b_orgs")), db::DbError);
}

// Checks the plan of steps first, then a real run with its events, then a repeat of the run.
TEST_P(NeedRulesTest, RunRebuildsTheRegionInOrder)
{
    EXPECT_EQ(server::needRunSteps(QStringLiteral("2026/09/23"), 6, 1301).size(), 6);
    QStringList names;
    for (const server::NeedRunStep& s :
         server::needRunSteps(QStringLiteral("2026/09/23"), 6, 1301)) {
        names << s.procedure;
        // Arguments are checked by name wherever a step has them; a step without a date or region
        // passes unnoticed.
        for (const auto& [name, value] : s.args)
            if (name == QStringLiteral("@date")) {
                EXPECT_EQ(value.toString(), QStringLiteral("2026/09/23"));
            } else if (name == QStringLiteral("@region_id") ||
                       name == QStringLiteral("@ThisRegion_Multi")) {
                EXPECT_EQ(value.toInt(), 1301);
            }
    }
    EXPECT_EQ(names,
              (QStringList{"sp_tovra_samandehi_classify", "sp_tovra_samandehi_train_hours",
                           "sp_tovra_samandehi_samandehi", "sp_tovra_samandehi_samandehi_setad",
                           "sp_tovra_samandehi_other", "ComputeBalanceSP"}));

    addStatistics();
    addBands();
    addRule("b_samandehi", 1, 1, 44, 1, 53);
    addNeed(501, 2, 99);          // an old line of the region goes
    addNeed(503, 2, 7, {}, 1302); // another region's stays
    QStringList log;
    QString date;
    int progress = 0, begun = 0;
    server::NeedRunEvents events;
    events.progress = [&] { ++progress; };
    events.effectiveDate = [&](const QString& d) { date = d; };
    events.stepBegins = [&](int) { ++begun; };
    // A step may end with an empty line, meaning nothing to log: seven steps begin below but only
    // six lines are collected.
    events.stepEnds = [&](int, const QString& line) {
        if (!line.isEmpty()) log << line;
    };
    server::runNeed(a(), 1301, 6, events);
    EXPECT_EQ(date, QStringLiteral("1405/07/01"));
    EXPECT_EQ(progress, 8);
    EXPECT_EQ(begun, 7);
    ASSERT_EQ(log.size(), 6);
    // Compared only up to the minutes, since the seconds vary from run to run.
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("حذف تراز : 00:00:")));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_need WHERE region_id = 1301 AND "
                                        "hours = 99"))
                  .toInt(),
              0);
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_need WHERE region_id = 1302")).toInt(),
        1);
    // Five lines from the bands, as in the classify test, plus the one region line of the rule
    // added above.
    EXPECT_EQ(lines().size(), 6);
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_balance WHERE region_id = 1301")).toInt(),
        6);
    // A second run gives the same lines, not twice as many.
    server::runNeed(a(), 1301, 6, {});
    EXPECT_EQ(lines().size(), 6);
}

// Step 0, the deletion, has already ended when the class step fails on its condition. The old
// 99-hour line must still be there, so the deletion has to be undone together with the failed
// step.
TEST_P(NeedRulesTest, FailingStepKeepsThePreviousNeed)
{
    addNeed(501, 2, 99);
    addClass(9, 1301, 1, {}, {}, QStringLiteral("O.no_such_column = 1"));
    QList<int> ended;
    server::NeedRunEvents events;
    events.stepEnds = [&](int step, const QString&) { ended << step; };
    try {
        server::runNeed(a(), 1301, 6, events);
        FAIL() << "no error";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("طبقه 9"))) << e.text().toStdString();
    }
    // Only step 0 reports an end; the failing step must not.
    EXPECT_EQ(ended, QList<int>{0});
    EXPECT_EQ(lines(), (QList<Line>{{501, 0, 2, 99, 0}}));
}

// Without this the TEST_P bodies above have no parameter values and do not run.
RZ_INSTANTIATE_DB_TEST(NeedRulesTest);
