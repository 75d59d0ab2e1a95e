/*
 * Browses the stored report templates in a dialog of a folder tree and a list, and opens them in
 * the viewer or the designer. Commands go through the template store inside run(), which turns its
 * errors into messages, and the tree or list is then read again from the database, so the widgets
 * hold no state of their own beyond ids and the selection. The tree's current folder decides what
 * the list holds, and m_itemsFocused decides whether rename, move and delete act on a template or
 * on a folder. The management window clones the session's connection and must open it before it
 * shows the explorer, which otherwise comes up empty. The stored-report viewer takes over a clone
 * of its own and lives until it is closed.
 */
#include "reports/report_explorer.h"

#include "core/data_set.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "reports/report_form_designer.h"
#include "reports/report_result_settings.h"
#include "reports/report_template_store.h"
#include "widgets/data_grid.h"
#include "widgets/persian_dialogs.h"
#include "widgets/window_fit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>

namespace reports
{

namespace
{

// Tree nodes and list rows keep their database id under this role. Real rows have ids above 0; a
// missing value also converts to 0, so 0 can be tested as "nothing stored here".
constexpr int kIdRole = Qt::UserRole;

QString uncategorisedCaption()
{
    return QStringLiteral("گزارشات بدون دسته بندي");
}

} // namespace

ReportExplorer::ReportExplorer(db::Connection* a, int masterReportId, QWidget* parent, int regionId,
                               bool mayManage, bool administrator)
    : QDialog(parent), a(a), m_master(masterReportId), m_regionId(regionId),
      m_administrator(administrator), m_mayManage(mayManage)
{
    setObjectName(QStringLiteral("frmReportExplorer"));
    setWindowTitle(QStringLiteral("گزارش ساز"));
    setLayoutDirection(Qt::RightToLeft);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(900, 600);

    auto* root = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    root->addLayout(bar);
    // Builds one toolbar button. Without a connection the button is disabled, since the slots use
    // the connection unchecked; with one, a button that manages also needs m_mayManage. "btnShow"
    // passes false for manages, so it stays usable for a user who may only look.
    const auto button = [&](const char* name, const QString& caption,
                            void (ReportExplorer::*slot)(), bool manages = true) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        b->setEnabled(this->a != nullptr && (m_mayManage || !manages));
        connect(b, &QPushButton::clicked, this, slot);
        bar->addWidget(b);
        return b;
    };
    button("btnNewFolder", QStringLiteral("پوشه جديد"), &ReportExplorer::newFolder);
    button("btnNewTemplate", QStringLiteral("گزارش جديد"), &ReportExplorer::newTemplate);
    button("btnDesign", QStringLiteral("طراحي"), &ReportExplorer::designCurrent);
    button("btnShow", QStringLiteral("نمايش"), &ReportExplorer::showCurrent, false);
    button("btnRename", QStringLiteral("تغيير نام"), &ReportExplorer::renameCurrent);
    button("btnMove", QStringLiteral("انتقال"), &ReportExplorer::moveCurrent);
    button("btnDelete", QStringLiteral("حذف"), &ReportExplorer::deleteCurrent);
    // With a master report the templates read that report, so the dictionary of tables and joins
    // has no part in them and its button is left out.
    if (!m_master)
        button("btnDictionary", QStringLiteral("فرهنگ داده ها"), &ReportExplorer::editDictionary);
    bar->addStretch(1);
    auto* exit =
        new QPushButton(m_master ? QStringLiteral("انتخاب و خروج") : QStringLiteral("خروج"), this);
    exit->setObjectName(QStringLiteral("btnExit"));
    exit->setAutoDefault(false);
    // This button confirms the current row as the choice, but only under a master report and only
    // when a row is current. Closing the window another way leaves m_chosen as creating or
    // designing a template last set it.
    connect(exit, &QPushButton::clicked, this, [this] {
        if (m_master && currentItem() > 0) m_chosen = currentItem();
        accept();
    });
    bar->addWidget(exit);

    auto* split = new QSplitter(Qt::Horizontal, this);
    root->addWidget(split, 1);
    m_tree = new QTreeWidget(split);
    m_tree->setObjectName(QStringLiteral("treFolders"));
    m_tree->setHeaderLabel(QStringLiteral("پوشه ها"));
    m_items = new QListWidget(split);
    m_items->setObjectName(QStringLiteral("lstTemplates"));
    split->addWidget(m_tree);
    split->addWidget(m_items);
    split->setStretchFactor(1, 1);
    // Another folder makes the folder the target of rename, move and delete until a row of the
    // list becomes current again.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] {
        m_itemsFocused = false;
        reloadItems();
    });
    connect(m_items, &QListWidget::currentRowChanged, this,
            [this](int row) { m_itemsFocused = row >= 0; });
    connect(m_items, &QListWidget::itemDoubleClicked, this,
            [this] { m_mayManage ? designCurrent() : showCurrent(); });

    // The slots are connected by now but nothing has been loaded: without a connection the tree
    // has no nodes, not even the uncategorised one.
    if (!a) return;
    reloadFolders();
}

// Runs a store call and shows its failure: a template error by its own text, a database error with
// its details. True means the action ran to its end, so callers reload or go on only then.
// Exceptions of other types pass through.
bool ReportExplorer::run(const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (const ReportLayoutError& e) {
        ShowPersianMessage(e.text());
    } catch (const db::DbError& e) {
        ShowMessageWithDetails(QStringLiteral("خطا در بروز رساني پايگاه داده"), e.text());
    }
    return false;
}

void ReportExplorer::reloadFolders()
{
    // Read before clear(), which drops the current node; afterwards the id would be 0 and the
    // selection could not be put back.
    const int keep = currentFolder();
    m_tree->clear();
    // Made outside run(), so this node is there even when the folders cannot be read, and
    // selectFolder() has something to fall back on.
    auto* none = new QTreeWidgetItem(m_tree, {uncategorisedCaption()});
    none->setData(0, kIdRole, 0);
    run([&] {
        const QList<StoredFolder> folders = loadStoredFolders(*a);
        QHash<int, QTreeWidgetItem*> made;
        // Each pass places the folders whose parent already has a node and leaves the rest for the
        // next. Read in the order 3 (under 2), 2 (under 1), 1 (top), the first pass places 1, the
        // second 2 and the third 3, so the order of the rows doesn't matter.
        QList<StoredFolder> pending = folders;
        // Parents first; a folder whose parent is missing hangs at the top.
        for (int pass = 0; pass < 64 && !pending.isEmpty(); ++pass) {
            QList<StoredFolder> later;
            for (const StoredFolder& f : pending) {
                QTreeWidgetItem* parent = made.value(f.parentId);
                const bool parentKnown =
                    f.parentId == 0 ||
                    std::any_of(folders.begin(), folders.end(),
                                [&](const StoredFolder& o) { return o.id == f.parentId; });
                // Only a folder whose parent exists but has no node yet waits. One that names
                // itself as its parent would wait for ever, so it goes to the top at once.
                if (!parent && parentKnown && f.parentId != 0 && f.parentId != f.id) {
                    later << f;
                    continue;
                }
                auto* item = parent ? new QTreeWidgetItem(parent, {f.name})
                                    : new QTreeWidgetItem(m_tree, {f.name});
                item->setData(0, kIdRole, f.id);
                made.insert(f.id, item);
            }
            // A pass that placed nothing means the rest wait on each other, such as 5 under 6 and
            // 6 under 5. They are hung flat at the top, where the user can still reach them and
            // move them.
            if (later.size() == pending.size()) {
                for (const StoredFolder& f : later) {
                    auto* item = new QTreeWidgetItem(m_tree, {f.name});
                    item->setData(0, kIdRole, f.id);
                    made.insert(f.id, item);
                }
                later.clear();
            }
            pending = later;
        }
    });
    m_tree->expandAll();
    selectFolder(keep);
}

// Fills the list for the current folder; id 0 asks for the templates without a folder. The rebuild
// drops the current row, so callers that need it back call selectItem() afterwards. If the read
// fails the list stays empty.
void ReportExplorer::reloadItems()
{
    m_items->clear();
    if (!a) return;
    run([&] {
        for (const StoredItem& i : loadStoredItems(*a, currentFolder())) {
            auto* item = new QListWidgetItem(i.name, m_items);
            item->setData(kIdRole, i.id);
        }
    });
}

// 0 stands both for the uncategorised node and for no current node. As a parent id it means the
// top level, so a folder made while that node is current lands at the top.
int ReportExplorer::currentFolder() const
{
    QTreeWidgetItem* item = m_tree->currentItem();
    return item ? item->data(0, kIdRole).toInt() : 0;
}

int ReportExplorer::currentItem() const
{
    QListWidgetItem* item = m_items->currentItem();
    return item ? item->data(kIdRole).toInt() : 0;
}

// Makes the folder current and loads its templates. An unknown id, for example of a folder just
// deleted, falls back to the first node, which is the uncategorised one.
void ReportExplorer::selectFolder(int folderId)
{
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->data(0, kIdRole).toInt() == folderId) {
            m_tree->setCurrentItem(*it);
            // The tree signals only a change of the current node. When the folder is current
            // already no signal comes, so the list is reloaded here as well.
            reloadItems();
            return;
        }
    if (m_tree->topLevelItemCount() > 0) m_tree->setCurrentItem(m_tree->topLevelItem(0));
    reloadItems();
}

// Leaves the current row as it is when the id is not in the list, so the folder holding the
// template has to be loaded first. Making a row current also sets m_itemsFocused through the
// list's signal.
void ReportExplorer::selectItem(int itemId)
{
    for (int i = 0; i < m_items->count(); ++i)
        if (m_items->item(i)->data(kIdRole).toInt() == itemId) m_items->setCurrentRow(i);
}

// Goes by what was selected last, not by the keyboard focus, which a click on a toolbar button can
// take away from the list.
bool ReportExplorer::itemsHaveFocus() const
{
    return m_itemsFocused && currentItem() > 0;
}

void ReportExplorer::newFolder()
{
    if (!m_mayManage) return;
    QString name;
    if (!PersianInputQuery(QStringLiteral("پوشه جديد"), QStringLiteral("نام پوشه:"), name)) return;
    // Filled inside the lambda, and used only when run() reports success. The new folder's parent
    // is the current one, so it is created before the tree is rebuilt.
    int id = 0;
    if (run([&] { id = createStoredFolder(*a, currentFolder(), name); })) {
        reloadFolders();
        selectFolder(id);
    }
}

void ReportExplorer::newTemplate()
{
    if (!m_mayManage) return;
    QString name;
    if (!PersianInputQuery(QStringLiteral("گزارش جديد"), QStringLiteral("نام گزارش:"), name))
        return;
    ReportLayout layout = emptyReportLayout(name.trimmed());
    // With a master report the template is tied to it from the start; without one this is 0 and
    // the data source is picked in the designer.
    layout.data.reportId = m_master;
    int id = 0;
    // The empty template is stored before the designer opens, so it stays in the folder even if
    // the designer is left without saving.
    if (!run([&] { id = createStoredItem(*a, currentFolder(), name, layout); })) return;
    m_chosen = id;
    // designCurrent() works on the current row, so the list must be reloaded and the new row
    // selected before it is called.
    reloadItems();
    selectItem(id);
    designCurrent();
}

void ReportExplorer::renameCurrent()
{
    if (!m_mayManage) return;
    const bool item = itemsHaveFocus();
    const int id = item ? currentItem() : currentFolder();
    // The uncategorised node has id 0 and no stored folder behind it, so it can't be renamed; move
    // and delete stop at the same test.
    if (id <= 0) return;
    QString name = item ? m_items->currentItem()->text() : m_tree->currentItem()->text(0);
    if (!PersianInputQuery(QStringLiteral("تغيير نام"), QStringLiteral("نام جديد:"), name)) return;
    if (!run([&] { item ? renameStoredItem(*a, id, name) : renameStoredFolder(*a, id, name); }))
        return;
    if (item) {
        reloadItems();
        selectItem(id);
    } else {
        // A rename keeps the folder's id, so the reload finds the same folder again by itself.
        reloadFolders();
    }
}

// Offers the nodes of the tree as targets, read from the widget and not from the database. 0 is a
// real answer, the top level or no folder, which is why cancelling returns -1.
int ReportExplorer::askFolder(const QString& caption, int exceptSubtreeOf)
{
    QDialog d(this);
    d.setObjectName(QStringLiteral("dlgChooseFolder"));
    d.setWindowTitle(caption);
    d.setLayoutDirection(Qt::RightToLeft);
    auto* box = new QVBoxLayout(&d);
    box->addWidget(new QLabel(QStringLiteral("پوشه مقصد:"), &d));
    auto* combo = new QComboBox(&d);
    combo->setObjectName(QStringLiteral("cmbFolder"));
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        bool inside = false;
        // Walks from the node up to its root and skips it when the excluded folder is on the way.
        // Moving folder 4 that holds folder 7 hides both, since a folder put inside its own
        // subtree would be cut off from the top. With 0, as for a template, nothing is skipped.
        for (QTreeWidgetItem* p = *it; p && exceptSubtreeOf > 0; p = p->parent())
            if (p->data(0, kIdRole).toInt() == exceptSubtreeOf) inside = true;
        if (inside) continue;
        QString path = (*it)->text(0);
        // Builds the full path by putting each parent in front, so C under B under A reads "A / B
        // / C" and folders of the same name can be told apart.
        for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
            path = p->text(0) + QStringLiteral(" / ") + path;
        combo->addItem(path, (*it)->data(0, kIdRole));
    }
    box->addWidget(combo);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("تاييد"), &d);
    ok->setObjectName(QStringLiteral("btnOk"));
    auto* cancel = new QPushButton(QStringLiteral("انصراف"), &d);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    box->addLayout(buttons);
    connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
    if (d.exec() != QDialog::Accepted || combo->currentIndex() < 0) return -1;
    return combo->currentData().toInt();
}

void ReportExplorer::moveCurrent()
{
    if (!m_mayManage) return;
    const bool item = itemsHaveFocus();
    const int id = item ? currentItem() : currentFolder();
    if (id <= 0) return;
    const int target = askFolder(QStringLiteral("انتقال"), item ? 0 : id);
    if (target < 0) return;
    if (!run([&] { item ? moveStoredItem(*a, id, target) : moveStoredFolder(*a, id, target); }))
        return;
    // The choice between template and folder was taken before this reload, which clears the row it
    // came from. A template is followed into its target folder, whose list must be loaded before
    // the row can be selected; a moved folder is selected itself.
    reloadFolders();
    selectFolder(item ? target : id);
    if (item) selectItem(id);
}

void ReportExplorer::deleteCurrent()
{
    if (!m_mayManage) return;
    const bool item = itemsHaveFocus();
    const int id = item ? currentItem() : currentFolder();
    if (id <= 0) return;
    const QString question =
        item ? QStringLiteral("آيا از حذف گزارش \"%1\" اطمينان داريد؟")
                   .arg(m_items->currentItem()->text())
             : QStringLiteral("پوشه \"%1\" با همه پوشه ها و گزارشهاي داخل آن حذف شود؟")
                   .arg(m_tree->currentItem()->text(0));
    if (PersianRemovalDlg(question, MsgDlgType::Confirmation,
                          MsgDlgButton::Yes | MsgDlgButton::No) != ModalResult::Yes)
        return;
    if (!run([&] { item ? deleteStoredItem(*a, id) : deleteStoredFolder(*a, id); })) return;
    if (item) {
        // The explorer's caller receives m_chosen, so the id of the template just deleted is
        // dropped.
        if (m_chosen == id) m_chosen = 0;
        reloadItems();
    } else {
        // The deleted folder is still the id to keep here, but it is no longer found, so the
        // uncategorised node becomes current.
        reloadFolders();
    }
}

void ReportExplorer::designCurrent()
{
    if (!m_mayManage) return;
    const int id = currentItem();
    if (id <= 0) return;
    ReportLayout layout;
    if (!run([&] { layout = loadStoredTemplate(*a, id); })) return;
    // Under a master report the stored data source is replaced by that report, with no tables and
    // no statement, whatever the template read before.
    if (m_master) layout.data = LayoutData{m_master, {}, {}};
    m_chosen = m_master ? id : m_chosen;
    // The hook is called at once on the local layout. Its result is not needed, because the
    // designer's saver writes to the database itself. Typing a statement is allowed only without a
    // master report.
    storedTemplateDesigner(*a, id, !m_master, this, m_regionId, m_administrator)(layout);
}

void ReportExplorer::showCurrent()
{
    const int id = currentItem();
    if (id <= 0) return;
    ReportLayout layout;
    if (!run([&] { layout = loadStoredTemplate(*a, id); })) return;
    // This command has no check of m_mayManage: a user without that right still sees the report,
    // but the viewer gets an empty design hook.
    ReportViewer::showModal(
        this, *a, layout,
        m_mayManage ? storedTemplateDesigner(*a, id, !m_master, this, m_regionId, m_administrator)
                    : ReportViewer::DesignHook(),
        m_regionId, m_administrator);
}

void ReportExplorer::editDictionary()
{
    if (!m_mayManage) return;
    QDialog d(this);
    d.setObjectName(QStringLiteral("dlgReportDictionary"));
    d.setWindowTitle(QStringLiteral("فرهنگ داده هاي گزارش"));
    d.setLayoutDirection(Qt::RightToLeft);
    d.resize(820, 520);
    auto* box = new QVBoxLayout(&d);
    auto* tabs = new QTabWidget(&d);
    box->addWidget(tabs);
    struct Page {
        const char* table;
        int tag;
        const char16_t* caption;
    };
    const Page pages[] = {{"rb_table_personneli", 1360, u"جداول"},
                          {"rb_field", 1361, u"فيلدها"},
                          {"rb_join", 1362, u"ارتباطها"}};
    for (const Page& p : pages) {
        auto* set = new DataSet(*a, &d);
        set->setObjectName(QLatin1String(p.table));
        auto* grid = new DataGrid(tabs);
        grid->setObjectName(QStringLiteral("grd_") + QLatin1String(p.table));
        // Each table opens in a run() of its own, so one that fails shows its message and leaves
        // an empty grid while the other pages still load.
        run([&] {
            set->setTable(QLatin1String(p.table), p.tag);
            set->open();
            grid->setDataSet(set);
        });
        tabs->addTab(grid, QString::fromUtf16(p.caption));
    }
    auto* close = new QPushButton(QStringLiteral("خروج"), &d);
    close->setObjectName(QStringLiteral("btnExit"));
    box->addWidget(close, 0, Qt::AlignLeft);
    connect(close, &QPushButton::clicked, &d, &QDialog::accept);
    d.exec();
}

// The hook keeps a reference to the connection and the bare parent pointer, so both must outlive
// it. The layout is passed in and out: the hook returns true when it has put the designer's layout
// into it.
ReportViewer::DesignHook storedTemplateDesigner(db::Connection& a, int itemId, bool sqlEditable,
                                                QWidget* parent, int regionId, bool administrator)
{
    return [&a, itemId, sqlEditable, parent, regionId, administrator](ReportLayout& layout) {
        TFrmRPGFormDesigner designer(
            a, layout,
            [&a, itemId](const ReportLayout& saved, QString* error) {
                try {
                    saveStoredTemplate(a, itemId, saved);
                    return true;
                } catch (const ReportLayoutError& e) {
                    *error = e.text();
                } catch (const db::DbError& e) {
                    *error = QStringLiteral("طرح گزارش ذخيره نشد: ") + e.text();
                }
                return false;
            },
            sqlEditable, parent);
        designer.setTypedReader(regionId, administrator);
        designer.setWindowState(Qt::WindowMaximized);
        designer.exec();
        const bool changed = designer.layout() != layout && !designer.isModified();
        if (changed) layout = designer.layout();
        return changed;
    };
}

TReportDesignerFrm::TReportDesignerFrm(db::Connection& session) : m_session(session) {}

// Defined here because the header only forward-declares db::Connection, and the unique_ptr needs
// the complete type to delete it.
TReportDesignerFrm::~TReportDesignerFrm() = default;

// Clones the session's connection once; later calls reuse it. The count is a probe that makes an
// unreadable dictionary fail here with one message. On failure the clone is dropped, so
// connection() is null and the next call tries again.
bool TReportDesignerFrm::OpenReportDictionary()
{
    if (m_a) return true;
    try {
        m_a = m_session.clone();
        m_a->query(QStringLiteral("SELECT COUNT(*) FROM rb_table_personneli"));
        return true;
    } catch (const std::exception&) {
        m_a.reset();
        ShowPersianMessage(QStringLiteral("پايگاه داده باز نشد لطفا تنظيمات آن را بررسي کنيد"));
        return false;
    }
}

int TReportDesignerFrm::showExplorer(QWidget* parent, int masterReportId, int regionId,
                                     bool mayManage, bool administrator)
{
    // Without a successful OpenReportDictionary() before this the pointer is null and the explorer
    // opens empty with its commands disabled.
    ReportExplorer explorer(m_a.get(), masterReportId, parent, regionId, mayManage, administrator);
    foundation::maximiseOnScreen(&explorer);
    explorer.exec();
    return explorer.chosenItem();
}

ReportViewer* TReportShowFrm::ShowStoredReport(QWidget* parent, db::Connection& session,
                                               const QString& caption, int regionId, bool mayDesign,
                                               bool administrator)
{
    const QString name = storedNameOfCaption(caption);
    std::unique_ptr<db::Connection> own;
    ReportLayout layout;
    int id = 0;
    try {
        own = session.clone();
        id = findStoredItem(*own, name);
        // A missing template is thrown as a layout error so that it shares the message and the
        // nullptr return of an unreadable one.
        if (id <= 0)
            throw ReportLayoutError(
                QStringLiteral("گزارش \"%1\" در گزارشهاي ذخيره شده نيست").arg(name));
        layout = loadStoredTemplate(*own, id);
    } catch (const ReportLayoutError& e) {
        ShowPersianMessage(e.text());
        return nullptr;
    } catch (const db::DbError& e) {
        ShowMessageWithDetails(QStringLiteral("پايگاه داده باز نشد لطفا تنظيمات آن را بررسي کنيد"),
                               e.text());
        return nullptr;
    }
    if (layout.title.isEmpty()) layout.title = name;
    // Taken before the move below, which leaves own null; the design hook still needs the
    // connection, which the viewer then keeps. The hook is set only after the viewer exists,
    // because the designer takes it as its parent.
    db::Connection& c = *own;
    auto* viewer = new ReportViewer(c, layout, {}, parent, regionId, administrator);
    viewer->adoptConnection(std::move(own));
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    // The designer from the viewer types no statement; it changes the template every region
    // reads, so it is the report management's.
    if (mayDesign)
        viewer->setDesignHook(
            storedTemplateDesigner(c, id, false, viewer, regionId, administrator));
    foundation::maximiseOnScreen(viewer);
    viewer->show();
    return viewer;
}

} // namespace reports
