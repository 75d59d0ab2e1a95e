// Every exchange window opens from the main window of the demo database, in the school year and
// period the site's unit details and committee permits are set to, chosen as a user chooses them.
#include "core/session.h"
#include "db/connection.h"
#include "shell/all_parameters_logic.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"
#include "shell/session_start.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"
#include "support/site_server.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

using namespace rztest;

namespace
{

// Adds nothing to its bases: the site server and the demo database come from them, and the name
// gives the parameterised test below its own suite.
class ExchangeWindowsTest : public WithSiteServer<DemoDbTest>
{
};
RZ_INSTANTIATE_DB_TEST(ExchangeWindowsTest);

// The class name carries its namespace, as in orgs::TFrmSyncData, so callers compare only its end.
// A null widget gives an empty string, which ends with none of the form names below.
QString className(const QWidget* w)
{
    return w ? QString::fromLatin1(w->metaObject()->className()) : QString();
}

} // namespace

TEST_P(ExchangeWindowsTest, EveryExchangeWindowOpensInTheSitesYearAndPeriod)
{
    // The administrator picks the year and the period in the system parameters.
    const shell::AllParameters p = shell::loadAllParameters(a());
    // Each stays -1 unless the list offers the wanted id, so a missing choice stops the test at
    // the assertions before anything is saved.
    int year = -1, period = -1;
    for (const shell::ParameterChoice& c : p.years)
        if (c.id == 19) year = c.id;
    for (const shell::ParameterChoice& c : p.periods)
        if (c.id == 11) period = c.id;
    ASSERT_EQ(year, 19) << "the demo has the site's year";
    ASSERT_EQ(period, 11) << "the demo has the site's period";
    {
        // The saving session is still in the demo's own year; the chosen year and period are
        // passed separately.
        foundation::Session s;
        s.RegionId = rztest::demo::kRegion;
        s.YearId = rztest::demo::kYear;
        s.IsAdmin = true;
        shell::saveAllParameters(a(), s, p.stateId, year, period, true, nullptr);
    }

    // Logged in again: the session is in that year and period.
    auto w = std::make_unique<shell::Tadmin>();
    w->askOnClose = false;
    w->a.open(database().settings());
    // Year and period must come from the saved parameters, so they are checked before the
    // remaining session fields are filled in by hand in place of a login.
    shell::readSessionParameters(w->a, w->s);
    ASSERT_EQ(w->s.YearId, 19);
    ASSERT_EQ(w->s.StatisticId, 11);
    w->s.RegionId = rztest::demo::kRegion;
    w->s.StateId = 1;
    w->s.UserId = 1;
    w->s.UserCode = QStringLiteral("admin");
    w->s.IsAdmin = true;
    // Runs once the session is complete, since the loop below expects each action to be visible
    // and enabled for this user.
    w->actions()->applySession();
    w->resize(1366, 768);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));

    struct Case {
        const char* command;
        const char* form;
    };
    // Each command is paired with the end of the class name of the window it must open.
    const Case cases[] = {{"ActFetchOrgDetails", "TFrmGetOrgDetailsFromWeb"},
                          {"cmdLicenses", "TFrmGetLicenseFromWeb"},
                          {"ActReqNewOrg", "TFrmRequestNewOrg"},
                          {"Act_Daryaft", "TFrmupdateorg"},
                          {"act_SendDataToSite", "TFrmCheckValue"},
                          {"cmdStatusTransfer", "TFrm_status_Transfer"},
                          {"ActSiteTester", "TfrmSiteTester"},
                          {"ActGetOffLineData", "TFrmGetOfflineData"},
                          {"ActRecievHaghtad_prs", "TfrmReciveHaghTadris"},
                          {"ActGeneratePass", "TGeneratePassword"},
                          {"cmdLinkManager", "TFrmLinkManager"},
                          {"cmdSendSurplus", "TFrmSendSignifications_Surplus"},
                          {"cmdReceiveSurplus", "TFrmReceiveSignifications_Surplus"},
                          {"cmdCloseForm600", "TFrmStatus_Form600"},
                          {"ActSync", "TFrmSyncData"},
                          {"ActSyncSchemaRegion", "TFrmSyncSchema"},
                          {"ActSyncVersion", "TFrmSyncVersions"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const QString form = QString::fromLatin1(c.form);
        QAction* action = w->actions()->action(QString::fromLatin1(c.command));
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->isVisible());
        EXPECT_TRUE(action->isEnabled());
        // Every modal window that shows: a question is answered "yes", the window itself closed.
        QStringList modals;
        // A modal window can hold trigger() in its own event loop, so the timer is started first
        // and does its work from inside that loop. It is local to the case because its handler
        // refers to this case's modals and form.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget* m = QApplication::activeModalWidget();
            if (!m || !m->isVisible()) return;
            // A window still open at the next tick is listed again; the check below only needs one
            // match.
            modals << className(m);
            if (!className(m).endsWith(form))
                for (QAbstractButton* b : m->findChildren<QAbstractButton*>())
                    if (b->objectName() == QLatin1String("Yes")) {
                        b->click();
                        // The click may already have closed the dialog, so it is not touched
                        // again. A question without a "Yes" button falls through to close().
                        return;
                    }
            m->close();
        });
        answer.start(20);
        action->trigger();
        answer.stop();
        const QMdiSubWindow* sub = w->mdiArea()->activeSubWindow();
        // The window may have been modal and be closed by now, or be the active MDI child; either
        // counts as opened.
        const bool opened = std::any_of(modals.begin(), modals.end(),
                                        [&](const QString& m) { return m.endsWith(form); }) ||
                            (sub && className(sub->widget()).endsWith(form));
        EXPECT_TRUE(opened) << "modals: " << modals.join(u',').toStdString() << " active: "
                            << className(sub ? sub->widget() : nullptr).toStdString();
        EXPECT_FALSE(w->terminated());
        // Closed so that the next command does not start with this window active.
        if (sub) const_cast<QMdiSubWindow*>(sub)->close();
    }
}
