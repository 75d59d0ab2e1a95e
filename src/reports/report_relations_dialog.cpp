/*
 * Shows the relations of one table in a read-only grid with a filter box and keeps the values of
 * the row the user takes. The rows are read at the first show, so the inputs and the hidden table
 * have to be set before that. Enter goes through choose(), which copies the row while the data set
 * is still open; done() closes the set on every way out and empties the values when nothing was
 * chosen.
 */
#include "reports/report_relations_dialog.h"

#include "core/data_set.h"
#include "db/connection.h"
#include "widgets/data_grid.h"
#include "widgets/find_edit.h"
#include "widgets/key_grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace reports
{

namespace
{

// Paints its column's cells on one tint.
class TintDelegate : public QStyledItemDelegate
{
public:
    TintDelegate(const QColor& tint, QObject* parent) : QStyledItemDelegate(parent), m_tint(tint) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Set after the base call, which fills the option from the model and would otherwise
        // overwrite the tint.
        option->backgroundBrush = m_tint;
    }

private:
    QColor m_tint;
};

// Widths are given in points.
int pointsToPixels(int points)
{
    // A point is 1/72 inch and a pixel here 1/96, hence 4/3. Multiplying first keeps the precision
    // in whole numbers: 45 gives 60 and 137 gives 182, the fraction dropped.
    return points * 4 / 3;
}

// One visible column. The name must equal the result's column name letter for letter, since a name
// that is not found is skipped.
struct Shown {
    const char16_t* name;
    int width;
    int tint; // 0 the given table's side, 1 the other table, 2 the other field
};

// Left to right, as the user reads the relation.
const Shown kShown[] = {{u"شناسه1", 45, 0}, {u"فيلد1", 137, 0}, {u"به", 31, 0},    {u"کد2", 45, 1},
                        {u"جدول2", 148, 1}, {u"شناسه2", 45, 2}, {u"فيلد2", 139, 2}};

const QColor kTints[] = {QColor(0xE8, 0xF0, 0xFF), QColor(0xE8, 0xFF, 0xE8),
                         QColor(0xFF, 0xF4, 0xE0)};

} // namespace

const QStringList& TfrmRptShowRelations::valueNames()
{
    static const QStringList names{QStringLiteral("کد1"),    QStringLiteral("جدول1"),
                                   QStringLiteral("شناسه1"), QStringLiteral("فيلد1"),
                                   QStringLiteral("کد2"),    QStringLiteral("جدول2"),
                                   QStringLiteral("شناسه2"), QStringLiteral("فيلد2")};
    return names;
}

TfrmRptShowRelations::TfrmRptShowRelations(db::Connection& a, QWidget* parent)
    : QDialog(parent), a(a)
{
    setObjectName(QStringLiteral("frmRptShowRelations"));
    setWindowTitle(QStringLiteral("ارتباط بين جداول"));
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);

    m_set = new DataSet(a, this);
    m_set->setReadOnly(true);
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("grdRelations"));
    m_grid->setReadOnly(true);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setDataSet(m_set);
    m_keys = new TndKeyGrid(this);
    m_keys->setGridName(m_grid);
    m_find = new TndNewFindEdit(this);
    m_find->setObjectName(QStringLiteral("edtFind"));
    m_find->setGridFind(m_grid);
    m_find->setFindMode(TndNewFindEdit::ftFilter);
    // Installed after the key grid and the find box are attached: Qt calls the filter installed
    // last first, so Enter and Esc reach this dialog ahead of any filter those two may have set.
    m_grid->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    resize(840, 400);
}

void TfrmRptShowRelations::setInputs(int tableId, int systemId, int startId)
{
    m_tableId = tableId;
    m_systemId = systemId;
    m_startId = startId;
}

// Gives an empty text for an unknown name, and for every name while no row has been chosen.
QString TfrmRptShowRelations::value(const QString& name) const
{
    const int i = valueNames().indexOf(name);
    return i >= 0 && i < m_values.size() ? m_values[i] : QString();
}

void TfrmRptShowRelations::openRelations()
{
    const int id = m_tableId;
    const int system = m_systemId;
    db::Connection* conn = &a;
    // The hidden table is given by name but the rows are compared by id, so it is looked up once
    // here. A null result, whether no name was set or none matched, leaves the rows unfiltered.
    const QVariant hidden = m_hiddenFile.isEmpty()
                                ? QVariant()
                                : a.scalar(QStringLiteral("SELECT id FROM VW_al_tables_Forms WHERE "
                                                          "lower(table_name) = ?"),
                                           {m_hiddenFile.toLower()});
    // The row source is handed to the data set and may outlive this call, so it captures copies
    // and not references to the locals.
    m_set->setRowSource([conn, id, system, hidden] {
        db::Rows rows = conn->call(QStringLiteral("USP_RPT_GetTableRelations"),
                                   {{QStringLiteral("@Id"), id}, {QStringLiteral("@M"), system}})
                            .rows();
        const int other = rows.columnIndex(QStringLiteral("کد2"));
        if (hidden.isNull() || other < 0) return rows;
        rows.values.removeIf([&](const QVariantList& row) {
            return row.value(other).toString().trimmed() == hidden.toString();
        });
        return rows;
    });
    m_set->open();
    // All columns are hidden first and only the listed ones shown again. The hidden ones stay in
    // the set, where choose() still reads them, as with the given table's own name.
    for (int c = 0; c < m_set->fieldCount(); ++c)
        m_grid->setColumnHidden(c, true);
    QHeaderView* header = m_grid->horizontalHeader();
    const int n = int(std::size(kShown));
    for (int i = 0; i < n; ++i) {
        const int c = m_set->fieldIndex(QString::fromUtf16(kShown[i].name));
        if (c < 0) continue;
        m_grid->setColumnHidden(c, false);
        m_grid->setColumnWidth(c, pointsToPixels(kShown[i].width));
        // A Qt view does not own its delegates; the grid as parent deletes them.
        m_grid->setItemDelegateForColumn(c, new TintDelegate(kTints[kShown[i].tint], m_grid));
        // The grid is right to left: the last of the list takes the first visual place.
        header->moveSection(header->visualIndex(c), n - 1 - i);
    }
    // The title takes the table's name from the current row, so an empty result keeps the general
    // title.
    if (m_set->isEmpty()) return;
    setWindowTitle(QStringLiteral("ارتباط جدول  ") + m_set->text(QStringLiteral("جدول1")) +
                   QStringLiteral(" با ساير جداول "));
    if (m_startId != 0) m_set->locate(QStringLiteral("شناسه1"), m_startId);
}

void TfrmRptShowRelations::showEvent(QShowEvent* event)
{
    // A dialog can get more than one show event; the flag keeps a later one from reading again and
    // losing the user's place.
    if (!m_opened) {
        m_opened = true;
        openRelations();
        m_grid->setFocus();
    }
    QDialog::showEvent(event);
}

bool TfrmRptShowRelations::choose()
{
    if (!m_set->isActive() || m_set->isEmpty() || m_set->recNo() < 0) return false;
    m_values.clear();
    for (const QString& name : valueNames())
        m_values << m_set->text(name);
    // Has to be set before accept(), which calls done(), where the values are cleared unless the
    // flag is set.
    m_accepted = true;
    accept();
    return true;
}

void TfrmRptShowRelations::done(int result)
{
    if (!m_accepted) m_values.clear();
    if (m_set->isActive()) m_set->close();
    QDialog::done(result);
}

bool TfrmRptShowRelations::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            choose();
            // Enter is consumed even when there was no row to choose, so the dialog then simply
            // stays open.
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace reports
