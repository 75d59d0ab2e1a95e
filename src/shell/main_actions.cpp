/*
 * Turns the command table into actions, places them on the menu bar, the ribbon and the side bar,
 * and runs them. The constructor only creates the actions; applySession builds the surfaces after
 * the login and decides what the user sees. A triggered action goes through execute, which turns
 * exceptions into message boxes, to runCommand, which passes the guards in a fixed order and ends
 * in a handler, a built-in step or openForm. Whether a command has something to run sets its
 * enabled state, and the user's access sets its visibility; updateSurfaces carries both on to the
 * drop-downs. Windows opened on the way are marked with the units they write under.
 */
#include "shell/main_actions.h"

#include "core/abort.h"
#include "core/access.h"
#include "core/session.h"
#include "core/session_guard.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/error_text.h"
#include "letters/check_signs_open.h"
#include "letters/open_letter_form.h"
#include "platform/user_settings.h"
#include "reports/report_explorer.h"
#include "reports/report_region.h"
#include "shell/main_action_logic.h"
#include "shell/main_commands.h"
#include "shell/main_window.h"
#include "shell/ribbon_bar.h"
#include "shell/security_defaults.h"
#include "shell/session_start.h"
#include "shell/side_group_bar.h"
#include "shell/small_forms.h"
#include "widgets/base_form.h"
#include "widgets/child_window.h"
#include "widgets/form_lock.h"
#include "widgets/persian_dialogs.h"
#include "widgets/window_fit.h"

#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <memory>
#include <optional>

namespace shell
{

namespace
{
// Values of the per-user settings: the ribbon and the side bar folded by the user.
const QString kRibbonFolded = QStringLiteral("RibbonFolded");
const QString kSideBarFolded = QStringLiteral("SideBarFolded");

QString unavailableHint()
{
    return QStringLiteral("اين بخش در اين نسخه در دسترس نيست");
}

// Ribbon buttons take two lines when their caption is long.
QString ribbonText(const QString& caption)
{
    const QString text = caption.trimmed();
    if (text.size() <= 18) return text;
    // The break goes to the space nearest the middle, the earlier one on a tie. In a caption of 20
    // characters with spaces at 4 and 12 the middle is 10, so it breaks at 12 into lines of 12 and
    // 7 characters.
    const int middle = int(text.size()) / 2;
    int best = -1;
    for (int i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char(' ') && (best < 0 || qAbs(i - middle) < qAbs(best - middle)))
            best = i;
    // A single long word has no place to break and stays on one line.
    if (best < 0) return text;
    return text.left(best) + QLatin1Char('\n') + text.mid(best + 1);
}

// An action that is enabled but hidden does not count, since the user cannot reach it in the menu.
bool anyEnabled(const QList<QAction*>& actions)
{
    for (const QAction* a : actions)
        if (a->isVisible() && a->isEnabled() && !a->isSeparator()) return true;
    return false;
}
} // namespace

// The window is the QObject parent, so it owns this object and the reference w stays valid for as
// long as the object lives.
MainActions::MainActions(Tadmin& window) : QObject(&window), w(window)
{
    setObjectName(QStringLiteral("mainActionList"));
    createActions();
    // The forms come from the subsystems' command files (Tadmin::actions). The menus, the
    // ribbon and the side bar wait for the login (applySession): the login window needs none
    // of them.
    updateAvailability();
}

MainActions::~MainActions() = default;

void MainActions::createActions()
{
    for (const CommandDef& c : mainCommands()) {
        auto* act = new QAction(c.text(), &w);
        // The object name is the key that leads back to the command: execute and ApplyActionAccess
        // look up the definition by it, and mirrors copy it.
        act->setObjectName(QString::fromLatin1(c.name));
        act->setData(c.tag);
        foundation::setUnitTag(act, c.tag);
        if (c.shortcut) {
            act->setShortcut(QKeySequence(QString::fromLatin1(c.shortcut)));
            act->setShortcutContext(Qt::WindowShortcut);
        }
        if (c.hint) act->setToolTip(QString::fromUtf16(c.hint));
        // Nothing shows before the login has decided the user's access.
        if (c.secured) {
            act->setVisible(false);
            m_actionList << act;
        }
        // Belonging to the window lets a shortcut work without a menu or button that holds the
        // action.
        w.addAction(act);
        const QString name = act->objectName();
        // The name is captured by value because the slot runs long after this loop has ended.
        connect(act, &QAction::triggered, this, [this, name] { execute(name); });
        m_actions.insert(name, act);
    }
}

// A cancelled choice returns an empty string, so an empty name in the list could not be told apart
// from it.
QString MainActions::chooseFromList(const QStringList& names)
{
    TSelectFrm* chooser = w.listChooser();
    chooser->List->clear();
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(name, chooser->List);
        item->setData(Qt::UserRole, name);
    }
    // Reset before each run, so that an answer from an earlier use cannot count when the dialog is
    // closed without a choice.
    chooser->Accepted = false;
    chooser->exec();
    return chooser->Accepted ? chooser->selectedObject().toString() : QString();
}

// The list shows the year's name, but the item's id is returned. A cancelled choice gives an
// invalid QVariant.
QVariant MainActions::pickYear()
{
    TSelectFrm* chooser = w.listChooser();
    chooser->List->clear();
    const db::Rows years =
        w.a.query(QStringLiteral("SELECT id, name FROM al_education_years ORDER BY id"));
    for (int i = 0; i < years.size(); ++i) {
        auto* item = new QListWidgetItem(years[i].text(QStringLiteral("name")), chooser->List);
        item->setData(Qt::UserRole, years[i][QStringLiteral("id")]);
    }
    chooser->Accepted = false;
    chooser->exec();
    return chooser->Accepted ? chooser->selectedObject() : QVariant();
}

QAction* MainActions::action(const QString& name) const
{
    return m_actions.value(name);
}

QList<QAction*> MainActions::mainActionList() const
{
    return m_actionList;
}

// The functions keep a pointer to this object and use its window, so the hooks must not be called
// after it is gone.
letters::CheckSignsHooks MainActions::checkSignsHooks()
{
    letters::CheckSignsHooks hooks;
    hooks.ensureYearUnchanged = [this] { return w.EnsureYearUnchanged(); };
    hooks.trayNotice = [this](const QString& title, const QString& text) {
        w.ShowTrayBalloon(title, text);
    };
    hooks.openLetters = [this](const QVariant& personCode, int) {
        return letters::openLettersOfPerson(
            w.mdiArea(), w.a, w.s,
            [this](int unit) { return foundation::HasAccess(w.a, w.s, unit); }, personCode);
    };
    hooks.mdiArea = w.mdiArea();
    return hooks;
}

// A second factory under the same class name replaces the first. Availability is worked out again
// at once, because commands that open this form may now be enabled.
void MainActions::registerForm(const QString& className, FormFactory factory)
{
    m_factories.insert(className, std::move(factory));
    updateAvailability();
}

// A handler takes precedence over the command's built-in step and its form, as runCommand looks
// for it first.
void MainActions::setHandler(const QString& name, std::function<void()> handler)
{
    m_handlers.insert(name, std::move(handler));
    updateAvailability();
}

// A command can run if it has a handler, a built-in step, or a form whose factory is registered.
// Until one of these holds, its action stays disabled and runCommand turns it away.
bool MainActions::isAvailable(const CommandDef& c) const
{
    if (m_handlers.contains(QString::fromLatin1(c.name))) return true;
    if (c.builtin != Builtin::None) return true;
    return c.form && c.open != OpenKind::None && m_factories.contains(QString::fromLatin1(c.form));
}

// Needs createActions to have run, since each command's action is used without a test. It may run
// before the login: the drop-down lists are still empty then and the ribbon is absent.
void MainActions::updateAvailability()
{
    for (const CommandDef& c : mainCommands()) {
        QAction* act = m_actions.value(QString::fromLatin1(c.name));
        const bool available = isAvailable(c);
        act->setEnabled(available);
        const QString hint = c.hint ? QString::fromUtf16(c.hint) : QString();
        act->setToolTip(available ? hint : unavailableHint());
        act->setStatusTip(available ? QString() : unavailableHint());
    }
    updateSurfaces();
}

// Makes a second action with its own caption for the same command. Visibility, enabled state and
// tips follow the target through its changed signal, and a click is passed on to the target. The
// caption is not copied later, so a new text on the target does not reach the mirror.
QAction* MainActions::mirror(QAction* target, const QString& text)
{
    auto* proxy = new QAction(text, this);
    proxy->setObjectName(target->objectName());
    const auto sync = [proxy, target] {
        proxy->setVisible(target->isVisible());
        proxy->setEnabled(target->isEnabled());
        proxy->setToolTip(target->toolTip());
        proxy->setStatusTip(target->statusTip());
    };
    sync();
    connect(target, &QAction::changed, proxy, sync);
    connect(proxy, &QAction::triggered, target, &QAction::trigger);
    return proxy;
}

// A command without a separate menu caption uses its own action. Otherwise one mirror is made on
// first use and kept, so that all menus share it.
QAction* MainActions::menuAction(const CommandDef& c)
{
    QAction* act = m_actions.value(QString::fromLatin1(c.name));
    if (!c.menuCaption) return act;
    const QString name = QString::fromLatin1(c.name);
    if (!m_menuActions.contains(name)) m_menuActions.insert(name, mirror(act, c.menuText()));
    return m_menuActions.value(name);
}

// Each call builds a new menu, because the menu bar, the ribbon and the side bar hold their own
// copies. The list of menus lets updateSurfaces reach them all. The name and its commands must be
// in the tables, as the lookups are used without a test.
QMenu* MainActions::dropDownMenu(const QString& name, QWidget* parent)
{
    const DropDownDef* d = findDropDown(name);
    auto* menu = new QMenu(QString::fromUtf16(d->caption), parent);
    menu->setLayoutDirection(Qt::RightToLeft);
    menu->setToolTipsVisible(true);
    for (const char* command : d->commands)
        menu->addAction(menuAction(*findCommand(QString::fromLatin1(command))));
    m_dropDownMenus << menu;
    return menu;
}

void MainActions::addMenuItems(const SurfaceSection& section, QMenu* menu)
{
    bool first = true;
    for (const SurfaceItem& item : section.items) {
        // Skipped items leave first untouched, so a separator cannot end up at the top because of
        // an entry that is not shown here.
        if (item.flags & (RibbonOnly | MenuHidden)) continue;
        const QString name = QString::fromLatin1(item.name);
        // A toolbar heading has no place in a menu; it only marks where a new block begins.
        if (item.kind == SurfaceItem::ToolBar) {
            if (!first) menu->addSeparator();
        } else if (item.kind == SurfaceItem::Command) {
            menu->addAction(menuAction(*findCommand(name)));
        } else {
            menu->addMenu(dropDownMenu(name, menu));
        }
        first = false;
    }
}

// Follows the same walk as addMenuItems. The button of a drop-down is kept beside its menu,
// because hiding the menu's own action would not hide the button.
void MainActions::addSideItems(const SurfaceSection& section, const QString& group)
{
    bool first = true;
    for (const SurfaceItem& item : section.items) {
        if (item.flags & (RibbonOnly | MenuHidden | SideBarHidden)) continue;
        const QString name = QString::fromLatin1(item.name);
        if (item.kind == SurfaceItem::ToolBar) {
            if (!first) m_sideBar->addSeparator(group);
        } else if (item.kind == SurfaceItem::Command) {
            m_sideBar->addAction(group, menuAction(*findCommand(name)));
        } else {
            QMenu* menu = dropDownMenu(name, m_sideBar);
            m_sideDropDowns.append(
                {m_sideBar->addDropDown(group, QString::fromUtf16(findDropDown(name)->caption),
                                        menu),
                 menu});
        }
        first = false;
    }
}

void MainActions::buildMenuBar()
{
    QMenuBar* bar = w.menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* file = bar->addMenu(QStringLiteral("فايل"));
    file->addAction(m_actions.value(QStringLiteral("cmdExit")));
    for (const SurfaceSection& section : surfaceSections()) {
        if (!section.menu) continue;
        QMenu* menu = bar->addMenu(QString::fromUtf16(section.menu));
        menu->setToolTipsVisible(true);
        addMenuItems(section, menu);
        m_sectionMenus.insert(QString::fromLatin1(section.name), menu);
    }
    // Without a section of that name this is null, which BuildReportMenu and RebuildReportMenu
    // both check.
    m_reportsMenu = m_sectionMenus.value(QStringLiteral("reports"));
    m_windowMenu = bar->addMenu(QStringLiteral("پنجره"));
    // The open windows change all the time, so their entries are made anew whenever the menu
    // opens.
    connect(m_windowMenu, &QMenu::aboutToShow, this, &MainActions::fillWindowMenu);
    for (const char* name : windowCommands())
        m_windowMenu->addAction(menuAction(*findCommand(QString::fromLatin1(name))));
    QMenu* help = bar->addMenu(QStringLiteral("راهنمايي"));
    for (const char* name : helpCommands())
        help->addAction(menuAction(*findCommand(QString::fromLatin1(name))));
}

void MainActions::buildRibbon()
{
    m_ribbon = new RibbonBar(&w);
    m_ribbon->caption()->setText(ribbonCaption());
    for (const SurfaceSection& section : surfaceSections()) {
        if (!section.page) continue;
        const int page = m_ribbon->addPage(QString::fromUtf16(section.page));
        // Commands and drop-downs are added to the last group begun, without a test for null. The
        // first item shown on a page must therefore be a toolbar entry.
        QToolBar* group = nullptr;
        for (const SurfaceItem& item : section.items) {
            if (item.flags & (MenuOnly | RibbonHidden)) continue;
            if (item.kind == SurfaceItem::ToolBar) {
                group = m_ribbon->addGroup(page, QString::fromUtf16(item.text));
            } else if (item.kind == SurfaceItem::Command) {
                const CommandDef* c = findCommand(QString::fromLatin1(item.name));
                const QString text = item.text ? QString::fromUtf16(item.text) : c->text();
                // A mirror carries the caption with its line break, so that the menus using the
                // original action keep theirs on one line.
                group->addAction(
                    mirror(m_actions.value(QString::fromLatin1(c->name)), ribbonText(text)));
            } else {
                const DropDownDef* d = findDropDown(QString::fromLatin1(item.name));
                QMenu* menu = dropDownMenu(QString::fromLatin1(item.name), group);
                m_dropDownButtons.append(
                    {m_ribbon->addDropDown(group, QString::fromUtf16(d->caption), menu), menu});
            }
        }
    }
    for (const char* name : quickAccessCommands())
        m_ribbon->quickAccessBar()->addAction(m_actions.value(QString::fromLatin1(name)));

    m_appMenu = new QMenu(m_ribbon);
    m_appMenu->setLayoutDirection(Qt::RightToLeft);
    QMenu* windows = m_appMenu->addMenu(QStringLiteral("پنجره"));
    for (const char* name : windowCommands())
        windows->addAction(m_actions.value(QString::fromLatin1(name)));
    for (const char* name : applicationMenuCommands()) {
        // A null name in the table stands for a separator.
        if (name)
            m_appMenu->addAction(m_actions.value(QString::fromLatin1(name)));
        else
            m_appMenu->addSeparator();
    }
    m_ribbon->applicationButton()->setMenu(m_appMenu);
    m_ribbon->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_ribbon, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_appMenu->popup(m_ribbon->mapToGlobal(at)); });
    m_ribbon->setCurrentPage(ribbonStartPage());
    // The saved state is restored before the signal is connected, so that restoring it does not
    // write the setting again.
    m_ribbon->setFolded(w.userSettings().readString(kRibbonFolded) == QLatin1String("1"));
    connect(m_ribbon, &RibbonBar::foldedChanged, this, [this](bool folded) {
        w.userSettings().writeString(kRibbonFolded,
                                     folded ? QStringLiteral("1") : QStringLiteral("0"));
    });

    auto* host = new QToolBar(&w);
    host->setObjectName(QStringLiteral("ribbonHost"));
    host->setMovable(false);
    host->setFloatable(false);
    // The main window's context menu lists its toolbars; with this entry disabled the ribbon
    // cannot be switched off there.
    host->toggleViewAction()->setEnabled(false);
    host->setContentsMargins(0, 0, 0, 0);
    host->layout()->setContentsMargins(0, 0, 0, 0);
    host->setStyleSheet(QStringLiteral("QToolBar#ribbonHost { padding: 0px; border: none; }"));
    host->addWidget(m_ribbon);
    w.addToolBar(Qt::TopToolBarArea, host);
}

void MainActions::buildSideBar()
{
    m_sideBar = new SideGroupBar;
    for (const SurfaceSection& section : surfaceSections()) {
        if (!section.sideGroup) continue;
        const QString title = QString::fromUtf16(section.sideGroup);
        m_sideBar->addGroup(title);
        addSideItems(section, title);
        // Such a group starts hidden. applySession changes this only for sections that are for the
        // administrator or hide when empty.
        if (section.sideGroupHidden) m_sideBar->setGroupVisible(title, false);
    }
    m_sideBar->openGroup(QStringLiteral("ابلاغ"));
    auto* dock = new SideBarDock(m_sideBar, &w);
    // As with the ribbon, the state is set before the signal is connected, so that loading it does
    // not save it.
    dock->setFolded(w.userSettings().readString(kSideBarFolded) == QLatin1String("1"));
    connect(dock, &SideBarDock::foldedChanged, this, [this](bool folded) {
        w.userSettings().writeString(kSideBarFolded,
                                     folded ? QStringLiteral("1") : QStringLiteral("0"));
    });
    w.addDockWidget(Qt::RightDockWidgetArea, dock);
}

void MainActions::updateSurfaces()
{
    // A drop-down shows while one of its entries does, and opens while one of them works.
    for (QMenu* menu : std::as_const(m_dropDownMenus)) {
        // Separators and captions aside, the entries decide: the menu's own action is what shows
        // it inside a parent menu.
        menu->menuAction()->setVisible(anyVisible(menu->actions()));
        menu->menuAction()->setEnabled(anyEnabled(menu->actions()));
    }
    // Ribbon buttons are widgets of their own and do not follow the menu's action, so they are set
    // separately.
    for (const auto& [button, menu] : std::as_const(m_dropDownButtons)) {
        button->setVisible(anyVisible(menu->actions()));
        button->setEnabled(anyEnabled(menu->actions()));
    }
    for (const auto& [button, menu] : std::as_const(m_sideDropDowns)) {
        button->setVisible(anyVisible(menu->actions()));
        button->setEnabled(anyEnabled(menu->actions()));
    }
    if (m_ribbon) m_ribbon->updateVisibility();
}

void MainActions::buildSurfaces()
{
    // The ribbon doubles as the sign that everything is built, so another login in the same window
    // does not add the bars a second time.
    if (m_ribbon) return;
    // Painting is held back until all three surfaces stand, so the user does not see them appear
    // piece by piece.
    w.setUpdatesEnabled(false);
    buildMenuBar();
    buildRibbon();
    buildSideBar();
    w.setUpdatesEnabled(true);
}

// Only secured commands are touched. Mirrors follow through the changed signal, so the drop-downs
// must be updated after the loop, when their entries have their final visibility.
void MainActions::ApplyActionAccess()
{
    for (QAction* act : std::as_const(m_actionList))
        act->setVisible(commandVisible(w.a, w.s, *findCommand(act->objectName())));
    updateSurfaces();
}

namespace
{
// While it lives, each window shown that names no unit of its own writes under the units
// `unitsFor` gives it (none: it stays as it is).
class StampShownWindows : public QObject
{
public:
    using UnitsFor = std::function<std::optional<foundation::WriteUnits>(QWidget*)>;
    StampShownWindows(UnitsFor unitsFor, QObject* parent = nullptr)
        : QObject(parent), m_unitsFor(std::move(unitsFor))
    {
        // A filter on the application sees the events of all its objects. Qt removes it when this
        // object is destroyed, which ends the stamping.
        QCoreApplication::instance()->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            // Only top-level windows count, not the controls shown inside them, and units a window
            // already has are left alone.
            if (widget->isWindow() && !foundation::writeUnitsOf(widget))
                if (const std::optional<foundation::WriteUnits> units = m_unitsFor(widget))
                    foundation::setWriteUnits(widget, *units);
        }
        // The event is only observed, so it goes on to the window as usual.
        return false;
    }

private:
    UnitsFor m_unitsFor;
};
} // namespace

// Can run again for a later login: the surfaces, the dialog filter and the report menu are made
// once, while access and group visibility are worked out each time.
void MainActions::applySession()
{
    // From here on the session's connection, and every clone of it, carries the region rule.
    foundation::applyRegionRule(w.a, w.s);
    foundation::startSessionGuard(w.a, w.s);
    // Each dialog a user action shows (a question, a picker) writes under the action's units:
    // answering it goes on with the action.
    if (!w.findChild<QObject*>(QStringLiteral("rzShownDialogUnits"), Qt::FindDirectChildrenOnly)) {
        auto* dialogs = new StampShownWindows(
            [](QWidget* window) -> std::optional<foundation::WriteUnits> {
                // Windows that are not dialogs get no units here; those a command opens are
                // stamped in runCommand and openForm.
                if (!qobject_cast<QDialog*>(window)) return std::nullopt;
                return foundation::SessionGuard::actionUnits();
            },
            &w);
        // The search above finds the filter by this name, which keeps a second one from being
        // installed.
        dialogs->setObjectName(QStringLiteral("rzShownDialogUnits"));
    }
    buildSurfaces();
    // Must come before the loop below, which asks the side bar whether a group still has visible
    // items.
    ApplyActionAccess();
    const bool admin = w.s.IsAdmin;
    m_sideBar->setSecondStyle(w.s.InstallLevel > 1);
    for (int i = 0; i < int(surfaceSections().size()); ++i) {
        const SurfaceSection& section = surfaceSections()[i];
        const QString name = QString::fromLatin1(section.name);
        bool visible = true;
        // The administrator rule is tested first and wins if a section has both marks. A section
        // with neither skips the rest and keeps the visibility it had.
        if (section.adminOnly)
            visible = admin;
        else if (section.hidesWhenEmpty)
            visible = groupVisible(
                admin, {m_sideBar->hasVisibleItems(QString::fromUtf16(section.sideGroup))});
        else
            continue;
        if (section.page && section.adminOnly)
            m_ribbon->setPageAllowed(QString::fromUtf16(section.page), admin);
        m_sideBar->setGroupVisible(QString::fromUtf16(section.sideGroup), visible);
        if (QMenu* menu = m_sectionMenus.value(name)) menu->menuAction()->setVisible(visible);
    }
    m_sideBar->openGroup(QStringLiteral("ابلاغ"));
    BuildReportMenu();
}

void MainActions::BuildReportMenu()
{
    if (m_reportMenuBuilt || !m_reportsMenu) return;
    // Set before the reports are read, so a list without reports counts as built too and is not
    // queried again until RebuildReportMenu.
    m_reportMenuBuilt = true;
    // The number of fixed entries, so that RebuildReportMenu knows where the added ones begin.
    m_reportMenuStart = int(m_reportsMenu->actions().size());
    const ReportMenu reports = loadReportMenu(w.a);
    if (reports.uncategorised.isEmpty() && reports.folders.isEmpty()) return;
    m_reportsMenu->addSeparator();
    // A std::function, because the lambda calls itself for sub-folders. It captures by reference
    // and is used only inside this call; the click handler within it runs later and therefore
    // captures by value.
    std::function<void(QMenu*, const ReportMenuEntry&)> add = [&](QMenu* parent,
                                                                  const ReportMenuEntry& e) {
        if (e.isFolder) {
            QMenu* folder = parent->addMenu(e.name);
            folder->setToolTipsVisible(true);
            folder->menuAction()->setData(e.id);
            for (const ReportMenuEntry& child : e.children)
                add(folder, child);
            return;
        }
        QAction* report = parent->addAction(e.name);
        report->setObjectName(QStringLiteral("mnu") + QString::number(e.id));
        report->setData(e.id);
        // Region and access are read at the click, not when the menu is built, so they match the
        // session at that moment. The report is asked for by its caption, not by its id.
        connect(report, &QAction::triggered, this, [this, report] {
            reports::TReportShowFrm::ShowStoredReport(
                &w, w.a, report->text(), foundation::reportRegionOf(w.a, w.s),
                foundation::HasAccess(w.a, w.s, reports::ReportManagementUnit), w.s.IsAdmin);
        });
    };
    if (!reports.uncategorised.isEmpty()) {
        QMenu* none = m_reportsMenu->addMenu(uncategorisedReportsCaption());
        none->setToolTipsVisible(true);
        none->menuAction()->setObjectName(QStringLiteral("mnuNoCategory"));
        none->menuAction()->setData(-1);
        for (const ReportMenuEntry& e : reports.uncategorised)
            add(none, e);
    }
    for (const ReportMenuEntry& e : reports.folders)
        add(m_reportsMenu, e);
}

void MainActions::RebuildReportMenu()
{
    if (!m_reportsMenu || !m_reportMenuBuilt) return;
    // With six fixed entries the start is 6, and everything from the seventh on, the separator
    // included, is taken out.
    const QList<QAction*> entries = m_reportsMenu->actions().mid(qMax(0, m_reportMenuStart));
    for (QAction* entry : entries) {
        m_reportsMenu->removeAction(entry);
        // removeAction takes an entry out of the menu but does not destroy it. A folder's entry
        // belongs to its sub-menu and goes with it; a plain entry is deleted itself. The parent
        // tests leave alone whatever this menu does not own.
        if (QMenu* folder = entry->menu(); folder && folder->parent() == m_reportsMenu)
            delete folder;
        else if (entry->parent() == m_reportsMenu)
            delete entry;
    }
    // BuildReportMenu returns at once while this flag is set.
    m_reportMenuBuilt = false;
    BuildReportMenu();
}

void MainActions::execute(const QString& name)
{
    const CommandDef* c = findCommand(name);
    if (!c) return;
    // No exception leaves a handler: it ends with the standard error box.
    try {
        runCommand(*c);
    } catch (const db::DbError& e) {
        // The box shows the formatted text and keeps the database's own text as details.
        ShowMessageWithDetails(db::FormatDbErrorText(w.a, e.text()), e.text());
    } catch (const Abort& e) {
        // An Abort without a message ends the command silently.
        if (!e.message().isEmpty()) ShowPersianMessage(e.message());
    } catch (const std::exception& e) {
        ShowPersianMessage(QString::fromLocal8Bit(e.what()));
    }
}

// Returns true only for Pass; the other results show their message here, so the caller just stops.
bool MainActions::passGate(int result)
{
    switch (GateResult(result)) {
    case GateResult::Pass:
        return true;
    case GateResult::NoServer:
        PersianMessageDlg(noServerMessage(), MsgDlgType::Error, MsgDlgButton::OK, 0, false,
                          QStringLiteral("خطا"));
        return false;
    case GateResult::Suspended:
        if (PersianMessageDlg(suspendedQuestion(), MsgDlgType::Error,
                              MsgDlgButton::Yes | MsgDlgButton::No) == ModalResult::Yes) {
            // Answering yes opens the status form directly, without the steps of runCommand. The
            // command that was stopped stays stopped either way.
            const CommandDef* status = findCommand(QStringLiteral("cmdStatusTransfer"));
            if (isAvailable(*status)) openForm(*status);
        }
        return false;
    case GateResult::Expired:
        PersianMessageDlg(expiredMessage(), MsgDlgType::Error, MsgDlgButton::OK);
        return false;
    case GateResult::SendRefused:
        PersianMessageDlg(sendRefusedMessage(), MsgDlgType::Error, MsgDlgButton::OK, 0, false,
                          QStringLiteral("خطا"));
        return false;
    }
    return false;
}

namespace
{
// The units of the windows a command opens.
foundation::WriteUnits commandUnits(const CommandDef& c)
{
    // A secured command writes under its tag, another under its unit if it has one, else under 0.
    // An unsecured command with unit 42 gives 42 for all three values.
    const int unit = c.secured ? c.tag : (c.unit != NoUnit ? c.unit : 0);
    return {unit, unit, unit};
}

// A window the command opened writes under the command's unit unless it names its own.
void stampWriteUnit(QWidget* form, const CommandDef& c)
{
    // Units already present are kept, so a form that is used again stays under the units it was
    // given first.
    if (!form || foundation::writeUnitsOf(form)) return;
    foundation::setWriteUnits(form, commandUnits(c));
}

} // namespace

// Runs the guards from top to bottom, and the first one that fails ends the command. The order
// matters: visibility comes before any question to the user, and the send-window check comes
// before the gate that reads its result. What is left after the guards is done by exactly one of
// the handler, the built-in step or the form.
void MainActions::runCommand(const CommandDef& c)
{
    foundation::Session& s = w.s;
    // Hidden or unfinished commands are unreachable, whatever triggers them.
    if (w.terminated() || !isAvailable(c) || !commandVisible(w.a, s, c)) return;
    if ((c.steps & YearGuard) && !w.EnsureYearUnchanged()) return;
    if (c.steps & SendWindowCheck) {
        CheckSendWindow(s);
        QCoreApplication::processEvents();
    }
    if ((c.steps & SendWindowGate) && !passGate(int(sendWindowGate(s)))) return;
    if ((c.steps & WizardGate) && !passGate(int(wizardGate(s)))) return;
    if ((c.steps & OutsourceGate) && !passGate(int(outsourceGate(s)))) return;
    if ((c.steps & SendGate) && !passGate(int(sendGate(s)))) return;
    if ((c.steps & SiteSettingsTest) && !siteSettingsOk(s)) {
        w.ShowTrayBalloon(siteNoticeTitle(), siteSettingsNotice());
        return;
    }
    if ((c.steps & PermitsTest) && !permitsOk(s)) {
        w.ShowTrayBalloon(siteNoticeTitle(), permitsNotice());
        return;
    }
    if (c.steps & RefreshIndicator) w.RefreshOrgChangeIndicator();
    // A further access test, which also covers commands that are not secured and so passed
    // commandVisible without one.
    if (c.unit != NoUnit && !foundation::HasAccess(w.a, s, c.unit)) return;
    if (c.steps & MaintenanceCode) {
        TGetPassFrm* prompt = w.passwordPrompt();
        prompt->Pass->clear();
        prompt->exec();
        const QString typed = prompt->Pass->text();
        // The typed code is taken out and the field emptied before the code is compared, so it
        // does not stay in the prompt, which is emptied before use as well.
        prompt->Pass->clear();
        if (!prompt->Accepted || !guardKeyMatches(w.a, GuardKey::MaintenanceCode, typed)) return;
    }
    if ((c.steps & Form600Question) &&
        PersianMessageDlg(form600Question(), MsgDlgType::Information,
                          MsgDlgButton::Yes | MsgDlgButton::No) != ModalResult::Yes)
        return;
    if (const auto handler = m_handlers.value(QString::fromLatin1(c.name))) {
        // The windows the handler opens (child windows, dialogs) write under the command's
        // unit, unless they name their own.
        QList<QMdiSubWindow*> before = w.mdiArea()->subWindowList();
        // Child windows are found by comparing the list before and after the handler, so those
        // that were already open keep their units.
        const auto stampOpened = [&] {
            for (QMdiSubWindow* sub : w.mdiArea()->subWindowList())
                if (!before.contains(sub) && sub->widget()) stampWriteUnit(sub->widget(), c);
        };
        try {
            // its dialogs, modal or not, too
            const StampShownWindows stampShown(
                [&c](QWidget*) -> std::optional<foundation::WriteUnits> {
                    // This filter is installed after the one from applySession, and Qt asks the
                    // latest first. A dialog therefore gets the command's units here.
                    return commandUnits(c);
                });
            // The filter lives only as long as this block, so windows shown after the handler has
            // returned are no longer caught by it.
            handler();
        } catch (...) {
            // Windows opened before the error stay open and need their units too. The exception
            // then goes on to execute, which shows it.
            stampOpened();
            throw;
        }
        stampOpened();
        return;
    }
    switch (c.builtin) {
    // The guards and steps above were all this command has to do.
    case Builtin::StepsOnly:
        return;
    case Builtin::Cascade:
        w.mdiArea()->cascadeSubWindows();
        return;
    case Builtin::TileStacked:
        tile(true);
        return;
    case Builtin::TileSideBySide:
        tile(false);
        return;
    case Builtin::Exit:
        w.close();
        return;
    // No built-in step means the command opens a form, below the switch.
    case Builtin::None:
        break;
    }
    openForm(c);
}

QWidget* MainActions::openFormOf(const QMetaObject& meta) const
{
    // Comparing the address of the meta-object finds exactly this class; a form of a derived class
    // does not count.
    for (QMdiSubWindow* sub : w.mdiArea()->subWindowList())
        if (sub->widget() && sub->widget()->metaObject() == &meta) return sub->widget();
    // Forms outside the window area count only while visible, so one that is closed but not yet
    // destroyed is not brought back.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->metaObject() == &meta && top->isVisible()) return top;
    return nullptr;
}

void MainActions::showForm(QWidget* form, bool maximised)
{
    if (qobject_cast<QDialog*>(form)) {
        // A new parent hides the widget, so this has to come before show. The dialog flag keeps it
        // a window of its own above the main window.
        form->setParent(&w, Qt::Dialog);
        // Nobody keeps a pointer to the dialog, so it has to delete itself when it is closed.
        form->setAttribute(Qt::WA_DeleteOnClose);
        if (maximised) foundation::maximiseOnScreen(form);
        form->show();
        form->raise();
        form->activateWindow();
        return;
    }
    foundation::showChildWindow(w.mdiArea(), form,
                                {.maximised = maximised, .fitInArea = true, .toFront = true});
}

void MainActions::openForm(const CommandDef& c)
{
    const auto found = m_factories.constFind(QString::fromLatin1(c.form));
    // A command can be available through a handler alone, so a missing factory ends quietly here.
    if (found == m_factories.constEnd()) return;
    const FormFactory& factory = *found;
    // Runs before the form is shown, for new and reused forms alike. A command marked with lock
    // gives a read-only form to everyone but the administrator.
    const auto lock = [&](QWidget* form) {
        stampWriteUnit(form, c);
        if (c.lock && !w.s.IsAdmin) foundation::LockFormReadOnly(form);
    };
    // A factory without a meta-object gives no way to look for an open form, so OpenKind::One then
    // makes a new one each time.
    QWidget* open = factory.meta ? openFormOf(*factory.meta) : nullptr;
    switch (c.open) {
    case OpenKind::None:
        return;
    case OpenKind::One:
        if (open) {
            // Lets the form that is already open take over what this command asks for before it
            // comes to the front.
            if (factory.reuse) factory.reuse(open, c);
            lock(open);
            if (qobject_cast<QMdiSubWindow*>(open->parentWidget())) {
                showForm(open, false);
            } else {
                open->show();
                open->raise();
                open->activateWindow();
            }
            return;
        }
        break;
    case OpenKind::OneReplace:
        if (open) {
            auto* sub = qobject_cast<QMdiSubWindow*>(open->parentWidget());
            // A child window is closed through its frame, so that no empty frame stays behind in
            // the area.
            sub ? sub->close() : open->close();
        }
        break;
    case OpenKind::Modal: {
        // The pointer destroys the dialog when exec has returned, also if an exception ends it.
        std::unique_ptr<QWidget> form(factory.create(c, &w));
        lock(form.get());
        if (auto* dialog = qobject_cast<QDialog*>(form.get())) {
            dialog->exec();
            return;
        }
        // A form that is not a dialog cannot run modally, so it is released from the pointer and
        // shown as an ordinary child window.
        showForm(form.release(), false);
        return;
    }
    case OpenKind::New:
        break;
    }
    // Created without a parent; showForm decides whether it becomes a dialog of the main window or
    // a child window.
    QWidget* form = factory.create(c, nullptr);
    lock(form);
    // A form that replaces an earlier one is always maximised, whatever the command's own setting
    // says.
    showForm(form, c.open == OpenKind::OneReplace || c.maximised);
}

// Hidden and minimised windows take no share of the space, so the others fill the whole area.
void MainActions::tile(bool stacked)
{
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* sub : w.mdiArea()->subWindowList())
        if (sub->isVisible() && !sub->isMinimized()) windows << sub;
    const QList<QRect> rects =
        tileRects(w.mdiArea()->viewport()->rect(), int(windows.size()), stacked);
    for (int i = 0; i < windows.size(); ++i) {
        // A maximised window has to go back to normal first, or it would not take up its tile.
        windows[i]->showNormal();
        windows[i]->setGeometry(rects[i]);
    }
}

void MainActions::fillWindowMenu()
{
    // Deleting an action also removes it from the menu. Only the entries made here are kept in
    // this list, so the fixed window commands above them stay.
    for (QAction* entry : std::as_const(m_windowEntries))
        delete entry;
    m_windowEntries.clear();
    const QList<QMdiSubWindow*> windows = w.mdiArea()->subWindowList();
    if (windows.isEmpty()) return;
    m_windowEntries << m_windowMenu->addSeparator();
    for (QMdiSubWindow* sub : windows) {
        QAction* entry = m_windowMenu->addAction(sub->windowTitle());
        entry->setCheckable(true);
        entry->setChecked(sub == w.mdiArea()->activeSubWindow());
        // The sub-window is the context of the connection, so when it is destroyed its entry no
        // longer does anything and the captured pointer is not used.
        connect(entry, &QAction::triggered, sub,
                [this, sub] { w.mdiArea()->setActiveSubWindow(sub); });
        m_windowEntries << entry;
    }
}

} // namespace shell
