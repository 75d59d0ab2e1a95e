#pragma once

// What the main window's commands decide, without widgets: visibility by access, the gates,
// the stored-report menu and window tiling.

#include <QList>
#include <QRect>
#include <QString>

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace shell
{

struct CommandDef;

// An action of mainActionList shows when the user holds its unit and, for group 1, a region
// is set; the window's other commands always show.
bool commandVisible(db::Connection& a, const foundation::Session& s, const CommandDef& c);

// A side-bar group (and its main-menu item) stays for the admin, or while one of its items shows.
bool groupVisible(bool isAdmin, const QList<bool>& itemsVisible);

// The send-window check of this edition: the site date is today and the window is open.
void CheckSendWindow(foundation::Session& s);

enum class GateResult {
    Pass,
    NoServer,    // "ارتباط با سرور برقرار نشده است"
    Suspended,   // the suspension question
    Expired,     // the purchased-services refusal
    SendRefused, // "امكان ارسال اطلاعات براي منطقه وجود ندارد"
};

// Run after CheckSendWindow.
GateResult sendWindowGate(const foundation::Session& s);
// These run the check themselves as the gates of their actions do.
GateResult wizardGate(foundation::Session& s);
GateResult outsourceGate(foundation::Session& s);
GateResult sendGate(foundation::Session& s);
// Site downloads are set up for years 18 and 19 (permits: 19) with statistics period 11.
bool siteSettingsOk(const foundation::Session& s);
bool permitsOk(const foundation::Session& s);

QString noServerMessage();
QString suspendedQuestion();
QString expiredMessage();
QString sendRefusedMessage();
QString siteNoticeTitle();
QString siteSettingsNotice();
QString permitsNotice();
QString form600Question();

// The stored-report menu: folders hold their reports, then their sub-folders.
struct ReportMenuEntry {
    bool isFolder = false;
    int id = 0; // folder_id or item_id
    QString name;
    QList<ReportMenuEntry> children;
};

struct ReportMenu {
    // Reports of folder 0, shown under "گزارشهاي بدون دسته بندي" when there are any.
    QList<ReportMenuEntry> uncategorised;
    // The folder tree from parent 0; a folder met a second time (a cycle) is left out.
    QList<ReportMenuEntry> folders;
};

ReportMenu loadReportMenu(db::Connection& a);
QString uncategorisedReportsCaption();

// Tiling of count windows over area: stacked gives each the full width, one above the other;
// otherwise each gets the full height, side by side.
QList<QRect> tileRects(const QRect& area, int count, bool stacked);

} // namespace shell
