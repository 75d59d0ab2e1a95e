#pragma once

// The main window's commands as data: the actions of mainActionList with their access units,
// the window's other commands, and the surfaces that offer them (ribbon pages, drop-downs, main
// menu and side group bar).

#include <QString>
#include <climits>
#include <vector>

namespace shell
{

// Steps a command runs before it opens its form, always in this order.
enum CommandStep : unsigned {
    YearGuard = 1u << 0,        // EnsureYearUnchanged
    SendWindowCheck = 1u << 1,  // CheckSendWindow
    SendWindowGate = 1u << 2,   // the send-window gate
    WizardGate = 1u << 3,       // the template-letter gate (runs the check itself)
    OutsourceGate = 1u << 4,    // the purchased-services gate (runs the check itself)
    SendGate = 1u << 5,         // the sending gate
    SiteSettingsTest = 1u << 6, // year 18 or 19 with statistics period 11
    PermitsTest = 1u << 7,      // year 19 with statistics period 11
    RefreshIndicator = 1u << 8, // RefreshOrgChangeIndicator
    MaintenanceCode = 1u << 9,  // the password prompt must return the maintenance code
    Form600Question = 1u << 10, // asks before opening the completion ticks
};

// How a command's form opens.
enum class OpenKind {
    None,
    One,        // show the open window of exactly this class, or create one
    OneReplace, // close the open window of this class and create a new one
    Modal,      // create, show modally, free
    New,        // create each time; it is shown as a child window
};

// Handlers of the window itself.
enum class Builtin {
    None,
    StepsOnly, // the steps are the whole handler
    Cascade,
    TileStacked,    // each window as wide as the area, one above the other
    TileSideBySide, // each window as high as the area, side by side
    Exit,
};

// A handler without an access test.
constexpr int NoUnit = INT_MIN;

struct CommandDef {
    const char* name = nullptr;
    const char16_t* caption = nullptr;
    bool secured = true; // a member of mainActionList: shown by its unit and group
    int tag = 0;         // access unit of the action
    int group = 0;       // 1: hidden while no region is set
    int unit = NoUnit;   // the handler's own access test
    unsigned steps = 0;
    OpenKind open = OpenKind::None;
    const char* form = nullptr; // class of the form it opens
    bool lock = false;          // read-only for every user but the admin
    Builtin builtin = Builtin::None;
    int param = 0; // level, kind or system handed to the form
    const char* shortcut = nullptr;
    const char16_t* menuCaption = nullptr; // the main menu's own caption
    const char16_t* hint = nullptr;
    bool maximised = false; // its window opens maximised

    QString text() const { return QString::fromUtf16(caption); }
    QString menuText() const { return menuCaption ? QString::fromUtf16(menuCaption) : text(); }
};

// Every action and command, actions first in the order of mainActionList.
const std::vector<CommandDef>& mainCommands();
const CommandDef* findCommand(const QString& name);

// Where an item shows.
enum SurfaceFlag : unsigned {
    RibbonOnly = 1u << 0,
    MenuOnly = 1u << 1, // main menu and side group bar
    // drawn disabled on the ribbon once; a button follows its command like every surface, so
    // that one rule (the command's own state) decides everywhere
    RibbonDisabled = 1u << 2,
    RibbonHidden = 1u << 3,  // an invisible ribbon button: not shown
    MenuHidden = 1u << 4,    // an invisible main-menu item: not shown
    SideBarHidden = 1u << 5, // not in the side group bar
};

struct SurfaceItem {
    enum Kind { Command, DropDown, ToolBar };
    Kind kind = Command;
    const char* name = nullptr;     // command or drop-down name
    const char16_t* text = nullptr; // tool bar title, or a button caption of its own
    unsigned flags = 0;
};

struct DropDownDef {
    const char* name;
    const char16_t* caption;
    std::vector<const char*> commands;
};

struct SurfaceSection {
    const char* name;
    const char16_t* page;      // ribbon page; nullptr: none
    const char16_t* menu;      // main-menu item; nullptr: none
    const char16_t* sideGroup; // side-bar group; nullptr: none
    std::vector<SurfaceItem> items;
    bool adminOnly = false;      // shown only to the admin
    bool hidesWhenEmpty = false; // hidden for non-admins when none of its actions is visible
    bool sideGroupHidden = false;
};

const std::vector<SurfaceSection>& surfaceSections();
const std::vector<DropDownDef>& dropDowns();
const DropDownDef* findDropDown(const QString& name);

// The caption of the ribbon and the page it opens on.
QString ribbonCaption();
QString ribbonStartPage();
// Quick-access bar and application menu, in order (nullptr: separator).
std::vector<const char*> quickAccessCommands();
std::vector<const char*> applicationMenuCommands();
std::vector<const char*> windowCommands();
std::vector<const char*> helpCommands();

} // namespace shell
