#pragma once

// The main window on the demo database, for the tests of the shell (test_shell): the demo
// session of the admin or the region's clerk, the surfaces built as after the login.

#include "shell/main_actions.h"
#include "shell/main_window.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <functional>
#include <memory>

namespace rztest
{

class DemoMainWindowTest : public DemoDbTest
{
protected:
    // A main window (not shown) on this test's database; `more` completes the session before
    // the surfaces are built.
    std::unique_ptr<shell::Tadmin>
    mainWindow(DemoUser who = DemoUser::Admin,
               const std::function<void(foundation::Session&)>& more = {})
    {
        auto w = std::make_unique<shell::Tadmin>();
        w->askOnClose = false;
        w->a.open(database().settings());
        setDemoSession(w->s, who);
        if (more) more(w->s);
        w->actions()->applySession();
        return w;
    }
    std::unique_ptr<shell::Tadmin> mainWindow(bool admin)
    {
        return mainWindow(admin ? DemoUser::Admin : DemoUser::Clerk);
    }
    // The main window shown at 1366x768 and active.
    std::unique_ptr<shell::Tadmin> shownAt1366(DemoUser who = DemoUser::Admin)
    {
        auto w = mainWindow(who);
        w->resize(1366, 768);
        w->show();
        QApplication::setActiveWindow(w.get());
        return w;
    }
    // The form of this class open in a child window, or null.
    template <class Form> static Form* opened(shell::Tadmin& w)
    {
        for (QMdiSubWindow* sub : w.mdiArea()->subWindowList()) {
            if (auto* f = qobject_cast<Form*>(sub->widget())) return f;
            // a form whose page scrolls stands inside its scroll area
            if (auto* f = sub->findChild<Form*>()) return f;
        }
        return nullptr;
    }
};

} // namespace rztest
