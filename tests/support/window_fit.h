#pragma once

// Whether a window shows what it is for on a screen of a given size: each enabled control
// inside what is visible without scrolling to it (a control inside a scrolled area counts when
// the area itself is), the window inside the screen or its main window's area, and each grid
// at least three rows high. A child window of the main window is seen through its area: what
// lies past the area's edge is hidden from the user, however the window itself is laid out.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace rztest
{

// The part of `widget` its window shows, in the window's coordinates; empty when none. A
// widget inside the viewport of a scrolled area stands for that area (`scrolled` set).
inline QRect shownPart(QWidget* widget, QWidget* window, QWidget** scrolled = nullptr)
{
    QWidget* w = widget;
    QRect r(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (QWidget* p = widget->parentWidget(); p && w != window; w = p, p = p->parentWidget()) {
        if (!w->isVisible()) return {};
        auto* area = qobject_cast<QAbstractScrollArea*>(p);
        if (area && w == area->viewport() && widget != w) {
            if (scrolled) *scrolled = area;
            return shownPart(area, window);
        }
        r &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
        if (p == window) break;
    }
    return r & window->rect();
}

inline QString describe(const QWidget* w)
{
    QString text;
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
    return QStringLiteral("%1 %2 \"%3\"")
        .arg(QLatin1String(w->metaObject()->className()), w->objectName(), text);
}

inline bool isControl(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QTabBar*>(w);
}

// The rows a table shows, by the height of its shown viewport.
inline int shownRows(QTableView* grid, QWidget* window)
{
    const QRect part = shownPart(grid->viewport(), window);
    const QHeaderView* lines = grid->verticalHeader();
    const int row = grid->model() && grid->model()->rowCount() > 0
                        ? grid->rowHeight(0)
                        : qMax(lines->defaultSectionSize(), lines->minimumSectionSize());
    return row > 0 ? part.height() / row : 0;
}

// Where the user sees the window: a child window in its area's viewport, else the window.
inline QWidget* seenIn(QWidget* window)
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window))
        if (QMdiArea* area = sub->mdiArea()) return area->viewport();
    return window;
}

// What is wrong with the window as it shows on the current page of each of its tab widgets.
inline QStringList pageFitProblems(QWidget* window, const QString& page)
{
    QStringList out;
    QWidget* seen = seenIn(window);
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || !w->isEnabled() || !isControl(w)) continue;
        // the scroll bars, header and corner of a grid go with the grid
        if (qobject_cast<QScrollBar*>(w) || qobject_cast<QHeaderView*>(w) ||
            qobject_cast<QAbstractItemView*>(w->parentWidget()))
            continue;
        const QRect part = shownPart(w, seen);
        const QSize full = w->size();
        if (part.width() * 2 < full.width() || part.height() * 2 < full.height() || full.isEmpty())
            out << page + QStringLiteral("cut or hidden: ") + describe(w) +
                       QStringLiteral(" %1x%2 shown of %3x%4")
                           .arg(part.width())
                           .arg(part.height())
                           .arg(full.width())
                           .arg(full.height());
        auto* grid = qobject_cast<QTableView*>(w);
        // a grid of a fixed height (a footer of sums) shows the line it is made for
        if (grid && grid->maximumHeight() < QWIDGETSIZE_MAX) continue;
        if (grid && shownRows(grid, seen) < 3)
            out << page + QStringLiteral("grid shows %1 rows: ").arg(shownRows(grid, seen)) +
                       describe(w) +
                       QStringLiteral(" %1 high in a window %2 high")
                           .arg(grid->height())
                           .arg(window->height());
    }
    return out;
}

// The window's problems on a screen of `screen` or the test platform's own (top-level windows),
// or inside its main window's area (child windows); every page of its tab widgets is looked at
// in turn.
inline QStringList windowFitProblems(QWidget* window, QSize screen)
{
    QStringList out;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window)) {
        if (QMdiArea* area = sub->mdiArea()) {
            const QRect room = area->viewport()->rect();
            if (!room.contains(sub->geometry()))
                out << QStringLiteral("outside the area: %1x%2+%3+%4 in %5x%6")
                           .arg(sub->width())
                           .arg(sub->height())
                           .arg(sub->x())
                           .arg(sub->y())
                           .arg(room.width())
                           .arg(room.height());
        }
    } else if (!QRect(QPoint(0, 0), screen).contains(window->geometry()) &&
               !window->screen()->availableGeometry().contains(window->geometry())) {
        const QRect g = window->geometry();
        out << QStringLiteral("outside the screen: %1x%2+%3+%4")
                   .arg(g.width())
                   .arg(g.height())
                   .arg(g.x())
                   .arg(g.y());
    }
    out << pageFitProblems(window, QString());
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        if (!tabs->isVisible()) continue;
        const int current = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (i == current || !tabs->isTabEnabled(i)) continue;
            tabs->setCurrentIndex(i);
            QTest::qWait(5);
            out << pageFitProblems(window, QStringLiteral("[%1] ").arg(tabs->tabText(i)));
        }
        tabs->setCurrentIndex(current);
    }
    out.removeDuplicates();
    return out;
}

} // namespace rztest
