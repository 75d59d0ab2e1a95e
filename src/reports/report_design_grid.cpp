/*
 * Implements a table with a fixed set of cells per row, its data rows counted from 1 while Qt
 * counts from 0, and a key filter for a whole window. Reads outside the table give empty text and
 * writes there are ignored, so callers can use row 0 for "no row". Columns beyond the headers are
 * hidden but still store data, and whole-row operations carry them along. Small buttons float over
 * cells; their places are remembered by name and worked out again when rows, columns or the scroll
 * position change. Keys go first to the owner's callback, then to the table's own row commands,
 * and last to Qt.
 */
#include "reports/report_design_grid.h"

#include "platform/trim.h"
#include "widgets/persian_dialogs.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

namespace reports
{

QString gridFullMessage()
{
    return QStringLiteral("اين جدول بيش از %1 سطر نمي پذيرد").arg(ReportDesignGrid::kMaxDataRows);
}

ReportDesignGrid::ReportDesignGrid(QWidget* parent) : QTableWidget(parent)
{
    // Besides giving the reading order, the direction decides on which edge of a cell placeButtons
    // puts its button.
    setLayoutDirection(Qt::RightToLeft);
    setColumnCount(kCells);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    // With Tab navigation off, Tab moves the focus out of the table instead of from cell to cell.
    setTabKeyNavigation(false);
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(20);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    // Every column starts hidden; setHeaders shows as many as it has titles for.
    for (int c = 0; c < kCells; ++c)
        setColumnHidden(c, true);
    setColors(windowsColor(0xB5FBFD), windowsColor(0xFFF0E8), windowsColor(0xFFFF80));
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] { placeButtons(); });
    m_clickEdit = new QTimer(this);
    m_clickEdit->setSingleShot(true);
    // Opens the editor some time after the click, so the conditions are tested again: the focus or
    // the current cell may have changed meanwhile.
    connect(m_clickEdit, &QTimer::timeout, this, [this] {
        if (hasFocus() && !isEditingCell() && m_clickIndex.isValid() &&
            m_clickIndex == currentIndex())
            edit(currentIndex(), AllEditTriggers, nullptr);
    });
}

void ReportDesignGrid::setHeaders(const QStringList& headers)
{
    // Titles beyond kCells are ignored. The columns after the last title stay in the table as
    // hidden storage, with an empty header.
    m_visible = qMin(int(headers.size()), kCells);
    for (int c = 0; c < kCells; ++c) {
        setColumnHidden(c, c >= m_visible);
        setHorizontalHeaderItem(c, new QTableWidgetItem(c < m_visible ? headers[c] : QString()));
    }
}

void ReportDesignGrid::setCellWidth(int cell, int width)
{
    setColumnWidth(cell, width);
}

void ReportDesignGrid::setDataRows(int rows)
{
    // The count is held between 0 and the row limit, so an empty list given to setAllRows, which
    // asks for -1 rows, ends up as 0.
    setRowCount(qBound(0, rows, kMaxDataRows));
    placeButtons();
}

// Items are created on demand, at the first write to a cell. A new item takes its editable flag
// from the current list of editable cells, and the table owns it once it is set.
QTableWidgetItem* ReportDesignGrid::itemAt(int row, int cell, bool create)
{
    if (row < 1 || row > dataRows() || cell < 0 || cell >= kCells) return nullptr;
    QTableWidgetItem* it = item(row - 1, cell);
    if (!it && create) {
        it = new QTableWidgetItem;
        if (!m_editable.contains(cell)) it->setFlags(it->flags() & ~Qt::ItemIsEditable);
        setItem(row - 1, cell, it);
    }
    return it;
}

QString ReportDesignGrid::cell(int row, int cell) const
{
    if (row < 1 || row > dataRows() || cell < 0 || cell >= kCells) return {};
    const QTableWidgetItem* it = item(row - 1, cell);
    return it ? it->text() : QString();
}

void ReportDesignGrid::setCell(int row, int cell, const QString& text)
{
    if (QTableWidgetItem* it = itemAt(row, cell, true)) it->setText(text);
}

QStringList ReportDesignGrid::rowCells(int row) const
{
    QStringList out;
    out.reserve(kCells);
    for (int c = 0; c < kCells; ++c)
        out << cell(row, c);
    return out;
}

// A list shorter than the row blanks the remaining cells; clearRow relies on this by passing an
// empty one.
void ReportDesignGrid::setRowCells(int row, const QStringList& cells)
{
    for (int c = 0; c < kCells; ++c)
        setCell(row, c, c < cells.size() ? cells[c] : QString());
}

void ReportDesignGrid::clearRow(int row)
{
    setRowCells(row, {});
}

// Entry 0 is the header, so that an index in the list equals the grid's row number. Hidden columns
// have an empty header text, but their cells are included.
QList<QStringList> ReportDesignGrid::allRows() const
{
    QList<QStringList> out;
    QStringList header;
    for (int c = 0; c < kCells; ++c) {
        const QTableWidgetItem* h = horizontalHeaderItem(c);
        header << (h && c < m_visible ? h->text() : QString());
    }
    out << header;
    for (int r = 1; r <= dataRows(); ++r)
        out << rowCells(r);
    return out;
}

void ReportDesignGrid::setAllRows(const QList<QStringList>& rows)
{
    // The rows must exist before they are filled, because setCell ignores rows outside the table.
    // One entry is the header, hence the minus one; rows above the limit are dropped.
    setDataRows(int(rows.size()) - 1);
    for (int r = 1; r < rows.size() && r <= kMaxDataRows; ++r)
        setRowCells(r, rows[r]);
    placeButtons();
}

int ReportDesignGrid::row() const
{
    const int r = currentRow();
    return r < 0 ? 0 : r + 1;
}

int ReportDesignGrid::col() const
{
    return qMax(0, currentColumn());
}

void ReportDesignGrid::selectCell(int row, int cell)
{
    if (row < 1 || row > dataRows()) return;
    setCurrentCell(row - 1, qBound(0, cell, kCells - 1));
}

// Existing items are given the new flags here; cells without an item get theirs when itemAt
// creates it.
void ReportDesignGrid::setEditableCells(const QList<int>& cells)
{
    m_editable = cells;
    for (int r = 0; r < dataRows(); ++r)
        for (int c = 0; c < kCells; ++c)
            if (QTableWidgetItem* it = item(r, c))
                it->setFlags(m_editable.contains(c) ? (it->flags() | Qt::ItemIsEditable)
                                                    : (it->flags() & ~Qt::ItemIsEditable));
}

// A row counts as complete when its first four cells hold more than blanks. A row outside the
// table reads as empty and so counts as incomplete.
bool ReportDesignGrid::RowIncomplete(int row) const
{
    for (int c = 0; c < 4; ++c)
        if (trimText(cell(row, c)).isEmpty()) return true;
    return false;
}

void ReportDesignGrid::removeDataRow(int row)
{
    removeRow(row - 1);
    // The signal follows the removal, and its number is the row's former position, counted from 1.
    emit rowRemoved(row);
}

void ReportDesignGrid::RemoveIncompleteRows(int firstRow)
{
    // Going from the bottom up keeps the numbers of the rows still to be checked unchanged by a
    // removal.
    for (int r = dataRows(); r >= qMax(1, firstRow); --r)
        if (RowIncomplete(r)) removeDataRow(r);
    placeButtons();
}

bool ReportDesignGrid::refuseFull()
{
    ShowPersianMessage(gridFullMessage());
    return false;
}

bool ReportDesignGrid::AppendBlankRow()
{
    // Unfinished rows go first, so repeated calls do not pile up blanks: three complete rows and a
    // blank one give four rows again. The limit is tested afterwards, when room may have been
    // made.
    RemoveIncompleteRows(1);
    if (dataRows() >= kMaxDataRows) return refuseFull();
    setRowCount(dataRows() + 1);
    selectCell(dataRows(), col());
    placeButtons();
    return true;
}

int ReportDesignGrid::InsertRowAfter(int row)
{
    // A row whose second cell is blank is handed back for use instead of adding another.
    if (row >= 1 && trimText(cell(row, 1)).isEmpty()) return row;
    if (dataRows() >= kMaxDataRows) {
        refuseFull();
        return -1;
    }
    // A row number counted from 1 is also Qt's index of the place just below it: after row 2 the
    // insertion is at index 2 and the result is row 3. Row 0 inserts at the top.
    const int at = qBound(0, row, dataRows());
    insertRow(at);
    selectCell(at + 1, col());
    placeButtons();
    return at + 1;
}

void ReportDesignGrid::CopyRowCells(int source, int cellCount, bool select, int target)
{
    // The last index is included in the copy. The larger of the two counts is taken and kept
    // within the table, so a small cellCount does not cut off visible cells.
    const int last = qMin(qMax(cellCount, m_visible), kCells - 1);
    for (int c = 0; c <= last; ++c)
        setCell(target, c, cell(source, c));
    if (select) selectCell(target, col());
}

// Swaps the texts of all cells, hidden ones included. With select set, the selection follows the
// contents of the first row to their new place.
void ReportDesignGrid::SwapRows(int first, int second, bool select)
{
    const QStringList a = rowCells(first);
    setRowCells(first, rowCells(second));
    setRowCells(second, a);
    if (select) selectCell(second, col());
}

void ReportDesignGrid::DeleteGridRow(int row)
{
    if (row < 1 || row > dataRows()) return;
    const int keepCol = col();
    // The only row is emptied rather than removed, so the table keeps a row to work in; the signal
    // is sent in both cases.
    if (dataRows() == 1) {
        clearRow(row);
        emit rowRemoved(row);
    } else {
        removeDataRow(row);
        // The row that moved up takes the selection, or the new last row when the last one was
        // deleted.
        selectCell(qMin(row, dataRows()), keepCol);
    }
    placeButtons();
}

QColor ReportDesignGrid::windowsColor(quint32 value)
{
    // The value has red in its lowest byte and blue in its highest: 0xB5FBFD becomes red 0xFD,
    // green 0xFB and blue 0xB5.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

void ReportDesignGrid::setColors(const QColor& focus, const QColor& normal, const QColor& fixed)
{
    m_focus = focus;
    m_normal = normal;
    m_fixed = fixed;
    horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: %1; border: 1px solid #a0a0a0; "
                       "padding: 2px; }")
            .arg(fixed.name()));
    // The new colours take effect at once, according to whether the table has the focus now.
    applyBackground(hasFocus());
}

QColor ReportDesignGrid::currentBackground() const
{
    return palette().color(QPalette::Base);
}

void ReportDesignGrid::applyBackground(bool focused)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, focused ? m_focus : m_normal);
    setPalette(p);
}

void ReportDesignGrid::focusInEvent(QFocusEvent* event)
{
    applyBackground(true);
    QTableWidget::focusInEvent(event);
}

void ReportDesignGrid::focusOutEvent(QFocusEvent* event)
{
    // A button of the grid taking the focus keeps the grid's colour.
    QWidget* to = QApplication::focusWidget();
    if (!(to && isAncestorOf(to))) applyBackground(false);
    QTableWidget::focusOutEvent(event);
}

QToolButton* ReportDesignGrid::addCellButton(const QString& name, const QString& text)
{
    // The button is a child of the viewport, so the rectangles from visualRect can be used for it
    // unchanged. It takes no focus, so a click leaves the focus where it was.
    auto* b = new QToolButton(viewport());
    b->setObjectName(name);
    b->setText(text);
    b->setFocusPolicy(Qt::NoFocus);
    b->hide();
    m_buttons.insert(name, b);
    connect(b, &QToolButton::clicked, this, [this, name] {
        // The place is looked up at the time of the click, as the button may have been moved since
        // it was made.
        const Place p = m_places.value(name);
        emit cellButtonClicked(name, p.row, p.cell);
    });
    return b;
}

// Remembers where a button belongs and shows it there. An unknown name is ignored, and a row
// outside the table hides the button.
void ReportDesignGrid::placeCellButton(const QString& name, int row, int cell, int extraWidth)
{
    if (!m_buttons.contains(name)) return;
    if (row < 1 || row > dataRows()) {
        hideCellButton(name);
        return;
    }
    m_places.insert(name, Place{row, cell, extraWidth});
    placeButtons();
}

void ReportDesignGrid::hideCellButton(const QString& name)
{
    m_places.remove(name);
    if (QToolButton* b = m_buttons.value(name)) b->hide();
}

// The point holds the cell as x and the row as y, or -1 in both when the button has no place.
QPoint ReportDesignGrid::buttonCell(const QString& name) const
{
    if (!m_places.contains(name)) return {-1, -1};
    const Place p = m_places.value(name);
    return {p.cell, p.row};
}

// Puts every placed button over its cell again. A button whose row no longer exists loses its
// place, while one that is merely scrolled out of view is hidden and keeps it, so it comes back
// later.
void ReportDesignGrid::placeButtons()
{
    for (auto it = m_places.begin(); it != m_places.end();) {
        QToolButton* b = m_buttons.value(it.key());
        const Place p = it.value();
        if (p.row < 1 || p.row > dataRows()) {
            b->hide();
            it = m_places.erase(it);
            continue;
        }
        const QRect r = visualRect(model()->index(p.row - 1, p.cell));
        if (!r.isValid() || !viewport()->rect().intersects(r)) {
            b->hide();
        } else {
            const int h = r.height();
            // The button is as wide as the row is high, plus its extra, but never wider than the
            // cell: height 20 and extra 10 give 30, or 25 in a column of 25.
            const int w = qMin(h + p.extra, r.width());
            // The end edge of the cell: its left side in a right-to-left grid.
            const int x = isRightToLeft() ? r.left() : r.right() - w + 1;
            b->setGeometry(x, r.top(), w, h);
            b->show();
            b->raise();
        }
        ++it;
    }
}

void ReportDesignGrid::resizeEvent(QResizeEvent* event)
{
    QTableWidget::resizeEvent(event);
    placeButtons();
}

void ReportDesignGrid::scrollContentsBy(int dx, int dy)
{
    QTableWidget::scrollContentsBy(dx, dy);
    placeButtons();
}

bool ReportDesignGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // A click, a typed key or F2 opens only the cells made editable: a cell without an item
    // would take any of them, and its editor would then swallow the next Enter. The designer
    // opens other cells itself (AllEditTriggers).
    if (index.isValid() && trigger != AllEditTriggers && state() != EditingState &&
        !m_editable.contains(index.column()))
        return false;
    // The owner's veto covers AllEditTriggers too, so it also holds for editors opened from code.
    // It receives the row counted from 1.
    if (canEditCell && index.isValid() && trigger != NoEditTriggers && state() != EditingState &&
        !canEditCell(index.row() + 1, index.column()))
        return false;
    return QTableWidget::edit(index, trigger, event);
}

void ReportDesignGrid::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex at = indexAt(event->position().toPoint());
    // This has to be worked out before the base class runs, since that selects the pressed cell
    // and a first click would then look like a click on a selected one.
    m_pressedOnSelected = event->button() == Qt::LeftButton && at.isValid() &&
                          at == currentIndex() && selectionModel()->isSelected(at) &&
                          !isEditingCell();
    m_clickEdit->stop();
    QTableWidget::mousePressEvent(event);
}

void ReportDesignGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const EditTriggers triggers = editTriggers();
    const bool clickEdits = triggers.testFlag(SelectedClicked);
    // The trigger is switched off while Qt handles the release, so that Qt does not open the
    // editor itself, and is restored afterwards.
    if (clickEdits) setEditTriggers(triggers & ~SelectedClicked);
    QTableWidget::mouseReleaseEvent(event);
    if (!clickEdits) return;
    setEditTriggers(triggers);
    const QModelIndex at = indexAt(event->position().toPoint());
    if (m_pressedOnSelected && at.isValid() && at == currentIndex() &&
        m_editable.contains(at.column())) {
        m_clickIndex = at;
        // The wait lasts one double-click interval, which leaves time for a second click to cancel
        // the edit.
        m_clickEdit->start(QApplication::doubleClickInterval());
    }
    m_pressedOnSelected = false;
}

void ReportDesignGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_clickEdit->stop();
    QTableWidget::mouseDoubleClickEvent(event);
}

// The order of the tests matters: while a cell is being edited neither the owner nor the row
// commands see the key, and outside an edit a key the owner takes can no longer delete or add a
// row.
void ReportDesignGrid::keyPressEvent(QKeyEvent* event)
{
    m_clickEdit->stop();
    // Enter that ended an edit comes back from the editor: it is swallowed here.
    if (isEditingCell() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        return;
    }
    if (!isEditingCell() && onKey && onKey(event)) {
        event->accept();
        return;
    }
    if (!isEditingCell() && event->key() == Qt::Key_Backspace &&
        (event->modifiers() & Qt::ControlModifier)) {
        const int r = row();
        // Ctrl+Backspace deletes the current row unless the owner's callback refuses; without a
        // callback deletion is allowed.
        if (r >= 1 && (!canDeleteRow || canDeleteRow(r))) DeleteGridRow(r);
        event->accept();
        return;
    }
    // Down on the last row starts a new one. In an empty table both numbers are 0, so the key adds
    // the first row.
    if (m_appendOnDown && !isEditingCell() && event->key() == Qt::Key_Down &&
        event->modifiers() == Qt::NoModifier && row() == dataRows()) {
        AppendBlankRow();
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
    placeButtons();
}

WindowKeyPreview::WindowKeyPreview(QWidget* window, std::function<bool(const QKeyEvent*)> take,
                                   std::function<void(QWidget*, QKeyEvent*)> handle)
    : QObject(window), m_window(window), m_take(std::move(take)), m_handle(std::move(handle))
{
    // Installed on the application, the filter sees the events of all widgets, so eventFilter must
    // sort out those of its own window. The destructor takes it off again.
    qApp->installEventFilter(this);
}

WindowKeyPreview::~WindowKeyPreview()
{
    qApp->removeEventFilter(this);
}

bool WindowKeyPreview::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != m_window || !m_window->isVisible()) return false;
    QWidget* modal = QApplication::activeModalWidget();
    // While another modal window is open its keys are left alone.
    if (modal && modal != m_window) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // The question is asked for both kinds of event, so one key press can call it twice; it should
    // only decide and leave the action to m_handle.
    if (!m_take(key)) return false;
    // Accepting the override tells Qt not to treat the key as a shortcut, so it arrives as an
    // ordinary key press, which is then handled below and kept from the widget.
    if (type == QEvent::ShortcutOverride) {
        event->accept();
        return false;
    }
    m_handle(w, key);
    return true;
}

} // namespace reports
