/*
 * Shows two stacked grids, one over table designs and one over their fields, each below three
 * filter edits, and adds a database table's structure to the data dictionary on request. Both sets
 * belong to one TableBuilderData, a child of the window, and the filters, the designer call and
 * the import do their work inside guarded(). The import runs from the list of undescribed tables
 * through the caller's chooser to importTableStructure, and then reopens the field set.
 */
#include "orgs/create_table_form.h"

#include "core/data_set.h"
#include "orgs/table_builder_logic.h"
#include "orgs/table_structure.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/data_prompts.h"
#include "widgets/persian_dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace orgs
{

namespace
{

// The type cell of a designed field: one of the builder's types.
class FieldTypeDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override
    {
        auto* box = new QComboBox(parent);
        box->addItems(TableBuilderData::fieldTypes());
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // The cast relies on createEditor, which makes nothing but combo boxes.
        auto* box = static_cast<QComboBox*>(editor);
        // A stored type that is not in the list gives -1 from findText, and the box then shows no
        // choice.
        box->setCurrentIndex(int(box->findText(index.data(Qt::EditRole).toString())));
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override
    {
        // The text is stored, not the index, so changing the order of fieldTypes() does not alter
        // the meaning of saved designs.
        model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
    }
};

// A pane of three filter edits, each titled with the column it filters, above a grid over the
// set; returns the pane's layout for what goes below the grid.
QVBoxLayout* filteredGrid(QWidget* pane, QLineEdit* (&edits)[3], const QStringList& titles,
                          const QString& name, DataGrid*& grid, DataSet& set)
{
    // The edits and the grid are handed back through the reference parameters; titles needs at
    // least three entries, one for each pass of the loop.
    auto* v = new QVBoxLayout(pane);
    v->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        row->addWidget(new QLabel(titles[i], pane));
        edits[i] = new QLineEdit(pane);
        // With the name "Tables" the edits are called edTablesFilter0 to edTablesFilter2 and the
        // grid below them GridTables.
        edits[i]->setObjectName(QStringLiteral("ed%1Filter%2").arg(name).arg(i));
        row->addWidget(edits[i], 1);
    }
    v->addLayout(row);
    grid = new DataGrid(pane);
    grid->setObjectName(QStringLiteral("Grid") + name);
    grid->setDataSet(&set);
    v->addWidget(grid, 1);
    return v;
}

} // namespace

TFrmCreateTable::TFrmCreateTable(db::Connection& a, const foundation::Session&,
                                 TablePicker pickTable, QWidget* parent)
    : QWidget(parent), m_a(a), m_pickTable(std::move(pickTable)),
      m_data(new TableBuilderData(a, this))
{
    setObjectName(QStringLiteral("FrmCreateTable"));
    setWindowTitle(QStringLiteral("ساخت جدول"));
    setLayoutDirection(Qt::RightToLeft);
    // The window deletes itself when closed, so it has to be created with new and not on the
    // stack.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* split = new QSplitter(Qt::Vertical, this);
    // A widget created with the splitter as its parent becomes the next pane, so the order of
    // construction puts the tables above the fields.
    auto* top = new QWidget(split);
    QVBoxLayout* tv = filteredGrid(
        top, edTableFilter,
        {QStringLiteral("شماره جدول"), QStringLiteral("نام جدول"), QStringLiteral("عنوان جدول")},
        QStringLiteral("Tables"), GridTables, m_data->tables());
    auto* commands = new QHBoxLayout;
    navigator = new DataNavigator(top);
    navigator->setObjectName(QStringLiteral("navigator"));
    navigator->setShowRecordNumber(true);
    navigator->setDataSet(&m_data->tables());
    commands->addWidget(navigator);
    btnImport = new QPushButton(QStringLiteral("ورود"), top);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    btnImport->setToolTip(QStringLiteral("تعريف جدولي از پايگاه داده در ديكشنري داده ها"));
    commands->addWidget(btnImport);
    commands->addStretch();
    tv->addLayout(commands);
    filteredGrid(
        new QWidget(split), edFieldFilter,
        {QStringLiteral("شماره فيلد"), QStringLiteral("نام فيلد"), QStringLiteral("عنوان فيلد")},
        QStringLiteral("Fields"), GridFields, m_data->fields());

    auto* v = new QVBoxLayout(this);
    v->addWidget(split);

    for (int i = 0; i < 3; ++i) {
        // The index is captured by value because the loop variable is gone by the time a filter is
        // typed.
        connect(edTableFilter[i], &QLineEdit::textChanged, this, [this, i](const QString& text) {
            guarded([&] { m_data->filterTables(i, text); });
        });
        connect(edFieldFilter[i], &QLineEdit::textChanged, this, [this, i](const QString& text) {
            guarded([&] { m_data->filterFields(i, text); });
        });
    }
    connect(btnImport, &QPushButton::clicked, this, &TFrmCreateTable::importStructure);
    auto* typeDelegate = new FieldTypeDelegate(GridFields);
    // The type column is looked up by field name after each reset of the rows, as its position can
    // differ or be -1 when the set has no such field. The delegate is a child of the grid because
    // setItemDelegateForColumn does not take ownership.
    connect(&m_data->fields(), &DataSet::rowsReset, this, [this, typeDelegate] {
        const int type = GridFields->columnOfField(QStringLiteral("g_fieldtype"));
        if (type >= 0) GridFields->setItemDelegateForColumn(type, typeDelegate);
    });
    resize(1000, 640);
}

bool TFrmCreateTable::guarded(const std::function<void()>& action)
{
    return dataprompts::runGuarded(this, m_a, action);
}

void TFrmCreateTable::OpenTableDesigner(int tableId)
{
    guarded([&] { m_data->OpenTableDesigner(tableId); });
}

void TFrmCreateTable::importStructure()
{
    QStringList names;
    if (!guarded([&] { names = undescribedTables(m_a); })) return;
    if (names.isEmpty()) {
        ShowPersianMessage(
            QStringLiteral("همه جداول پايگاه داده در ديكشنري داده ها تعريف شده اند"));
        return;
    }
    // Without a chooser the name stays empty and the import ends quietly, as it does on cancel;
    // calling an empty std::function would throw.
    const QString table = m_pickTable ? m_pickTable(names) : QString();
    if (table.isEmpty()) return;
    int id = 0;
    if (!guarded([&] { id = importTableStructure(m_a, table); })) return;
    // The result is ignored on purpose of order: the table is already described here, so its
    // number is reported even when reopening the fields fails.
    guarded([&] { m_data->reopenFields(); });
    ShowPersianMessage(
        QStringLiteral("جدول %1 با شماره %2 در ديكشنري داده ها تعريف شد").arg(table).arg(id));
}

} // namespace orgs
