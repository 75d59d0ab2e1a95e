/*
 * Places windows within the available area of their screen and gives grids and pages room to be
 * read. The window functions all start from screenRoom, which yields an invalid rectangle when
 * there is no screen, and they then leave the geometry alone. A grid's minimum height is kept by a
 * helper object that listens to the grid and measures again when its look or row count changes.
 */
#include "widgets/window_fit.h"

#include <QAction>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QRect>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QToolBar>
#include <QWidget>

namespace foundation
{

QRect screenRoom(const QWidget* window)
{
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void maximiseOnScreen(QWidget* window)
{
    const QRect room = screenRoom(window);
    if (room.isValid()) window->setGeometry(room);
    window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void addCloseButton(QDialog* dialog)
{
    auto* bar = dialog->findChild<QToolBar*>();
    if (!bar) return;
    bar->addSeparator();
    QAction* close = bar->addAction(QStringLiteral("بستن"));
    close->setObjectName(QStringLiteral("actClosePreview"));
    close->setToolTip(QStringLiteral("بستن (Esc)"));
    // QDialog answers Esc with reject too, so both ways of closing give the same result.
    QObject::connect(close, &QAction::triggered, dialog, &QDialog::reject);
}

void fitOnScreen(QWidget* window)
{
    const QRect room = screenRoom(window);
    if (!room.isValid()) return;
    // Qt sets WA_Resized when a size was asked for explicitly; without it size() is only a
    // default, and the hint is the better measure.
    const QSize wanted =
        window->testAttribute(Qt::WA_Resized) ? window->size() : window->sizeHint();
    QRect g(QPoint(0, 0), wanted.boundedTo(room.size()));
    const QWidget* over = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    g.moveCenter(over && over->isVisible() ? over->geometry().center() : room.center());
    // QRect::right() is left + width - 1, hence the + 1. In a room 1000 wide from 0, a window of
    // 400 may start at 999 + 1 - 400 = 600 at most. The size was bounded above, so the upper limit
    // never falls below the lower one.
    g.moveLeft(qBound(room.left(), g.left(), room.right() + 1 - g.width()));
    g.moveTop(qBound(room.top(), g.top(), room.bottom() + 1 - g.height()));
    window->setGeometry(g);
}

namespace
{
// Keeps a grid's minimum height at its header, a number of rows and a scroll bar, measured
// again when it shows and when its rows change (rows take their height from the font).
class RowKeeper : public QObject
{
public:
    RowKeeper(QTableView* grid, int rows) : QObject(grid), m_grid(grid), m_rows(rows)
    {
        grid->installEventFilter(this);
        connect(grid->verticalHeader(), &QHeaderView::sectionCountChanged, this, &RowKeeper::apply);
        apply();
    }

    void apply()
    {
        const QHeaderView* header = m_grid->horizontalHeader();
        // isHidden is true only for a header hidden on purpose; isVisible would also be false
        // before the grid is first shown and would lose the header's height.
        const int headerHeight =
            header->isHidden() ? 0 : qMax(header->sizeHint().height(), header->height());
        const QHeaderView* lines = m_grid->verticalHeader();
        int row = qMax(lines->defaultSectionSize(), lines->minimumSectionSize());
        if (lines->count() > 0) row = qMax(row, m_grid->rowHeight(0));
        // With a frame of 1, a header of 25, three rows of 30 and a scroll bar of 15 this gives 2
        // + 25 + 90 + 15 = 132.
        m_grid->setMinimumHeight(2 * m_grid->frameWidth() + headerHeight + m_rows * row +
                                 m_grid->horizontalScrollBar()->sizeHint().height());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
        case QEvent::Show:
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::Resize:
            if (watched == m_grid) apply();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QTableView* m_grid;
    int m_rows;
};
} // namespace

void keepRowsShown(QTableView* grid, int rows)
{
    // The grid is the keeper's parent and deletes it, so the pointer need not be kept.
    new RowKeeper(grid, rows);
}

QScrollArea* scrolledPage(QWidget* page, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // The area takes ownership of the page.
    area->setWidget(page);
    return area;
}

} // namespace foundation
