/*
 * Shows one system's access elements as a tree and lets the user add, edit or delete them through
 * three text fields. Selecting a node sets m_elementId and fills the fields; the mode then decides
 * which fields and actions are live. New and Edit unlock the fields and lock the tree, and OK or
 * Cancel leads back to browsing. Reads of the tree go through m_tree, single elements and writes
 * through m_elements. A handler that changes the mode must do so before the selection is reloaded,
 * since the reload applies the current mode again.
 */
#include "shell/access_elements_form.h"

#include "core/abort.h"
#include "core/data_errors.h"
#include "widgets/data_prompts.h"
#include "widgets/persian_dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace shell
{

TFrmSecurityUnits::TFrmSecurityUnits(db::Connection& a, QWidget* parent)
    : QWidget(parent), m_elements(a), m_tree(a)
{
    setWindowTitle(QStringLiteral("عناصر دسترسي سيستم"));
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* systemLabel = new QLabel(QStringLiteral("سيستم:"), this);
    systemLabel->hide();
    bar->addWidget(systemLabel);
    cmbSystem = new QComboBox(this);
    // The order of these captions is data: systemId() takes the position plus one as the system's
    // id, so moving or inserting an entry would attach the tree to another system.
    cmbSystem->addItems({QStringLiteral("سيستم ساماندهي نيروي انساني"),
                         QStringLiteral("سيستم نياز سنجي"), QStringLiteral("سيستم تبادل اطلاعات"),
                         QStringLiteral("سيستم گزارش ساز"), QStringLiteral("سيستم آمار"),
                         QStringLiteral("سيستم پرسنلي")});
    bar->addWidget(cmbSystem, 1);

    auto makeAction = [&](const QString& text, const QKeySequence& key,
                          void (TFrmSecurityUnits::*slot)(), bool button) {
        auto* act = new QAction(text, this);
        act->setShortcut(key);
        // The keys work while the focus is in this window or a child of it, so the same keys can
        // serve other windows of the program.
        act->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // An action needs a widget for its shortcut to work; this makes New, Edit and Delete
        // reachable although they get no button.
        addAction(act);
        connect(act, &QAction::triggered, this, slot);
        if (button) {
            auto* b = new QToolButton(this);
            b->setDefaultAction(act);
            bar->addWidget(b);
        }
        return act;
    };
    actNew = makeAction(QStringLiteral("جديد"), QKeySequence(Qt::Key_Insert),
                        &TFrmSecurityUnits::newClick, false);
    actEdit = makeAction(QStringLiteral("ويرايش"), QKeySequence(Qt::CTRL | Qt::Key_Insert),
                         &TFrmSecurityUnits::editClick, false);
    actDelete = makeAction(QStringLiteral("حذف"), QKeySequence(Qt::CTRL | Qt::Key_Delete),
                           &TFrmSecurityUnits::deleteClick, false);
    actOk = makeAction(QStringLiteral("تاييد"), QKeySequence(Qt::CTRL | Qt::Key_W),
                       &TFrmSecurityUnits::okClick, true);
    actCancel = makeAction(QStringLiteral("انصراف"), QKeySequence(Qt::ALT | Qt::Key_Backspace),
                           &TFrmSecurityUnits::cancelClick, true);
    actRefresh =
        makeAction(QStringLiteral("بازخواني"), QKeySequence(), &TFrmSecurityUnits::LoadTree, true);
    layout->addLayout(bar);

    auto* body = new QHBoxLayout;
    tree = new QTreeWidget(this);
    tree->setHeaderHidden(true);
    tree->setLayoutDirection(Qt::RightToLeft);
    // the column as wide as its longest caption, scrolled rather than cut
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    body->addWidget(tree, 1);
    auto* form = new QFormLayout;
    edtCode = new QLineEdit(this);
    edtName = new QLineEdit(this);
    edtDescription = new QLineEdit(this);
    form->addRow(QStringLiteral("كد عنصر:"), edtCode);
    form->addRow(QStringLiteral("عنوان عنصر:"), edtName);
    form->addRow(QStringLiteral("توضيحات:"), edtDescription);
    body->addLayout(form, 1);
    layout->addLayout(body);

    // Connected after the combo is filled and the tree and fields exist, because adding the first
    // caption already changes the index and LoadTree would then run on null pointers. The first
    // load is therefore called by hand below.
    connect(cmbSystem, &QComboBox::currentIndexChanged, this, &TFrmSecurityUnits::LoadTree);
    connect(tree, &QTreeWidget::currentItemChanged, this, &TFrmSecurityUnits::nodeSelected);
    setMode(Browsing);
    LoadTree();
}

void TFrmSecurityUnits::showFailure()
{
    const DataActionFailure f =
        describeDataFailure(m_elements.connection(), std::current_exception());
    dataprompts::showFailure(this, f.message, f.details);
}

// Turns the zero-based combo position into a system id: the first caption gives 1, the sixth gives
// 6.
int TFrmSecurityUnits::systemId() const
{
    return cmbSystem->currentIndex() + 1;
}

// Gives the id stored on the current node: above 0 for an element, -1 for the root, 0 when nothing
// is selected. Callers treat -1 and 0 alike, as no element.
int TFrmSecurityUnits::selectedId() const
{
    QTreeWidgetItem* item = tree->currentItem();
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

void TFrmSecurityUnits::LoadTree()
{
    if (m_mode != Browsing) return;
    tree->clear();
    auto* root = new QTreeWidgetItem(tree, {cmbSystem->currentText()});
    root->setData(0, Qt::UserRole, -1);
    try {
        // Maps ids to their tree nodes. Parents are visited before their children, so the parent's
        // node is there when a child looks it up; top elements come with parent -1 and find the
        // root seeded here.
        QHash<int, QTreeWidgetItem*> items{{-1, root}};
        m_tree.visitInTreeOrder(systemId(), [&](const ElementNode& n, int parentId) {
            auto* item = new QTreeWidgetItem(items.value(parentId), {n.title()});
            item->setData(0, Qt::UserRole, n.id);
            items.insert(n.id, item);
        });
    } catch (...) {
        // The root stays in the tree after a failed read, so the window remains usable and can be
        // refreshed.
        showFailure();
    }
    tree->expandAll();
    // Selecting the root runs nodeSelected, which empties the fields and turns Edit and Delete
    // off.
    tree->setCurrentItem(root);
}

// Brings m_elementId and the fields in line with the current node. The root or no selection gives
// 0 and blank fields without a query. The closing setMode keeps the mode but is needed, because
// Edit and Delete depend on the m_elementId just set.
void TFrmSecurityUnits::nodeSelected()
{
    const int id = selectedId();
    m_elementId = id > 0 ? id : 0;
    const ElementValues v = m_elementId ? m_elements.element(m_elementId) : ElementValues();
    edtCode->setText(v.code);
    edtName->setText(v.name);
    edtDescription->setText(v.description);
    setMode(m_mode);
}

// Sets the mode and derives the state of the fields, tree and actions from it. The tree is
// disabled outside browsing because okClick takes the current node as the parent of a new element
// or as the node to retitle.
void TFrmSecurityUnits::setMode(Mode m)
{
    m_mode = m;
    const bool browsing = m == Browsing;
    for (QLineEdit* e : {edtCode, edtName, edtDescription})
        e->setReadOnly(browsing);
    tree->setEnabled(browsing);
    actNew->setEnabled(browsing);
    actEdit->setEnabled(browsing && m_elementId > 0);
    actDelete->setEnabled(browsing && m_elementId > 0);
    actOk->setEnabled(!browsing);
    actCancel->setEnabled(!browsing);
    actRefresh->setEnabled(browsing);
}

// Empties the fields but keeps the selection, which becomes the parent of the new element.
// m_elementId keeps its value too, so cancelling can show the former element again.
void TFrmSecurityUnits::newClick()
{
    if (m_mode != Browsing) return;
    edtCode->clear();
    edtName->clear();
    edtDescription->clear();
    setMode(New);
    edtCode->setFocus();
}

void TFrmSecurityUnits::editClick()
{
    if (m_mode != Browsing || m_elementId <= 0) return;
    setMode(Edit);
    edtCode->setFocus();
}

// Saves the fields as a new element or over the selected one. When a check or the database
// refuses, the mode is left as it was, so the typed text stays open for correction, for instance
// after a duplicate code.
void TFrmSecurityUnits::okClick()
{
    if (m_mode == Browsing) return;
    // For a new element the id here is still that of the selected node; addElement ignores it and
    // takes a fresh one.
    ElementValues v{m_elementId, edtCode->text(), edtName->text(), edtDescription->text()};
    try {
        QTreeWidgetItem* selected = tree->currentItem();
        if (m_mode == New) {
            // With nothing selected the element goes under the root.
            if (!selected) selected = tree->topLevelItem(0);
            const int id = m_elements.addElement(systemId(), selectedId(), v);
            auto* item =
                new QTreeWidgetItem(selected, {ElementNode{id, v.code.toInt(), v.name}.title()});
            item->setData(0, Qt::UserRole, id);
            selected->setExpanded(true);
            // Must come before the selection moves: setCurrentItem runs nodeSelected, which
            // applies m_mode again and would otherwise keep the form in New.
            setMode(Browsing);
            tree->setCurrentItem(item);
        } else {
            m_elements.updateElement(v);
            selected->setText(0, ElementNode{v.id, v.code.toInt(), v.name}.title());
            setMode(Browsing);
            // The current node has not changed, so no signal fires; this call reloads the stored
            // values into the fields.
            nodeSelected();
        }
    } catch (...) {
        showFailure();
    }
}

// Drops the typed text by reading the selected element again. Browsing is set first so that the
// reload locks the fields.
void TFrmSecurityUnits::cancelClick()
{
    if (m_mode == Browsing) return;
    setMode(Browsing);
    nodeSelected();
}

void TFrmSecurityUnits::deleteClick()
{
    if (m_mode != Browsing || m_elementId <= 0) return;
    if (PersianRemovalDlg(QStringLiteral("آيا اين عنصر حذف شود؟"), MsgDlgType::Confirmation,
                          MsgDlgButton::Yes | MsgDlgButton::No) != ModalResult::Yes)
        return;
    try {
        if (m_elements.deleteElement(m_elementId) == AccessElements::DeleteResult::HasChildren) {
            ShowPersianMessage(QStringLiteral("در حال پياده سازي"));
            return;
        }
        // The root can't get here, since its m_elementId is 0. Once the node is gone, nodeSelected
        // loads whichever node is current now.
        delete tree->currentItem();
        nodeSelected();
    } catch (...) {
        showFailure();
    }
}

// Takes the OK key away from the close action of the surrounding MDI frame, as two actions on one
// key would make it ambiguous. This waits for the show because the constructor may run before the
// window has its frame. On a later show removeAll finds nothing and the shortcuts are left alone.
void TFrmSecurityUnits::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Ctrl+W is this window's OK; the frame's close keeps Ctrl+F4 alone.
    auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (frame && frame->systemMenu())
        for (QAction* act : frame->systemMenu()->actions()) {
            QList<QKeySequence> keys = act->shortcuts();
            if (keys.removeAll(actOk->shortcut()) > 0) act->setShortcuts(keys);
        }
}

} // namespace shell
