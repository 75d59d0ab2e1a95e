/*
 * Lets the user build a where condition as grid rows of column, operator and value. The caller
 * sets TableId or TableName before showing the dialog; the show event resolves them, and the
 * pickers work from the resolved table. Column and operator keep a code behind their cell text,
 * and rows() turns the cells into ConditionRow values. Two combo boxes, shared by all rows, are
 * laid over the cell being edited. Accepting builds ConditionText from the rows, while every way
 * of cancelling ends in reject().
 */
#include "orgs/condition_maker_form.h"

#include "core/data_set.h"
#include "db/connection.h"
#include "widgets/data_prompts.h"
#include "widgets/persian_dialogs.h"
#include "widgets/search_dialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace orgs
{

namespace
{
// Holds the field id in the column cell and the operator code in the operator cell, beside the
// text shown. No data under this role means nothing has been chosen yet.
constexpr int kDataRole = Qt::UserRole + 1;
}

TfrmConditionMaker::TfrmConditionMaker(db::Connection& a, QWidget* parent) : QDialog(parent), m_a(a)
{
    setObjectName(QStringLiteral("frmConditionMaker"));
    setWindowTitle(QStringLiteral("شرط ساز"));
    setLayoutDirection(Qt::RightToLeft);
    auto* v = new QVBoxLayout(this);
    m_grid = new QTableWidget(0, 3, this);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_grid->setHorizontalHeaderLabels(
        {QStringLiteral("ستون"), QStringLiteral("عملگر"), QStringLiteral("مقدار")});
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setColumnWidth(FieldColumn, 200);
    m_grid->setColumnWidth(OperatorColumn, 170);
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Double click is left out of the triggers because cellDoubleClicked goes to editCell(), which
    // decides between search dialog, list and plain typing.
    m_grid->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
    m_grid->installEventFilter(this);
    v->addWidget(m_grid, 1);

    // Both lists are children of the viewport, so a cell's visualRect() can be used as their
    // geometry without mapping.
    m_operators = new QComboBox(m_grid->viewport());
    m_operators->setObjectName(QStringLiteral("cmbOperators"));
    // Items are added in the order of conditionOperators(), so a list index is also the operator
    // code that setRowOperator() takes.
    for (const ConditionOperator& op : conditionOperators())
        m_operators->addItem(op.item);
    m_values = new QComboBox(m_grid->viewport());
    m_values->setObjectName(QStringLiteral("cmbValues"));
    for (QComboBox* list : {m_operators, m_values}) {
        list->hide();
        list->installEventFilter(this);
    }
    // activated fires only on a user's choice, so the setCurrentIndex() calls in editCell() never
    // write back into the grid.
    connect(m_operators, &QComboBox::activated, this, [this](int index) {
        setRowOperator(m_listRow, index);
        m_operators->hide();
        m_grid->setFocus();
    });
    connect(m_values, &QComboBox::activated, this, [this](int index) {
        // The cell receives the key, not the text picked from the list, because the condition
        // compares with the key.
        if (m_listRow >= 0 && index >= 0 && index < m_valueKeys.size())
            m_grid->item(m_listRow, ValueColumn)->setText(m_valueKeys[index]);
        m_values->hide();
        m_grid->setFocus();
    });

    auto* buttons = new QHBoxLayout;
    btnOk = new QPushButton(QStringLiteral("تاييد"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("انصراف"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Buttons in a QDialog are auto-default at first, and Enter would then press one of them
    // instead of staying with the cell being edited.
    btnOk->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    v->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, &TfrmConditionMaker::okClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmConditionMaker::cancelClick);
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, &TfrmConditionMaker::editCell);
    connect(m_grid, &QTableWidget::currentCellChanged, this, &TfrmConditionMaker::updateEditing);
    resize(620, 320);
    // The grid starts with one blank row, and deleteRow() never goes below one.
    addRow();
}

// Gives the row three fresh items. rows(), editCell() and the setters use item() without a null
// check, so each row must pass through here. Column and operator are not editable in place; their
// text comes only from the pickers.
void TfrmConditionMaker::setupRow(int row)
{
    for (int c = 0; c < 3; ++c) {
        auto* item = new QTableWidgetItem;
        if (c != ValueColumn) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        m_grid->setItem(row, c, item);
    }
}

void TfrmConditionMaker::addRow()
{
    const int row = m_grid->rowCount();
    m_grid->insertRow(row);
    setupRow(row);
    // Stays in the column the user was in; currentColumn() is -1 while the grid has no current
    // cell, as for the first row.
    m_grid->setCurrentCell(row, m_grid->currentColumn() < 0 ? 0 : m_grid->currentColumn());
}

void TfrmConditionMaker::deleteRow(int row)
{
    if (row < 0 || row >= m_grid->rowCount()) return;
    if (m_grid->rowCount() > 1) {
        m_grid->removeRow(row);
    } else {
        // The only row is blanked instead of removed: setItem() deletes the old items, and the
        // stored field id and operator code go with them.
        setupRow(row);
    }
}

void TfrmConditionMaker::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmConditionMaker::FormShow()
{
    // Without an id or a name there is no table to look up, so the dialog stays open with just the
    // message.
    if (TableId.trimmed().isEmpty() && TableName.trimmed().isEmpty()) {
        // After the window is up, so the message stands over it.
        QTimer::singleShot(0, this, [] {
            ShowPersianMessage(QStringLiteral("شماره جدول را مقدار دهي نکرده ايد "));
        });
        return;
    }
    dataprompts::runGuarded(this, m_a, [this] { resolveConditionTable(m_a, TableId, TableName); });
    // Must follow the lookup: when the caller gave only TableId, TableName is filled there and
    // then serves as the alias.
    if (TableAlias.trimmed().isEmpty()) TableAlias = TableName;
    m_grid->setFocus();
    m_grid->setCurrentCell(0, FieldColumn);
}

// Runs on each change of current cell, so a list never stays over a cell the user has left.
void TfrmConditionMaker::updateEditing()
{
    m_operators->hide();
    m_values->hide();
}

void TfrmConditionMaker::setRowField(int row, int fieldId, const QString& title)
{
    QTableWidgetItem* item = m_grid->item(row, FieldColumn);
    item->setText(title);
    item->setData(kDataRole, fieldId);
    // A master column takes its value from the list only.
    const bool master = masterValuesOf(m_a, fieldId).hasMaster;
    QTableWidgetItem* value = m_grid->item(row, ValueColumn);
    value->setFlags(master ? value->flags() & ~Qt::ItemIsEditable
                           : value->flags() | Qt::ItemIsEditable);
}

void TfrmConditionMaker::setRowOperator(int row, int code)
{
    if (row < 0 || row >= m_grid->rowCount() || code < 0 || code >= conditionOperators().size())
        return;
    QTableWidgetItem* item = m_grid->item(row, OperatorColumn);
    item->setText(conditionOperators()[code].item);
    // The code is kept as well as the text because rows() reads only the code.
    item->setData(kDataRole, code);
}

// Returns blank and half-filled rows too, with fieldId 0 or op -1 for what was not chosen;
// buildConditionText() skips those.
QList<ConditionRow> TfrmConditionMaker::rows() const
{
    QList<ConditionRow> list;
    for (int r = 0; r < m_grid->rowCount(); ++r) {
        ConditionRow row;
        const QVariant field = m_grid->item(r, FieldColumn)->data(kDataRole);
        const QVariant op = m_grid->item(r, OperatorColumn)->data(kDataRole);
        row.fieldId = field.isValid() ? field.toInt() : 0;
        row.title = m_grid->item(r, FieldColumn)->text();
        row.op = op.isValid() ? op.toInt() : -1;
        row.value = m_grid->item(r, ValueColumn)->text();
        list << row;
    }
    return list;
}

void TfrmConditionMaker::placeOverRow(QComboBox* list, int row, int column)
{
    const QRect cell = m_grid->visualRect(m_grid->model()->index(row, column));
    list->setGeometry(cell.x(), cell.y(), qMax(cell.width(), 160), cell.height());
    // Remembered for the activated handlers, which get only the list index and need to know which
    // row to write.
    m_listRow = row;
    list->show();
    list->raise();
    list->setFocus();
}

void TfrmConditionMaker::pickField(int row)
{
    DataSet fields(m_a, conditionFieldsSql(), {TableId.toInt()});
    TFarsiSearchDLG dlg(this);
    if (!dataprompts::runGuarded(this, m_a, [&] { fields.open(); })) return;
    dlg.ShowWithColumns(&fields, QStringLiteral("field_title"), QStringLiteral("id"),
                        {QStringLiteral("id"), QStringLiteral("field_title"),
                         QStringLiteral("table_id"), QStringLiteral("table_title")},
                        {QStringLiteral("کد"), QStringLiteral("عنوان"), QStringLiteral("کد پرونده"),
                         QStringLiteral("عنوان پرونده")});
    // An empty key or "0" counts as no choice and leaves the row as it was; 0 is also what rows()
    // reports for a missing field.
    if (dlg.SelectedKey.isEmpty() || dlg.SelectedKey == QLatin1String("0")) return;
    setRowField(row, dlg.SelectedKey.toInt(), dlg.SelectedText);
    m_grid->setFocus();
}

// Column opens the search dialog, operator opens its list, and value opens the master list if the
// chosen field has one, else the text editor. A row without a field is typed freely.
void TfrmConditionMaker::editCell(int row, int column)
{
    if (row < 0 || row >= m_grid->rowCount()) return;
    dataprompts::runGuarded(this, m_a, [&] {
        if (column == FieldColumn) {
            pickField(row);
        } else if (column == OperatorColumn) {
            const QVariant code = m_grid->item(row, OperatorColumn)->data(kDataRole);
            m_operators->setCurrentIndex(code.isValid() ? code.toInt() : -1);
            placeOverRow(m_operators, row, OperatorColumn);
        } else {
            const QVariant field = m_grid->item(row, FieldColumn)->data(kDataRole);
            const MasterValues values =
                field.isValid() ? masterValuesOf(m_a, field.toInt()) : MasterValues();
            if (values.hasMaster) {
                m_values->clear();
                m_values->addItems(values.texts);
                m_valueKeys = values.keys;
                // A value that is not among the keys gives -1, so the list opens with nothing
                // selected.
                m_values->setCurrentIndex(
                    int(m_valueKeys.indexOf(m_grid->item(row, ValueColumn)->text())));
                placeOverRow(m_values, row, ValueColumn);
            } else {
                m_grid->editItem(m_grid->item(row, ValueColumn));
            }
        }
    });
}

bool TfrmConditionMaker::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_operators || watched == m_values) && event->type() == QEvent::FocusOut) {
        auto* list = static_cast<QComboBox*>(watched);
        // Opening the drop-down takes the focus from the combo box itself; hiding it then would
        // close the drop-down before anything could be picked.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason &&
            !list->view()->isVisible())
            list->hide();
    }
    if ((watched == m_operators || watched == m_values) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            static_cast<QWidget*>(watched)->hide();
            m_grid->setFocus();
            // Consumed here, since an Escape that reached the dialog would reject it instead of
            // just closing the list.
            return true;
        }
    }
    // While a value is typed its keys go to the cell editor, not here.
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int row = m_grid->currentRow();
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            editCell(row, m_grid->currentColumn());
            return true;
        }
        // Down on the last row appends a row; on other rows the key falls through to the grid's
        // own movement.
        if (key->key() == Qt::Key_Down && !ctrl && row == m_grid->rowCount() - 1) {
            addRow();
            return true;
        }
        // The Ctrl keys are handled before the grid sees them: Ctrl+Backspace deletes the row and
        // Ctrl+End accepts the dialog.
        if (key->key() == Qt::Key_Backspace && ctrl) {
            deleteRow(row);
            return true;
        }
        if (key->key() == Qt::Key_End && ctrl) {
            okClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmConditionMaker::okClick()
{
    if (m_grid->currentRow() >= 0) // moving commits a value being typed
        m_grid->setCurrentCell(m_grid->currentRow(), FieldColumn);
    // The dialog closes only if the text was built. When a query throws, the assignment never
    // happens and ConditionText keeps its earlier value.
    if (dataprompts::runGuarded(this, m_a, [this] {
            ConditionText = buildConditionText(m_a, conditionAlias(TableAlias, TableName), rows());
        }))
        accept();
}

void TfrmConditionMaker::cancelClick()
{
    reject();
}

// Reached from the cancel button, Escape and the window's close button alike. TableId is emptied,
// so the caller finds it blank after a cancel; ConditionText is not touched.
void TfrmConditionMaker::reject()
{
    TableId.clear();
    QDialog::reject();
}

} // namespace orgs
