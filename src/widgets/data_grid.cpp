/*
 * Shows a data set as an editable right-to-left table and keeps the table's current row in step
 * with the data set's current record. A move in the view passes through currentChanged to the data
 * set; a move of the data set comes back through syncFromDataSet, and two flags, m_syncing and
 * m_following, stop one from setting off the other again. Data set calls that may throw mostly run
 * inside guarded, which reports the failure and realigns the view. setDataSet builds the model and
 * the connections, and a later reset lays the columns out again when the field names have changed.
 */
#include "widgets/data_grid.h"

#include "core/data_errors.h"
#include "core/data_set_model.h"
#include "platform/jalali.h"
#include "widgets/banded_header.h"
#include "widgets/data_grid_delegate.h"
#include "widgets/data_prompts.h"
#include "widgets/grid_filter_dialog.h"
#include "widgets/grid_popup_editor.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

namespace
{

// Width in pixels by field kind, unless the field brings its own. Text goes by its declared size:
// 4 characters give 38, raised to 60; 20 give 150; 50 give 360, held to 220; no size gives 120.
int defaultWidth(const Field& f)
{
    if (f.displayWidth > 0) return f.displayWidth;
    switch (f.kind) {
    case FieldKind::Integer:
    case FieldKind::LongInt:
    case FieldKind::Float:
        return 70;
    case FieldKind::DateTime:
        return 90;
    case FieldKind::Boolean:
        return 50;
    case FieldKind::Memo:
        return 150;
    default:
        return f.size > 0 ? qBound(60, f.size * 7 + 10, 220) : 120;
    }
}

// Fields that open in the memo popup instead of in the cell; a text field of exactly 256 still
// opens in the cell.
bool isLongText(const Field& f)
{
    return f.kind == FieldKind::Memo || (f.kind == FieldKind::Text && f.size > 256);
}

// The row header of a grid whose rows are ticked: each row shows its tick box at the leading
// edge, and a click on the row's header ticks it or takes the tick off.
class TickHeader : public QHeaderView
{
public:
    explicit TickHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent)
    {
        // A header made by hand is not clickable by default, and sectionClicked, which does the
        // ticking, would not be sent.
        setSectionsClickable(true);
        setDefaultAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        // The base class may leave the pen, font or clipping changed, so its painting is fenced
        // off before the box is drawn.
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        const auto* rows = qobject_cast<const DataSetModel*>(model());
        if (!rows || !rows->isCheckable()) return;
        const int size = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
        QStyleOptionButton box;
        box.initFrom(this);
        // The + 1 makes up for right() being the last pixel inside: in a section from 0 to 49 a 16
        // pixel box starts at 31 and ends at 46, leaving the 3 pixel margin.
        const int x = isRightToLeft() ? rect.right() - kMargin - size + 1 : rect.left() + kMargin;
        box.rect = QRect(x, rect.center().y() - size / 2, size, size);
        box.state = QStyle::State_Enabled |
                    (rows->isChecked(logicalIndex) ? QStyle::State_On : QStyle::State_Off);
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, this);
    }

    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
        // Room for the box with a margin on both sides, so that the row number does not run under
        // it: a 16 pixel box adds 22.
        size.rwidth() +=
            style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) + 2 * kMargin;
        return size;
    }

private:
    static constexpr int kMargin = 3;
};

} // namespace

DataGrid::DataGrid(QWidget* parent)
    : QTableView(parent), m_delegate(new DataGridDelegate(this)),
      m_dateButton(new QToolButton(viewport()))
{
    setLayoutDirection(Qt::RightToLeft);
    setItemDelegate(m_delegate);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(true);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    verticalHeader()->setDefaultSectionSize(20);
    verticalHeader()->setMinimumWidth(23);
    horizontalHeader()->setHighlightSections(false);

    m_dateButton->setText(QStringLiteral("..."));
    m_dateButton->setObjectName(QStringLiteral("dateButton"));
    m_dateButton->setFocusPolicy(Qt::NoFocus);
    m_dateButton->hide();
    connect(m_dateButton, &QToolButton::clicked, this, &DataGrid::pickDateForCurrentCell);

    connect(m_delegate, &DataGridDelegate::refused, this,
            [this](const QString& message) { showFailure(message, QString()); });
    // Queued, so that the delegate and the view finish closing the old editor before the message
    // appears and a new editor opens.
    connect(m_delegate, &DataGridDelegate::invalidDateLeft, this, &DataGrid::reopenDateEditor,
            Qt::QueuedConnection);
    connect(verticalScrollBar(), &QScrollBar::sliderMoved, this, &DataGrid::onSliderMoved);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &DataGrid::placeDateButton);
    // the fill column follows the widths of the others
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
        // fillColumn resizes the fill column itself, which sends this signal again; leaving that
        // column out stops the loop.
        if (!m_fillField.isEmpty() && column != columnOfField(m_fillField)) fillColumn();
    });
    connect(verticalHeader(), &QHeaderView::sectionClicked, this, [this](int row) {
        if (m_multiSelect && m_model) m_model->setChecked(row, !m_model->isChecked(row));
    });
    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!index.isValid()) return;
        // A double click that can open an editor must not activate the row as well.
        if (editTriggers() == NoEditTriggers || !(index.flags() & Qt::ItemIsEditable))
            emit rowActivated();
    });
}

DataGrid::~DataGrid() = default;

// Moves the grid to another data set. Null only lets go of the old set: its signals are cut and
// the last model stays on the view, which is why the other methods test m_set and not just
// m_model.
void DataGrid::setDataSet(DataSet* dataSet)
{
    if (m_set) disconnect(m_set, nullptr, this, nullptr);
    m_set = dataSet;
    if (!dataSet) return;
    DataSetModel* old = m_model;
    m_model = new DataSetModel(dataSet, this);
    // Settings made before there was a model, or on the previous one, are carried over to the new
    // one.
    m_model->setReadOnly(m_readOnly);
    m_model->setCheckable(m_multiSelect);
    // Forgetting the field names makes onDataSetReset lay the columns out even if the new set has
    // the same fields.
    m_laidOutFields.clear();
    setModel(m_model);
    // The view holds on to the old model until setModel has replaced it, so it is freed only
    // afterwards.
    delete old;
    connect(m_model, &DataSetModel::actionFailed, this, &DataGrid::showFailure);
    // A row inserted at the current position pushes the grid's current row down while the data
    // set's current position stays: the highlight goes to the new row.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] {
        if (m_set) syncFromDataSet(m_set->recNo());
    });
    connect(m_set, &DataSet::rowsReset, this, &DataGrid::onDataSetReset);
    connect(m_set, &DataSet::currentChanged, this, &DataGrid::syncFromDataSet);
    connect(m_set, &DataSet::stateChanged, this, &DataGrid::placeDateButton);
    // A post from elsewhere (a navigator, a save button) takes the value typed in an open cell.
    if (!m_committing.contains(dataSet)) {
        // m_committing remembers the sets that already have the hook, so going from one set to
        // another and back does not add a second one. A hook left on a former set does nothing, as
        // it compares the set with m_set.
        m_committing << dataSet;
        dataSet->addUpdateHook(this, [this, dataSet] {
            if (m_set == dataSet) commitOpenEditor();
        });
    }
    onDataSetReset();
}

// Writes the value of an open cell editor to the model without closing the editor. The date button
// is also a child of the viewport and is passed over.
void DataGrid::commitOpenEditor()
{
    if (state() != EditingState) return;
    // an editor is a child of the viewport; commitData passes over any other widget
    for (QObject* child : viewport()->children())
        if (auto* editor = qobject_cast<QWidget*>(child); editor && editor != m_dateButton)
            commitData(editor);
}

void DataGrid::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    if (m_model) m_model->setReadOnly(readOnly);
    placeDateButton();
}

void DataGrid::setMultiSelect(bool multiSelect)
{
    // TickHeader has no Q_OBJECT, so qobject_cast cannot tell it from a plain header. Once put in,
    // it stays when ticking is switched off; it then draws no boxes and its clicks do nothing.
    if (multiSelect && !dynamic_cast<TickHeader*>(verticalHeader())) {
        auto* header = new TickHeader(this);
        header->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
        header->setMinimumWidth(verticalHeader()->minimumWidth());
        setVerticalHeader(header);
        // The constructor's connection belongs to the header just replaced, so the new one needs
        // its own.
        connect(header, &QHeaderView::sectionClicked, this, [this](int row) {
            if (m_multiSelect && m_model) m_model->setChecked(row, !m_model->isChecked(row));
        });
    }
    m_multiSelect = multiSelect;
    if (m_model) m_model->setCheckable(multiSelect);
}

void DataGrid::onDataSetReset()
{
    if (!m_set) return;
    // Columns are laid out when the fields change, not when rows are filtered or sorted, so
    // that a form's own widths and hidden columns stay.
    QStringList names;
    for (int c = 0; c < m_set->fieldCount(); ++c)
        names << m_set->field(c).name;
    // The order of the names counts too, since columns are numbered by field position.
    if (names != m_laidOutFields) {
        m_laidOutFields = names;
        applyColumns();
    }
    // applyColumns ends with the same call; this one serves a reset that kept the layout.
    fillColumn();
    syncFromDataSet(m_set->recNo());
}

void DataGrid::applyColumns()
{
    for (int c = 0; c < m_set->fieldCount(); ++c) {
        const Field& f = m_set->field(c);
        setColumnHidden(c, !f.visible);
        setColumnWidth(c, laidOutWidth(c));
    }
    fillColumn();
}

// The wider of the field's default and its title with 16 pixels to spare, where the title can ask
// for at most 220. An Integer column with an 84 pixel title gets 100 instead of 70, while a
// displayWidth of 300 stays 300.
int DataGrid::laidOutWidth(int column) const
{
    const Field& f = m_set->field(column);
    const int titleWidth = fontMetrics().horizontalAdvance(f.title) + 16;
    return qMax(defaultWidth(f), qMin(titleWidth, 220));
}

void DataGrid::setFillField(const QString& field)
{
    m_fillField = field;
    fillColumn();
}

// Gives the fill column what the other visible columns leave over, but never less than its
// laid-out width. With a 600 pixel viewport and 310 taken it gets 290; with a 400 pixel viewport
// 90 is left, so a laid-out width of 150 wins and the grid scrolls sideways. An unknown or hidden
// fill field changes nothing.
void DataGrid::fillColumn()
{
    const int fill = m_fillField.isEmpty() ? -1 : columnOfField(m_fillField);
    if (fill < 0 || isColumnHidden(fill)) return;
    int left = viewport()->width();
    for (int c : visibleColumns())
        if (c != fill) left -= columnWidth(c);
    const int width = qMax(laidOutWidth(fill), left);
    if (width != columnWidth(fill)) setColumnWidth(fill, width);
}

void DataGrid::setColumnBands(const QList<QPair<QString, QStringList>>& bands)
{
    auto* header = qobject_cast<BandedHeader*>(horizontalHeader());
    if (!header) {
        // The new header takes over the columns the grid has laid out: hidden ones and widths.
        QHeaderView* old = horizontalHeader();
        QList<QPair<bool, int>> columns;
        for (int c = 0; c < old->count(); ++c)
            columns.append({old->isSectionHidden(c), old->sectionSize(c)});
        header = new BandedHeader([this](const QString& f) { return columnOfField(f); }, this);
        header->setHighlightSections(false);
        header->setSectionsClickable(old->sectionsClickable());
        setHorizontalHeader(header);
        for (int c = 0; c < columns.size() && c < header->count(); ++c) {
            header->resizeSection(c, columns[c].second);
            header->setSectionHidden(c, columns[c].first);
        }
        connect(header, &QHeaderView::sectionResized, this, &DataGrid::placeDateButton);
    }
    QList<BandedHeader::Band> list;
    for (const auto& [caption, fields] : bands) {
        list.append({caption, fields});
        // A band stands over its own columns: they are placed side by side from its first one.
        int at = -1;
        for (const QString& f : fields) {
            const int c = columnOfField(f);
            if (c < 0) continue;
            const int from = header->visualIndex(c);
            // Taking out a section that stands before the band shifts the band back by one, hence
            // the two targets. With the band's last column at 2, a column at 4 moves to 3, but one
            // at 0 moves to 2, because the band's last column has by then slipped to 1.
            if (at >= 0 && from != at + 1) header->moveSection(from, from > at ? at + 1 : at);
            at = header->visualIndex(c);
        }
    }
    header->setBands(list);
}

int DataGrid::columnOfField(const QString& field) const
{
    return m_set ? m_set->fieldIndex(field) : -1;
}

// Field indexes in the order the columns stand on screen, which differs from field order once
// setColumnBands has moved some.
QList<int> DataGrid::visibleColumns() const
{
    QList<int> columns;
    if (!m_model) return columns;
    for (int v = 0; v < horizontalHeader()->count(); ++v) {
        const int c = horizontalHeader()->logicalIndex(v);
        if (!isColumnHidden(c)) columns << c;
    }
    return columns;
}

QString DataGrid::recordNumberHint(int row) const
{
    // Rows count from 0 and the hint from 1: row 4 of 120 reads as 5 of 120.
    return QStringLiteral("رک.") + QString::number(row + 1) + QStringLiteral(" از ") +
           QString::number(m_set ? m_set->recordCount() : 0);
}

void DataGrid::showFailure(const QString& message, const QString& details)
{
    // A failure that arrives while another is being shown is dropped, so messages do not pile up.
    if (m_reporting) return;
    m_reporting = true;
    dataprompts::showFailure(this, message, details);
    m_reporting = false;
}

// Runs an action on the data set and returns whether it got through. Exceptions stop here, since
// they must not travel through Qt's event handling; after the message the view goes back to the
// data set's row, because the action may have failed halfway through a move.
bool DataGrid::guarded(const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (...) {
        // A grid without its data set still says what failed.
        const DataActionFailure f =
            m_set ? describeDataFailure(m_set->connection(), std::current_exception())
                  : describeDataFailure(std::current_exception());
        showFailure(f.message, f.details);
        if (m_set) syncFromDataSet(m_set->recNo());
        return false;
    }
}

void DataGrid::syncFromDataSet(int row)
{
    // The early return on m_syncing also covers calls that come back while the view is being moved
    // below.
    if (m_syncing || !m_model || !m_set) return;
    if (m_following && row == currentIndex().row()) {
        // The view moved to this row itself (a click, a key): it selects and scrolls as it
        // goes. A scroll here would slide another row under the pressed mouse, and the view
        // would select that one.
        placeDateButton();
        return;
    }
    m_syncing = true;
    if (row >= 0) {
        // The model may not hold the row yet, and an index for a missing row would be invalid.
        m_model->ensureFetched(row);
        int column = currentIndex().isValid() ? currentIndex().column() : -1;
        // The user's column is kept across rows; without a usable one the first column on screen
        // is taken.
        if (column < 0 || isColumnHidden(column)) {
            const QList<int> visible = visibleColumns();
            column = visible.isEmpty() ? 0 : visible.first();
        }
        const QModelIndex index = m_model->index(row, column);
        // A refused move may leave the clicked row highlighted though the current cell came
        // back: the highlight follows the data set's row too.
        if (index != currentIndex() ||
            (selectionMode() != NoSelection && !selectionModel()->isSelected(index))) {
            QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
            // A grid that selects whole rows must highlight the whole row here too, not a single
            // cell.
            if (selectionBehavior() == SelectRows) flags |= QItemSelectionModel::Rows;
            selectionModel()->setCurrentIndex(index, flags);
            scrollTo(index);
        }
    }
    m_syncing = false;
    placeDateButton();
}

void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // Moves between columns of one row do not concern the data set, and moves made by
    // syncFromDataSet must not be sent back to it.
    if (!m_syncing && m_set && current.isValid() && current.row() != m_set->recNo()) {
        const int row = current.row();
        // With the data set on row 2 and a click on row 5, moveTo(5) comes back as
        // syncFromDataSet(5); this flag makes that call leave the selection and scrolling to the
        // view.
        m_following = true;
        const bool moved = guarded([&] { m_set->moveTo(row); });
        m_following = false;
        // The data set can also end up on another row without throwing, so its position is checked
        // as well.
        if (!moved || m_set->recNo() != row) {
            // Stay on the row the data set kept; let the view finish its own change first.
            QTimer::singleShot(0, this, [this] { syncFromDataSet(m_set->recNo()); });
        }
    }
    placeDateButton();
}

// Shows the button over the current cell or hides it. An ellipsis field gets it even if the cell
// itself cannot be edited, a date field only if it can; a read-only grid shows none. No layout
// manages the button, so whatever moves or resizes the cell has to call this.
void DataGrid::placeDateButton()
{
    const QModelIndex index = currentIndex();
    const bool onCell = m_set && m_model && index.isValid() && !m_readOnly && m_set->isActive() &&
                        index.column() < m_set->fieldCount();
    const bool show =
        onCell &&
        (m_ellipsisFields.contains(m_set->field(index.column()).name, Qt::CaseInsensitive) ||
         (m_set->field(index.column()).isDate() && (index.flags() & Qt::ItemIsEditable)));
    if (!show) {
        m_dateButton->hide();
        return;
    }
    const QRect cell = visualRect(index);
    // A narrow cell keeps at least half its width for the text: a 90 pixel cell gives 18, a 20
    // pixel cell 10.
    const int w = qMin(18, cell.width() / 2);
    // At the cell's trailing edge: the left in a right-to-left grid.
    const int x = isRightToLeft() ? cell.left() : cell.right() - w + 1;
    m_dateButton->setGeometry(x, cell.top(), w, cell.height());
    m_dateButton->show();
    m_dateButton->raise();
}

void DataGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    placeDateButton();
}

bool DataGrid::viewportEvent(QEvent* event)
{
    // the viewport narrows and widens with the grid and its vertical scroll bar
    if (event->type() == QEvent::Resize) fillColumn();
    return QTableView::viewportEvent(event);
}

void DataGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // Placed after the base class has scrolled, when visualRect gives the cell's new position.
    placeDateButton();
}

void DataGrid::setLatinFields(const QStringList& fields)
{
    m_delegate->latinFields = fields;
}

void DataGrid::setEllipsisFields(const QStringList& fields)
{
    m_ellipsisFields = fields;
    placeDateButton();
}

void DataGrid::pickDateForCurrentCell()
{
    if (m_set && currentIndex().isValid() && currentIndex().column() < m_set->fieldCount()) {
        const QString name = m_set->field(currentIndex().column()).name;
        // An ellipsis field belongs to its callback alone: even if it holds a date, the date
        // picker does not open.
        if (m_ellipsisFields.contains(name, Qt::CaseInsensitive)) {
            if (onEllipsisClick) onEllipsisClick(name);
            return;
        }
    }
    if (onEditButtonClick) onEditButtonClick(*this);
    // Read after onEditButtonClick, which receives the grid and may have moved the current cell.
    const QModelIndex index = currentIndex();
    if (!m_set || !index.isValid() || !m_set->field(index.column()).isDate()) return;
    const int field = index.column();
    const QString picked = dataprompts::pickGregorianDate(this);
    if (picked.isEmpty()) return;
    // Errors here are dropped, as a failed pick changes nothing.
    try {
        // A value can be set only on a row being edited, and an empty set has no row to edit, so
        // one is inserted. Nothing is posted here; the change stays pending.
        if (!m_set->isEditing()) {
            if (m_set->isEmpty())
                m_set->insert();
            else
                m_set->edit();
        }
        m_set->set(field, ParseDateTimeText(picked));
    } catch (...) {
    }
}

// Deletes the ticked rows; if none are ticked, the selected rows; failing that, the current
// record. Ticks thus take precedence: with rows 2 and 5 ticked and row 7 current, row 7 stays.
// Returns false when there is nothing to delete, the user declines or the removal fails.
bool DataGrid::deleteSelectedRows()
{
    if (!m_set || m_readOnly || m_set->isEmpty()) return false;
    QList<Bookmark> marks;
    if (m_multiSelect) marks = m_model->checkedBookmarks();
    if (marks.isEmpty()) {
        // selectedRows reports only rows selected in full, so a single selected cell usually leads
        // on to the current record.
        const QModelIndexList rows = selectionModel()->selectedRows();
        for (const QModelIndex& r : rows)
            marks << m_set->bookmarkAt(r.row());
    }
    if (marks.isEmpty()) marks = {m_set->bookmark()};
    if (m_confirmDelete) {
        const QString question =
            marks.size() > 1 ? QStringLiteral("آيا مطمئن هستيد که رکوردهاي انتخاب شده حذف شوند")
                             : QStringLiteral("رکورد حذف شود؟");
        if (!dataprompts::confirmYesNo(this, question)) return false;
    }
    return guarded([&] {
        m_set->removeRows(marks);
        // Not reached when removeRows throws, so the ticks survive a failed deletion and it can be
        // tried again.
        if (m_multiSelect) m_model->clearChecked();
    });
}

bool DataGrid::openFilterDialog()
{
    if (!m_set || !m_set->isActive()) return false;
    bool applied = false;
    // A pending edit is saved first: the dialog never waits on an open row.
    if (!guarded([this] { m_set->checkBrowseMode(); })) return false;
    // If the dialog throws, applied is still false and the caller sees the filter as not applied.
    guarded([&] { applied = GridFilterDialog::execute(m_set, QStringLiteral("فيلتر"), this); });
    return applied;
}

void DataGrid::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addActions(actions());
    if (!actions().isEmpty()) menu.addSeparator();
    QAction* filter = menu.addAction(QStringLiteral("فيلتر"));
    filter->setObjectName(QStringLiteral("gridFilter"));
    // This action goes away with the menu, so here the shortcut is mainly a label; keyPressEvent
    // answers Ctrl+F.
    filter->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    filter->setEnabled(m_set && m_set->isActive());
    connect(filter, &QAction::triggered, this, &DataGrid::openFilterDialog);
    menu.exec(event->globalPos());
}

// Sends long text and blobs to a popup when the user asks for an editor outright. The false return
// tells the view that no editor was opened in the cell.
bool DataGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (m_readOnly || !m_set || !index.isValid()) return false;
    const Field& f = m_set->field(index.column());
    const bool opening =
        trigger == DoubleClicked || trigger == EditKeyPressed || trigger == AllEditTriggers;
    if ((isLongText(f) || f.kind == FieldKind::Blob) && opening) {
        editPopup(index);
        return false;
    }
    return QTableView::edit(index, trigger, event);
}

bool DataGrid::editPopup(const QModelIndex& index)
{
    const Field& f = m_set->field(index.column());
    // A blob cell may be changed even if the model does not mark it editable; the read-only and
    // lookup tests on the next line still apply to it.
    const bool canChange = (index.flags() & Qt::ItemIsEditable) || f.kind == FieldKind::Blob;
    const bool writable = canChange && !m_model->isReadOnly() && !f.readOnly && !f.isLookup();
    const QVariant value = index.data(DataSetModel::ValueRole);
    QVariant result;
    if (f.kind == FieldKind::Blob) {
        QByteArray data = value.toByteArray();
        if (!editPicturePopup(this, f.title.isEmpty() ? f.name : f.title, data, writable))
            return false;
        result = data;
    } else {
        QString text = value.toString();
        if (!editMemoPopup(this, f.title.isEmpty() ? f.name : f.title, text, writable))
            return false;
        result = text;
    }
    const int field = index.column();
    // The popup works on a copy, so the data set is touched only after it is accepted. The move
    // comes first, since edit and set act on the current record; the row is left unposted.
    return guarded([&] {
        m_set->moveTo(index.row());
        m_set->edit();
        m_set->set(field, result);
    });
}

void DataGrid::reopenDateEditor(const QPersistentModelIndex& index, const QString& text)
{
    showFailure(invalidDateMessage(), QString());
    // A persistent index follows its row as rows come and go, and turns invalid if the row has
    // disappeared.
    if (!index.isValid() || !m_set) return;
    // The editor must open on the row where the bad date was typed; if the data set refuses to go
    // back there, the typed text is given up.
    if (m_set->recNo() != index.row() && !guarded([&] { m_set->moveTo(index.row()); })) return;
    setCurrentIndex(index);
    // The base version opens the editor in the cell directly, past the checks in DataGrid::edit.
    QTableView::edit(index, AllEditTriggers, nullptr);
    // The editor just opened is the one visible line edit in the viewport.
    for (QLineEdit* e : viewport()->findChildren<QLineEdit*>()) {
        if (!e->isVisible()) continue;
        // Puts back what the user typed, so that it can be corrected and not typed again.
        e->setText(text);
        e->setFocus();
    }
}

// Handles the keys that act on the data set and returns; keys it does not take break out of the
// switch and reach the base class.
void DataGrid::keyPressEvent(QKeyEvent* event)
{
    if (!m_set) {
        QTableView::keyPressEvent(event);
        return;
    }
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_End:
    case Qt::Key_Home:
        // The data set's ends, not only the rows the view holds so far.
        if (ctrl && state() != EditingState) {
            guarded([&] { event->key() == Qt::Key_End ? m_set->last() : m_set->first(); });
            return;
        }
        break;
    case Qt::Key_Delete:
        if (ctrl) {
            deleteSelectedRows();
            return;
        }
        break;
    case Qt::Key_F:
        if (ctrl && state() != EditingState) {
            openFilterDialog();
            return;
        }
        break;
    case Qt::Key_Insert:
        if (!m_readOnly && !m_model->isReadOnly()) {
            guarded([this] { m_set->insert(); });
            return;
        }
        break;
    case Qt::Key_Escape:
        // While a cell editor is open, Escape is left to the view; otherwise it cancels the
        // pending changes of the record.
        if (m_set->isEditing() && state() != EditingState) {
            m_set->cancel();
            return;
        }
        break;
    case Qt::Key_Space:
        // Taken before the base class, where a space could start editing the cell.
        if (m_multiSelect && currentIndex().isValid()) {
            const int row = currentIndex().row();
            m_model->setChecked(row, !m_model->isChecked(row));
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With nothing to edit, Enter activates the row; in a grid that can be changed it keeps
        // its usual meaning.
        if (state() != EditingState && (m_readOnly || m_model->isReadOnly())) {
            emit rowActivated();
            return;
        }
        break;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
}

void DataGrid::onSliderMoved(int)
{
    if (!m_showRecordNumbers || !m_set || !(QApplication::mouseButtons() & Qt::LeftButton)) return;
    // rowAt gives -1 when no row lies at the top of the viewport; the hint then counts from the
    // first row.
    const int row = qMax(0, rowAt(0));
    const QPoint offset(16 / 2, 16 / 2);
    QToolTip::showText(QCursor::pos() + offset, recordNumberHint(row), this);
}
