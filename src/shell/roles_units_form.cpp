/*
 * Builds the window that lists the roles of one system in a grid and shows, beside it, a check
 * tree of the elements the current role grants. The data set's callbacks join the two halves: a
 * scroll ends tick editing and loads the new role's checks, while insert, post and delete go
 * through RoleGrants first. Ticks live in the tree items alone until okClick hands them over to be
 * saved. m_items, filled once by the constructor, is what loading, locking and collecting the
 * ticks walk over.
 */
#include "shell/roles_units_form.h"

#include "core/abort.h"
#include "core/data_columns.h"
#include "core/data_errors.h"
#include "core/data_set.h"
#include "core/session.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/data_prompts.h"
#include "widgets/persian_dialogs.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QProgressBar>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace shell
{

TFrmRolesUnits::TFrmRolesUnits(db::Connection& a, const foundation::Session& s, int systemId,
                               QWidget* parent)
    : QWidget(parent), SystemId(systemId), m_grants(a, s), m_elements(a)
{
    setWindowTitle(QStringLiteral("مشخصات دسترسي نقشها"));
    setLayoutDirection(Qt::RightToLeft);
    // Closing deletes the window, so it has to be made with new, and a pointer to it is no longer
    // valid after the close.
    setAttribute(Qt::WA_DeleteOnClose);

    QRoles = new DataSet(a, RoleGrants::rolesSql(), {systemId}, 0, this);
    QRoles->setUpdateTable(QStringLiteral("al_roles"), {QStringLiteral("id")});
    QRoles->open();
    foundation::keepColumns(QRoles, {{QStringLiteral("id"), QStringLiteral("شناسه")},
                                     {QStringLiteral("code"), QStringLiteral("كد")},
                                     {QStringLiteral("name"), QStringLiteral("عنوان")},
                                     {QStringLiteral("description"), QStringLiteral("توضيحات")}});
    // The callbacks are attached after open(), so a scroll during the opening cannot reach
    // setEditing() while the three actions are still null.
    QRoles->afterInsert = [this](DataSet& d) {
        const auto keys = m_grants.nextRoleKeys();
        d.set(QStringLiteral("id"), keys.first);
        d.set(QStringLiteral("code"), keys.second);
        d.set(QStringLiteral("system_id"), SystemId);
    };
    // An edited row is checked by its id, since the answer depends on the role; a new row has no
    // stored grants to judge and needs the general right alone.
    QRoles->beforePost = [this](DataSet& d) {
        if (d.state() == DataSetState::Edit)
            m_grants.checkMayChange(d.value(QStringLiteral("id")).toInt());
        else
            m_grants.checkRight();
        if (d.isNull(QStringLiteral("system_id"))) d.set(QStringLiteral("system_id"), SystemId);
    };
    // Runs while the row is still the current one, because the id is read from it.
    QRoles->beforeDelete = [this](DataSet& d) {
        m_grants.deleteRole(d.value(QStringLiteral("id")).toInt());
    };
    QRoles->afterPost = [this](DataSet&) { LoadRoleChecks(); };
    // Leaving a row drops ticks that were not confirmed: edit mode ends first, then the new role's
    // grants overwrite the boxes.
    QRoles->afterScroll = [this](DataSet&) {
        setEditing(false);
        LoadRoleChecks();
    };

    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    navRoles = new DataNavigator(this);
    navRoles->setDataSet(QRoles);
    left->addWidget(navRoles);
    gridRoles = new DataGrid(this);
    gridRoles->setDataSet(QRoles);
    // every column as wide as its title and rows, the description taking what is left: the
    // tree beside it keeps the room its titles need
    QHeaderView* across = gridRoles->horizontalHeader();
    across->setStretchLastSection(true);
    // Taken as the base class because the table view makes sizeHintForColumn() protected; the tree
    // below needs the same step.
    const QAbstractItemView* rows = gridRoles;
    int width = 0;
    for (int c = 0; c < across->count(); ++c) {
        if (across->isSectionHidden(c)) continue;
        // The wider of cells and title wins: a column with cells of 85 and a title of 60 gets 85
        // and adds 85 to the grid's minimum width.
        const int needed = qMax(rows->sizeHintForColumn(c), across->sectionSizeHint(c));
        across->resizeSection(c, needed);
        width += needed;
    }
    gridRoles->setMinimumWidth(gridRoles->verticalHeader()->width() + 4 + width);
    left->addWidget(gridRoles);
    layout->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    auto* bar = new QHBoxLayout;
    // Each button takes its text and enabled state from its action, so setEditing() has to switch
    // the actions only.
    auto makeAction = [&](const QString& text, void (TFrmRolesUnits::*slot)()) {
        auto* act = new QAction(text, this);
        connect(act, &QAction::triggered, this, slot);
        auto* b = new QToolButton(this);
        b->setDefaultAction(act);
        bar->addWidget(b);
        return act;
    };
    actEdit = makeAction(QStringLiteral("ويرايش"), &TFrmRolesUnits::editClick);
    actOk = makeAction(QStringLiteral("تاييد"), &TFrmRolesUnits::okClick);
    actCancel = makeAction(QStringLiteral("انصراف"), &TFrmRolesUnits::cancelClick);
    bar->addStretch();
    right->addLayout(bar);
    tree = new QTreeWidget(this);
    tree->setHeaderHidden(true);
    tree->setLayoutDirection(Qt::RightToLeft);
    // the column as wide as its longest caption, scrolled rather than cut
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    right->addWidget(tree);
    layout->addLayout(right, 1);

    // The root carries -1, the parent id of the top elements, and stays out of m_items, so it gets
    // no check box and its id is never saved.
    auto* root = new QTreeWidgetItem(tree, {m_grants.systemTitle(systemId)});
    root->setData(0, Qt::UserRole, -1);
    try {
        QHash<int, QTreeWidgetItem*> items{{-1, root}};
        // A parent has to be visited before its children, as its item is looked up here to hang
        // the child on.
        m_elements.visitInTreeOrder(SystemId, [&](const ElementNode& n, int parentId) {
            auto* item = new QTreeWidgetItem(items.value(parentId), {n.title()});
            item->setData(0, Qt::UserRole, n.id);
            // An item without a check state shows no box at all, so one is set even though the
            // real value comes later from LoadRoleChecks().
            item->setCheckState(0, Qt::Unchecked);
            m_items.append(item);
            items.insert(n.id, item);
        });
    } catch (...) {
        showFailure();
    }
    // Expanded before measuring: the width hint counts laid-out rows, not those under a closed
    // parent.
    tree->expandAll();
    // the tree as wide as its longest title, so that every title shows whole as it opens
    const QAbstractItemView* view = tree;
    tree->setMinimumWidth(view->sizeHintForColumn(0) + 2 * tree->frameWidth() +
                          tree->verticalScrollBar()->sizeHint().width());
    setEditing(false);
    LoadRoleChecks();
}

// Reads the exception being handled, so it may be called only from inside a catch block.
void TFrmRolesUnits::showFailure()
{
    const DataActionFailure f =
        describeDataFailure(m_grants.connection(), std::current_exception());
    dataprompts::showFailure(this, f.message, f.details);
}

// Returns 0 when no role is current; callers take 0 as "no role".
int TFrmRolesUnits::currentRoleId() const
{
    if (!QRoles->isActive() || QRoles->isEmpty()) return 0;
    return QRoles->value(QStringLiteral("id")).toInt();
}

// Switches the actions and the boxes together. For a session that is not the administrator the
// boxes are limited by tickable(): with {12, 15}, element 12 can be ticked and element 20 cannot.
// If that read fails the set stays empty and no box can be changed.
void TFrmRolesUnits::setEditing(bool editing)
{
    m_editing = editing;
    // Ticks change only while editing, and only those the session may give.
    QSet<int> tickable;
    const bool limited = editing && !m_grants.administrator();
    if (limited) {
        try {
            tickable = m_grants.tickable(currentRoleId());
        } catch (...) {
            showFailure();
        }
    }
    for (QTreeWidgetItem* item : m_items) {
        const bool may =
            editing && (!limited || tickable.contains(item->data(0, Qt::UserRole).toInt()));
        Qt::ItemFlags f = item->flags();
        // Only the user's clicks are blocked; the box stays visible and LoadRoleChecks() can still
        // set it.
        item->setFlags(may ? f | Qt::ItemIsUserCheckable : f & ~Qt::ItemIsUserCheckable);
    }
    actEdit->setEnabled(!editing);
    actOk->setEnabled(editing);
    actCancel->setEnabled(editing);
}

// Without a role, or when the read fails, the granted set is empty and all boxes are cleared.
void TFrmRolesUnits::LoadRoleChecks()
{
    const int role = currentRoleId();
    QSet<int> granted;
    try {
        if (role) granted = m_grants.grantedElements(role);
    } catch (...) {
        showFailure();
    }
    // The progress bar appears from 201 elements on; 200 are filled without one.
    QProgressBar* progress =
        m_items.size() > 200 ? CreateWaitProgress(int(m_items.size()), this) : nullptr;
    for (int i = 0; i < m_items.size(); ++i) {
        QTreeWidgetItem* item = m_items[i];
        item->setCheckState(
            0, granted.contains(item->data(0, Qt::UserRole).toInt()) ? Qt::Checked : Qt::Unchecked);
        if (progress) progress->setValue(i + 1);
    }
    if (progress) CloseWaitProgress(progress);
}

QList<int> TFrmRolesUnits::elementIds() const
{
    QList<int> ids;
    for (QTreeWidgetItem* item : m_items)
        ids << item->data(0, Qt::UserRole).toInt();
    return ids;
}

// Locked boxes count too, so a granted element that the session may not change stays in the set
// that is saved.
QSet<int> TFrmRolesUnits::tickedIds() const
{
    QSet<int> ids;
    for (QTreeWidgetItem* item : m_items)
        if (item->checkState(0) == Qt::Checked) ids << item->data(0, Qt::UserRole).toInt();
    return ids;
}

void TFrmRolesUnits::editClick()
{
    const int role = currentRoleId();
    if (m_editing || !role) return;
    try {
        // A row still being edited is posted first, which runs beforePost and reloads the checks;
        // a refusal there or in checkMayEdit() leaves edit mode off.
        if (QRoles->isEditing()) QRoles->post();
        m_grants.checkMayEdit(role);
        setEditing(true);
    } catch (...) {
        showFailure();
    }
}

void TFrmRolesUnits::okClick()
{
    if (!m_editing) return;
    // Edit mode ends whether or not the save succeeds. Locking the boxes leaves their check states
    // alone, so tickedIds() still reads what the user chose.
    setEditing(false);
    try {
        m_grants.saveRoleUnits(currentRoleId(), elementIds(), tickedIds());
    } catch (...) {
        showFailure();
    }
    // Read back from the database, so after a refused save the tree shows the stored grants again
    // and not the failed choice.
    LoadRoleChecks();
}

void TFrmRolesUnits::cancelClick()
{
    if (!m_editing) return;
    setEditing(false);
    // Nothing was written while editing, so reading the grants again is enough to undo the ticks.
    LoadRoleChecks();
}

} // namespace shell
