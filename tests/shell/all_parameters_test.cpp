/*
 * Checks how the year and period choice is loaded and saved, on a demo database, first through the
 * plain shell functions and at the end through the real dialog. SetUp adds two years and prepares
 * the administrator session that the saving tests pass on. Those tests first bring the
 * confirmation flags, parameter rows or header rows to a known state, then call
 * shell::saveAllParameters and compare its result with the tables. In the 18 and 19 test
 * markYearChosen has to run before the save, because both steps are checked together.
 */
#include "core/session.h"
#include "db/connection.h"
#include "server/common/proc_parameters.h"
#include "shell/all_parameters_logic.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"

using namespace rztest;

class AllParametersTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so control
        // still comes back here and the inserts below must not run.
        if (IsSkipped() || HasFailure()) return;
        // item_id is 1400 + id, so year 18 gets 1418 and year 20 gets 1420.
        for (int id : {18, 20}) // the demo has 19, the site's year
            a().exec(QStringLiteral(
                         "INSERT INTO al_education_years (id, name, item_id) VALUES (?, ?, ?)"),
                     {id, QStringLiteral("y%1").arg(id), 1400 + id});
        s.RegionId = rztest::demo::kRegion;
        s.YearId = rztest::demo::kYear;
        s.IsAdmin = true; // the year and period are the administrator's
    }
    int confirmedHeads(int year)
    {
        return a()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_head WHERE isconfirmed = "
                                   "1 AND year_id = ?"),
                    {year})
            .toInt();
    }
    void confirmAll(int year)
    {
        a().exec(
            QStringLiteral("UPDATE b_significations_head SET isconfirmed = 1 WHERE year_id = ?"),
            {year});
    }
    // The new head is confirmed from the start, so that a later reset can be seen on it. Its id is
    // one above the highest in the table.
    void addHead(qint64 person, int year)
    {
        const qint64 id =
            a().scalar(QStringLiteral("SELECT MAX(id) + 1 FROM b_significations_head"))
                .toLongLong();
        a().exec(QStringLiteral("INSERT INTO b_significations_head (id, personnel_id, year_id, "
                                "region_id, isconfirmed) "
                                "VALUES (?, ?, ?, 1301, 1)"),
                 {id, person, year});
    }
    QString param(const char* name)
    {
        return a()
            .scalar(QStringLiteral("SELECT paramvalue FROM al_parameters WHERE paramname = ?"),
                    {QString::fromLatin1(name)})
            .toString();
    }
    foundation::Session s;
};
RZ_INSTANTIATE_DB_TEST(AllParametersTest);

TEST_P(AllParametersTest, LoadsTheCurrentChoices)
{
    const shell::AllParameters p = shell::loadAllParameters(a());
    EXPECT_EQ(p.stateName, QStringLiteral("استان نمونه"));
    // yearIndex is used as a subscript on the next line, so a negative one has to stop the test
    // here.
    ASSERT_GE(p.yearIndex, 0);
    EXPECT_EQ(p.years[p.yearIndex].id, 6);
    EXPECT_EQ(p.periods[p.periodIndex].id, 1);
    a().exec(QStringLiteral("DELETE FROM al_parameters WHERE paramname = 'THISYEAR'"));
    EXPECT_EQ(shell::loadAllParameters(a()).yearIndex, 0)
        << "no THISYEAR row selects the first year";
    // With types 2 and 11 switched off one period is left, which shows that the list holds active
    // types only.
    a().exec(QStringLiteral("UPDATE b_statistic_types SET active = 0 WHERE id IN (2, 11)"));
    EXPECT_EQ(shell::loadAllParameters(a()).periods.size(), 1);
}

TEST_P(AllParametersTest, SameYearStillResetsConfirmationsAndEnds)
{
    confirmAll(6);
    // Without a confirmed head beforehand, the zero expected after the save would prove nothing.
    ASSERT_GT(confirmedHeads(6), 0);
    const auto r = shell::saveAllParameters(a(), s, QStringLiteral("1"), 6, 1, true, nullptr);
    EXPECT_TRUE(r.confirmationsReset);
    EXPECT_TRUE(r.endProgram);
    EXPECT_EQ(confirmedHeads(6), 0);
    // The reset has to reach the detail rows too, and these carry no year of their own in the
    // query but get it from their head.
    EXPECT_EQ(a()
                  .scalar(QStringLiteral(
                      "SELECT COUNT(*) FROM b_significations_detail d JOIN b_significations_head h "
                      "ON h.id = d.hid WHERE h.year_id = 6 AND d.isconfirmed = 1"))
                  .toInt(),
              0);
}

TEST_P(AllParametersTest, UnchangedSaveOnlyRewritesTheParameters)
{
    confirmAll(6);
    const int before = confirmedHeads(6);
    // With the row gone the save cannot simply update THISYEAR, it has to insert it.
    a().exec(QStringLiteral("DELETE FROM al_parameters WHERE paramname = 'THISYEAR'"));
    const auto r = shell::saveAllParameters(a(), s, QStringLiteral("1"), 6, 2, false, nullptr);
    EXPECT_FALSE(r.endProgram);
    EXPECT_EQ(confirmedHeads(6), before);
    EXPECT_EQ(param("THISYEAR"), QStringLiteral("6")) << "a missing row is inserted";
    EXPECT_EQ(param("THISYEARSTATISTIC"), QStringLiteral("2"));
}

TEST_P(AllParametersTest, The18And19Rule)
{
    struct Case {
        int current, chosen;
        bool resets;
    };
    // A true third value marks a move between 18 and 19, in either direction. {18, 19, true}
    // leaves no row in al_parameter_details and keeps the confirmations, while {19, 20, false}
    // leaves one row and clears them.
    const Case cases[] = {
        {18, 19, true /*not reset*/}, {19, 18, true}, {19, 20, false}, {6, 19, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 -> %2").arg(c.current).arg(c.chosen).toStdString());
        // Emptied for each case, so that the count of 0 or 1 below comes from this case alone.
        a().exec(QStringLiteral("DELETE FROM al_parameter_details"));
        addHead(1, c.chosen);
        s.YearId = c.current;
        shell::markYearChosen(a(), s, c.chosen);
        const bool moveBetween = c.resets;
        EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_parameter_details")).toInt(),
                  moveBetween ? 0 : 1);
        const auto r =
            shell::saveAllParameters(a(), s, QStringLiteral("1"), c.chosen, 1, true, nullptr);
        EXPECT_EQ(r.confirmationsReset, !moveBetween);
        EXPECT_EQ(confirmedHeads(c.chosen) == 0, !moveBetween);
        // Year 19 is chosen by the first case and again by the last, so the heads are left
        // confirmed for whichever case comes next.
        confirmAll(c.chosen);
    }
}

TEST_P(AllParametersTest, Year19CreatesTheRegionsHeadersOnce)
{
    const int employed =
        a().scalar(
               QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_mna = 1301 AND f_hes = 1"))
            .toInt();
    ASSERT_GT(employed, 0);
    // One employed person has a header for year 19 before the import. If the import did not pass
    // over that person, the total would be employed + 1.
    addHead(a().scalar(QStringLiteral(
                           "SELECT MIN(f_cod) FROM p_master_1 WHERE f_mna = 1301 AND f_hes = 1"))
                .toLongLong(),
            19);
    QStringList notices;
    const auto r =
        shell::saveAllParameters(a(), s, QStringLiteral("1"), 19, 1, true,
                                 [&](const QString&, const QString& text) { notices << text; });
    EXPECT_TRUE(r.headersImported);
    EXPECT_EQ(notices.size(), 2);
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_head WHERE year_id = 19"))
            .toInt(),
        employed);
    EXPECT_EQ(server::importHeadSign(a(), 1301, 19), 0) << "no duplicates";
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(DISTINCT personnel_id) FROM "
                                        "b_significations_head WHERE year_id = 19"))
                  .toInt(),
              employed);
}

TEST_P(AllParametersTest, ImportHeadSignIsAProcedure)
{
    const db::ProcResult r =
        a().call(QStringLiteral("Usp_ImportHeadSign"),
                 {{QStringLiteral("@region_id"), 1302}, {QStringLiteral("@year_id"), 20}});
    EXPECT_GT(r.returnValue.toInt(), 0);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_head WHERE year_id "
                                        "= 20 AND region_id <> 1302"))
                  .toInt(),
              0);
}

#include "shell/all_parameters_form.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

TEST_P(AllParametersTest, FormChangesTheYearAndEndsTheProgram)
{
    bool ended = false;
    int refreshed = 0;
    shell::TfrmAllParameters form(a(), s, {[&] { ++refreshed; }, nullptr, [&] { ended = true; }});
    EXPECT_FALSE(form.Changed);
    // Choosing another year in the list marks the form changed and calls the refresh callback at
    // once, before OK is pressed.
    form.YearList->setCurrentIndex(form.YearList->findData(7));
    EXPECT_TRUE(form.Changed);
    EXPECT_EQ(refreshed, 1);
    // Two messages follow OK; answer each.
    auto* timer = new QTimer(&form);
    // okClick waits inside the message boxes, so only a timer running in their event loop can
    // answer them. It repeats because there are two boxes, and the queued click runs after this
    // callback has returned.
    QObject::connect(timer, &QTimer::timeout, [] {
        if (QWidget* m = QApplication::activeModalWidget())
            for (QPushButton* b : m->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("تاييد"))
                    QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
    });
    timer->start(30);
    form.okClick();
    EXPECT_TRUE(ended);
    EXPECT_EQ(param("THISYEAR"), QStringLiteral("7"));
}
