/*
 * Opens real child windows in an exposed QMdiArea and checks what Qt then reports about them. The
 * tests put labelled forms into a fresh area through showChildWindow and follow the returned
 * QMdiSubWindow through activation, a repeated call for the same form, closing and placement. The
 * last test goes the other way, from a widget back to its area.
 */
#include "widgets/child_window.h"

#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using foundation::ChildWindowShow;
using foundation::showChildWindow;

namespace
{

struct Area {
    QMainWindow window;
    QMdiArea* area = new QMdiArea;
    Area()
    {
        window.setCentralWidget(area);
        window.resize(1366, 768);
        window.show();
        // A fatal ASSERT cannot be used in a constructor, so a window that fails to appear is
        // recorded here and the test runs on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

QWidget* form(const QString& name, QSize size = QSize())
{
    auto* f = new QWidget;
    f->setObjectName(name);
    auto* label = new QLabel(name);
    // wider than a child window's title bar needs
    label->setMinimumSize(400, 200);
    (new QVBoxLayout(f))->addWidget(label);
    // A default QSize is -1 by -1 and so invalid; such a form carries no size of its own.
    if (size.isValid()) f->resize(size);
    return f;
}

} // namespace

TEST(ChildWindow, OpensOnceShowsAgainAndFreesOnClose)
{
    struct Case {
        const char* what;
        ChildWindowShow how;
    };
    const Case cases[] = {{"plain", {}},
                          {"maximised", {.maximised = true}},
                          {"fitted in front", {.fitInArea = true, .toFront = true}}};
    for (const Case& c : cases) {
        // A fresh area for each case lets the window counts below start from zero.
        Area a;
        QWidget* f = form(QStringLiteral("f"));
        QMdiSubWindow* sub = showChildWindow(a.area, f, c.how);
        ASSERT_TRUE(sub) << c.what;
        EXPECT_EQ(sub->widget(), f) << c.what;
        EXPECT_EQ(a.area->subWindowList().size(), 1) << c.what;
        EXPECT_EQ(a.area->activeSubWindow(), sub) << c.what;
        EXPECT_EQ(sub->isMaximized(), c.how.maximised) << c.what;
        EXPECT_TRUE(f->isVisible()) << c.what;

        // Another window in front, then the first form again: its own window, no second one.
        QMdiSubWindow* other = showChildWindow(a.area, form(QStringLiteral("g")), c.how);
        EXPECT_EQ(a.area->activeSubWindow(), other) << c.what;
        EXPECT_EQ(showChildWindow(a.area, f, c.how), sub) << c.what;
        EXPECT_EQ(a.area->subWindowList().size(), 2) << c.what;
        EXPECT_EQ(a.area->activeSubWindow(), sub) << c.what;

        // QPointer turns null when the form is destroyed. The deletion may be deferred, so the
        // wait runs the event loop for up to two seconds.
        QPointer<QWidget> gone(f);
        sub->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !gone; }, 2000)) << c.what;
        EXPECT_EQ(a.area->subWindowList().size(), 1) << c.what;
    }
}

TEST(ChildWindow, AFittedFormKeepsItsSizeInsideTheArea)
{
    Area a;
    // a form that chose its size keeps it
    QWidget* sized = form(QStringLiteral("sized"), QSize(700, 400));
    showChildWindow(a.area, sized, {.fitInArea = true});
    EXPECT_EQ(sized->size(), QSize(700, 400));

    // one larger than the area is shrunk and placed wholly inside it
    const QRect room = a.area->viewport()->rect();
    QWidget* large = form(QStringLiteral("large"), room.size() + QSize(300, 300));
    QMdiSubWindow* sub = showChildWindow(a.area, large, {.fitInArea = true});
    EXPECT_TRUE(room.contains(sub->geometry()))
        << sub->geometry().x() << "," << sub->geometry().y();
}

TEST(ChildWindow, TheFormHearsWhenItsWindowIsActive)
{
    // outlives the area: closing the windows still reports to it
    QList<bool> heard;
    Area a;
    QWidget* f = form(QStringLiteral("f"));
    showChildWindow(a.area, f, {.activation = [&](bool active) { heard << active; }});
    // The test processes no events after the call, so the first report must come before
    // showChildWindow returns. The check also guards last(), which needs a non-empty list.
    ASSERT_FALSE(heard.isEmpty());
    EXPECT_TRUE(heard.last());
    showChildWindow(a.area, form(QStringLiteral("g")));
    EXPECT_FALSE(heard.last()) << "another window became the active one";
    // No callback is passed this time; the one given at the first call must still report.
    showChildWindow(a.area, f);
    EXPECT_TRUE(heard.last());
}

TEST(ChildWindow, TheAreaOfAWidgetIsFoundThroughItsWindow)
{
    Area a;
    QWidget* f = form(QStringLiteral("f"));
    showChildWindow(a.area, f);
    auto* inner = f->findChild<QLabel*>();
    EXPECT_EQ(foundation::mdiAreaOf(inner), a.area);
    EXPECT_EQ(foundation::mdiAreaOf(a.area), a.area);
    // A widget with no area among its parents gives null, as does a null widget.
    QWidget alone;
    EXPECT_EQ(foundation::mdiAreaOf(&alone), nullptr);
    EXPECT_EQ(foundation::mdiAreaOf(nullptr), nullptr);
}
