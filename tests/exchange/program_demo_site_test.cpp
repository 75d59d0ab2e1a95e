/*
 * Compares a demo site, run as a local server with its own database, with the program's demo
 * database, and then downloads unit heads from that site through the real main window. The fixture
 * starts the server first and opens a second connection to its database, so a() reads the
 * program's rows and siteDb the site's. The first two tests only query the two sides. The last one
 * stores the year and period, opens the main window on the program's database, drives the download
 * form while it is modal, and compares each unit's columns with a copy taken beforehand.
 */
#include "core/session.h"
#include "db/connection.h"
#include "exchange/site/unit_details_form.h"
#include "platform/number_string.h"
#include "shell/all_parameters_logic.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"
#include "shell/session_start.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"
#include "support/modal_answers.h"
#include "support/site_server.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>

using namespace rztest;

// The demo site that scripts/site starts beside the program's demo database: the program's
// units, regions and the rows its exchange windows read are there under the same codes.
class ProgramDemoSiteTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        // The base SetUp may skip or fail and still return here, and there would then be no
        // database to start a site beside. Both pointers stay null in that case, which TearDown's
        // resets accept.
        if (IsSkipped() || HasFatalFailure()) return;
        site = std::make_unique<SiteServer>(backend(), true, QProcessEnvironment(),
                                            QStringList{QStringLiteral("--program-units")});
        // The assertion ends SetUp with the server's own error text, before a connection to a site
        // that never started is tried.
        ASSERT_TRUE(site->started()) << site->error().toStdString();
        siteDb = std::make_unique<db::Connection>();
        siteDb->open(site->database());
    }
    void TearDown() override
    {
        // The reverse of the order in SetUp: the connection goes first, while the server that owns
        // its database still exists, and the base fixture goes last.
        siteDb.reset();
        site.reset();
        DemoDbTest::TearDown();
    }

    std::unique_ptr<SiteServer> site;
    std::unique_ptr<db::Connection> siteDb;
};
RZ_INSTANTIATE_DB_TEST(ProgramDemoSiteTest);

TEST_P(ProgramDemoSiteTest, TheSiteKnowsTheProgramsUnitsAndRegions)
{
    const db::Rows units =
        a().query(QStringLiteral("SELECT id, name, region_id, section_id FROM b_orgs ORDER BY id"));
    // Without this an empty b_orgs would let the loop pass with nothing compared.
    ASSERT_GT(units.size(), 0);
    for (int i = 0; i < units.size(); ++i) {
        const db::Rows there = siteDb->query(
            QStringLiteral("SELECT name, region_id, section_id FROM b_orgs WHERE id = ?"),
            {units.value(i, 0)});
        // Exactly one row is needed before value(0, ...) is read. The assertion stops the test at
        // the first unit the site lacks and prints its id.
        ASSERT_EQ(there.size(), 1) << units.value(i, 0).toLongLong();
        EXPECT_EQ(there.value(0, 0).toString(), units.value(i, 1).toString());
        EXPECT_EQ(there.value(0, 1).toInt(), units.value(i, 2).toInt());
        EXPECT_EQ(there.value(0, 2).toInt(), units.value(i, 3).toInt());
    }
    // A copy of the regions keeps their types.
    const db::Rows regions =
        a().query(QStringLiteral("SELECT code, region_type_id FROM b_regions ORDER BY code"));
    for (int i = 0; i < regions.size(); ++i)
        EXPECT_EQ(
            siteDb
                ->scalar(QStringLiteral("SELECT region_type_id FROM b_regions WHERE code = ?"),
                         {regions.value(i, 0)})
                .toInt(),
            regions.value(i, 1).toInt())
            << regions.value(i, 0).toInt();
}

// The unit details and the committee permits are read in the site's year 1390-1391 and its
// period 11, which the program's demo database offers beside its own year.
TEST_P(ProgramDemoSiteTest, TheSitesYearHoldsStatisticsAndPermitsOfTheProgramsRegion)
{
    // Ties id 19 to the year's name, since the queries below use the bare number. If the demo data
    // numbered its years differently, this would fail first and show why.
    ASSERT_EQ(
        a().scalar(QStringLiteral("SELECT name FROM al_education_years WHERE id = 19")).toString(),
        QStringLiteral("1390-1391"));
    const db::Rows units =
        a().query(QStringLiteral("SELECT id FROM b_orgs WHERE region_id = 1301 ORDER BY id"));
    // Each unit is checked by itself, because a total over the region would hide one unit without
    // statistics behind another with many.
    for (int i = 0; i < units.size(); ++i)
        EXPECT_GT(siteDb
                      ->scalar(QStringLiteral("SELECT COUNT(*) FROM b_org_details1 WHERE org_id = "
                                              "? AND year_id = 19 AND statistic_id = 11"),
                               {units.value(i, 0)})
                      .toInt(),
                  0)
            << units.value(i, 0).toLongLong();
    EXPECT_GT(siteDb
                  ->scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_license WHERE "
                                          "region_id = 1301 AND year_id = 19"))
                  .toInt(),
              0);
}

namespace
{

// A unit's columns as the program reads them: numbers by value, dates by day, the site password
// by what it says (its scrambled text differs each time it is written).
QStringList unitColumns(db::Connection& a, qint64 id)
{
    // Selecting every column means that one added to b_orgs later is compared too, with no change
    // here.
    const db::Rows rows = a.query(QStringLiteral("SELECT * FROM b_orgs WHERE id = ?"), {id});
    QStringList out;
    // A missing unit gives an empty list, which differs from any list taken while the unit
    // existed, so a unit lost in the download shows up as a difference.
    if (rows.isEmpty()) return out;
    for (int c = 0; c < rows.columns.size(); ++c) {
        const QString column = rows.columns[c].toLower();
        // These two columns are left out, so a write that changes nothing else in the row does not
        // count as a difference.
        if (column == QLatin1String("lastuser") || column == QLatin1String("lastchangedate"))
            continue;
        const QVariant v = rows.value(0, c);
        QString text;
        bool number = false;
        const double n = v.toString().toDouble(&number);
        const QDateTime when = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
        // The order of the tests matters. Null comes first and becomes "-", so it differs from an
        // empty text. The password is decoded before its text could be taken for a date or a
        // number. Numbers come last and are printed alike, so "5" and "5.0" both give "5".
        if (v.isNull())
            text = QStringLiteral("-");
        else if (column == QLatin1String("pass"))
            text = platform::DecodeNumberString(v.toString());
        else if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)
            text = v.toDate().toString(Qt::ISODate);
        else if (when.isValid())
            text = when.date().toString(Qt::ISODate);
        else if (number)
            text = QString::number(n, 'g', 15);
        else
            text = v.toString();
        out << column + QLatin1Char('=') + text;
    }
    return out;
}

} // namespace

// The README's demo site holds the demo units whole: the unit heads download of the window, as
// the administrator runs it in the site's year and period, leaves every column of the units as
// the demo database has it (a column the site leaves empty is cleared here).
TEST_P(ProgramDemoSiteTest, TheUnitHeadsDownloadLeavesTheDemoUnitsAsTheyAre)
{
    ASSERT_FALSE(useSiteServer(*site, QStringLiteral("heads")).isEmpty());
    const shell::AllParameters p = shell::loadAllParameters(a());
    {
        foundation::Session s;
        s.RegionId = demo::kRegion;
        s.YearId = demo::kYear;
        s.IsAdmin = true;
        // Stores year 19 and period 11 while keeping the state that was loaded. The main window
        // reads these back below, so this has to come before readSessionParameters.
        shell::saveAllParameters(a(), s, p.stateId, 19, 11, true, nullptr);
    }
    const db::Rows ids = a().query(
        QStringLiteral("SELECT id FROM b_orgs WHERE region_id = ? ORDER BY id"), {demo::kRegion});
    ASSERT_GT(ids.size(), 0);
    // Taken before the window opens, so that it holds the units as they were before the download.
    QHash<qint64, QStringList> before;
    for (int i = 0; i < ids.size(); ++i)
        before.insert(ids.value(i, 0).toLongLong(), unitColumns(a(), ids.value(i, 0).toLongLong()));

    auto w = std::make_unique<shell::Tadmin>();
    w->askOnClose = false;
    // The window has a connection of its own to the same test database, so the final reads through
    // a() see what the window stored there.
    w->a.open(database().settings());
    shell::readSessionParameters(w->a, w->s);
    ASSERT_EQ(w->s.YearId, 19);
    ASSERT_EQ(w->s.StatisticId, 11);
    // The login is replaced by filling in the session by hand. applySession comes after these
    // fields, so that the actions are set up for this administrator.
    w->s.RegionId = demo::kRegion;
    w->s.StateId = 1;
    w->s.UserId = 1;
    w->s.UserCode = QStringLiteral("admin");
    w->s.IsAdmin = true;
    w->actions()->applySession();
    w->resize(1366, 768);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));

    QString memo;
    QStringList shown;
    bool ran = false;
    // The handler has to be in place before the action is triggered below, because the trigger
    // opens the form as a modal window and the test goes on only once it is closed.
    onModal<exchange::TFrmGetOrgDetailsFromWeb>([&](exchange::TFrmGetOrgDetailsFromWeb* form) {
        EXPECT_TRUE(form->chkHeads->isEnabled());
        // Only the heads are fetched. The other two boxes are cleared whatever their default, so
        // that any change to the units comes from this download alone.
        form->chkHeads->setChecked(true);
        form->chkAppends->setChecked(false);
        form->chkDetails->setChecked(false);
        {
            ModalAnswers answers(w->a);
            answers.leave = form;
            QTest::mouseClick(form->btnDownload, Qt::LeftButton);
            shown = answers.messages();
        }
        // The text is copied out before the form closes, since the checks run after it has gone.
        memo = form->memo->toPlainText();
        ran = true;
        form->close();
    });
    w->actions()->action(QStringLiteral("ActFetchOrgDetails"))->trigger();
    // If the action opened no such form, the handler would never run, and the text checks below
    // would fail on empty strings without saying why.
    ASSERT_TRUE(ran);
    EXPECT_TRUE(memo.contains(QStringLiteral("سطر از سايت دريافت شد"))) << memo.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("دريافت داده ها از سايت تمام شد")))
        << shown.join(u'\n').toStdString();
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(unitColumns(a(), it.key()), it.value()) << it.key();
}
