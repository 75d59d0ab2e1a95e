#pragma once

#include "reports/report_viewer.h"

#include <QDialog>
#include <memory>

class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace db
{
class Connection;
}

namespace reports
{

// The explorer of the stored templates ("گزارش ساز"): the folder tree and the templates of the
// chosen folder; new, rename, move and delete of both, design, show, and the dictionary editor.
// Every change is written at once. With a master report (the report list's "تعريف فرم") new
// templates read that report and no statement may be typed.
class ReportExplorer : public QDialog
{
    Q_OBJECT
public:
    // `a` may be closed: the explorer then shows empty. Without `mayManage` (the report
    // management unit) the templates every region shares are shown and chosen, never made,
    // designed, renamed, moved or deleted; `regionId` other than 0 keeps what is shown to it;
    // a typed statement runs as typed for the administrator alone.
    ReportExplorer(db::Connection* a, int masterReportId = 0, QWidget* parent = nullptr,
                   int regionId = 0, bool mayManage = true, bool administrator = false);

    QTreeWidget* folders() const { return m_tree; }
    QListWidget* items() const { return m_items; }
    int currentFolder() const;
    int currentItem() const;
    // The template the user chose or created last; 0 when none.
    int chosenItem() const { return m_chosen; }
    void selectFolder(int folderId);
    void selectItem(int itemId);

    void newFolder();
    void renameCurrent();
    void moveCurrent();
    void deleteCurrent();
    void newTemplate();
    void designCurrent();
    void showCurrent();
    void editDictionary();

private:
    void reloadFolders();
    void reloadItems();
    bool run(const std::function<void()>& action);
    bool itemsHaveFocus() const;
    // Asks for a folder; -1 after cancel.
    int askFolder(const QString& caption, int exceptSubtreeOf);

    db::Connection* a;
    int m_master = 0;
    int m_regionId = 0;
    bool m_administrator = false;
    bool m_mayManage = true;
    int m_chosen = 0;
    QTreeWidget* m_tree = nullptr;
    QListWidget* m_items = nullptr;
    bool m_itemsFocused = false;
};

// The report management window: a connection of its own and the explorer.
class TReportDesignerFrm
{
public:
    explicit TReportDesignerFrm(db::Connection& session);
    ~TReportDesignerFrm();
    // Opens the own connection; false after "پايگاه داده باز نشد ..." was shown.
    bool OpenReportDictionary();
    // Shows the explorer modally; the template chosen or created last (0: none).
    int showExplorer(QWidget* parent, int masterReportId = 0, int regionId = 0,
                     bool mayManage = true, bool administrator = false);
    db::Connection* connection() const { return m_a.get(); }

private:
    db::Connection& m_session;
    std::unique_ptr<db::Connection> m_a;
};

// The stored-report viewer ("نمايش گزارش") on a connection of its own.
class TReportShowFrm
{
public:
    // Loads the template named by the menu caption ("&" removed) and shows the viewer, not
    // modally, maximised at page width; returns it, or nullptr after a message.
    // `regionId` other than 0 keeps the rows to it; without `mayDesign` the viewer has no
    // designer.
    static ReportViewer* ShowStoredReport(QWidget* parent, db::Connection& session,
                                          const QString& caption, int regionId = 0,
                                          bool mayDesign = true, bool administrator = false);
};

// The design hook of a stored template: the designer, saving into rb_item.
ReportViewer::DesignHook storedTemplateDesigner(db::Connection& a, int itemId, bool sqlEditable,
                                                QWidget* parent, int regionId = 0,
                                                bool administrator = false);

} // namespace reports
