/*
 * Arranges the columns of a DataGrid and lets lookup columns be filled from a search dialog.
 * showGridColumns lays the columns out at once and again after each rowsReset. LookupPicker
 * watches the grid's keys and double clicks, has pickFromList ask for a key and writes that key to
 * the data set. Grid columns and data set fields are taken to share one index throughout, even
 * after columns are moved on screen.
 */
#include "widgets/grid_tools.h"

#include "core/data_set.h"
#include "widgets/data_grid.h"
#include "widgets/search_dialog.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextOption>

namespace letters
{

namespace
{
// Can be repeated on the same grid. With no active set it does nothing, and a later rowsReset
// brings it back.
void arrange(DataGrid* grid, const QList<GridColumn>& columns)
{
    DataSet* set = grid->dataSet();
    if (!set || !set->isActive()) return;
    showOnlyColumns(*set, columns);
    QHeaderView* header = grid->horizontalHeader();
    int place = 0;
    for (const GridColumn& c : columns) {
        const int f = set->fieldIndex(c.name);
        // A name the set does not have is skipped without using up a place.
        if (f < 0) continue;
        // Shown before it is measured, because Qt reports a width of 0 for a hidden column.
        grid->setColumnHidden(f, false);
        // wide enough for its title
        const int titleWidth = header->fontMetrics().horizontalAdvance(c.title) + 24;
        // Columns are only widened, so a width the user has enlarged survives the next rowsReset.
        if (grid->columnWidth(f) < titleWidth) grid->setColumnWidth(f, titleWidth);
        const int at = header->visualIndex(f);
        // Moves the visual place only; the logical index f stays. With fields A, B and the wanted
        // order B, A, B moves from 1 to 0, and A then already stands at 1.
        if (at != place) header->moveSection(at, place);
        ++place;
    }
    for (int i = 0; i < set->fieldCount(); ++i)
        grid->setColumnHidden(i, !set->field(i).visible);
    // Makes the header read its titles again, since a changed field title does not announce
    // itself.
    if (grid->model())
        emit grid->model()->headerDataChanged(Qt::Horizontal, 0, set->fieldCount() - 1);
}

// An event filter whose parent is the grid, so it lives exactly as long as the grid and needs no
// other owner.
class LookupPicker : public QObject
{
public:
    LookupPicker(DataGrid* grid, QList<LookupPick> picks, std::function<bool()> allowed)
        : QObject(grid), m_grid(grid), m_picks(std::move(picks)), m_allowed(std::move(allowed))
    {
        grid->installEventFilter(this);
        connect(grid, &QAbstractItemView::doubleClicked, this, [this] { pick(); });
    }

    void pick()
    {
        DataSet* set = m_grid->dataSet();
        const int column = m_grid->currentIndex().column();
        if (!set || !set->isActive() || column < 0 || column >= set->fieldCount()) return;
        // An empty function means picking is always permitted.
        if (m_allowed && !m_allowed()) return;
        const QString name = set->field(column).name;
        for (const LookupPick& p : std::as_const(m_picks)) {
            if (p.column.compare(name, Qt::CaseInsensitive) != 0) continue;
            const QString key = pickFromList(m_grid, p);
            // An empty key and "0" both count as nothing chosen and leave the record alone.
            if (key.isEmpty() || key == QLatin1String("0")) return;
            m_grid->guarded([&] {
                // A pick with its own apply does the whole write itself; the default path below is
                // then skipped.
                if (p.apply) {
                    p.apply(key);
                    return;
                }
                // setText needs a record in edit state. An empty set has no row to edit, so one is
                // appended. The change is not posted here.
                if (!set->isEditing()) {
                    if (set->isEmpty())
                        set->append();
                    else
                        set->edit();
                }
                set->setText(p.keyField, key);
            });
            return;
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // While a cell is being edited, keys belong to its editor.
        if (watched != m_grid || event->type() != QEvent::KeyPress || m_grid->isEditingCell())
            return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        // F11 is taken on every column; pick does nothing on one without a lookup.
        if (key->key() == Qt::Key_F11) {
            pick();
            return true;
        }
        // on a lookup column, the keys that open a cell open its list
        const bool opens = key->key() == Qt::Key_F2 ||
                           (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier) ||
                           (!key->text().isEmpty() && key->text().at(0).isPrint() &&
                            !key->text().at(0).isSpace() &&
                            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)));
        // Typing "a" opens the list, while a space, Ctrl+C and Enter, whose text is not printable,
        // pass on. The typed letter is used up, not handed to the list. Other columns keep their
        // normal editing.
        if (opens && onPickColumn()) {
            pick();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool onPickColumn() const
    {
        DataSet* set = m_grid->dataSet();
        const int column = m_grid->currentIndex().column();
        if (!set || !set->isActive() || column < 0 || column >= set->fieldCount()) return false;
        const QString name = set->field(column).name;
        for (const LookupPick& p : m_picks)
            if (p.column.compare(name, Qt::CaseInsensitive) == 0) return true;
        return false;
    }

    DataGrid* m_grid;
    QList<LookupPick> m_picks;
    std::function<bool()> m_allowed;
};
} // namespace

// The grid needs its data set before this call, or nothing is connected. Call it once per grid:
// each call adds another handler. The columns are copied into the handler, which ends with the
// grid.
void showGridColumns(DataGrid* grid, const QList<GridColumn>& columns)
{
    arrange(grid, columns);
    DataSet* set = grid->dataSet();
    if (!set) return;
    QObject::connect(set, &DataSet::rowsReset, grid, [grid, columns] { arrange(grid, columns); });
}

// names and captions pair up by position, and the second name is the one pickFromList displays.
// title is used only for tables without their own columns here.
void setCodeListColumns(LookupPick& pick, const QString& table, const QString& title)
{
    if (table == QLatin1String("al_organ_posts")) {
        pick.names = {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("is_regional")};
        pick.captions = {QStringLiteral("كد"), QStringLiteral("پست سازماني"),
                         QStringLiteral("پست منطقه اي")};
    } else if (table == QLatin1String("al_train_fields")) {
        pick.names = {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("section_id")};
        pick.captions = {QStringLiteral("كد"), QStringLiteral("رشته تدريس"),
                         QStringLiteral("مقطع")};
    } else {
        pick.names = {QStringLiteral("id"), QStringLiteral("name")};
        pick.captions = {QStringLiteral("كد"), title};
    }
}

void setPersianMemo(QPlainTextEdit* memo)
{
    QTextOption option = memo->document()->defaultTextOption();
    option.setTextDirection(Qt::RightToLeft);
    option.setAlignment(Qt::AlignRight);
    memo->document()->setDefaultTextOption(option);
}

QString pickFromList(QWidget* parent, const LookupPick& pick)
{
    if (!pick.list) return QString();
    TFarsiSearchDLG dlg(parent);
    // With names id, name, is_regional the display column is "name", at index 1; a shorter list
    // falls back to the same word.
    const QString display = pick.names.size() > 1 ? pick.names.at(1) : QStringLiteral("name");
    if (pick.names.isEmpty())
        dlg.ShowForSource(pick.list, display, pick.listKey);
    else
        dlg.ShowWithColumns(pick.list, display, pick.listKey, pick.names, pick.captions);
    return dlg.SelectedKey;
}

void installLookupPicks(DataGrid* grid, const QList<LookupPick>& picks,
                        std::function<bool()> allowed)
{
    // The grid, as parent, deletes this object, so the pointer is not kept.
    new LookupPicker(grid, picks, std::move(allowed));
}

} // namespace letters
