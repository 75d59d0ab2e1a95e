#pragma once

#include "letters/check_signs_hooks.h"

#include <QHash>
#include <QObject>
#include <functional>

class QAction;
class QMdiSubWindow;
class QMenu;
class QMetaObject;
class QToolBar;

namespace shell
{

class RibbonBar;
class SideGroupBar;
class Tadmin;
struct CommandDef;

// A form the main window opens: its exact class (a "one" command reuses an open window of
// exactly this class) and how to create it, its opening operation included. `reuse` runs on
// an open window that a "one" command shows again.
struct FormFactory {
    const QMetaObject* meta = nullptr;
    std::function<QWidget*(const CommandDef&, QWidget* parent)> create;
    std::function<void(QWidget*, const CommandDef&)> reuse;
};

// The main window's actions (mainActionList) and commands with the surfaces that offer them:
// the ribbon, the quick-access bar, the application menu, the main menu with the stored
// reports and the window list, and the side group bar. A command whose form is not registered
// stays disabled.
class MainActions : public QObject
{
    Q_OBJECT
public:
    explicit MainActions(Tadmin& w);
    ~MainActions() override;

    QAction* action(const QString& name) const;
    QList<QAction*> mainActionList() const;

    // Enables the commands that open forms of this class.
    void registerForm(const QString& className, FormFactory factory);
    // A handler of its own for a command, run after the command's steps; enables it.
    void setHandler(const QString& name, std::function<void()> handler);
    bool isAvailable(const CommandDef& c) const;

    // After the login: the ribbon and the side bar (built at the first call), the actions'
    // access, the admin-only page, the groups that hide for non-admins, and the report menu.
    void applySession();
    void ApplyActionAccess();
    void BuildReportMenu();
    // Reads the stored reports again into the reports menu (after the report management).
    void RebuildReportMenu();

    // The batch check's links back to the main window.
    letters::CheckSignsHooks checkSignsHooks();

    // Runs a command as its action's trigger does.
    void execute(const QString& name);

    // Null until the first applySession().
    RibbonBar* ribbon() const { return m_ribbon; }
    SideGroupBar* sideBar() const { return m_sideBar; }
    QMenu* sectionMenu(const QString& section) const { return m_sectionMenus.value(section); }
    QMenu* applicationMenu() const { return m_appMenu; }
    QMenu* windowMenu() const { return m_windowMenu; }
    // The open form of exactly this class (a child window or a window of its own), or null.
    QWidget* openFormOf(const QMetaObject& meta) const;
    // Shows a form a command opened: a dialog as a window of its own, anything else as a child
    // window in front, wholly inside the area (the one it has when it is open already).
    void showForm(QWidget* form, bool maximised);
    // The list chooser over the names; the chosen name, or empty when cancelled.
    QString chooseFromList(const QStringList& names);
    // The generic picker over the school years; the chosen year id, invalid when none.
    QVariant pickYear();

private:
    void createActions();
    void buildMenuBar();
    void buildSurfaces();
    void buildRibbon();
    void buildSideBar();
    void addMenuItems(const struct SurfaceSection& section, QMenu* menu);
    void addSideItems(const struct SurfaceSection& section, const QString& group);
    // A twin of a command on another surface: its own text, the command's state.
    QAction* mirror(QAction* target, const QString& text);
    QAction* menuAction(const CommandDef& c);
    QMenu* dropDownMenu(const QString& name, QWidget* parent);
    void updateSurfaces();
    void updateAvailability();
    void runCommand(const CommandDef& c);
    bool passGate(int result);
    void openForm(const CommandDef& c);
    void tile(bool stacked);
    void fillWindowMenu();

    Tadmin& w;
    QHash<QString, QAction*> m_actions;
    QList<QAction*> m_actionList;
    QHash<QString, FormFactory> m_factories;
    QHash<QString, std::function<void()>> m_handlers;
    RibbonBar* m_ribbon = nullptr;
    SideGroupBar* m_sideBar = nullptr;
    QHash<QString, QMenu*> m_sectionMenus;
    QHash<QString, QAction*> m_menuActions;
    QList<QMenu*> m_dropDownMenus;
    QList<QPair<QAction*, QMenu*>> m_dropDownButtons;
    QList<QPair<QWidget*, QMenu*>> m_sideDropDowns;
    QMenu* m_appMenu = nullptr;
    QMenu* m_windowMenu = nullptr;
    QMenu* m_reportsMenu = nullptr;
    QList<QAction*> m_windowEntries;
    bool m_reportMenuBuilt = false;
    // The reports menu's own entries start at this position, after its commands.
    int m_reportMenuStart = -1;
};

} // namespace shell
