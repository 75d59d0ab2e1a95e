/*
 * Searches one column of a grid from a box laid over its title. A click on a title runs
 * openOnColumn(), which fixes the column; Enter or F3 then runs search(), which moves to a
 * matching row or adds a filter condition, depending on the mode. Conditions gather per field in
 * m_conditions, so filters on several columns work together. A data set tests them in a record
 * callback, while grouped rows get a set of allowed texts for each column. The data set's own
 * filter is saved before the first search filter and put back by resetAllFilters().
 */
#include "widgets/find_edit.h"

#include "core/data_set_model.h"
#include "core/grouped_rows.h"
#include "core/persian_match.h"
#include "platform/trim.h"
#include "widgets/data_grid.h"
#include "widgets/data_prompts.h"
#include "widgets/keyboard_layout.h"
#include "widgets/keyboard_service.h"

#include <QActionGroup>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTableView>
#include <QToolButton>

namespace
{

// The index is the item number used in buildMenu(): 0 to 3 are the modes, 4 to 6 the sort items, 7
// and 8 clear filters. Both languages must keep these nine entries in the same order.
const char16_t* const kFarsiMenu[] = {u"فيلتر",           u"فيلتردقيق",     u"مكان ياب",
                                      u"مكان ياب دقيق",   u"حذف مرتب سازي", u"مرتب سازي صعودي",
                                      u"مرتب سازي نزولي", u"حذف فيلتر",     u"حذف همه فيلترها"};
const char16_t* const kEnglishMenu[] = {u"Filter (Partial Match Anywhere)",
                                        u"Filter (Exact Match)",
                                        u"Locate (Partial Match Anywhere)",
                                        u"Locate (Exact Match)",
                                        u"Cancel Sort",
                                        u"Ascending",
                                        u"Descending",
                                        u"Cancel Filter",
                                        u"Reset All Filters"};

// No text of a grid equals it: the set a column filter keeps when no row matches.
const QString kNoText = QStringLiteral("\uFFFF");

// The find box's test of one cell text: TEXT upper-cased by FindConditions, V folded alike.
bool holds(const QString& text, const QString& cell, bool exact)
{
    const QString value = searchFold(trimText(cell));
    // An empty text asks for blank cells only; without this line contains() would accept every
    // cell.
    if (text.isEmpty()) return value.isEmpty();
    return exact ? value == text : value.contains(text);
}

} // namespace

TndNewFindEdit::TndNewFindEdit(QWidget* parent)
    : QLineEdit(parent), m_menuButton(new QToolButton(this)), m_menu(new QMenu(this))
{
    hide();
    m_menuButton->setText(QStringLiteral("?"));
    m_menuButton->setObjectName(QStringLiteral("menuButton"));
    // The button must not take the focus: when the box loses it, focusOutEvent() hides the box
    // together with the button.
    m_menuButton->setFocusPolicy(Qt::NoFocus);
    m_menuButton->setStyleSheet(QStringLiteral("color: white; background: red; border: none;"));
    m_menuButton->setFixedSize(11, 11);
    m_menuButton->setCursor(Qt::ArrowCursor);
    connect(m_menuButton, &QToolButton::clicked, this, [this] {
        m_menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
    });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { m_menu->popup(mapToGlobal(p)); });
    buildMenu();
}

// Builds the nine items anew in the chosen language. Their object names, item0 to item8, are how
// setFindMode(), bind() and setShowMenu() find them again.
void TndNewFindEdit::buildMenu()
{
    m_menu->clear();
    const auto* captions = m_showMenu == smFarsi ? kFarsiMenu : kEnglishMenu;
    auto* modes = new QActionGroup(m_menu);
    // The menu order differs from the enum's, where ftLocate comes before ftExactFilter, so an
    // item number cannot be cast to a mode.
    const TFindType modeOfItem[] = {ftFilter, ftExactFilter, ftLocate, ftExactLocate};
    QAction* items[9];
    for (int i = 0; i < 9; ++i) {
        QAction* a = m_menu->addAction(QString::fromUtf16(captions[i]));
        items[i] = a;
        a->setObjectName(QStringLiteral("item%1").arg(i));
        if (i < 4) {
            a->setCheckable(true);
            a->setChecked(modeOfItem[i] == m_findMode);
            modes->addAction(a);
            connect(a, &QAction::triggered, this, [this, m = modeOfItem[i]] { setFindMode(m); });
        }
        if (i == 3 || i == 6) m_menu->addSeparator();
    }
    connect(items[4], &QAction::triggered, this, &TndNewFindEdit::cancelSort);
    connect(items[5], &QAction::triggered, this, [this] { sortColumn(Qt::AscendingOrder); });
    connect(items[6], &QAction::triggered, this, [this] { sortColumn(Qt::DescendingOrder); });
    connect(items[7], &QAction::triggered, this, &TndNewFindEdit::cancelFilter);
    connect(items[8], &QAction::triggered, this, &TndNewFindEdit::resetAllFilters);
}

bool TndNewFindEdit::setGridFind(DataGrid* grid)
{
    return bind(grid, grid, nullptr);
}

bool TndNewFindEdit::setGridFind(QTableView* view, GroupedRowsModel* rows)
{
    return bind(view, nullptr, view ? rows : nullptr);
}

DataGrid* TndNewFindEdit::gridFind() const
{
    return m_grid;
}

QTableView* TndNewFindEdit::view() const
{
    return m_view;
}

// Moves the box to another grid, or detaches it when the grid is null. The check for another box
// comes before any change, so a refused box stays with the grid it had.
bool TndNewFindEdit::bind(QTableView* grid, DataGrid* dataGrid, GroupedRowsModel* rows)
{
    if (grid) {
        for (TndNewFindEdit* other : grid->window()->findChildren<TndNewFindEdit*>()) {
            if (other != this && other->objectName() != objectName() && other->m_view == grid) {
                dataprompts::showInformation(
                    this, QStringLiteral("هشدار"),
                    QStringLiteral("كامپوننت ديگري به اين كامپوننت متصل شده است"));
                return false;
            }
        }
    }
    if (m_view) {
        m_view->removeEventFilter(this);
        disconnect(m_view->horizontalHeader(), nullptr, this, nullptr);
    }
    m_view = grid;
    m_grid = dataGrid;
    m_rows = rows;
    m_filteredColumns.clear();
    // Only a data set sorts.
    for (int i = 4; i <= 6; ++i)
        if (QAction* a = m_menu->findChild<QAction*>(QStringLiteral("item%1").arg(i)))
            a->setVisible(!m_rows);
    if (!grid) return true;
    // As a child of the grid the box is placed in the grid's coordinates, which openOnColumn()
    // relies on, and it is destroyed with the grid.
    setParent(grid);
    move(0, 0);
    hide();
    // The reading direction of the grid's parent picks the language only while none is set; a
    // later bind keeps the language remembered by then.
    if (m_language == lmDefault)
        m_language =
            grid->parentWidget() && grid->parentWidget()->isRightToLeft() ? lmFarsi : lmEnglish;
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TndNewFindEdit::openOnColumn);
    grid->installEventFilter(this);
    // The window is watched as well for its Close event, on which eventFilter() takes the filters
    // off.
    grid->window()->installEventFilter(this);
    return true;
}

void TndNewFindEdit::setFindMode(TFindType mode)
{
    m_findMode = mode;
    const int item = mode == ftFilter ? 0 : mode == ftExactFilter ? 1 : mode == ftLocate ? 2 : 3;
    // setChecked() does not emit triggered, so the menu's handler does not call back into this
    // method.
    if (QAction* a = findChild<QAction*>(QStringLiteral("item%1").arg(item))) a->setChecked(true);
}

void TndNewFindEdit::setLanguageStart(TLangMode mode)
{
    // Anything but English, lmDefault included, becomes Farsi.
    m_language = mode == lmEnglish ? lmEnglish : lmFarsi;
    if (platform::KeyboardLayout* kb = keyboard())
        kb->activate(englishLayout() ? platform::KeyboardLanguage::Latin
                                     : platform::KeyboardLanguage::Persian);
}

platform::KeyboardLayout* TndNewFindEdit::keyboard() const
{
    return m_keyboard ? m_keyboard : foundation::applicationKeyboard();
}

void TndNewFindEdit::setShowMenu(TShowMenu menu)
{
    m_showMenu = menu;
    buildMenu();
    // The rebuilt actions start visible, so the sort items have to be hidden again for grouped
    // rows.
    for (int i = 4; i <= 6; ++i)
        if (QAction* a = m_menu->findChild<QAction*>(QStringLiteral("item%1").arg(i)))
            a->setVisible(!m_rows);
}

bool TndNewFindEdit::hasRows() const
{
    if (m_rows) return m_rows->rowCount() > 0;
    return m_grid && m_grid->dataSet() && m_grid->dataSet()->isActive() &&
           !m_grid->dataSet()->isEmpty();
}

// Gives the field behind the clicked title, or an empty string when there is no usable column;
// callers take the empty string as nothing to do. For a data set the column number is used
// directly as the field index.
QString TndNewFindEdit::fieldOfColumn() const
{
    if (m_rows) {
        if (m_column < 0 || m_column >= m_rows->columns().size()) return QString();
        return m_rows->columns().at(m_column).field.trimmed();
    }
    if (!m_grid || !m_grid->dataSet() || m_column < 0 ||
        m_column >= m_grid->dataSet()->fieldCount())
        return QString();
    return m_grid->dataSet()->field(m_column).name.trimmed();
}

void TndNewFindEdit::openOnColumn(int column)
{
    if (!m_view || !hasRows()) return;
    QHeaderView* header = m_view->horizontalHeader();
    setFont(header->font());
    // The position already allows for horizontal scrolling; mapTo() then turns it from header
    // coordinates into those of the grid.
    const int x = header->sectionViewportPosition(column);
    const QPoint topLeft = header->viewport()->mapTo(m_view, QPoint(x, 0));
    setGeometry(topLeft.x(), topLeft.y(), header->sectionSize(column), header->height());
    m_column = column;
    // The button sits where the typed text ends up last: on the right for English, on the left for
    // Farsi. In a box 100 wide and 25 high the 11 pixel button goes to x = 88 or x = 1, and y = 7.
    m_menuButton->move(englishLayout() ? width() - m_menuButton->width() - 1 : 1,
                       (height() - m_menuButton->height()) / 2);
    show();
    raise();
    setFocus();
    // The last search is selected: typing replaces it.
    selectAll();
}

void TndNewFindEdit::focusInEvent(QFocusEvent* event)
{
    setLayoutDirection(englishLayout() ? Qt::LeftToRight : Qt::RightToLeft);
    if (OnBeforeAction) OnBeforeAction();
    if (platform::KeyboardLayout* kb = keyboard(); kb && m_enterLayout)
        kb->activate(englishLayout() ? platform::KeyboardLanguage::Latin
                                     : platform::KeyboardLanguage::Persian);
    QLineEdit::focusInEvent(event);
}

void TndNewFindEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Opening the menu also takes the focus. Hiding here would close the box under its own menu,
    // and OnAfterAction would run too early.
    if (event->reason() == Qt::PopupFocusReason) return; // the menu is open
    // Remembers the layout the user ended with. If he switched to Latin while typing, the next
    // opening is left to right and activates Latin again.
    if (platform::KeyboardLayout* kb = keyboard())
        m_language = kb->active() == platform::KeyboardLanguage::Latin ? lmEnglish : lmFarsi;
    hide();
    if (OnAfterAction) OnAfterAction();
}

void TndNewFindEdit::hideBox()
{
    hide();
    if (m_view) m_view->setFocus();
}

void TndNewFindEdit::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        hideBox();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The search comes first, while the box is still open; the focus goes back to the grid
        // afterwards.
        search();
        hideBox();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

// Lets F3 in the grid repeat the search with the last column and text, even while the box is
// hidden. Neither event is swallowed: the grid still gets its key and the window still closes.
bool TndNewFindEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (m_view && watched == m_view && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F3) {
        search();
    } else if (m_view && watched == m_view->window() && event->type() == QEvent::Close) {
        if (m_rows) {
            m_conditions.clear();
            clearRowFilters();
        } else if (DataSet* ds = m_grid ? m_grid->dataSet() : nullptr) {
            m_grid->guarded([ds] { ds->setFiltered(false); });
        }
        m_conditions.clear();
    }
    return QLineEdit::eventFilter(watched, event);
}

bool TndNewFindEdit::search()
{
    const QString field = fieldOfColumn();
    if (field.isEmpty()) return false;
    // Locating gets the text as typed, filtering the trimmed one. After a filter the result is
    // true even if no row is left.
    if (m_findMode == ftLocate || m_findMode == ftExactLocate) return locate(field, text());
    filter(field, text().trimmed());
    return true;
}

// Walks down the rows and makes the first match current. In lmCurrent mode it starts below the
// current row, so repeated searches step from match to match: from row 4 the first row tried is 5.
// There is no wrap to the top; lmFirst starts at row 0 each time.
bool TndNewFindEdit::locateRow(const QString& field, const QString& typed)
{
    const bool exact = m_findMode == ftExactLocate;
    const QString wanted = searchFold(typed);
    if (m_rows) {
        const int f = m_rows->columnOf(field);
        const QModelIndex current = m_view->currentIndex();
        const int start = m_locateMode == lmFirst || !current.isValid() ? 0 : current.row() + 1;
        for (int row = start; row < m_rows->rowCount(); ++row) {
            const QModelIndex at = m_rows->index(row, qMax(0, f));
            // Group lines and other rows without data are passed over.
            if (at.data(GroupedRowsModel::KindRole).toInt() != GroupedRowsModel::DataRow) continue;
            const QString value =
                searchFold(m_rows->text(at.data(GroupedRowsModel::DataRowRole).toInt(), f));
            if (exact ? value == wanted : value.contains(wanted)) {
                m_view->setCurrentIndex(at);
                m_view->scrollTo(at);
                return true;
            }
        }
        return false;
    }
    DataSet* ds = m_grid->dataSet();
    const int f = ds->fieldIndex(field);
    const int start = m_locateMode == lmFirst ? 0 : ds->recNo() + 1;
    // qMax keeps a negative start from being used as a row.
    for (int row = qMax(0, start); row < ds->recordCount(); ++row) {
        const QString value = searchFold(DataSetModel::cellText(ds->field(f), ds->value(row, f)));
        if (exact ? value == wanted : value.contains(wanted))
            return m_grid->guarded([&] { ds->moveTo(row); });
    }
    return false;
}

bool TndNewFindEdit::locate(const QString& field, const QString& typed)
{
    if (locateRow(field, typed)) return true;
    dataprompts::showInformation(this, QStringLiteral("اطلاع"),
                                 QStringLiteral("ركورد متناظر پيدا نشد"));
    return false;
}

void TndNewFindEdit::filter(const QString& field, const QString& text)
{
    if (m_rows) {
        m_filterActive = true;
        m_conditions.set(field, text);
        applyRowFilters();
        colourTitle(m_column, m_filterColor);
        return;
    }
    DataSet* ds = m_grid->dataSet();
    // The callback stays on the data set and may be called after the box is gone. The guarded
    // pointer then turns null and each row is accepted.
    QPointer<TndNewFindEdit> self(this);
    ds->filterRecord = [self](const Record& r) {
        if (!self) return true;
        if (!self->m_filterActive) {
            self->m_saved = false;
            return true;
        }
        // The mode is read when a row is tested, not when the filter is set, so a changed mode
        // counts from the next test on. The locate modes let every row through.
        switch (self->m_findMode) {
        case ftFilter:
            return self->m_conditions.accepts(r, FindConditions::Mode::Contains);
        case ftExactFilter:
            return self->m_conditions.accepts(r, FindConditions::Mode::Exact);
        default:
            return true;
        }
    };
    m_filterActive = true;
    // Saved only once until the reset. When a second column is filtered, the data set already
    // carries the box's own filter, and saving again would lose the state to go back to.
    if (!m_saved) {
        m_savedFilter = ds->filter();
        m_savedFiltered = ds->filtered();
        m_saved = true;
    }
    m_grid->guarded([&] {
        ds->setFiltered(false);
        // A filter that was switched off must stay without effect. Since filtering is turned on
        // below, such a filter is replaced by an empty one for the time being.
        ds->setFilter(m_savedFiltered ? m_savedFilter : FilterConditions());
        // Conditions change while filtering is off and before it is turned on, so the rows are
        // tested against the new ones.
        m_conditions.set(field, text);
        m_grid->dataModel()->setHeaderColor(m_column, m_filterColor);
        ds->setFiltered(true);
    });
}

void TndNewFindEdit::applyRowFilters()
{
    const bool exact = m_findMode == ftExactFilter;
    const bool locating = m_findMode == ftLocate || m_findMode == ftExactLocate;
    QList<int> filtered;
    for (const QString& entry : m_conditions.entries()) {
        // An entry is the field, a semicolon and the text. Only the first semicolon splits, so
        // "name;a;b" gives the field "name" and the text "a;b".
        const int cut = entry.indexOf(u';');
        const int column = m_rows->columnOf(entry.left(cut));
        if (column < 0) continue;
        const QString text = entry.mid(cut + 1);
        QSet<QString> keep;
        if (!locating) {
            for (const QString& value : m_rows->distinctTexts(column))
                if (holds(text, value, exact)) keep.insert(value);
            // An empty set means no filter at all, so a search without matches needs one text that
            // no cell has; otherwise it would show all rows.
            if (keep.isEmpty()) keep.insert(kNoText);
        }
        // In a locate mode the set is still empty here, which lifts the column's filter but keeps
        // its condition for a later filter mode.
        m_rows->setColumnFilter(column, keep);
        if (!locating) filtered << column;
    }
    // Columns filtered last time whose condition has since been removed are opened again.
    // cancelFilter() depends on this.
    for (int column : std::as_const(m_filteredColumns))
        if (!filtered.contains(column)) m_rows->setColumnFilter(column, {});
    m_filteredColumns = filtered;
}

void TndNewFindEdit::clearRowFilters()
{
    if (!m_rows) return;
    for (int column : std::as_const(m_filteredColumns))
        m_rows->setColumnFilter(column, {});
    m_filteredColumns.clear();
}

// An invalid colour means back to normal: grouped rows drop the stored value, while a data grid
// gets the palette's text colour.
void TndNewFindEdit::colourTitle(int column, const QColor& color)
{
    if (column < 0) return;
    if (m_rows)
        m_rows->setHeaderData(column, Qt::Horizontal,
                              color.isValid() ? QVariant(color) : QVariant(), Qt::ForegroundRole);
    else if (m_grid)
        m_grid->dataModel()->setHeaderColor(
            column, color.isValid() ? color : palette().color(QPalette::WindowText));
}

void TndNewFindEdit::clearTitleColours()
{
    if (m_rows) {
        for (int c = 0; c < m_rows->columnCount(); ++c)
            m_rows->setHeaderData(c, Qt::Horizontal, QVariant(), Qt::ForegroundRole);
    } else if (m_grid) {
        m_grid->dataModel()->clearHeaderColors();
    }
}

void TndNewFindEdit::sortColumn(Qt::SortOrder order)
{
    const QString field = fieldOfColumn();
    // Grouped rows have a field but no DataGrid, so they stop here. A field name with a DataGrid
    // also proves that its data set is there.
    if (field.isEmpty() || !m_grid) return;
    DataSet* ds = m_grid->dataSet();
    m_grid->guarded([&] { ds->setSort(field, order); });
}

void TndNewFindEdit::cancelSort()
{
    if (!m_grid || !m_grid->dataSet()) return;
    DataSet* ds = m_grid->dataSet();
    m_grid->guarded([&] { ds->clearSort(); });
    if (m_column >= 0)
        m_grid->dataModel()->setHeaderColor(m_column, palette().color(QPalette::WindowText));
}

void TndNewFindEdit::cancelFilter()
{
    const QString field = fieldOfColumn();
    if (field.isEmpty()) return;
    if (m_rows) {
        m_conditions.remove(field);
        applyRowFilters();
        colourTitle(m_column, QColor());
        m_view->setFocus();
        return;
    }
    DataSet* ds = m_grid->dataSet();
    m_grid->guarded([&] {
        ds->setFiltered(false);
        m_conditions.remove(field);
        // Filtering goes back on because the conditions of other columns still apply.
        ds->setFiltered(true);
    });
    m_grid->dataModel()->setHeaderColor(m_column, palette().color(QPalette::WindowText));
    m_grid->setFocus();
}

void TndNewFindEdit::resetAllFilters()
{
    if (m_rows) {
        clearTitleColours();
        m_conditions.clear();
        hide();
        m_filterActive = false;
        clearRowFilters();
        m_view->setFocus();
        return;
    }
    if (!m_grid || !m_grid->dataSet()) return;
    DataSet* ds = m_grid->dataSet();
    m_grid->dataModel()->clearHeaderColors();
    m_conditions.clear();
    hide();
    // Cleared before the data set is touched, so the record callback accepts every row while the
    // saved filter is put back.
    m_filterActive = false;
    if (m_saved) {
        m_grid->guarded([&] {
            ds->setFiltered(false);
            ds->setFilter(m_savedFilter);
            // The filter is restored before its switch. A data set that held an inactive filter
            // gets it back, still inactive.
            ds->setFiltered(m_savedFiltered);
        });
        m_saved = false;
    }
    m_grid->setFocus();
}
