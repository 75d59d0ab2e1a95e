/*
 * Checks the rules and forms for the statistics and capacity of organisation units: which region
 * and state a norm belongs to, when a class row is refused, which units a list shows for a period,
 * and how their counts add up. The first case calls the rules alone. The others start from a demo
 * database whose b_org_details table has been emptied, add the few rows they need, and then open a
 * form on the same connection and session. Form messages are counted through ModalReplies.
 */
#include "core/session.h"
#include "form_session.h"
#include "letters/modal_replies.h"
#include "orgs/capacity_forms.h"
#include "orgs/org_stat_list_forms.h"
#include "orgs/org_stat_lists.h"
#include "server/orgs/proc_org_statistics.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"
#include "widgets/data_grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

using namespace rztest;

TEST(CapacityRules, NormScopeFollowsTheInstallationLevel)
{
    foundation::Session s;
    s.RegionId = rztest::demo::kRegion;
    s.StateId = 7;
    // A missing value is filled in by level: 0 takes both ids from the session, 1 gives region 0
    // and the session's state, 2 gives region 1000 and state 0. A given value replaces only its
    // own id, so level 2 with state 3 still has region 1000.
    const struct {
        int level;
        QVariant region, state;
        int wantRegion, wantState;
    } cases[] = {{0, QVariant(), QVariant(), 1301, 7},
                 {1, QVariant(), QVariant(), 0, 7},
                 {2, QVariant(), QVariant(), 1000, 0},
                 {1, 55, QVariant(), 55, 7},
                 {2, QVariant(), 3, 1000, 3}};
    for (const auto& c : cases) {
        const auto scope = orgs::normScope(c.level, s, c.region, c.state);
        EXPECT_EQ(scope.regionId.toInt(), c.wantRegion);
        EXPECT_EQ(scope.stateId.toInt(), c.wantState);
    }
    // What is required depends on the section, the first argument. Section 25 needs the last
    // argument, the course, and does without the two in the middle.
    EXPECT_EQ(orgs::classCapacityRefusal(25, 1, 1, QVariant()),
              QStringLiteral("درس را مشخص نماييد"));
    EXPECT_FALSE(orgs::classCapacityRefusal(25, QVariant(), QVariant(), 3).has_value());
    // Section 2 needs the middle two instead: the grade is asked for here and, once that is given,
    // the field of study below. The course 3 does not make up for either.
    EXPECT_EQ(orgs::classCapacityRefusal(2, QVariant(), 1, 3),
              QStringLiteral("پايه را مشخص نماييد"));
    EXPECT_EQ(orgs::classCapacityRefusal(2, 7, QVariant(), 3),
              QStringLiteral("رشته را مشخص نماييد"));
}

class StatListsTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be tested here before the database is touched.
        if (IsSkipped() || HasFatalFailure()) return;
        session = demoAdminSession();
        // The ids are read, not fixed, and sorted so that u[0], u[1] and u[2] mean the same units
        // in each run.
        const db::Rows rows =
            a().query(QStringLiteral("SELECT id FROM b_orgs WHERE region_id = 1301 ORDER BY id"));
        for (int i = 0; i < rows.size(); ++i)
            u << rows[i].integer(QStringLiteral("id"));
        // Demo statistics would mix with the rows of the tests and upset the expected counts.
        a().exec(QStringLiteral("DELETE FROM b_org_details"));
        replies = std::make_unique<ModalReplies>(a());
    }
    void TearDown() override
    {
        // Built on the connection, so it is released before the base fixture is torn down.
        replies.reset();
        DemoDbTest::TearDown();
    }
    // Adds a row of year 6 with two classes. The statement takes the period before the form, so
    // the values below are not in the order of the parameters.
    void addRow(qint64 id, qint64 org, int form, int period, int students)
    {
        a().exec(
            QStringLiteral("INSERT INTO b_org_details (id, org_id, year_id, statistic_id, "
                           "form_id, student_count, class_count) VALUES (?, ?, 6, ?, ?, ?, 2)"),
            {id, org, period, form, students});
    }
    // Keeps row order and repeats, which the list per form relies on: a unit with two forms comes
    // out twice.
    QList<qint64> units(DataSet& set, const char* column)
    {
        QList<qint64> out;
        for (int r = 0; r < set.recordCount(); ++r)
            out << set.value(r, set.fieldIndex(QLatin1String(column))).toLongLong();
        return out;
    }
    foundation::Session session;
    QList<qint64> u;
    std::unique_ptr<ModalReplies> replies;
};
RZ_INSTANTIATE_DB_TEST(StatListsTest);

TEST_P(StatListsTest, UnitsWithStatisticsPerUnitAndPerForm)
{
    // u[0] has two forms in period 1. u[1] has one as well but is marked by destroy_types_id
    // below, which takes it off the list.
    addRow(1, u[0], 1, 1, 10);
    addRow(2, u[0], 3, 1, 10);
    addRow(3, u[1], 1, 1, 10);
    addRow(4, u[2], 1, 2, 10); // another period
    a().exec(QStringLiteral("UPDATE b_orgs SET destroy_types_id = 4 WHERE id = ?"), {u[1]});
    orgs::TFrmListOrgHasDetails form(a(), session);
    // The form lives on the stack, so Qt must not delete it when it closes.
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    // without a period the list stays empty
    EXPECT_FALSE(form.list().isActive() && form.list().recordCount() > 0);
    // Picks the period by its stored value, since its position in the box may change.
    form.Statistics->setCurrentIndex(form.Statistics->findData(1));
    EXPECT_EQ(units(form.list(), "org_id"), (QList<qint64>{u[0]}));
    // The two forms of u[0] are merged into one line, and reccount tells how many there were.
    EXPECT_EQ(form.list().value(0, form.list().fieldIndex(QStringLiteral("reccount"))).toInt(), 2);
    form.PerForm->setChecked(true);
    EXPECT_EQ(units(form.list(), "org_id"), (QList<qint64>{u[0], u[0]}));
    EXPECT_TRUE(form.list().field(form.list().fieldIndex(QStringLiteral("form_code"))).visible);
    const QString path = QDir(testTempDir()).filePath(QStringLiteral("has_details.xlsx"));
    ASSERT_TRUE(form.exportXlsx(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // An xlsx file is a zip archive, and those begin with the letters PK.
    EXPECT_EQ(file.read(2), QByteArray("PK"));
}

TEST_P(StatListsTest, UnitsWithoutStatisticsOfTheCurrentPeriod)
{
    // u[1] and u[2] are of sections 2 and 3; rows of another period do not count
    addRow(1, u[1], 1, 2, 10);
    addRow(2, u[2], 1, 1, 10);
    orgs::TFrmListOrgNotHasDetails form(a(), session);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    // No period is chosen here. The form starts with the current one, so the period 1 row of u[2]
    // counts and the period 2 row of u[1] does not.
    const QList<qint64> listed = units(form.list(), "id");
    EXPECT_TRUE(listed.contains(u[1]));
    EXPECT_FALSE(listed.contains(u[2]));
    EXPECT_FALSE(listed.contains(u[0])); // primary units are not listed
}

TEST_P(StatListsTest, StudentClassAndStaffCountsPerUnit)
{
    addRow(1, u[0], 1, 1, 30);
    // This row gives boys and girls and no student_count. Together with the first row that makes
    // 30 + 4 + 5 = 39 students and 2 + 1 = 3 classes.
    a().exec(
        QStringLiteral("INSERT INTO b_org_details (id, org_id, year_id, statistic_id, form_id, "
                       "base_id, boystudent_count, girlstudent_count, class_count) VALUES "
                       "(2, ?, 6, 1, 2, 1, 4, 5, 1)"),
        {u[0]});
    const db::Rows rows = server::listStudentClassCount(a(), 1301, 6, 1);
    int row = -1;
    for (int i = 0; i < rows.size(); ++i)
        if (rows.value(i, 0).toLongLong() == u[0]) row = i;
    // Without a match row stays -1, and indexing with it below would be invalid, so the test stops
    // here.
    ASSERT_GE(row, 0);
    EXPECT_EQ(rows[row][QStringLiteral("studentCount")].toInt(), 39);
    EXPECT_EQ(rows[row][QStringLiteral("classCount")].toInt(), 3);
    EXPECT_GE(rows[row][QStringLiteral("StaffCount")].toInt(), 0);
    orgs::TFrmRepOrgStatistic form(a(), session);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_GT(form.list().recordCount(), 0);
    EXPECT_TRUE(form.Totals->text().contains(QStringLiteral("39")));
}

TEST_P(StatListsTest, NormsTakeTheirScopeAndClassRowsTheYear)
{
    // At level 1 a norm gets region 0 and the state of the session, as the saved row shows further
    // down.
    session.InstallLevel = 1;
    orgs::TFrmOrgCapacityNorms norms(a(), session);
    norms.setAttribute(Qt::WA_DeleteOnClose, false);
    norms.norms().append();
    norms.norms().set(QStringLiteral("minstudent"), 10);
    // a norm is saved whole
    norms.okClick();
    // The incomplete norm brings up one message, for the first missing part, and nothing is
    // written.
    EXPECT_EQ(replies->count(QStringLiteral("مقطع را مشخص نماييد")), 1);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_orgscapacitynorms")).toInt(), 0);
    // Fills each remaining part with the smallest key of the table it refers to, so the ids exist.
    // Region and state are left out to show that the form supplies them.
    for (const orgs::NormPart& p : orgs::capacityNormParts()) {
        const QString column = QLatin1String(p.column);
        if (column == QLatin1String("region_id") || column == QLatin1String("state_id")) continue;
        norms.norms().set(column,
                          a().scalar(QStringLiteral("SELECT MIN(%1) FROM %2")
                                         .arg(QLatin1String(p.key), QLatin1String(p.table))));
    }
    norms.norms().set(QStringLiteral("maxstudent"), 30);
    norms.okClick();
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT region_id FROM b_orgscapacitynorms")).toInt(), 0);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT state_id FROM b_orgscapacitynorms")).toInt(), 1);

    // The section may already be in the demo data, where a second insert would collide with its
    // id.
    if (a().query(QStringLiteral("SELECT 1 FROM al_sections WHERE id = 25")).isEmpty())
        a().exec(QStringLiteral("INSERT INTO al_sections (id, name) VALUES (25, ?)"),
                 {QStringLiteral("فني و حرفه اي")});
    a().exec(QStringLiteral("UPDATE b_orgs SET section_id = 25 WHERE id = ?"), {u[1]});
    orgs::TFrmOrgsClassCapacity classes(a(), session);
    classes.setAttribute(Qt::WA_DeleteOnClose, false);
    // New class rows belong to the current unit, so the unit has to be found first.
    ASSERT_TRUE(classes.units().locate(QStringLiteral("id"), u[1]));
    classes.rows().append();
    classes.rows().set(QStringLiteral("grade_id"), 1);
    // Section 25 requires a course. The refused row stays open, and the calls below complete that
    // same row.
    EXPECT_ANY_THROW(classes.rows().post());
    classes.rows().set(QStringLiteral("course_id"), 2);
    classes.rows().set(QStringLiteral("classcount"), 3);
    classes.rows().post();
    // The test never sets year_id, so the 6 was filled in on the way to the table.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT year_id FROM b_orgsclasscapacity WHERE org_id = ?"),
                         {u[1]})
                  .toInt(),
              6);
    // the grades offered are those of the unit's section
    ASSERT_TRUE(classes.units().locate(QStringLiteral("id"), u[0]));
    EXPECT_EQ(classes.grades().recordCount(), 6);
    // A text that matches no unit empties the list, and clearing it brings the units back.
    classes.Filters[1]->setText(QStringLiteral("zzz"));
    EXPECT_EQ(classes.units().recordCount(), 0);
    classes.Filters[1]->clear();
    EXPECT_GT(classes.units().recordCount(), 0);
}
