// The units register's "fetch annexes" button, opened from the main window and clicked as a user
// does against the real site server: it asks first, and the unit's annexes are replaced only by
// a whole reply that brings some.
#include "orgs/org_form.h"
#include "orgs/org_register.h"
#include "support/main_window_fixture.h"
#include "support/modal_answers.h"
#include "support/site_server.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace rztest;

namespace
{

// Drives the fetch button through four situations on one open form and compares the unit's local
// annex ids with an expected list after each. The site's annexes are written straight into its
// database, the click then makes the form ask and download, and the recorded messages show how far
// it got. State carries over from case to case: what one case leaves locally is the starting point
// of the next, and the case that kills the server has to run last because nothing starts it again.
class UnitAppendsFetchTest : public WithSiteServer<DemoMainWindowTest>
{
protected:
    QList<qint64> localAnnexes(qint64 unit)
    {
        QList<qint64> out;
        const db::Rows rows = a().query(
            QStringLiteral("SELECT id FROM b_org_appends WHERE org_id = ? ORDER BY id"), {unit});
        for (int i = 0; i < rows.size(); ++i)
            out << rows.value(i, 0).toLongLong();
        return out;
    }
    void siteAnnexes(qint64 unit, const QList<qint64>& ids)
    {
        site().exec(QStringLiteral("DELETE FROM b_org_appends WHERE org_id = ?"), {unit});
        for (qint64 id : ids)
            site().exec(
                QStringLiteral("INSERT INTO b_org_appends (id, org_id, is_master, region_id, "
                               "year_id) VALUES (?, ?, 0, 1301, 6)"),
                {id, unit});
    }
};
// A TEST_P body runs only once its suite is instantiated; without this line the test below would
// silently not run.
RZ_INSTANTIATE_DB_TEST(UnitAppendsFetchTest);

} // namespace

TEST_P(UnitAppendsFetchTest, TheButtonAsksFirstAndReplacesOnlyWithAWholeReply)
{
    auto w = mainWindow(DemoUser::Admin, [](foundation::Session& s) {
        s.StateId = demo::kState;
        s.StatisticId = 1;
    });
    w->resize(1366, 768);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->actions()->execute(QStringLiteral("ActOrgs"));
    auto* form = opened<orgs::TOrgForm>(*w);
    ASSERT_NE(form, nullptr);
    // The smallest unit of the region that already has annexes. With no such unit MIN yields null,
    // which converts to 0 and stops the test at the next check.
    const qint64 unit =
        a().scalar(QStringLiteral("SELECT MIN(org_id) FROM b_org_appends WHERE org_id IN (SELECT "
                                  "id FROM b_orgs WHERE region_id = 1301)"))
            .toLongLong();
    ASSERT_GT(unit, 0);
    // The site knows the unit as one of the region's.
    site().exec(QStringLiteral("DELETE FROM b_orgs WHERE id = ?"), {unit});
    // The row is deleted first because the site may already hold this id, and a second insert
    // would then collide.
    site().exec(QStringLiteral("INSERT INTO b_orgs (id, name, region_id, state_id, section_id, "
                               "organ_type_id, org_types_id, active, found_year, tajzie) VALUES "
                               "(?, 'واحد', 1301, 1, 1, 1, 1, 1, 1, 0)"),
                {unit});
    // The button acts on the register's current row, so the cursor moves to the unit first; the
    // events processed next let the form refresh its buttons before they are checked.
    ASSERT_TRUE(form->reg().orgs().locate(QStringLiteral("id"), unit));
    QApplication::processEvents();
    QPushButton* fetch = form->siteButtons.value(3);
    ASSERT_NE(fetch, nullptr);
    ASSERT_TRUE(fetch->isEnabled());
    ASSERT_TRUE(fetch->isVisible());
    const auto othersCount = [&] {
        return a()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM b_org_appends WHERE org_id <> ?"), {unit})
            .toInt();
    };
    const int others = othersCount();
    const QList<qint64> before = localAnnexes(unit);
    // With an empty starting list, "left as it was" could not be told from "wiped".
    ASSERT_FALSE(before.isEmpty());

    const QString done = QStringLiteral("بروز رساني انجام شد");
    struct Case {
        const char* what;
        QList<qint64> atSite; // the site's annexes of the unit
        bool siteDown;
        const char* answer;
        bool replaced;
        const char* told; // the start of the message after the question; empty: none
    };
    const Case cases[] = {
        {"answered No", {990001, 990002}, false, "No", false, ""},
        {"nothing at the site", {}, false, "Yes", false, "ضميمه اي از سايت دريافت نشد"},
        {"answered Yes", {990001, 990002}, false, "Yes", true, "بروز رساني انجام شد"},
        {"the site is down", {990003}, true, "Yes", false, "خطا در بروز رساني : "},
    };
    // Changes only after a case that replaces. The last case therefore expects 990001 and 990002
    // from the case before it, not the unit's first annexes and not 990003.
    QList<qint64> expected = before;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        siteAnnexes(unit, c.atSite);
        // Killed after the site's rows are written, so 990003 is waiting there and only the
        // missing server keeps it from arriving.
        if (c.siteDown) m_site->kill();
        // Set up before the click, because the question opens inside the click and has to be
        // answered before the click returns.
        ModalAnswers answers(w->a);
        answers.answers = {QString::fromLatin1(c.answer)};
        QTest::mouseClick(fetch, Qt::LeftButton);
        const QStringList shown = answers.messages();
        ASSERT_FALSE(shown.isEmpty());
        // The question names the unit and what it replaces, before anything is opened.
        EXPECT_TRUE(shown[0].contains(QStringLiteral("جايگزين مي شود"))) << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains(QString::number(unit))) << shown[0].toStdString();
        EXPECT_EQ(answers.maxOpenTransactions(), 0);
        const QString told = QString::fromUtf8(c.told);
        if (told.isEmpty()) {
            EXPECT_EQ(shown.size(), 1) << shown.join(u'\n').toStdString();
        } else {
            ASSERT_EQ(shown.size(), 2) << shown.join(u'\n').toStdString();
            EXPECT_TRUE(shown[1].startsWith(told)) << shown[1].toStdString();
            // The two failure texts are only prefixes; a longer message proves that a reason
            // follows.
            if (told != done) {
                EXPECT_GT(shown[1].size(), told.size());
            }
        }
        if (c.replaced) expected = c.atSite;
        EXPECT_EQ(localAnnexes(unit), expected);
        // Also holds after the refused and failed fetches, so no path leaves a transaction open on
        // the window's connection.
        EXPECT_EQ(w->a.transactionDepth(), 0);
    }
    // The annexes of the other units stay as they were.
    EXPECT_EQ(othersCount(), others);
}
