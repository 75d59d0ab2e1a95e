/*
 * Lets the user narrow a caller's data set by typing under its columns, and hands the chosen row
 * or rows back as text. Each public Show method ties the set to the grid and navigator through
 * prepare, builds the search boxes through showColumns when there are columns to show, and then
 * blocks in exec. The pick methods read straight from the caller's set at its current row and fill
 * the Selected fields before accept. Both accepting and rejecting pass through done, which takes
 * the filter off the set, so the caller gets it back unfiltered when exec returns.
 */
#include "widgets/search_dialog.h"

#include "core/abort.h"
#include "core/data_set.h"
#include "core/data_set_model.h"
#include "db/connection.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/key_grid.h"
#include "widgets/persian_font.h"
#include "widgets/search_edit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace
{
const QSize kSize(992, 576);
// Added only when the columns come from al_fields: the dialog is then 992 by 726 instead of 992 by
// 576.
const int kExtraHeight = 150;
const int kBoxHeight = 22;
const QColor kBoxColor(0xCC, 0xFF, 0xFF);     // $FFFFCC
// The number's bytes run blue, green, red: 15528703 is hex ECF2FF, so red is FF, green F2 and blue
// EC.
const QColor kEvenRowColor(0xFF, 0xF2, 0xEC); // 15528703
} // namespace

// The children take the dialog as parent, so Qt deletes them with it. The search boxes are made
// later, in showColumns, once the columns are known.
TFarsiSearchDLG::TFarsiSearchDLG(QWidget* parent)
    : QDialog(parent), m_grid(new DataGrid(this)), m_navigator(new DataNavigator(this)),
      m_keyGrid(new TndKeyGrid(this)), m_boxArea(new QWidget(this)),
      m_btnOk(new QPushButton(QStringLiteral("انتخاب"), this)),
      m_btnCancel(new QPushButton(QStringLiteral("انصراف"), this)),
      m_btnOkMulti(new QPushButton(QStringLiteral("انتخاب"), this))
{
    setObjectName(QStringLiteral("FarsiSearchDLG"));
    setWindowTitle(QStringLiteral("جستجو"));
    setLayoutDirection(Qt::RightToLeft);
    setFont(persianFont(11));
    resize(kSize);

    m_grid->setObjectName(QStringLiteral("Grid"));
    m_grid->setReadOnly(true);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_grid->verticalHeader()->setDefaultSectionSize(17);
    m_grid->setMinimumHeight(200);
    QPalette p = m_grid->palette();
    p.setColor(QPalette::AlternateBase, kEvenRowColor);
    m_grid->setPalette(p);
    m_keyGrid->setGridName(m_grid);

    m_navigator->setObjectName(QStringLiteral("SMDBAccessNavigator1"));
    m_navigator->setVisibleButtons(
        {DataNavigator::First, DataNavigator::Prior, DataNavigator::Next, DataNavigator::Last});
    m_navigator->setShowRecordNumber(true);

    m_boxArea->setObjectName(QStringLiteral("ScrollBox1"));
    // Holds two rows of 22 pixels in a height of 50: labels from 0 to 22, boxes from 26 to 48. No
    // layout manages this area; placeBoxes sets the positions by hand.
    m_boxArea->setFixedHeight(2 * kBoxHeight + 6);

    m_btnOk->setObjectName(QStringLiteral("btnOk"));
    m_btnCancel->setObjectName(QStringLiteral("BitBtn2"));
    m_btnOkMulti->setObjectName(QStringLiteral("btnOkMulti"));
    m_btnOkMulti->hide();
    // An auto-default button would answer Enter by itself, while handleKey makes Enter in the grid
    // and in the boxes mean a pick.
    m_btnOk->setAutoDefault(false);
    m_btnOkMulti->setAutoDefault(false);
    m_btnCancel->setAutoDefault(false);
    connect(m_btnOk, &QPushButton::clicked, this, &TFarsiSearchDLG::pickOne);
    connect(m_btnOkMulti, &QPushButton::clicked, this, &TFarsiSearchDLG::pickSeveral);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_grid, &DataGrid::rowActivated, this, &TFarsiSearchDLG::pickOne);
    // Resizing a column or scrolling sideways moves the columns away from their boxes, so both
    // place the boxes again.
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionResized, this,
            &TFarsiSearchDLG::placeBoxes);
    connect(m_grid->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &TFarsiSearchDLG::placeBoxes);
    // Only the grid is watched from here on; showColumns installs the same filter on each box it
    // makes.
    m_grid->installEventFilter(this);

    auto* panel = new QHBoxLayout;
    panel->addStretch();
    panel->addWidget(m_btnOk);
    panel->addWidget(m_btnOkMulti);
    panel->addWidget(m_btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_boxArea);
    layout->addWidget(m_navigator);
    layout->addLayout(panel);
}

// Has to run before showColumns. The old boxes go before the set changes because they carry column
// numbers of the former set, and a header section resized meanwhile would make placeBoxes use
// them.
void TFarsiSearchDLG::prepare(DataSet* source, const QString& displayField, const QString& keyField)
{
    m_source = source;
    m_displayField = displayField;
    m_keyField = keyField;
    clearBoxes();
    m_grid->setDataSet(source);
    m_navigator->setDataSet(source);
}

// Shared by ShowForSource and ShowForFields; it prepares the dialog but leaves exec to them. The
// set's tag selects the table's rows in al_fields, read over the set's own connection.
void TFarsiSearchDLG::showFromDictionary(DataSet* source, const QString& displayField,
                                         const QString& keyField, const QStringList& onlyFields,
                                         bool skipAudit)
{
    QString sql = QStringLiteral("SELECT * FROM al_fields WHERE table_id = ?");
    QVariantList params{source->tag()};
    // The names travel as bound values and only the marks enter the SQL text: two names give IN
    // (?,?) and three parameters, the tag first. Both sides are lower-cased, so case does not
    // matter.
    if (!onlyFields.isEmpty()) {
        QStringList marks;
        for (const QString& f : onlyFields) {
            marks << QStringLiteral("?");
            params << f.toLower();
        }
        sql += QStringLiteral(" AND lower(field_name) IN (%1)").arg(marks.join(u','));
    }
    sql += QStringLiteral(" ORDER BY id");
    const db::Rows fields = source->connection().query(sql, params);
    prepare(source, displayField, keyField);
    resize(kSize + QSize(0, kExtraHeight));
    // With no dictionary rows showColumns is not called, so there are no search boxes.
    if (!fields.isEmpty())
        showColumns(searchColumnsFromDictionary(*source, fields, skipAudit), WidthRule::Dictionary);
}

void TFarsiSearchDLG::ShowForSource(DataSet* source, const QString& displayField,
                                    const QString& keyField)
{
    // Returns without opening the dialog, so the Selected fields stay as they were.
    if (!source || source->tag() == 0) return;
    showFromDictionary(source, displayField, keyField, {}, true);
    exec();
}

void TFarsiSearchDLG::ShowForFields(DataSet* source, const QString& displayField,
                                    const QString& keyField, const QString& fieldNames)
{
    if (!source) return;
    if (source->tag() == 0) {
        // A list the dictionary does not describe shows the named columns under the set's own
        // titles.
        QStringList names = parseFieldNameList(fieldNames);
        // An empty list stands for every field of the set, in the set's order.
        if (names.isEmpty())
            for (int i = 0; i < source->fieldCount(); ++i)
                names << source->field(i).name;
        QStringList captions;
        for (const QString& name : names) {
            // The index is negative for a name the set does not have, so it is tested before the
            // field is read; such a name, like a field without a title, serves as its own caption.
            const int i = source->fieldIndex(name);
            captions << (i >= 0 && !source->field(i).title.isEmpty() ? source->field(i).title
                                                                     : name);
        }
        ShowWithColumns(source, displayField, keyField, names, captions);
        return;
    }
    showFromDictionary(source, displayField, keyField, parseFieldNameList(fieldNames), false);
    exec();
}

void TFarsiSearchDLG::ShowWithColumns(DataSet* source, const QString& displayField,
                                      const QString& keyField, const QStringList& fieldNames,
                                      const QStringList& captions)
{
    if (!source) return;
    prepare(source, displayField, keyField);
    showColumns(searchColumnsFromNames(*source, fieldNames, captions), WidthRule::Columns);
    exec();
}

// The mode is stored before anything is shown because pickOne consults it as well. Mode 2 swaps
// the single-pick button for the multi-pick one; both carry the same caption, so the user sees one
// button either way.
void TFarsiSearchDLG::ShowPickList(DataSet* source, const QString& displayField,
                                   const QString& keyField, const QStringList& fieldNames,
                                   const QStringList& captions, QWidget* focusControl,
                                   int selectionMode, const QString& preset)
{
    if (!source) return;
    SelectMode = selectionMode;
    prepare(source, displayField, keyField);
    const bool several = SelectMode == 2;
    m_grid->setMultiSelect(several);
    m_btnOkMulti->setVisible(several);
    m_btnOk->setVisible(!several);
    showColumns(searchColumnsFromNames(*source, fieldNames, captions), WidthRule::PickList);
    // The preset moves the set's current row, which needs an active set. "table_title" is tried
    // only when no "id" matches.
    if (!preset.isEmpty() && preset != QStringLiteral("0") && source->isActive()) {
        m_grid->guarded([&] {
            if (!source->locate(QStringLiteral("id"), preset))
                source->locate(QStringLiteral("table_title"), preset);
        });
    }
    if (focusControl) focusControl->setFocus();
    exec();
}

// Hides every column and then reveals the wanted ones, so the grid keeps the set's own column
// numbers and a field's index is also its grid column. Expects prepare to have emptied the box
// lists, since it appends to them.
void TFarsiSearchDLG::showColumns(const QList<SearchColumn>& columns, WidthRule rule)
{
    DataSetModel* model = m_grid->dataModel();
    for (int c = 0; c < model->columnCount(); ++c)
        m_grid->setColumnHidden(c, true);
    for (const SearchColumn& col : columns) {
        model->setHeaderTitle(col.field, col.title);
        m_grid->setColumnHidden(col.field, false);
        int width = m_grid->columnWidth(col.field);
        // Widths are only ever cut here. A column 120 wide becomes 85 under Columns and stays 120
        // under the other two rules, which cut at 170. Spare room is given back in showEvent.
        if (rule == WidthRule::Columns && width >= 86) width = 85;
        if (rule != WidthRule::Columns && width > 170) width = 170;
        m_grid->setColumnWidth(col.field, width);

        auto* label = new QLabel(col.title, m_boxArea);
        label->setObjectName(QStringLiteral("label%1").arg(col.field));
        // placeBoxes reads this property to find the column a label or box belongs to.
        label->setProperty("column", col.field);
        label->show();
        m_labels << label;

        auto* box = new TndSearchEdit(m_boxArea);
        box->setObjectName(QStringLiteral("txtFind%1").arg(col.field));
        box->setProperty("column", col.field);
        box->setNormalColor(kBoxColor);
        box->setLanguageOnEnter(TndSearchEdit::Farsi);
        // Group boxes of the same grid filter together, so texts typed under several columns are
        // combined in one test.
        box->setFilterType(TndSearchEdit::ftGroup);
        box->setF7ReturnKey(true);
        // The box counts columns from 1: field 3 is passed as 4, and the box takes the 1 off again
        // when it binds.
        box->setCol(col.field + 1);
        box->setGridFind(m_grid);
        box->installEventFilter(this);
        box->show();
        m_boxes << box;
    }
    // The first box of the first column is the first in the tab order.
    for (int i = 1; i < m_boxes.size(); ++i)
        setTabOrder(m_boxes[i - 1], m_boxes[i]);
    placeBoxes();
}

// The widgets are deleted at once, so the lists must be emptied too, or placeBoxes would walk over
// deleted pointers.
void TFarsiSearchDLG::clearBoxes()
{
    qDeleteAll(m_boxes);
    qDeleteAll(m_labels);
    m_boxes.clear();
    m_labels.clear();
}

void TFarsiSearchDLG::placeBoxes()
{
    // Each box and label stands under its column, whatever the direction and scrolling.
    QHeaderView* header = m_grid->horizontalHeader();
    // The section position already allows for scrolling and direction. The point goes up to the
    // dialog and down again because the header and the box area are in separate branches of it. A
    // column scrolled out of view puts its box outside the area, where it is clipped.
    auto place = [&](QWidget* w, int top) {
        const int column = w->property("column").toInt();
        const int x = header->sectionViewportPosition(column);
        const QPoint at = m_boxArea->mapFrom(this, header->viewport()->mapTo(this, QPoint(x, 0)));
        w->setGeometry(at.x(), top, header->sectionSize(column), kBoxHeight);
    };
    for (QLabel* l : std::as_const(m_labels))
        place(l, 0);
    for (TndSearchEdit* b : std::as_const(m_boxes))
        place(b, kBoxHeight + 4);
}

void TFarsiSearchDLG::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Put off to the next turn of the event loop, so that the header has its new geometry when the
    // boxes are aligned to it.
    QTimer::singleShot(0, this, &TFarsiSearchDLG::placeBoxes);
}

namespace
{
// Columns only grow. With 460 pixels spare, a first column of 100 that needs 250 takes 150; a
// second of 170 that needs 600 gets the remaining 310, and later columns keep their width.
void widenIntoSpareRoom(DataGrid* grid)
{
    // A cut text beside empty room takes the room it needs: the room left of the columns is
    // shared out, first column first.
    DataSetModel* model = grid->dataModel();
    if (!model) return;
    const QList<int> columns = grid->visibleColumns();
    int spare = grid->viewport()->width();
    for (int c : columns)
        spare -= grid->columnWidth(c);
    // Only the first 200 rows are measured, which bounds the work on a large set; a longer text
    // further down does not count.
    const int rows = qMin(model->rowCount(), 200);
    for (int c : columns) {
        if (spare <= 0) return;
        int needed = 0;
        for (int r = 0; r < rows; ++r)
            needed = qMax(
                needed,
                grid->fontMetrics().horizontalAdvance(model->index(r, c).data().toString()) + 16);
        const int more = qMin(needed - grid->columnWidth(c), spare);
        if (more <= 0) continue;
        grid->setColumnWidth(c, grid->columnWidth(c) + more);
        spare -= more;
    }
}
} // namespace

// The widening waits until the dialog is shown because it relies on the width of the grid's
// viewport. The boxes follow once the event loop runs again.
void TFarsiSearchDLG::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_grid->setFocus();
    // Open on the first columns (at the right in a right-to-left grid, where the scroll bar's
    // smallest value stands too).
    m_grid->horizontalScrollBar()->setValue(m_grid->horizontalScrollBar()->minimum());
    widenIntoSpareRoom(m_grid);
    QTimer::singleShot(0, this, &TFarsiSearchDLG::placeBoxes);
}

// Reads the set's current row and does not check m_source, so callers do that and move to the
// wanted row first.
QString TFarsiSearchDLG::fieldText(const QString& field) const
{
    const Field& f = m_source->fieldByName(field);
    return fieldDisplayText(f.kind, m_source->value(field));
}

void TFarsiSearchDLG::pickOne()
{
    // Enter and an activated row arrive here in every mode. Outside mode 1, ticked rows take
    // precedence over the current one.
    if (SelectMode != 1 && m_grid->dataModel() &&
        !m_grid->dataModel()->checkedBookmarks().isEmpty()) {
        pickSeveral();
        return;
    }
    // With no row to pick the dialog simply stays open.
    if (!m_source || !m_source->isActive() || m_source->isEmpty()) return;
    try {
        SelectedKey = fieldText(m_keyField);
        SelectedText = fieldText(m_displayField);
        if (m_source->hasField(QStringLiteral("table_id")))
            SelectedTableId = fieldText(QStringLiteral("table_id"));
        if (m_source->hasField(QStringLiteral("field_title")))
            SelectedFieldTitle = fieldText(QStringLiteral("field_title"));
        if (m_source->hasField(QStringLiteral("id"))) SelectedId = fieldText(QStringLiteral("id"));
        // A single pick goes into the lists too, so a caller can read them in either mode.
        SelectedKeys << SelectedKey;
        SelectedTexts << SelectedText;
    } catch (const Abort& e) {
        // The key may already be set when a later field fails; it is cleared because an empty key
        // means nothing was picked, and the dialog stays open.
        SelectedKey.clear();
        QMessageBox::warning(this, QString(), e.message());
        return;
    }
    accept();
}

// Here SelectedKey holds the number of chosen rows, not a key: three ticks give "3", and the keys
// themselves are in SelectedKeys. With nothing to choose it stays "0" and the dialog still closes
// as accepted.
void TFarsiSearchDLG::pickSeveral()
{
    SelectedKey = QStringLiteral("0");
    QList<Bookmark> ticked =
        m_grid->dataModel() ? m_grid->dataModel()->checkedBookmarks() : QList<Bookmark>();
    // Nothing ticked: the highlighted row is the choice.
    if (ticked.isEmpty() && m_source && m_source->isActive() && !m_source->isEmpty())
        ticked << m_source->bookmark();
    if (!ticked.isEmpty() && m_source) {
        SelectedKey = QString::number(ticked.size());
        // Rows ticked before a search hid them are chosen all the same.
        if (m_source->filtered()) m_grid->guarded([this] { m_source->setFiltered(false); });
        try {
            for (Bookmark b : ticked) {
                if (!m_source->gotoBookmark(b)) continue;
                SelectedKeys << fieldText(m_keyField);
                SelectedTexts << fieldText(m_displayField);
            }
        } catch (const Abort& e) {
            QMessageBox::warning(this, QString(), e.message());
            return;
        }
    }
    accept();
}

// Drops both the set's filter conditions and the row test the search boxes installed. It does so
// before the base class ends exec, and skips a set that is gone or no longer active.
void TFarsiSearchDLG::done(int result)
{
    if (m_source && m_source->isActive()) {
        m_grid->guarded([this] {
            m_source->setFiltered(false);
            m_source->setFilter(FilterConditions());
            m_source->filterRecord = nullptr;
        });
    }
    QDialog::done(result);
}

// Prefers the box of column 0, recognised by its object name; if that column is not shown, the
// first box made is used.
void TFarsiSearchDLG::focusFirstBox()
{
    if (m_boxes.isEmpty()) return;
    for (TndSearchEdit* b : std::as_const(m_boxes))
        if (b->objectName() == QStringLiteral("txtFind0")) {
            b->setFocus();
            return;
        }
    m_boxes.first()->setFocus();
}

// Returns true when the key is used up. Up moves from a box to the grid, and from the grid's first
// row back to a box; elsewhere in the grid it is left to move the row.
bool TFarsiSearchDLG::handleKey(QObject* watched, QKeyEvent* event)
{
    const bool inBox = qobject_cast<TndSearchEdit*>(watched) != nullptr;
    switch (event->key()) {
    // Enter never reaches a box from here; a box in its Return mode filters on F7 instead, which
    // showColumns switches on.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        pickOne();
        return true;
    case Qt::Key_Escape:
        reject();
        return true;
    case Qt::Key_Up:
        if (inBox) {
            m_grid->setFocus();
            return true;
        }
        if (m_source && m_source->isActive() && m_source->recNo() <= 0) {
            focusFirstBox();
            return true;
        }
        return false;
    case Qt::Key_F5:
        if (m_grid->hasFocus() && !m_boxes.isEmpty())
            m_boxes.first()->setFocus();
        else
            m_grid->setFocus();
        return true;
    default:
        return false;
    }
}

// Keys that handleKey declines go on to the grid or the box as usual.
bool TFarsiSearchDLG::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress &&
        (watched == m_grid || qobject_cast<TndSearchEdit*>(watched))) {
        if (handleKey(watched, static_cast<QKeyEvent*>(event))) return true;
    }
    return QDialog::eventFilter(watched, event);
}
