#pragma once

#include <functional>

class QMdiArea;
class QMdiSubWindow;
class QWidget;

namespace foundation
{

// How a form shows as a child window.
struct ChildWindowShow {
    bool maximised = false;
    // A form that chose its size keeps it, and a window not maximised is moved (and if need be
    // shrunk) to lie wholly inside the area.
    bool fitInArea = false;
    // The form takes the focus and the area's own window comes in front too: a command run
    // from a dialog or another program's window must not leave its result behind them.
    bool toFront = false;
    // Told when the window becomes the active child (true) and when another one does (false),
    // while the form lives.
    std::function<void(bool active)> activation = {};
};

// The one way a form opens as a child window of the main window's area: in the window it has
// there already, or in a new one that is freed when it closes; shown and made the active one.
QMdiSubWindow* showChildWindow(QMdiArea* area, QWidget* form, const ChildWindowShow& how = {});

// The area that holds the widget (the widget itself, or an area among its parents), or null.
QMdiArea* mdiAreaOf(QWidget* widget);

} // namespace foundation
