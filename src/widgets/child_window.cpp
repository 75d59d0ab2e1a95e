#include "widgets/child_window.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace foundation
{

namespace
{
void fitInArea(QMdiArea* area, QMdiSubWindow* sub)
{
    // A window placed below the others keeps its bottom (and its buttons) inside the area.
    const QRect room = area->viewport()->rect();
    QRect g = sub->geometry();
    g.setWidth(qMin(g.width(), room.width()));
    g.setHeight(qMin(g.height(), room.height()));
    g.moveLeft(qBound(0, g.left(), room.width() - g.width()));
    g.moveTop(qBound(0, g.top(), room.height() - g.height()));
    sub->setGeometry(g);
}
} // namespace

QMdiSubWindow* showChildWindow(QMdiArea* area, QWidget* form, const ChildWindowShow& how)
{
    auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget());
    if (sub && sub->mdiArea() != area) sub = nullptr;
    const bool opened = !sub;
    if (opened) {
        // A form that chose its size keeps it inside its child window; the area places a
        // window by the size it has when it is added.
        const QSize wanted =
            how.fitInArea && form->testAttribute(Qt::WA_Resized) ? form->size() : QSize();
        sub = new QMdiSubWindow;
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWidget(form);
        if (wanted.isValid()) sub->resize(sub->sizeHint() - form->sizeHint() + wanted);
        area->addSubWindow(sub);
        // Only inside the area does the frame count its title bar and borders.
        if (wanted.isValid()) sub->resize(sub->sizeHint() - form->sizeHint() + wanted);
        if (how.activation)
            QObject::connect(
                area, &QMdiArea::subWindowActivated, form,
                [sub, report = how.activation](QMdiSubWindow* active) { report(active == sub); });
        form->show();
    }
    how.maximised ? sub->showMaximized() : sub->show();
    if (opened && how.fitInArea && !how.maximised) fitInArea(area, sub);
    area->setActiveSubWindow(sub);
    if (how.toFront) {
        sub->raise();
        // When the main window is active again (a dialog closed), it gives the focus back to
        // its focus widget, whose window would become the active one.
        form->setFocus(Qt::OtherFocusReason);
        area->window()->raise();
        area->window()->activateWindow();
    }
    return sub;
}

QMdiArea* mdiAreaOf(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QMdiArea*>(w)) return area;
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w))
            if (sub->mdiArea()) return sub->mdiArea();
    }
    return nullptr;
}

} // namespace foundation
