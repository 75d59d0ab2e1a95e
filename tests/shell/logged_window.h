#pragma once

// The main window after the real login of a user, as the program opens it: the session
// completed and checked, the surfaces built, shown at 1366x768.

#include "region_clerk.h"
#include "shell/login_logic.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <functional>
#include <memory>

namespace rztest
{

class LoggedWindowTest : public RegionClerkTest
{
protected:
    // `more` completes the session before the surfaces are built.
    std::unique_ptr<shell::Tadmin>
    loggedWindow(const QString& user, const QString& password, int region,
                 const std::function<void(foundation::Session&)>& more = {})
    {
        auto w = std::make_unique<shell::Tadmin>();
        w->askOnClose = false;
        w->a.open(database().settings());
        const shell::LoginResult r =
            shell::authenticate(w->a, w->s, user, password, region, m_passwords);
        EXPECT_EQ(r.outcome, shell::LoginOutcome::Accepted) << r.message.toStdString();
        w->s.a = &w->a;
        w->s.UserId = r.userId;
        w->s.UserCode = r.userCode;
        w->s.UserFullName = r.userName;
        shell::checkDatabaseSettings(w->a, w->s);
        shell::startLoggedSession(w->s);
        shell::readSessionParameters(w->a, w->s);
        if (more) more(w->s);
        w->actions()->applySession();
        w->resize(1366, 768);
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        return w;
    }
    // The form of this class open in a child window, or null.
    template <class Form> static Form* opened(shell::Tadmin& w)
    {
        for (QMdiSubWindow* sub : w.mdiArea()->subWindowList())
            if (auto* f = qobject_cast<Form*>(sub->widget())) return f;
        return nullptr;
    }
};

} // namespace rztest
