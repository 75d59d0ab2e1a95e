#pragma once

// The main window on the demo database, for the tests of the shell (test_shell): the demo
// session of the admin or the region's clerk, the surfaces built as after the login.

#include "shell/main_actions.h"
#include "shell/main_window.h"
#include "shell/ribbon_bar.h"
#include "shell/side_group_bar.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"
#include "support/folder_variable.h"

#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>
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
    // Runs the command from its action as a user does; the form of this class it opened in a
    // child window, or null.
    template <class Form> static Form* openedBy(shell::Tadmin& w, const QString& command)
    {
        w.actions()->action(command)->trigger();
        QTest::qWait(30);
        return opened<Form>(w);
    }
    // The form of this class shown: in a child window of the area, or a window of its own over
    // the main one; null when none is.
    template <class Form> static Form* shownForm(shell::Tadmin& w)
    {
        if (auto* f = opened<Form>(w)) return f;
        for (auto* f : w.findChildren<Form*>())
            if (f->isVisible()) return f;
        return nullptr;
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

// The main window as on a fresh installation: a settings folder of the test's own, so the
// ribbon and the side bar show unfolded.
class FreshMainWindowTest : public DemoMainWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        DemoMainWindowTest::SetUp();
    }

    // The main window filling the 1366x768 screen, its ribbon and side bar shown.
    std::unique_ptr<shell::Tadmin>
    shownMainWindow(DemoUser who, const std::function<void(foundation::Session&)>& more = {})
    {
        auto w = mainWindow(who, more);
        w->resize(1366, 768);
        w->show();
        QApplication::setActiveWindow(w.get());
        QTest::qWait(20);
        EXPECT_FALSE(w->actions()->ribbon()->isFolded());
        EXPECT_TRUE(w->actions()->ribbon()->isVisible());
        auto* side = w->findChild<shell::SideBarDock*>();
        EXPECT_TRUE(side && side->isVisible() && !side->isFolded());
        return w;
    }

private:
    FolderVariable m_config{"REZARORUZU_CONFIG"};
};

} // namespace rztest
