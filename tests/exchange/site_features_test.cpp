// The site windows against the real site server: form completion ticks, teaching-fee
// personnel from other regions, surplus letters and committee permits.
#include "core/inbound_gate.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/connection_settings.h"
#include "db/db_error.h"
#include "exchange/site/error_texts.h"
#include "exchange/site/form_completion.h"
#include "exchange/site/form_completion_form.h"
#include "exchange/site/haghtadris.h"
#include "exchange/site/haghtadris_form.h"
#include "exchange/site/surplus_forms.h"
#include "exchange/site/surplus_letters.h"
#include "exchange/site/web_connection.h"
#include "list_replace_road.h"
#include "server/exchange/site_feature_tables.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"
#include "support/modal_answer.h"
#include "support/modal_answers.h"
#include "support/qstring_printer.h"
#include "support/row_texts.h"
#include "support/site_server.h"
#include "support/test_env.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

using namespace exchange;

namespace
{

// A picture of the window for a look by eye, when REZ_SHOTS names a folder.
void shot(QWidget* w, const QString& name)
{
    // An unset variable reads as an empty string, so an ordinary run returns here and writes
    // nothing. With REZ_SHOTS set, mkpath creates the missing folders of the path first. No
    // expectation rests on the pictures.
    const QString folder = qEnvironmentVariable("REZ_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    w->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Runs the action with every question answered Yes; the questions asked go to `questions`, and
// the last window's text (the message after the copy) is returned.
QString afterYes(db::Connection& a, const std::function<void()>& action,
                 QStringList* questions = nullptr)
{
    // The answerer has to exist before the action starts: a modal window runs its own event loop
    // inside the click, so the call does not come back until something closes the window.
    rztest::ModalAnswers answers(a);
    action();
    const QStringList shown = answers.messages();
    // The last window is taken for the closing message and the ones before it for questions. One
    // question and one message give two texts: the question goes to the list and the message is
    // returned. With no window at all the list is left empty.
    if (questions) *questions = shown.mid(0, shown.size() - 1);
    // No question waits while a transaction is open.
    EXPECT_EQ(answers.maxOpenTransactions(), 0);
    // An empty string stands for "no window was shown", so a caller that compares with an expected
    // message fails instead of reading past the list.
    return shown.isEmpty() ? QString() : shown.last();
}

// The whole text has to fit the form: letter case and spaces around the parts do not matter and an
// empty pair of brackets is a valid list of none, but a word, another separator, a tail after the
// bracket or a missing IN refuses it all. A plain TEST, since the parser needs neither database
// nor site.
TEST(SurplusCodes, OnlyAListOfWholeNumbersIsTaken)
{
    struct Case {
        const char* text;
        bool ok;
        QList<qint64> codes;
    } cases[] = {{"IN()", true, {}},
                 {"IN(1001)", true, {1001}},
                 {" in( 1001 , 1002,1003) ", true, {1001, 1002, 1003}},
                 {"IN(1001,x)", false, {}},
                 {"IN(1001) or 1=1", false, {}},
                 {"IN(1;drop)", false, {}},
                 {"1001,1002", false, {}}};
    for (const Case& c : cases) {
        // A fresh list for each case, so codes left by one text cannot make the next one pass.
        QList<qint64> codes;
        EXPECT_EQ(surplusCodes(QLatin1String(c.text), &codes), c.ok) << c.text;
        // The codes are compared for accepted texts alone; what the list holds after a refusal is
        // left open, so callers have to look at the returned flag first.
        if (c.ok) {
            EXPECT_EQ(codes, c.codes) << c.text;
        }
    }
}

// Tests here work with two databases: a() is the office's own, site() is the one behind the site
// server. Rows are put on either side, a window or an exchange function runs with the shared
// session m_s, and then both sides are read back. A test may change m_s to act as another year or
// as a session with a wider reach.
class SiteFeaturesTest : public rztest::WithSiteServer<rztest::DbTest>
{
protected:
    // The region the session works in. Several SQL texts below write 1301 out as a literal, so a
    // change here has to be carried into them as well.
    static constexpr int kRegion = 1301;
    void SetUp() override
    {
        // The base SetUp comes first because a() is used below. A skip or fatal failure inside it
        // ends just that function, so it is checked again here before the session is tied to the
        // connection.
        WithSiteServer<rztest::DbTest>::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_s.RegionId = kRegion;
        m_s.StateId = 1;
        // The rows and queries of the tests write year 6 as a literal, so the completion tests
        // lean on the demo year being that number.
        m_s.YearId = rztest::demo::kYear;
        m_s.StatisticId = 1;
        m_s.RegionName = QStringLiteral("منطقه آزمايشي");
        m_s.a = &a();
    }
    // Adds the unit to both databases, because siteTicks() finds a region's ticks through the
    // site's own b_orgs. Entries of `more` replace a default or add a column: region_id 1302 for
    // unit 97101 takes the place of 1301 and reaches the site's copy too.
    void addUnit(qint64 id, int section, int type = 1, const QVariantMap& more = {})
    {
        QVariantMap v{{QStringLiteral("id"), id},
                      {QStringLiteral("name"), QStringLiteral("واحد %1").arg(id)},
                      {QStringLiteral("region_id"), kRegion},
                      {QStringLiteral("section_id"), section},
                      {QStringLiteral("org_types_id"), type},
                      {QStringLiteral("tajzie"), 0}};
        for (auto it = more.begin(); it != more.end(); ++it)
            v[it.key()] = it.value();
        // QVariantMap gives keys() and values() in the same sorted order, so each placeholder
        // meets its column. The column names go into the SQL text itself and have to come from
        // literals in the tests.
        a().exec(
            QStringLiteral("INSERT INTO b_orgs (%1) VALUES (%2)")
                .arg(v.keys().join(u','), QStringList(v.size(), QStringLiteral("?")).join(u',')),
            v.values());
        site().exec(QStringLiteral("INSERT INTO b_orgs (id, name, region_id) VALUES (?, ?, ?)"),
                    {id, v.value(QStringLiteral("name")), v.value(QStringLiteral("region_id"))});
    }
    // The province's regions as this database knows them, and a region of another province.
    void provinceRegions()
    {
        a().exec(QStringLiteral("INSERT INTO b_regions (code, name, state_id) VALUES (1301, 'يك', "
                                "1), (1302, 'دو', 1), (1303, 'سه', 1), (2101, 'ديگر', 2)"));
    }
    void addForm(int id, const QString& condition, int statistic = 1)
    {
        // An empty condition is stored as NULL, not as an empty text; that is the state
        // ApplicableFormsFollowTheConditions describes as taking every unit.
        a().exec(QStringLiteral("INSERT INTO b_org_detail_forms (id, code, name, condition_sql) "
                                "VALUES (?, ?, ?, ?)"),
                 {id, QStringLiteral("600-%1").arg(id), QStringLiteral("فرم %1").arg(id),
                  condition.isEmpty() ? QVariant() : QVariant(condition)});
        // Ties the form to one statistic period. Form 9004 is tied to 2 while the session works in
        // 1, so it has to stay out of the results although its condition fits unit 97001.
        a().exec(QStringLiteral("INSERT INTO b_org_detail_form_statistics (form_id, statistic_id) "
                                "VALUES (?, ?)"),
                 {id, statistic});
    }
    // Units: 97001 primary, 97002 secondary, 97003 type 35, 97004 split off, 97005 of a
    // section no form takes; forms: 1 every unit, 2 primary, 3 secondary, 4 another period.
    void formSetup()
    {
        addUnit(97001, 1);
        addUnit(97002, 3);
        addUnit(97003, 1, 35);
        addUnit(97004, 1, 1, {{QStringLiteral("tajzie"), 1}});
        // Carries a destroy_types_id. Its section fits forms 9001 and 9002, yet it is in none of
        // the expected lists, so the unit filter alone has to keep it out.
        addUnit(97006, 1, 1, {{QStringLiteral("destroy_types_id"), 5}});
        addUnit(97005, 9);
        addForm(9001, QString());
        addForm(9002, QStringLiteral("O.section_id = 1"));
        addForm(9003, QStringLiteral("o.section_id = 3"));
        addForm(9004, QStringLiteral("O.section_id = 1"), 2);
        // Form 9001 was added without a condition and now gets one, which leaves 97005 in section
        // 9 without a form. The test of the conditions sets it back to NULL for its first half.
        a().exec(QStringLiteral("UPDATE b_org_detail_forms SET condition_sql = "
                                "'O.section_id IN (1, 3)' WHERE id = 9001"));
    }
    QStringList pairs()
    {
        // Each row becomes unit:form:completed, for example 97001:9002:0. The ORDER BY makes the
        // list comparable as a whole. The temporary table has to exist, so
        // createCompletionTables() or a review comes before this.
        const db::Rows rows = a().query(QStringLiteral(
            "SELECT org_id, form_id, completed FROM temp_b_org_form_completed ORDER BY org_id, "
            "form_id"));
        QStringList out;
        for (int i = 0; i < rows.size(); ++i)
            out << QStringLiteral("%1:%2:%3")
                       .arg(rows[i][0].toLongLong())
                       .arg(rows[i][1].toInt())
                       .arg(rows[i][2].toInt());
        return out;
    }
    QStringList units()
    {
        // Column 1 is the unit and column 0 its flag, so the text turns them round: 97001:1 is a
        // unit whose forms are all ticked. The order is the one completionUnits() gives, as
        // nothing is sorted here.
        const db::Rows rows = completionUnits(a());
        QStringList out;
        for (int i = 0; i < rows.size(); ++i)
            out << QStringLiteral("%1:%2").arg(rows[i][1].toLongLong()).arg(rows[i][0].toInt());
        return out;
    }
    // The region's own value: a region's review leaves the installation's alone.
    QString parameter()
    {
        // Without a row for the region the result is an empty string, which tells "not reviewed
        // yet" apart from the values 0 and 1 that a review writes.
        return a()
            .scalar(QStringLiteral("SELECT paramvalue_detail FROM al_parameter_details WHERE "
                                   "paramname_detail = 'CompletedFormsOK' AND region_id = ?"),
                    {kRegion})
            .toString();
    }
    // Reads the ticks of year 6 and statistic 1 alone, in the same text form as pairs(). The
    // region is found through the site's b_orgs, so a tick of a unit the site does not know would
    // not appear.
    QStringList siteTicks(int region = kRegion)
    {
        const db::Rows rows = site().query(
            QStringLiteral("SELECT org_id, form_id, completed FROM b_org_form_completed WHERE "
                           "org_id IN (SELECT id FROM b_orgs WHERE region_id = ?) AND year_id = 6 "
                           "AND statistic_id = 1 ORDER BY org_id, form_id"),
            {region});
        QStringList out;
        for (int i = 0; i < rows.size(); ++i)
            out << QStringLiteral("%1:%2:%3")
                       .arg(rows[i][0].toLongLong())
                       .arg(rows[i][1].toInt())
                       .arg(rows[i][2].toInt());
        return out;
    }
    int count(db::Connection& c, const QString& sql, const QVariantList& params = {})
    {
        // Takes the first column of the first row, so it serves for single values and ids as well
        // as for COUNT. A missing row or a NULL also reads as 0; where that difference matters the
        // query has to count.
        return c.scalar(sql, params).toInt();
    }

    foundation::Session m_s;
};
RZ_INSTANTIATE_DB_TEST(SiteFeaturesTest);

} // namespace

TEST_P(SiteFeaturesTest, SiteTablesHoldEveryLocalColumn)
{
    // These four tables are named by hand and the others come from the server's own list, so a
    // table added to that list is checked here without a change to the test.
    QStringList tables{QStringLiteral("p_master_1"), QStringLiteral("p_master_1_mad"),
                       QStringLiteral("p_events"), QStringLiteral("p_event_org_histories")};
    for (const server::SiteFeatureTable& t : server::siteFeatureTableList())
        tables << QLatin1String(t.name);
    for (const QString& t : tables) {
        // The condition is false for every row, so the query returns just the column names, also
        // for an empty table.
        const QStringList local =
            a().query(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(t)).columns;
        const QStringList atSite =
            site().query(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(t)).columns;
        // The check goes one way: a local column missing at the site fails, while an extra column
        // at the site passes. Letter case is ignored because the backends may report names
        // differently.
        for (const QString& c : local)
            EXPECT_TRUE(atSite.contains(c, Qt::CaseInsensitive))
                << t.toStdString() << "." << c.toStdString();
        // The table also has to be listed in al_tables of the local database.
        EXPECT_GT(
            count(a(), QStringLiteral("SELECT COUNT(*) FROM al_tables WHERE lower(table_name) = ?"),
                  {t.toLower()}),
            0)
            << t.toStdString();
    }
}

TEST_P(SiteFeaturesTest, ApplicableFormsFollowTheConditions)
{
    formSetup();
    // A form without a condition takes every unit; the forms after it are still examined.
    a().exec(QStringLiteral("UPDATE b_org_detail_forms SET condition_sql = NULL WHERE id = 9001"));
    // The order matters: the tables are created, then filled with the region's units, and the
    // forms are matched against those units last.
    createCompletionTables(a());
    fillCompletionUnits(a(), kRegion, 6);
    buildCompletionForms(a(), 1, 6, kRegion);
    // Unit 97001 in section 1 gets 9001 and 9002, 97002 in section 3 gets 9001 and 9003, and 97005
    // in section 9 gets 9001 alone. Units 97003, 97004 and 97006 are missing although an
    // unconditional form would take them, so they were left out when the units were filled.
    EXPECT_EQ(pairs(), QStringList({"97001:9001:0", "97001:9002:0", "97002:9001:0", "97002:9003:0",
                                    "97005:9001:0"}));
    // The same with a condition in place of the empty one: the unit without a form leaves.
    createCompletionTables(a());
    a().exec(
        QStringLiteral("UPDATE b_org_detail_forms SET condition_sql = 'O.section_id IN (1, 3)' "
                       "WHERE id = 9001"));
    // A condition the database cannot run takes its own form out of the result and nothing else:
    // 97002 loses 9003 below but keeps 9001, and the build goes on without an error reaching the
    // caller.
    a().exec(QStringLiteral("UPDATE b_org_detail_forms SET condition_sql = 'no_such_column = 1' "
                            "WHERE id = 9003"));
    fillCompletionUnits(a(), kRegion, 6);
    buildCompletionForms(a(), 1, 6, kRegion);
    EXPECT_EQ(pairs(), QStringList({"97001:9001:0", "97001:9002:0", "97002:9001:0"}));
    // Unit 97005 is gone from the unit list too, because section 9 fits no remaining condition.
    // The two units left start with the flag 0.
    EXPECT_EQ(units(), QStringList({"97001:0", "97002:0"}));
}

TEST_P(SiteFeaturesTest, ReviewMarksOnlyUnitsWhoseFormsAreAllTicked)
{
    formSetup();
    createCompletionTables(a());
    fillCompletionUnits(a(), kRegion, 6);
    buildCompletionForms(a(), 1, 6, kRegion);
    // For year 6 unit 97001 has both its forms ticked, while 97002 has 9001 ticked and 9003 at 0.
    // The tick of 9003 in year 5 is there to show that another year does not complete the unit.
    site().exec(QStringLiteral("INSERT INTO b_org_form_completed (org_id, form_id, year_id, "
                               "statistic_id, completed) VALUES (97001, 9001, 6, 1, 1), "
                               "(97001, 9002, 6, 1, 1), (97002, 9001, 6, 1, 1), "
                               "(97002, 9003, 6, 1, 0), (97002, 9003, 5, 1, 1)"));
    TWebConnectionEx siteLink(1, m_s);
    ASSERT_TRUE(parameter().isEmpty());
    CompletionReview review = reviewCompletion(a(), siteLink, m_s);
    ASSERT_TRUE(review.ok) << review.error.toStdString();
    // One open form of one unit is enough for formsLeft and for the value 0 of the region, even
    // though 97001 is already complete.
    EXPECT_TRUE(review.formsLeft);
    EXPECT_EQ(units(), QStringList({"97001:1", "97002:0"}));
    EXPECT_EQ(parameter(), QStringLiteral("0"));

    site().exec(
        QStringLiteral("UPDATE b_org_form_completed SET completed = 1 WHERE org_id = 97002"));
    review = reviewCompletion(a(), siteLink, m_s);
    ASSERT_TRUE(review.ok);
    EXPECT_FALSE(review.formsLeft);
    EXPECT_EQ(units(), QStringList({"97001:1", "97002:1"}));
    EXPECT_EQ(parameter(), QStringLiteral("1"));
    // Two reviews have run by now and there is still one row, so the second changed the region's
    // value instead of adding another. The next check shows that nothing was written to
    // al_parameters.
    EXPECT_EQ(count(a(), QStringLiteral("SELECT COUNT(*) FROM al_parameter_details WHERE "
                                        "paramname_detail = 'CompletedFormsOK'")),
              1);
    EXPECT_EQ(count(a(), QStringLiteral("SELECT COUNT(*) FROM al_parameters WHERE paramname = "
                                        "'CompletedFormsOK'")),
              0);
}

TEST_P(SiteFeaturesTest, WindowSendsTheChosenUnitsAndKeepsEarlierTicks)
{
    formSetup();
    // A unit of another region, in both databases and with a tick at the site. It has to come
    // through both sends unchanged.
    addUnit(97101, 1, 1, {{QStringLiteral("region_id"), 1302}});
    // A unit of the region that only the site holds: its ticks are not this office's to replace.
    site().exec(QStringLiteral("INSERT INTO b_orgs (id, name, region_id) VALUES (97900, ?, ?)"),
                {QStringLiteral("واحد ثبت شده در سايت"), kRegion});
    site().exec(
        QStringLiteral("INSERT INTO b_org_form_completed (org_id, form_id, year_id, "
                       "statistic_id, completed) VALUES (97002, 9001, 6, 1, 1), "
                       "(97101, 9001, 6, 1, 1), (97900, 9001, 6, 1, 1), (97900, 9002, 6, 1, 0)"));
    TFrmStatus_Form600 form(a(), m_s);
    // The window lives on the stack. With WA_DeleteOnClose set, closing it would make Qt delete an
    // object that the end of the scope destroys again. The other stack windows below that clear
    // the attribute do it for the same reason.
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("تكميل وضعيت فرمهاي واحدهاي سازماني در سايت"));
    // Of the region's units just 97001 and 97002 are listed before any review. Sending stays off
    // until a review has found forms that are still open.
    EXPECT_EQ(form.grdUnits->rowCount(), 2);
    EXPECT_FALSE(form.btnSend->isEnabled());
    form.reviewClick();
    EXPECT_TRUE(form.btnSend->isEnabled());
    EXPECT_TRUE(form.lblStatus->text().isEmpty());
    shot(&form, QStringLiteral("form600"));

    // Nothing chosen: refused before anything is written.
    QString shown;
    // The answer has to be arranged before the click, because the message is modal and sendClick()
    // returns after it is closed.
    answerMessage(&shown);
    form.sendClick();
    EXPECT_EQ(shown, QStringLiteral("لطفا ابتدا واحدهاي سازماني موردنظر را انتخاب فرماييد و سپس "
                                    "ارسال فرماييد "));
    EXPECT_EQ(count(a(), QStringLiteral("SELECT COUNT(*) FROM b_org_form_completed")), 0);

    // Only 97001 is chosen: its forms are ticked, 97002 keeps the tick it had, the other region's
    // rows stay as they were.
    form.selectUnit(97001);
    answerNextModal([&shown](QWidget* w) {
        shown = dialogText(w);
        w->close();
    });
    form.sendClick();
    EXPECT_EQ(shown, QStringLiteral("بروزآوري اطلاعات در سايت كلوپا با موفقيت انجام شد"));
    // 97001 gains its two ticks. 97002 keeps 9001 and gets no row for 9003. Both rows of 97900
    // stay, the 0 included, so the send does not clear the whole region at the site first. The
    // rows of 130101 and 130102 are not inserted by this test and have to stay too.
    EXPECT_EQ(siteTicks(),
              QStringList({"97001:9001:1", "97001:9002:1", "97002:9001:1", "97900:9001:1",
                           "97900:9002:0", "130101:1:1", "130102:1:0"}));
    EXPECT_EQ(siteTicks(1302), QStringList({"97101:9001:1"}));
    // The review ran again: 97001 is complete.
    EXPECT_EQ(units(), QStringList({"97001:1", "97002:0"}));
    // Sending switches the button off although 97002 still has an open form. The empty status text
    // shows that the window does not take the region for finished.
    EXPECT_FALSE(form.btnSend->isEnabled());
    EXPECT_TRUE(form.lblStatus->text().isEmpty());

    // 97002 now: every form of the region is ticked and nothing is left to send.
    form.selectUnit(97001, false);
    form.selectUnit(97002);
    answerMessage(&shown);
    form.sendClick();
    EXPECT_EQ(siteTicks(),
              QStringList({"97001:9001:1", "97001:9002:1", "97002:9001:1", "97002:9003:1",
                           "97900:9001:1", "97900:9002:0", "130101:1:1", "130102:1:0"}));
    // The region counts as complete although 97900 still has a 0 at the site: that unit is not
    // among the local units, and the review judges only those.
    EXPECT_EQ(parameter(), QStringLiteral("1"));
    EXPECT_FALSE(form.btnSend->isEnabled());
    form.reviewClick();
    EXPECT_EQ(form.lblStatus->text(),
              QStringLiteral("فرمي براي ارسال وجود ندارد و تيك خاتمه تمامي فرم هاي  واحدهاي "
                             "سازماني موردنظر خورده است"));
    shot(&form, QStringLiteral("form600-done"));
}

TEST_P(SiteFeaturesTest, FailedTransferShowsTheErrorAndSiteFaultLeavesTheTables)
{
    formSetup();
    TFrmStatus_Form600 form(a(), m_s);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    // The review runs while the site still has the table, so the window has open forms to send.
    // The table is dropped after that, which makes the send itself fail.
    form.reviewClick();
    site().exec(QStringLiteral("DROP TABLE b_org_form_completed"));
    form.selectUnit(97001);
    QString shown;
    answerMessage(&shown);
    form.sendClick();
    const QString prefix =
        QStringLiteral("متاسفانه بروزآوري اطلاعات در سايت كلوپا با خطا روبرو شد : ");
    EXPECT_TRUE(shown.startsWith(prefix)) << shown.toStdString();
    // More than three characters have to follow the prefix, so a bare prefix without the error's
    // own text does not pass.
    EXPECT_GT(shown.size(), prefix.size() + 3);

    // The review cannot read the site: its message, the units as they were.
    const QStringList before = units();
    answerMessage(&shown);
    form.reviewClick();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("خطا در دريافت اطلاعات "))) << shown.toStdString();
    EXPECT_EQ(units(), before);
}

TEST_P(SiteFeaturesTest, PersonFromOneRegionIsFetchedAtOnceFromTwoTheGroupShows)
{
    TfrmReciveHaghTadris form(a(), m_s);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.show();
    QString shown;
    answerMessage(&shown);
    form.lookUpClick();
    EXPECT_EQ(shown, QStringLiteral("شماره پرسنلي را وارد کنيد"));

    // 5003 was sent by two regions: the group offers both and nothing is copied yet.
    form.edtCode->setText(QStringLiteral("5,003"));
    EXPECT_EQ(form.personCode(), 5003);
    form.lookUpClick();
    ASSERT_FALSE(form.grpRegions->isHidden());
    ASSERT_EQ(form.lstRegions->count(), 2);
    // With more than one source region the look-up stops at the choice; the copy starts with
    // regionClick().
    EXPECT_EQ(count(a(), QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_cod = 5003")), 0);
    answerMessage(&shown);
    form.regionClick();
    EXPECT_EQ(shown, QStringLiteral("منطقه مبدا را انتخاب کنيد"));
    shot(&form, QStringLiteral("haghtadris-regions"));
    // The order of the two regions is not assumed: the row is picked by its text, 0 if the first
    // entry is 1303 and otherwise 1.
    form.lstRegions->setCurrentRow(form.lstRegions->item(0)->text() == QStringLiteral("1303") ? 0
                                                                                              : 1);
    QStringList questions;
    shown = afterYes(
        a(), [&] { form.regionClick(); }, &questions);
    EXPECT_EQ(shown, QStringLiteral("عمليات با موفقيت به پايان رسيد"));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("پرسنل 5003 ")));
    EXPECT_TRUE(form.grpRegions->isHidden());
    EXPECT_TRUE(form.memLog->toPlainText().startsWith(
        QStringLiteral("دريافت اطلاعات براي  زهرا نوري از منطقه 1303")));
    shot(&form, QStringLiteral("haghtadris-fetched"));
    // The master row whoever sent it; the rest only from region 1303.
    EXPECT_EQ(count(a(), QStringLiteral("SELECT f_vah FROM p_master_1 WHERE f_cod = 5003")), 4);
    // The value 5 belongs to the row region 1303 sent. The same person fetched from 1302 gives 3
    // in the test after this one, so the number tells which region was read.
    EXPECT_EQ(count(a(), QStringLiteral(
                             "SELECT f_mad FROM p_master_1_mad WHERE f_p_master_1_code = 5003")),
              5);
    EXPECT_EQ(count(a(), QStringLiteral("SELECT COUNT(*) FROM p_events WHERE f_prs = 5003")), 1);
    EXPECT_EQ(
        count(a(), QStringLiteral("SELECT COUNT(*) FROM p_events_pays WHERE event_id = 700002")),
        1);
    EXPECT_EQ(
        count(a(), QStringLiteral("SELECT COUNT(*) FROM p_event_org_histories WHERE f_num = 5003")),
        1);

    // 5001 was sent by 1302 alone: fetched at once, and the list is the new person's.
    form.edtCode->setText(QStringLiteral("5001"));
    // With one source region the look-up goes straight on to the copy, so the question and the
    // closing message come from lookUpClick() and the answers have to wrap that call.
    shown = afterYes(a(), [&] { form.lookUpClick(); });
    EXPECT_EQ(shown, QStringLiteral("عمليات با موفقيت به پايان رسيد"));
    // The two regions of person 5003 are gone from the list; a look-up replaces the entries and
    // does not add to them.
    ASSERT_EQ(form.lstRegions->count(), 1);
    EXPECT_EQ(form.lstRegions->item(0)->text(), QStringLiteral("1302"));
    EXPECT_EQ(
        count(a(), QStringLiteral("SELECT COUNT(*) FROM p_events_pays WHERE event_id = 700001")),
        2);

    // 5002 has no region row: the region comes from the person's own row.
    QList<int> regions;
    QString error;
    TWebConnectionEx siteLink(4, m_s);
    // Called directly and not through the window, so the regions can be read without starting a
    // copy.
    ASSERT_TRUE(personSourceRegions(siteLink, 5002, &regions, &error));
    EXPECT_EQ(regions, QList<int>({1302}));
    // A person the site does not hold: no region to offer.
    form.edtCode->setText(QStringLiteral("5999"));
    form.lookUpClick();
    EXPECT_EQ(form.lstRegions->count(), 0);
}

TEST_P(SiteFeaturesTest, FetchFromASecondRegionReplacesOnlyThatRegionsRows)
{
    QStringList log;
    QString error;
    TWebConnectionEx siteLink(4, m_s);
    // The copy is run without the window. The value 3 and the event 700003 below are what region
    // 1302 holds for person 5003, against the value 5 and event 700002 that come with 1303.
    ASSERT_EQ(fetchPerson(a(), m_s, siteLink, 5003, 1302, &log, {}, &error), PersonFetch::Done)
        << error.toStdString() << log.join(u'\n').toStdString();
    EXPECT_EQ(count(a(), QStringLiteral(
                             "SELECT f_mad FROM p_master_1_mad WHERE f_p_master_1_code = 5003")),
              3)
        << log.join(u'\n').toStdString();
    // The query returns the event's id, not a count: 700003 is the event found for this person.
    EXPECT_EQ(count(a(), QStringLiteral("SELECT id FROM p_events WHERE f_prs = 5003")), 700003);
    // A person missing at the site has a result of its own, so a caller can tell it apart from a
    // copy that failed.
    EXPECT_EQ(fetchPerson(a(), m_s, siteLink, 5999, 1302, &log, {}, &error),
              PersonFetch::NotAtSite);
}

// While the refill waits for the site, the table is nobody's: another user's write goes
// through at once.
TEST_P(SiteFeaturesTest, HaghtadRefillHoldsNoWriteWhileItWaitsForTheSite)
{
    provinceRegions();
    // Row 99 is what the second connection changes while the refresh is waiting.
    a().exec(
        QStringLiteral("INSERT INTO b_haghtad (id, region_id, personnel_id) VALUES (99, 1301, 1)"));
    m_s.YearId = 18;
    const qint64 pid = m_site->processId();
    db::ConnectionSettings settings = database().settings();
    // A short wait for locks on the second connection. If the refresh held the table, the update
    // would fail after about 300 ms while the site is still stopped, instead of waiting until the
    // refresh is over.
    settings.busyTimeoutMs = 300;
    ::kill(pid_t(pid), SIGSTOP); // the site does not answer for a while
    bool wrote = false;
    QString error;
    // The order inside the thread carries the test: half a second lets the refresh below reach the
    // stopped site, then the other user writes, and after that the site process is continued.
    // SIGCONT comes after the try block, so a refused write also lets the refresh finish.
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        {
            // A connection of its own, as a() is in use by the refresh on the main thread. The
            // block closes it before the site goes on.
            db::Connection b;
            b.open(settings);
            try {
                // On PostgreSQL the wait for a row lock is bounded by lock_timeout, in
                // milliseconds, so the same limit of 300 is set there by hand.
                if (backend() == rztest::Backend::PostgreSQL)
                    b.exec(QStringLiteral("SET lock_timeout = 300"));
                b.exec(QStringLiteral("UPDATE b_haghtad SET personnel_id = 2 WHERE id = 99"));
                wrote = true;
            } catch (const db::DbError& e) {
                // The error is kept as text and reported by the main thread after the join.
                error = e.text();
            }
        }
        ::kill(pid_t(pid), SIGCONT);
    });
    QStringList log;
    const ListRefresh refilled = refreshHaghtad(a(), m_s, &log, {}, {});
    // The join comes before `wrote` and `error` are read: both are plain variables written by the
    // thread, and joining is what makes reading them free of a race.
    other.join();
    EXPECT_EQ(refilled, ListRefresh::Done) << log.join(u'\n').toStdString();
    EXPECT_TRUE(wrote) << error.toStdString();
}

TEST_P(SiteFeaturesTest, HaghtadTakesTheConfirmationColumnOfTheYear)
{
    a().exec(
        QStringLiteral("INSERT INTO b_haghtad (id, region_id, personnel_id) VALUES (99, 1301, 1)"));
    // The ids identify which rows the copy took; each case compares the complete table, so a row
    // left from the case before would show.
    auto ids = [&] {
        const db::Rows rows = a().query(QStringLiteral("SELECT id FROM b_haghtad ORDER BY id"));
        QList<int> out;
        for (int i = 0; i < rows.size(); ++i)
            out << rows[i][0].toInt();
        return out;
    };
    // The year decides which confirmation column filters the site's rows: year 17 brings rows 1
    // and 3, year 18 brings 1 and 2. Row 99 from above has to be gone after the first case.
    struct Case {
        int year;
        QList<int> ids;
    } cases[] = {{17, {1, 3}}, {18, {1, 2}}};
    // the province's whole list, as a session that reaches every region replaces it
    m_s.IsAdmin = true;
    // Stands in for the user and agrees to each question the refresh asks, so rows that the site
    // does not bring back may be removed.
    const auto yes = [](const QString&) { return true; };
    for (const Case& c : cases) {
        m_s.YearId = c.year;
        QStringList log;
        EXPECT_EQ(refreshHaghtad(a(), m_s, &log, {}, yes), ListRefresh::Done)
            << log.join(u'\n').toStdString();
        EXPECT_EQ(ids(), c.ids) << c.year;
    }
    m_s.IsAdmin = false;
    // A failed copy leaves the table as it was.
    site().exec(QStringLiteral("DROP TABLE b_haghtad"));
    QStringList log;
    EXPECT_EQ(refreshHaghtad(a(), m_s, &log, {}, yes), ListRefresh::Failed);
    // The rows are still those of year 18, the last case that succeeded, so the failure came
    // before the old rows were lost.
    EXPECT_EQ(ids(), QList<int>({1, 2}));

    // Another list from the same site still arrives after the b_haghtad table was dropped there:
    // the two refreshes do not depend on each other.
    EXPECT_EQ(refreshContractPermits(a(), m_s, &log, {}, {}), ListRefresh::Done);
    EXPECT_EQ(count(a(), QStringLiteral("SELECT COUNT(*) FROM p_gharardari_mojavez")), 1);
    EXPECT_EQ(count(a(), QStringLiteral("SELECT personnel_id FROM p_gharardari_mojavez")), 6101);

    TfrmReciveHaghTadris form(a(), m_s);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.tabs->setCurrentIndex(1);
    // The same two outcomes through the window: the failed list ends in the message to try again
    // later, and the permits on the next tab still end in success.
    EXPECT_EQ(afterYes(a(), [&] { form.haghtadClick(); }),
              QStringLiteral("انتقال اطلاعات انجام نشد لطفا بعدا مجددا اقدام نماييد"));
    form.tabs->setCurrentIndex(2);
    EXPECT_EQ(afterYes(a(), [&] { form.contractsClick(); }),
              QStringLiteral("عمليات با موفقيت به پايان رسيد"));
    shot(&form, QStringLiteral("haghtadris-contracts"));
}

namespace
{

// A letter of the region with one row of the status.
void addLetter(db::Connection& a, qint64 id, qint64 person, int region, int status)
{
    a.exec(QStringLiteral("INSERT INTO b_significations_head (id, personnel_id, year_id, "
                          "region_id, state_id, letterno) VALUES (?, ?, 6, ?, 1, ?)"),
           {id, person, region, QStringLiteral("%1/%2").arg(region).arg(id)});
    // The detail id is ten times the head id, so letter 61 gets row 610 and letters with different
    // ids do not collide. The status sits in this row, while the head carries person, year and
    // region.
    a.exec(QStringLiteral("INSERT INTO b_significations_detail (id, hid, org_id, train_group_id, "
                          "hours, status_in_tovra, region_id) VALUES (?, ?, 130101, 83, 4, ?, ?)"),
           {id * 10, id, status, region});
}

} // namespace

TEST_P(SiteFeaturesTest, SurplusLettersSentTwiceReplaceTheSitesRows)
{
    addLetter(a(), 61, 3001, kRegion, 59);
    addLetter(a(), 62, 3002, kRegion, 59);
    // Status 12 is not one the send takes, so two of the three letters are expected at the site.
    addLetter(a(), 63, 3003, kRegion, 12);
    TFrmSendSignifications_Surplus form(a(), m_s);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.show();
    QString shown;
    // The second pass sends the same letters again. The count at the site has to stay 2; a send
    // that merely added rows would make it 4 or stop on a duplicate.
    for (int i = 0; i < 2; ++i) {
        answerMessage(&shown);
        form.sendClick();
        EXPECT_EQ(shown, QStringLiteral("بروز آوري با موفقيت انجام شد"));
        EXPECT_TRUE(form.btnSend->isEnabled());
        EXPECT_EQ(count(site(),
                        QStringLiteral("SELECT COUNT(*) FROM b_significations_surplus "
                                       "WHERE region_id = ? AND year_id = 6"),
                        {kRegion}),
                  2);
    }
    EXPECT_TRUE(form.log.memo->toPlainText().contains(QStringLiteral("ارسال اطلاعات ")));
    // Two sends leave one log row for the region and table, so the second replaces or updates the
    // entry of the first. The name is compared in lower case because its stored case is not fixed
    // here.
    EXPECT_EQ(count(site(),
                    QStringLiteral("SELECT COUNT(*) FROM paygah_logs WHERE region_id = ? "
                                   "AND lower(table_name) = 'b_significations_surplus'"),
                    {kRegion}),
              1);
    shot(&form, QStringLiteral("surplus-send"));
}

TEST_P(SiteFeaturesTest, SurplusReceiveStopsWithoutOutgoingStaffElseTakesTheirLetters)
{
    TFrmReceiveSignifications_Surplus form(a(), m_s);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.show();
    // No letter with status 49 has been added yet, so the window stops with a message and its log
    // stays empty. The same message text comes back from afterYes() as the last window.
    QString shown = afterYes(a(), [&] { form.receiveClick(); });
    EXPECT_EQ(shown, QStringLiteral("پرسنلي در اين منطقه ابلاغ منطقه مازاد ندارد و اطلاعاتي براي "
                                    "دريافت  وجود ندارد"));
    EXPECT_TRUE(form.log.memo->toPlainText().isEmpty());
    EXPECT_TRUE(form.btnReceive->isEnabled());

    // Person 1001 left the region as surplus (status 49); another region's 49 does not count.
    addLetter(a(), 71, 1001, kRegion, 49);
    addLetter(a(), 72, 1002, 1302, 49);
    // The letter is 1302's: the region's session leaves it out and says so; a session that
    // reaches every region takes it.
    shown = afterYes(a(), [&] { form.receiveClick(); });
    EXPECT_EQ(shown, QStringLiteral("بروز آوري با موفقيت انجام شد"));
    // The run ends in the success message although nothing was stored; the line in the log is what
    // tells the user that a letter was left out.
    EXPECT_EQ(count(a(), QStringLiteral("SELECT COUNT(*) FROM b_significations_surplus")), 0);
    EXPECT_TRUE(form.log.memo->toPlainText().contains(QStringLiteral("از منطقه ديگر بود")));
    // The session is changed after the window was built, and the next click is expected to act on
    // the new reach.
    m_s.IsAdmin = true;
    shown = afterYes(a(), [&] { form.receiveClick(); });
    EXPECT_EQ(shown, QStringLiteral("بروز آوري با موفقيت انجام شد"));
    EXPECT_EQ(count(a(), QStringLiteral("SELECT COUNT(*) FROM b_significations_surplus")), 1);
    // The query returns the letter's id: 910001 is the one row stored, which also shows that
    // nothing came for person 1002.
    EXPECT_EQ(count(a(), QStringLiteral("SELECT id FROM b_significations_surplus")), 910001);
    EXPECT_TRUE(form.log.memo->toPlainText().contains(QStringLiteral("دريافت اطلاعات ")));
    shot(&form, QStringLiteral("surplus-receive"));
}

TEST_P(SiteFeaturesTest, PermitsDownloadOnlyWithTheBoxTicked)
{
    TFrmGetLicenseFromWeb form(a(), m_s);
    form.show();
    form.chkLicense->setChecked(false);
    // Called without any answer arranged: with the box empty no window may open, as a modal one
    // would hold the test here.
    form.receiveClick();
    EXPECT_TRUE(form.log.memo->toPlainText().isEmpty());
    EXPECT_EQ(count(a(), QStringLiteral("SELECT COUNT(*) FROM b_significations_license")), 0);
    form.chkLicense->setChecked(true);
    // The text of the closing message is not compared; afterYes() is needed to close the windows
    // and to check that none waits inside a transaction.
    afterYes(a(), [&] { form.receiveClick(); });
    EXPECT_EQ(count(a(), QStringLiteral("SELECT COUNT(*) FROM b_significations_license WHERE "
                                        "region_id = 1301 AND year_id = 6")),
              2);
    EXPECT_TRUE(form.log.memo->toPlainText().contains(QStringLiteral("مجوز صدور ابلاغ.....")));
    EXPECT_TRUE(form.btnReceive->isEnabled());
    EXPECT_TRUE(form.btnClose->isEnabled());
    shot(&form, QStringLiteral("licenses"));
}

TEST_P(SiteFeaturesTest, ARefreshTakesNoSecondClickWhileItWrites)
{
    // Adds 3000 permits, i from 0 to 2999, with ids 800000 to 802999. So many rows keep the write
    // going long enough for the progress bar to move several times while the transaction is open.
    site().exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < 3000) "
        "INSERT INTO p_gharardari_mojavez (id, region_id, year_id, personnel_id, sync_region_id) "
        "SELECT 800000 + i, 1301, 6, 700000 + i, 1301 FROM n"));
    TfrmReciveHaghTadris form(a(), m_s);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.resize(1000, 600);
    form.show();
    // The clicks below are real mouse events on the button, so the window has to be on screen
    // before they are sent.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.tabs->setCurrentIndex(2);
    QStringList shown;
    QTimer answer;
    // The click on the button does not return until the refresh is over, so a timer polls for a
    // modal window every 10 ms from inside the nested event loops. A window with a button named
    // Yes is the question; one without it is the message and is closed.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            shown << dialogText(w);
            // The question before the copy is answered Yes, the message closed.
            if (auto* yes = w->findChild<QPushButton*>(QStringLiteral("Yes")))
                yes->click();
            else
                w->close();
        }
    });
    answer.start(10);
    // While the rows are written the user clicks the command again, at once and queued.
    int tries = 0;
    bool enabledWhileRunning = true;
    QObject::connect(form.progress, &QProgressBar::valueChanged, [&](int value) {
        // Acts at most twice, and just while rows are being written: a value above 0 and an open
        // transaction on a() mark that phase. Progress shown while the site is being read is
        // passed over.
        if (value <= 0 || tries == 2 || a().transactionDepth() == 0) return;
        ++tries;
        // Starts as true and turns false as soon as one of the two readings finds the button
        // disabled.
        enabledWhileRunning = enabledWhileRunning && form.btnContracts->isEnabled();
        // This click is delivered at once, inside the progress signal, and meets the button in the
        // state it has during the write.
        QTest::mouseClick(form.btnContracts, Qt::LeftButton);
        const QPoint at = form.btnContracts->rect().center();
        // A second click, as press and release, is queued and reaches the button when the event
        // loop next runs, perhaps after the refresh has ended. postEvent takes over the events, so
        // they must be on the heap and are not deleted here.
        QCoreApplication::postEvent(
            form.btnContracts,
            new QMouseEvent(QEvent::MouseButtonPress, at, form.btnContracts->mapToGlobal(at),
                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(form.btnContracts,
                                    new QMouseEvent(QEvent::MouseButtonRelease, at,
                                                    form.btnContracts->mapToGlobal(at),
                                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        // Sleeping does not process events, so the queued click is still pending when the write
        // goes on.
        QThread::msleep(150);
    });
    QTest::mouseClick(form.btnContracts, Qt::LeftButton);
    // Runs the event loop for about 200 ms after the refresh, so a queued click that had survived
    // would be delivered and open another question before the checks.
    for (int i = 0; i < 20; ++i)
        QTest::qWait(10);
    answer.stop();
    // Makes sure the handler really clicked during the write; without it the checks below could
    // pass with no second click made.
    EXPECT_EQ(tries, 2);
    EXPECT_FALSE(enabledWhileRunning);
    // One question and one message, so a single refresh ran. A second one would have been answered
    // by the timer as well and would have added its own windows.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1], QStringLiteral("عمليات با موفقيت به پايان رسيد"));
    // The 3000 added permits and the one the site already held for the region, 6101 in the other
    // tests.
    EXPECT_EQ(count(a(), QStringLiteral("SELECT COUNT(*) FROM p_gharardari_mojavez")), 3001);
    EXPECT_TRUE(form.btnContracts->isEnabled());
}

// A region's refresh of the province's free teaching-fee staff replaces the province's rows
// (every region's of it) alone: a reply with none of them changes nothing and says so; the
// province's rows the site does not bring back are asked about by count before anything is
// written ("No" keeps them); another province's rows stay, and the site's rows of a region of
// another province here are not written, whatever the site counts them in.
TEST_P(SiteFeaturesTest, HaghtadRefreshOfARegionReplacesItsProvincesRowsAlone)
{
    m_s.YearId = 18;
    provinceRegions();
    a().exec(QStringLiteral("INSERT INTO b_haghtad (id, region_id, personnel_id) VALUES (97, 2101, "
                            "7003), (98, 1301, 7001)"));
    // The site counts region 2101 in state 1, while provinceRegions() puts it in state 2 here. The
    // local table has to decide, so row 4 of the next insert must not be stored.
    site().exec(QStringLiteral("INSERT INTO b_regions (code, name, region_type_id, state_id) "
                               "VALUES (2101, 'ناحيه ديگر', 1, 1)"));
    site().exec(QStringLiteral("INSERT INTO b_haghtad (id, region_id, year_id, personnel_id, "
                               "admin_confirmed_89) VALUES (4, 2101, 6, 6004, 1)"));
    const auto rows = [&] {
        return rztest::rowTexts(
            a(), QStringLiteral("SELECT id, region_id, personnel_id FROM b_haghtad ORDER BY id"));
    };
    TfrmReciveHaghTadris form(a(), m_s);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.show();
    form.tabs->setCurrentIndex(1);
    // the site's list holds no row of the province, then two of two of its regions
    site().exec(QStringLiteral("UPDATE b_haghtad SET admin_confirmed_89 = 0 WHERE id < 4"));
    // After rows 1 and 2 are confirmed again, both answers bring them in. The answer decides about
    // row 98, which the site does not send back: No keeps it beside the new rows and Yes removes
    // it. Row 97 of region 2101 stays either way, and row 4 appears in neither list.
    rztest::expectListReplaceRoad(
        a(), form.btnHaghtad, QStringLiteral("b_haghtad"), rows,
        [&] {
            site().exec(
                QStringLiteral("UPDATE b_haghtad SET admin_confirmed_89 = 1 WHERE id IN (1, 2)"));
        },
        {{"No", {"1:1301:6001", "2:1302:6002", "97:2101:7003", "98:1301:7001"}},
         {"Yes", {"1:1301:6001", "2:1302:6002", "97:2101:7003"}}});
}

// A region's permits refresh replaces that region's permits alone, after a question that names
// them; No changes nothing and asks the site nothing.
TEST_P(SiteFeaturesTest, PermitsRefreshOfARegionKeepsTheOtherRegionsPermits)
{
    // Permit 7002 belongs to the session's region and is missing at the site; 7001 belongs to
    // 1302. The refresh may touch the first and has to leave the second.
    a().exec(QStringLiteral("INSERT INTO p_gharardari_mojavez (id, region_id, year_id, "
                            "personnel_id) VALUES (990001, 1302, 6, 7001), (990002, 1301, 6, "
                            "7002)"));
    const auto ids = [&] {
        return rztest::rowTexts(a(), QStringLiteral("SELECT region_id, personnel_id FROM "
                                                    "p_gharardari_mojavez ORDER BY region_id, "
                                                    "personnel_id"));
    };
    TfrmReciveHaghTadris form(a(), m_s);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.show();
    form.tabs->setCurrentIndex(2);
    {
        // The inner block ends this answerer before afterYes() below makes its own, so that two of
        // them do not answer the same window.
        rztest::ModalAnswers answers(a());
        answers.answers = {QStringLiteral("No")};
        QTest::mouseClick(form.btnContracts, Qt::LeftButton);
        // One window in all: after No there is neither a second question nor a closing message.
        ASSERT_EQ(answers.messages().size(), 1);
        EXPECT_TRUE(answers.messages()[0].contains(QStringLiteral("مجوزهاي قرارداد منطقه")));
    }
    EXPECT_EQ(ids(), QStringList({"1301:7002", "1302:7001"}));
    QStringList questions;
    EXPECT_EQ(afterYes(
                  a(), [&] { QTest::mouseClick(form.btnContracts, Qt::LeftButton); }, &questions),
              QStringLiteral("عمليات با موفقيت به پايان رسيد"));
    // The region's permit the site does not bring back is asked about, named by count.
    EXPECT_EQ(questions.size(), 2);
    // The expected text is built with the table's title and the count 1, for permit 7002, the one
    // row that would be lost.
    EXPECT_EQ(questions.value(1),
              foundation::replaceQuestion(
                  dictionaryTableTitle(a(), QStringLiteral("p_gharardari_mojavez")), 1));
    // 7002 has given way to 6101 from the site, while 7001 of region 1302 is still there.
    EXPECT_EQ(ids(), QStringList({"1301:6101", "1302:7001"}));
}

// A person whose row here belongs to another region of the province is not fetched over it:
// the window says so before reading the site, and the row keeps every value.
TEST_P(SiteFeaturesTest, FetchOfAPersonOfAnotherRegionIsRefused)
{
    // Region 1302 may already be among the fixture's rows, so it is inserted only when absent. The
    // update after it then puts the region in state 1 in both cases, the same province as the
    // session.
    if (a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_regions WHERE code = 1302")).toInt() == 0)
        a().exec(QStringLiteral("INSERT INTO b_regions (code, name, state_id) VALUES (1302, "
                                "'منطقه دو', 1)"));
    a().exec(QStringLiteral("UPDATE b_regions SET state_id = 1 WHERE code = 1302"));
    // f_mna holds 1302 while the session works in 1301; this is what makes the person another
    // region's. The name and f_shm are local values that a copy from the site would overwrite.
    a().exec(QStringLiteral("INSERT INTO p_master_1 (f_cod, f_nam, f_shm, f_mna) VALUES (5001, "
                            "'local', '0012345678', 1302)"));
    a().exec(QStringLiteral("INSERT INTO p_master_1_mad (f_p_master_1_code, inx, f_mad) VALUES "
                            "(5001, 1, 7)"));
    // Puts the person's fields and the number of the p_master_1_mad rows into one list, so a
    // single comparison notices a changed value as well as added or removed rows there.
    const auto row = [&] {
        return a()
            .query(QStringLiteral("SELECT f_nam, f_shm, f_mna, f_vah, (SELECT COUNT(*) FROM "
                                  "p_master_1_mad WHERE f_p_master_1_code = 5001) FROM p_master_1 "
                                  "WHERE f_cod = 5001"))
            .values.value(0);
    };
    const QVariantList before = row();
    TfrmReciveHaghTadris form(a(), m_s);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.show();
    form.edtCode->setText(QStringLiteral("5001"));
    rztest::ModalAnswers answers(a());
    QTest::mouseClick(form.btnLookUp, Qt::LeftButton);
    ASSERT_EQ(answers.messages().size(), 1);
    EXPECT_EQ(answers.messages()[0],
              QStringLiteral("اين پرسنل در اين پايگاه داده از منطقه ديگري است و اطلاعات او دريافت "
                             "نمي شود"));
    EXPECT_EQ(row(), before);
    // No region is offered, so the window stopped before it had looked up where the person was
    // sent from.
    EXPECT_EQ(form.lstRegions->count(), 0);
    QStringList log;
    QString error;
    TWebConnectionEx siteLink(4, m_s);
    // The function refuses by itself too, not just the window, and even when the region asked for
    // is the row's own 1302: the session's region is what counts.
    EXPECT_EQ(fetchPerson(a(), m_s, siteLink, 5001, 1302, &log, {}, &error),
              PersonFetch::OtherRegion);
    EXPECT_EQ(row(), before);
}
