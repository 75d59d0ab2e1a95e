/*
 * Shows grouped rows in a tree view between a panel of group buttons and a one-line footer table,
 * with one GroupedRowsModel behind them. Changes of rows, grouping or filter go to the model; the
 * modelReset handler set up in build then expands the tree and rebuilds the footer and the panel.
 * Column visibility is kept in the model and copied to view and footer by applyVisibility. The
 * footer is a table of its own, so its widths and sideways scrolling follow the view through
 * connections. Export reads values from the model but takes column order and hiding from the view.
 */
#include "widgets/grouped_grid.h"

#include "platform/xlsx_writer.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <functional>
#include <optional>

namespace
{

// A list of check boxes in a small dialog; the ticked texts, or nullopt when cancelled.
std::optional<QList<int>> tickList(QWidget* parent, const QString& title, const QStringList& items,
                                   const QList<bool>& ticked)
{
    QDialog dlg(parent);
    dlg.setWindowTitle(title);
    dlg.setLayoutDirection(Qt::RightToLeft);
    auto* v = new QVBoxLayout(&dlg);
    auto* list = new QListWidget(&dlg);
    for (int i = 0; i < items.size(); ++i) {
        // An empty text would leave a bare check box, so it gets a label; the result is not
        // affected, as it holds positions in items.
        auto* item = new QListWidgetItem(
            items.at(i).isEmpty() ? QStringLiteral("(خالي)") : items.at(i), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(ticked.value(i) ? Qt::Checked : Qt::Unchecked);
    }
    v->addWidget(list);
    auto* buttons = new QDialogButtonBox(&dlg);
    buttons->addButton(QStringLiteral("تاييد"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("انصراف"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    v->addWidget(buttons);
    // Closing the dialog or pressing Escape rejects it too, so nullopt is told apart from an
    // accepted list with nothing ticked.
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    QList<int> out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) out << i;
    return out;
}

} // namespace

GroupedGrid::GroupedGrid(QWidget* parent)
    : QWidget(parent), m_model(new GroupedRowsModel(this)), m_view(new QTreeView(this)),
      m_panel(new QWidget(this)), m_footer(new QTableWidget(this))
{
    build();
}

GroupedGrid::GroupedGrid(GroupedRowsModel* model, QWidget* parent)
    : QWidget(parent), m_model(model), m_view(new QTreeView(this)), m_panel(new QWidget(this)),
      m_footer(new QTableWidget(this))
{
    // The model class has its own parent(index), which hides QObject's, hence the qualified call.
    // A model that already has a parent stays with that owner, which must keep it alive as long as
    // this grid uses it.
    if (!m_model->QObject::parent()) m_model->setParent(this);
    build();
}

void GroupedGrid::build()
{
    setLayoutDirection(Qt::RightToLeft);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    m_panel->setObjectName(QStringLiteral("groupPanel"));
    m_panel->setAutoFillBackground(true);
    m_panelLayout = new QHBoxLayout(m_panel);
    m_panelLayout->setContentsMargins(4, 2, 4, 2);
    v->addWidget(m_panel);
    // setModel gives the view a new selection model and connects the view to the model's reset, so
    // the connections below have to come after it: the view has then dropped its old rows before
    // our handler touches it.
    m_view->setModel(m_model);
    m_view->setUniformRowHeights(true);
    m_view->setAlternatingRowColors(true);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->header()->setSectionsMovable(true);
    m_view->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view->header(), &QHeaderView::customContextMenuRequested, this,
            &GroupedGrid::headerMenu);
    v->addWidget(m_view, 1);
    m_footer->setRowCount(1);
    m_footer->horizontalHeader()->hide();
    m_footer->verticalHeader()->hide();
    m_footer->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_footer->setFixedHeight(m_footer->verticalHeader()->defaultSectionSize() + 4);
    // The bar is hidden, not disabled: its value still moves the footer when the view's bar drives
    // it.
    m_footer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_footer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_footer->setObjectName(QStringLiteral("gridFooter"));
    v->addWidget(m_footer);
    connect(m_view->header(), &QHeaderView::sectionResized, this,
            [this](int section, int, int size) { m_footer->setColumnWidth(section, size); });
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged,
            m_footer->horizontalScrollBar(), &QScrollBar::setValue);
    // After a reset the tree is collapsed and without spans, so both are set again. Widths are
    // fitted before the footer is refilled, because refreshFooter copies the header's section
    // sizes.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        if (m_spanned) spanGroupRows(QModelIndex());
        m_view->expandAll();
        if (m_fitted) fitColumns();
        refreshFooter();
        refreshPanel();
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { emit currentDataRowChanged(currentDataRow()); });
    refreshPanel();
}

// Pins logical column 0 at visual position 0 and spans or unspans the group lines already in the
// model at once; later resets repeat the spanning only while the flag is on.
void GroupedGrid::setGroupCaptionsSpanned(bool spanned)
{
    m_spanned = spanned;
    m_view->header()->setFirstSectionMovable(!spanned);
    if (spanned) {
        QHeaderView* header = m_view->header();
        if (header->count() > 0 && header->visualIndex(0) != 0)
            header->moveSection(header->visualIndex(0), 0);
    }
    applyVisibility();
    spanGroupRows(QModelIndex());
}

// Starts each width from the title plus 24 pixels, raises it to the longest cell and caps it at
// 360. With an indentation of 20, a 100 pixel text two levels deep in the first shown column needs
// 100 + 16 + 40 = 156, which replaces a title width of 74.
void GroupedGrid::fitColumns()
{
    const QFontMetrics metrics(m_view->font());
    QList<int> widths;
    for (int c = 0; c < m_model->columnCount(); ++c)
        widths << m_view->header()->fontMetrics().horizontalAdvance(
                      m_model->headerData(c, Qt::Horizontal).toString()) +
                      24;
    // the texts of the data lines (group lines are spanned or cut, as the grid chose)
    int seen = 0;
    // Goes down through nested groups; seen is shared by all levels, so at most 500 lines other
    // than group lines are measured. Depth starts at 1 because the tree already indents top-level
    // lines once for the expand marks.
    const std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent,
                                                                  int depth) {
        for (int r = 0; r < m_model->rowCount(parent) && seen < 500; ++r) {
            const QModelIndex first = m_model->index(r, 0, parent);
            if (first.data(GroupedRowsModel::KindRole).toInt() == GroupedRowsModel::GroupRow) {
                walk(first, depth + 1);
                continue;
            }
            ++seen;
            for (int c = 0; c < m_model->columnCount(); ++c) {
                int w =
                    metrics.horizontalAdvance(m_model->index(r, c, parent).data().toString()) + 16;
                // the first shown column carries the lines' indentation
                if (m_view->header()->visualIndex(c) == 0) w += m_view->indentation() * depth;
                widths[c] = qMax(widths[c], w);
            }
        }
    };
    walk(QModelIndex(), 1);
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (!m_view->isColumnHidden(c)) m_view->setColumnWidth(c, qMin(widths[c], 360));
}

// Passes m_spanned on as it stands, so the same walk sets and removes spans; it goes down only
// into group lines.
void GroupedGrid::spanGroupRows(const QModelIndex& parent)
{
    for (int r = 0; r < m_model->rowCount(parent); ++r) {
        const QModelIndex i = m_model->index(r, 0, parent);
        if (i.data(GroupedRowsModel::KindRole).toInt() != GroupedRowsModel::GroupRow) continue;
        m_view->setFirstColumnSpanned(r, parent, m_spanned);
        spanGroupRows(i);
    }
}

void GroupedGrid::setColumns(const QList<GroupedColumn>& columns)
{
    m_model->setColumns(columns);
    m_footer->setColumnCount(int(columns.size()));
    applyVisibility();
}

void GroupedGrid::setRows(db::Rows rows)
{
    m_model->setRows(std::move(rows));
}

void GroupedGrid::clear()
{
    m_model->clear();
}

void GroupedGrid::setGroupFields(const QStringList& fields)
{
    m_model->setGroupFields(fields);
}

void GroupedGrid::addGroupField(const QString& field)
{
    QStringList fields = m_model->groupFields();
    if (!fields.contains(field, Qt::CaseInsensitive)) fields << field;
    m_model->setGroupFields(fields);
}

void GroupedGrid::removeGroupField(const QString& field)
{
    QStringList fields = m_model->groupFields();
    fields.removeIf([&](const QString& f) { return f.compare(field, Qt::CaseInsensitive) == 0; });
    m_model->setGroupFields(fields);
}

int GroupedGrid::currentDataRow() const
{
    const QModelIndex i = m_view->currentIndex();
    if (!i.isValid() || i.data(GroupedRowsModel::KindRole).toInt() != GroupedRowsModel::DataRow)
        return -1;
    return i.data(GroupedRowsModel::DataRowRole).toInt();
}

void GroupedGrid::applyVisibility()
{
    // a spanned caption is the first column's
    if (m_spanned && m_model->columnCount() > 0 && !m_model->columns().at(0).visible)
        m_model->setColumnVisible(0, true);
    // Taken after the change above, so the loop already sees column 0 as visible.
    const QList<GroupedColumn>& columns = m_model->columns();
    for (int i = 0; i < columns.size(); ++i) {
        m_view->setColumnHidden(i, !columns.at(i).visible);
        m_footer->setColumnHidden(i, !columns.at(i).visible);
    }
}

void GroupedGrid::refreshFooter()
{
    m_footer->setColumnCount(m_model->columnCount());
    for (int c = 0; c < m_model->columnCount(); ++c) {
        auto* item = new QTableWidgetItem(m_model->footerText(c));
        item->setBackground(QColor(225, 225, 225));
        m_footer->setItem(0, c, item);
        m_footer->setColumnWidth(c, m_view->header()->sectionSize(c));
    }
    // setColumnCount may have added columns, which start out shown, so hiding is applied last.
    applyVisibility();
}

void GroupedGrid::refreshPanel()
{
    // Deleting a layout item leaves its widget alive, so both are deleted; the closing stretch has
    // no widget, and deleting null does nothing.
    while (QLayoutItem* item = m_panelLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QStringList fields = m_model->groupFields();
    if (fields.isEmpty()) {
        m_panelLayout->addWidget(
            new QLabel(QStringLiteral("براي گروه بندي، از منوي عنوان ستون استفاده کنيد"), m_panel));
    }
    for (const QString& f : fields) {
        const int c = m_model->columnOf(f);
        auto* button = new QToolButton(m_panel);
        button->setText(m_model->columns().at(c).title + QStringLiteral("  ✕"));
        button->setObjectName(QStringLiteral("group_") + f);
        button->setToolTip(QStringLiteral("حذف از گروه بندي"));
        connect(button, &QToolButton::clicked, this, [this, f] { removeGroupField(f); });
        m_panelLayout->addWidget(button);
    }
    m_panelLayout->addStretch();
}

void GroupedGrid::headerMenu(const QPoint& pos)
{
    const int column = m_view->header()->logicalIndexAt(pos);
    QMenu menu(this);
    // logicalIndexAt gives -1 past the last section; the menu then holds at most the column
    // chooser.
    if (column >= 0) {
        const QString field = m_model->columns().at(column).field;
        const bool grouped = m_model->groupFields().contains(field, Qt::CaseInsensitive);
        menu.addAction(grouped ? QStringLiteral("حذف از گروه بندي")
                               : QStringLiteral("گروه بندي بر اساس اين ستون"),
                       this, [this, field, grouped] {
                           grouped ? removeGroupField(field) : addGroupField(field);
                       });
        menu.addAction(QStringLiteral("فيلتر ستون"), this,
                       [this, column] { filterColumn(column); });
    }
    if (m_hidingAllowed)
        menu.addAction(QStringLiteral("ستون ها"), this, &GroupedGrid::showColumnChooser);
    menu.exec(m_view->header()->mapToGlobal(pos));
}

void GroupedGrid::showColumnChooser()
{
    QStringList titles;
    QList<bool> shown;
    for (const GroupedColumn& c : m_model->columns()) {
        titles << c.title;
        shown << c.visible;
    }
    // Positions in the dialog equal column numbers because titles holds every column, hidden ones
    // too, so the ticks can be written straight back.
    const auto ticked = tickList(this, QStringLiteral("ستون ها"), titles, shown);
    if (!ticked) return;
    for (int i = 0; i < titles.size(); ++i)
        m_model->setColumnVisible(i, ticked->contains(i));
    applyVisibility();
}

bool GroupedGrid::filterColumn(int column)
{
    const QStringList values = m_model->distinctTexts(column);
    const QSet<QString> current = m_model->columnFilter(column);
    QList<bool> ticked;
    // No filter is kept as an empty set, so then every value starts ticked.
    for (const QString& v : values)
        ticked << (current.isEmpty() || current.contains(v));
    const auto chosen = tickList(this, QStringLiteral("فيلتر ستون"), values, ticked);
    if (!chosen) return false;
    QSet<QString> keep;
    for (int i : *chosen)
        keep.insert(values.at(i));
    // Ticking all values removes the filter instead of listing them: with 5 values and 5 ticked
    // the set passed is empty, with 3 ticked it holds those 3.
    m_model->setColumnFilter(column, keep.size() == values.size() ? QSet<QString>() : keep);
    return true;
}

void GroupedGrid::exportXlsx(const QString& path, const QString& sheetName) const
{
    platform::XlsxTable table;
    table.sheetName = sheetName;
    QList<int> columns;
    // Walks visual positions, so columns the user dragged come out in their screen order; the list
    // collects model column numbers, used for titles and cells alike.
    for (int visual = 0; visual < m_model->columnCount(); ++visual) {
        const int c = m_view->header()->logicalIndex(visual);
        if (c < 0 || m_view->isColumnHidden(c)) continue;
        columns << c;
        table.titles << m_model->columns().at(c).title;
    }
    for (int r : m_model->shownRows()) {
        QVariantList row;
        for (int c : columns) {
            QVariant v = m_model->value(r, c);
            bool number = false;
            // Text that reads as a number is written as one: "12.50" becomes 12.5, while "1,200"
            // and empty text do not convert and stay text. Values of other types go out as they
            // are.
            const double d = v.toString().toDouble(&number);
            if (v.typeId() == QMetaType::QString && number) v = d;
            row << v;
        }
        table.rows << row;
    }
    platform::writeXlsx(path, table);
}
