/*
 * Edits a data set's filter as an ordered list of conditions, and stores or reloads such lists as
 * named templates. m_items holds the real state: the list buttons change it and showItems then
 * rebuilds the tree from it, so a row number in the tree is also an index into m_items. Selecting
 * a row copies its condition into the editing controls, and editedCondition reads them back. The
 * data set keeps its old filter until execute sees OK. The template dialog only previews a
 * template and collects its name and details; the filter dialog does the saving and the final
 * loading.
 */
#include "widgets/grid_filter_dialog.h"

#include "core/data_set.h"
#include "widgets/data_prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{

// Returns the button so that the caller can create and connect it in one expression.
QPushButton* addButton(QWidget* parent, QLayout* layout, const QString& caption,
                       const QString& name)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    layout->addWidget(b);
    return b;
}

// Only the cancel button is wired here. Each caller connects accepted itself, because the template
// dialog has to check the name before it may close.
QDialogButtonBox* okCancel(QDialog* dlg)
{
    auto* buttons = new QDialogButtonBox(dlg);
    buttons->addButton(QStringLiteral("تاييد"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("ok"));
    buttons->addButton(QStringLiteral("انصراف"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cancel"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    return buttons;
}

} // namespace

// dataSet must not be null and must outlive the dialog, which keeps the pointer and reads fields
// and titles through it.
GridFilterDialog::GridFilterDialog(DataSet* dataSet, const QString& caption, QWidget* parent,
                                   const FilterTemplateStore& store)
    : QDialog(parent), m_set(dataSet), m_store(store), m_list(new QTreeWidget(this)),
      m_join(new QComboBox(this)), m_field(new QComboBox(this)), m_op(new QComboBox(this)),
      m_value(new QLineEdit(this))
{
    setWindowTitle(caption);
    setLayoutDirection(Qt::RightToLeft);
    resize(560, 420);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral(" رکوردهاي با شرطهاي زير انتخاب کن"), this), 1);
    auto* save = new QToolButton(this);
    save->setObjectName(QStringLiteral("save"));
    save->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    save->setToolTip(QStringLiteral("ذخيره در.."));
    auto* load = new QToolButton(this);
    load->setObjectName(QStringLiteral("load"));
    load->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    load->setToolTip(QStringLiteral("خواندن از..."));
    top->addWidget(save);
    top->addWidget(load);

    m_list->setObjectName(QStringLiteral("conditions"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels(
        {QStringLiteral("فيلد"), QStringLiteral("شرط"), QStringLiteral("مقدار")});
    m_list->header()->setStretchLastSection(true);

    auto* more = new QGroupBox(QStringLiteral(" تعريف شرطهاي بيشتر"), this);
    auto* grid = new QGridLayout(more);
    m_join->setObjectName(QStringLiteral("join"));
    // The order matters: showCurrent and editedCondition take index 0 as "and" and index 1 as
    // "or".
    m_join->addItems({filterAndWord(), filterOrWord()});
    m_field->setObjectName(QStringLiteral("field"));
    // Lookup, blob and hidden fields are not offered. The title is what the user sees, while the
    // field name is kept as item data and is what goes into the condition.
    for (int i = 0; i < m_set->fieldCount(); ++i) {
        const Field& f = m_set->field(i);
        if (f.visible && !f.isLookup() && f.kind != FieldKind::Blob)
            m_field->addItem(f.title, f.name);
    }
    m_op->setObjectName(QStringLiteral("condition"));
    // The captions have to follow the numeric order of FilterOp, because the combo index is cast
    // to a FilterOp and back.
    m_op->addItems(filterOpCaptions());
    m_value->setObjectName(QStringLiteral("value"));
    grid->addWidget(m_join, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("فيلد"), more), 0, 1);
    grid->addWidget(m_field, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("شرط"), more), 0, 2);
    grid->addWidget(m_op, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("مقدار"), more), 0, 3);
    grid->addWidget(m_value, 1, 3);
    grid->setColumnStretch(3, 1);
    auto* listButtons = new QHBoxLayout;
    connect(addButton(more, listButtons, QStringLiteral("اضافه به ليست"), QStringLiteral("add")),
            &QPushButton::clicked, this, &GridFilterDialog::addToList);
    connect(addButton(more, listButtons, QStringLiteral("ويرايش در ليست"), QStringLiteral("edit")),
            &QPushButton::clicked, this, &GridFilterDialog::editInList);
    connect(addButton(more, listButtons, QStringLiteral("حذف از ليست"), QStringLiteral("remove")),
            &QPushButton::clicked, this, &GridFilterDialog::removeFromList);
    connect(addButton(more, listButtons, QStringLiteral("پاک کردن"), QStringLiteral("clear")),
            &QPushButton::clicked, this, &GridFilterDialog::clearList);
    grid->addLayout(listButtons, 2, 0, 1, 4);

    QDialogButtonBox* buttons = okCancel(this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(save, &QToolButton::clicked, this, &GridFilterDialog::saveTemplate);
    connect(load, &QToolButton::clicked, this, &GridFilterDialog::loadTemplate);
    connect(m_list, &QTreeWidget::currentItemChanged, this, &GridFilterDialog::showCurrent);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_list, 1);
    layout->addWidget(more);
    layout->addWidget(buttons);
    // A filter that is stored but switched off is not shown; the list then starts empty.
    setConditions(m_set->filtered() ? m_set->filter() : FilterConditions());
}

bool GridFilterDialog::execute(DataSet* dataSet, const QString& caption, QWidget* parent,
                               const FilterTemplateStore& store)
{
    GridFilterDialog dlg(dataSet, caption, parent, store);
    if (dlg.exec() != QDialog::Accepted) return false;
    dataSet->setFilter(dlg.conditions());
    // Filtering stays on without conditions when filterRecord is set, so emptying the list does
    // not switch that off as well. No conditions and no filterRecord gives false; no conditions
    // with a filterRecord gives true.
    dataSet->setFiltered(!dlg.conditions().isEmpty() || dataSet->filterRecord != nullptr);
    return true;
}

// Replaces the whole list; nothing from the earlier conditions is merged in.
void GridFilterDialog::setConditions(const FilterConditions& conditions)
{
    m_items = conditions.items();
    showItems();
}

QString GridFilterDialog::fieldTitle(const QString& field) const
{
    const int f = m_set->fieldIndex(field);
    // A condition may name a field this set does not have, for instance one from a template; it is
    // then listed under its raw name.
    return f < 0 ? field : m_set->field(f).title;
}

void GridFilterDialog::showItems()
{
    m_list->clear();
    for (int i = 0; i < m_items.size(); ++i) {
        const FilterCondition& c = m_items[i];
        QString field = fieldTitle(c.field);
        // The first condition's join word is stored but not shown, as nothing stands before it.
        // With A and B both joined by "or", the rows read A and "يا B"; once A is removed, B moves
        // to row 0 and loses the word.
        if (i > 0) field = (c.orJoin ? filterOrWord() : filterAndWord()) + u' ' + field;
        // value() gives an empty caption for an operator number outside the list, where at() would
        // assert.
        new QTreeWidgetItem(m_list, {field, filterOpCaptions().value(int(c.op)), c.value});
    }
}

void GridFilterDialog::showCurrent()
{
    const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
    // With no current item the row is -1, and the editing controls keep what they hold.
    if (row < 0 || row >= m_items.size()) return;
    const FilterCondition& c = m_items[row];
    m_join->setCurrentIndex(c.orJoin ? 1 : 0);
    // findData gives -1 for a field that is not offered, which leaves the combo without a choice.
    // Adding and editing then do nothing until a field is picked.
    m_field->setCurrentIndex(m_field->findData(c.field));
    m_op->setCurrentIndex(int(c.op));
    m_value->setText(c.value);
}

FilterCondition GridFilterDialog::editedCondition() const
{
    FilterCondition c;
    c.orJoin = m_join->currentIndex() == 1;
    c.field = m_field->currentData().toString();
    // A combo without a choice reports -1, which is raised to 0, the first operator.
    c.op = FilterOp(qMax(0, m_op->currentIndex()));
    c.value = m_value->text();
    return c;
}

void GridFilterDialog::addToList()
{
    if (m_field->currentIndex() < 0) return;
    m_items << editedCondition();
    showItems();
    // The new condition becomes the current row, so a following edit applies to it: after a third
    // one is added, row 2 is selected.
    m_list->setCurrentItem(m_list->topLevelItem(m_items.size() - 1));
}

void GridFilterDialog::editInList()
{
    // The row number is taken before showItems, which destroys the tree items; the same row is
    // selected again afterwards by that number.
    const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
    if (row < 0 || m_field->currentIndex() < 0) return;
    m_items[row] = editedCondition();
    showItems();
    m_list->setCurrentItem(m_list->topLevelItem(row));
}

void GridFilterDialog::removeFromList()
{
    const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
    if (row < 0) return;
    m_items.removeAt(row);
    showItems();
}

// Empties the dialog's list only. The set's conditions go when OK is pressed and execute applies
// the empty list.
void GridFilterDialog::clearList()
{
    m_items.clear();
    showItems();
}

// Stores the conditions in the list; what stands in the editing controls is left out until it has
// been added. Any result but Saved shows its own message and returns false.
bool GridFilterDialog::saveTemplate()
{
    FilterTemplateDialog dlg(FilterTemplateDialog::Mode::Save, m_store, this);
    if (dlg.exec() != QDialog::Accepted) return false;
    switch (m_store.save(dlg.name(), dlg.description(), dlg.protect(), conditions())) {
    case FilterTemplateStore::SaveResult::Saved:
        return true;
    case FilterTemplateStore::SaveResult::Protected:
        dataprompts::showMessage(this, QStringLiteral("فايل محافظت شده"));
        return false;
    case FilterTemplateStore::SaveResult::BadName:
        dataprompts::showMessage(this, QStringLiteral("نام فيلتر معتبر نيست"));
        return false;
    case FilterTemplateStore::SaveResult::WriteFailed:
        dataprompts::showMessage(this, QStringLiteral("ذخيره فيلتر انجام نشد"));
        return false;
    }
    return false;
}

// A cancelled dialog and a template the store cannot give both return false and leave the present
// list as it was. A loaded list filters nothing until OK.
bool GridFilterDialog::loadTemplate()
{
    FilterTemplateDialog dlg(FilterTemplateDialog::Mode::Load, m_store, this);
    if (dlg.exec() != QDialog::Accepted) return false;
    const auto t = m_store.load(dlg.name());
    if (!t) return false;
    setConditions(t->conditions);
    return true;
}

// ---- templates ----

FilterTemplateDialog::FilterTemplateDialog(Mode mode, const FilterTemplateStore& store,
                                           QWidget* parent)
    : QDialog(parent), m_mode(mode), m_store(store), m_names(new QListWidget(this)),
      m_name(new QLineEdit(this)), m_description(new QPlainTextEdit(this)),
      m_info(new QLabel(this)),
      m_protect(new QCheckBox(QStringLiteral("محافظت شده در مقابل نوشتن"), this))
{
    setWindowTitle(QStringLiteral("فيلتر"));
    setLayoutDirection(Qt::RightToLeft);
    resize(380, 360);
    m_names->setObjectName(QStringLiteral("names"));
    m_names->addItems(m_store.names());
    m_name->setObjectName(QStringLiteral("name"));
    m_description->setObjectName(QStringLiteral("description"));
    m_info->setObjectName(QStringLiteral("info"));
    m_info->setWordWrap(true);
    m_protect->setObjectName(QStringLiteral("protect"));
    // When loading, the name and description are read-only and protection is hidden, so the name
    // can come only from the list.
    m_protect->setVisible(mode == Mode::Save);
    m_name->setReadOnly(mode == Mode::Load);
    m_description->setReadOnly(mode == Mode::Load);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("نام فيلد"), this));
    nameRow->addWidget(m_name, 1);
    auto* descriptionBox = new QGroupBox(QStringLiteral("توضيحات"), this);
    (new QVBoxLayout(descriptionBox))->addWidget(m_description);

    QDialogButtonBox* buttons = okCancel(this);
    // An invalid name shows a message and keeps the dialog open, so the user can correct it
    // without typing the rest again.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (FilterTemplateStore::isValidName(name()))
            accept();
        else
            dataprompts::showMessage(this, QStringLiteral("نام فيلتر معتبر نيست"));
    });
    connect(m_names, &QListWidget::currentTextChanged, this, &FilterTemplateDialog::showTemplate);
    // A double click loads at once; the name was already set when the row became current. When
    // saving it does nothing more than select, so writing over a listed template still takes OK.
    connect(m_names, &QListWidget::itemDoubleClicked, this, [this] {
        if (m_mode == Mode::Load) accept();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_names, 1);
    layout->addLayout(nameRow);
    layout->addWidget(m_info);
    layout->addWidget(descriptionBox);
    layout->addWidget(m_protect);
    layout->addWidget(buttons);
}

QString FilterTemplateDialog::templateInfo(const FilterTemplate& t)
{
    return QStringLiteral("ساخته شده: %1").arg(t.created) + u'\n' +
           QStringLiteral("تغيير يافته: %1").arg(t.modified);
}

// Picking an existing template while saving fills in its description and protection, so saving
// again under that name keeps them unless they are changed. If it cannot be loaded, the name
// stays, the texts are blanked and the check box keeps its last state.
void FilterTemplateDialog::showTemplate(const QString& name)
{
    m_name->setText(name);
    const auto t = m_store.load(name);
    m_info->setText(t ? templateInfo(*t) : QString());
    m_description->setPlainText(t ? t->description : QString());
    if (t) m_protect->setChecked(t->protect);
}

QString FilterTemplateDialog::name() const
{
    // Trimmed here so that the name checked on OK is the one later used to save or load: " a "
    // counts as "a" in each case.
    return m_name->text().trimmed();
}
QString FilterTemplateDialog::description() const
{
    return m_description->toPlainText();
}
bool FilterTemplateDialog::protect() const
{
    return m_protect->isChecked();
}
