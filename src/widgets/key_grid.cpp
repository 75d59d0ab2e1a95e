/*
 * Filters the events of one grid: keys are caught on the grid itself, wheel turns on its viewport,
 * where Qt delivers them. setGridName moves both filters to a new grid, and a deleted grid clears
 * the pointer.
 */
#include "widgets/key_grid.h"

#include "widgets/data_grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

TndKeyGrid::TndKeyGrid(QObject* parent) : QObject(parent) {}

void TndKeyGrid::setGridName(DataGrid* grid)
{
    if (m_grid) {
        m_grid->removeEventFilter(this);
        m_grid->viewport()->removeEventFilter(this);
    }
    m_grid = grid;
    if (!grid) return;
    grid->installEventFilter(this);
    grid->viewport()->installEventFilter(this);
}

void TndKeyGrid::scrollColumns(int columns)
{
    // One column's width per step, in the direction the arrow points on screen.
    QScrollBar* bar = m_grid->horizontalScrollBar();
    // The first visible column stands at the right edge in a right-to-left grid; columnAt gives -1
    // when there is none.
    const int first =
        m_grid->columnAt(m_grid->isRightToLeft() ? m_grid->viewport()->width() - 1 : 0);
    const int step = first >= 0 ? m_grid->columnWidth(first) : bar->singleStep();
    // A right-to-left bar grows towards the left, so Left (-1) gives a positive change there.
    const int sign = m_grid->isRightToLeft() ? -1 : 1;
    bar->setValue(bar->value() + sign * columns * step);
}

bool TndKeyGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_grid) return false;
    if (watched == m_grid && event->type() == QEvent::KeyPress &&
        m_grid->selectionBehavior() == QAbstractItemView::SelectRows) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            scrollColumns(key == Qt::Key_Left ? -1 : 1);
            return true;
        }
    }
    if (watched == m_grid->viewport() && event->type() == QEvent::Wheel) {
        DataSet* ds = m_grid->dataSet();
        if (!ds || !ds->isActive()) return true;
        // Small turns add up: deltas of 50, 50 and 50 make 150, one step of 120, and 30 stays for
        // the next event.
        m_wheelRest += static_cast<QWheelEvent*>(event)->angleDelta().y();
        while (qAbs(m_wheelRest) >= QWheelEvent::DefaultDeltasPerStep) {
            const bool towardsUser = m_wheelRest < 0;
            m_wheelRest += towardsUser ? QWheelEvent::DefaultDeltasPerStep
                                       : -QWheelEvent::DefaultDeltasPerStep;
            m_grid->guarded([&] { towardsUser ? ds->next() : ds->prior(); });
        }
        return true;
    }
    return false;
}
