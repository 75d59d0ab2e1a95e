/*
 * Answers the main window's questions about what may show and what may run, and prepares the
 * report tree and the window tiles. The gates look at the session's SiteDate, SendWindowOk and
 * WorkAllowed, which CheckSendWindow fills. sendWindowGate only reads them, two other gates
 * refresh them first, and sendGate refreshes them only when date and window flag are both unset.
 * The report tree is read with two queries and then put together in memory.
 */
#include "shell/main_action_logic.h"

#include "core/access.h"
#include "core/session.h"
#include "db/connection.h"
#include "shell/main_commands.h"

#include <QDate>
#include <QHash>
#include <QSet>

namespace shell
{

// Commands that are not secured return before any access query is made. For group 1 the access
// right alone is not enough: the region must be above zero too.
bool commandVisible(db::Connection& a, const foundation::Session& s, const CommandDef& c)
{
    if (!c.secured) return true;
    if (!foundation::HasAccess(a, s, s.UserId, c.tag)) return false;
    return !(c.group == 1 && s.RegionId <= 0);
}

bool groupVisible(bool isAdmin, const QList<bool>& itemsVisible)
{
    return isAdmin || itemsVisible.contains(true);
}

// The three fields are set together, so a gate that reads them after this call finds a date, an
// open window and work allowed.
void CheckSendWindow(foundation::Session& s)
{
    s.SiteDate = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
    s.SendWindowOk = true;
    s.WorkAllowed = true;
}

// A blank date stops the command only when the window flag is off as well. A suspended session
// stops everyone but the administrator.
GateResult sendWindowGate(const foundation::Session& s)
{
    if (s.SiteDate.trimmed().isEmpty() && !s.SendWindowOk) return GateResult::NoServer;
    if (!s.WorkAllowed && !s.IsAdmin) return GateResult::Suspended;
    return GateResult::Pass;
}

GateResult wizardGate(foundation::Session& s)
{
    CheckSendWindow(s);
    if (s.SiteDate.isEmpty()) return GateResult::NoServer;
    if (!s.SendWindowOk && !s.IsAdmin) return GateResult::Suspended;
    return GateResult::Pass;
}

GateResult outsourceGate(foundation::Session& s)
{
    CheckSendWindow(s);
    if (s.SiteDate.isEmpty()) return GateResult::NoServer;
    if (s.SendWindowOk || s.IsAdmin) return GateResult::Pass;
    return GateResult::Expired;
}

// A session that already has a date or an open window passes at once; the check runs only when it
// has neither.
GateResult sendGate(foundation::Session& s)
{
    if (s.SiteDate.isEmpty() && !s.SendWindowOk) {
        CheckSendWindow(s);
        if (!s.WorkAllowed && !s.IsAdmin) return GateResult::SendRefused;
    }
    return GateResult::Pass;
}

bool siteSettingsOk(const foundation::Session& s)
{
    return (s.YearId == 18 || s.YearId == 19) && s.StatisticId == 11;
}

bool permitsOk(const foundation::Session& s)
{
    return s.YearId == 19 && s.StatisticId == 11;
}

QString noServerMessage()
{
    return QStringLiteral("ارتباط با سرور برقرار نشده است");
}

QString suspendedQuestion()
{
    return QStringLiteral("سيستم در حالت تعليق وقفل بوده و دسترسي به اين بخش غير مجاز ميباشد.آيا "
                          "تمايل داريد وضعيت ارسال را بررسي نماييد؟ ");
}

QString expiredMessage()
{
    return QStringLiteral(" مدت زمان ارسال اطلاعات اتمام يافته است بايد اطلاعات ارسال گردد ");
}

QString sendRefusedMessage()
{
    return QStringLiteral("امكان ارسال اطلاعات براي منطقه وجود ندارد");
}

QString siteNoticeTitle()
{
    return QStringLiteral("سيستم ورناس");
}

QString siteSettingsNotice()
{
    return QStringLiteral("تنظيمات سايت روي سال (1389-90 , 1390-91) و آمار شهريورماه (پيش نويس) "
                          "تنظيم شده است لطفا تنظيمات سيستم خود را تصحيح کنيد");
}

QString permitsNotice()
{
    return QStringLiteral("تنظيمات سايت روي سال 1390-91 و ا شهريور ماه(پيش نويس) تنظيم شده است "
                          "لطفا تنظيمات سيستم خود را تصحيح کنيد");
}

QString form600Question()
{
    return QStringLiteral("آيا وارد بخش مديريت تيك خاتمه فرم هاي واحد سازماني ميشويد ياخير؟");
}

QString uncategorisedReportsCaption()
{
    return QStringLiteral("گزارشهاي بدون دسته بندي");
}

namespace
{
// The whole folder table and report list, read once and grouped by their parent folder.
struct ReportTables {
    QHash<int, QList<ReportMenuEntry>> reports; // by folder_id, in item_id order
    QHash<int, QList<ReportMenuEntry>> folders; // by parent_id, in folder_id order
};

// Rows without a parent are left out by the queries. Appending keeps the query order inside each
// list, so the menus come out sorted by id.
ReportTables readReportTables(db::Connection& a)
{
    ReportTables t;
    const db::Rows items =
        a.query(QStringLiteral("SELECT item_id, item_name, folder_id FROM rb_item "
                               "WHERE folder_id IS NOT NULL ORDER BY item_id"));
    for (int i = 0; i < items.size(); ++i)
        t.reports[int(items[i].integer(QStringLiteral("folder_id")))].append(
            {false,
             int(items[i].integer(QStringLiteral("item_id"))),
             items[i].text(QStringLiteral("item_name")),
             {}});
    const db::Rows folders =
        a.query(QStringLiteral("SELECT folder_id, folder_name, parent_id FROM rb_folder "
                               "WHERE parent_id IS NOT NULL ORDER BY folder_id"));
    for (int i = 0; i < folders.size(); ++i)
        t.folders[int(folders[i].integer(QStringLiteral("parent_id")))].append(
            {true,
             int(folders[i].integer(QStringLiteral("folder_id"))),
             folders[i].text(QStringLiteral("folder_name")),
             {}});
    return t;
}

// The whole level is collected and marked before the walk goes deeper, so a folder listed here
// cannot be claimed by a sibling's subtree. Folders with no path up to the starting parent, such
// as 4 and 5 naming each other as parent, are not reached at all.
QList<ReportMenuEntry> foldersUnder(const ReportTables& t, int parentId, QSet<int>& seen)
{
    QList<ReportMenuEntry> list;
    for (const ReportMenuEntry& folder : t.folders.value(parentId)) {
        if (seen.contains(folder.id)) continue;
        seen.insert(folder.id);
        list.append(folder);
    }
    // By reference, because the children are written into the entries of the list that is
    // returned.
    for (ReportMenuEntry& folder : list) {
        folder.children = t.reports.value(folder.id);
        folder.children += foldersUnder(t, folder.id, seen);
    }
    return list;
}
} // namespace

ReportMenu loadReportMenu(db::Connection& a)
{
    const ReportTables t = readReportTables(a);
    ReportMenu menu;
    menu.uncategorised = t.reports.value(0);
    // Folder 0 is the root and counts as met from the start. If 3 lies under 0 and a row puts 0
    // under 3, the walk leaves 0 out there instead of going round again.
    QSet<int> seen{0};
    menu.folders = foldersUnder(t, 0, seen);
    return menu;
}

// Nothing to tile, or no room for it, gives an empty list.
QList<QRect> tileRects(const QRect& area, int count, bool stacked)
{
    QList<QRect> rects;
    if (count <= 0 || area.isEmpty()) return rects;
    const int total = stacked ? area.height() : area.width();
    for (int i = 0; i < count; ++i) {
        // Spread the remainder so that the windows fill the area exactly.
        const int from = total * i / count;
        // The end of one tile is the start of the next, so rounding leaves no gap and no overlap.
        // A width of 100 for three windows is cut at 0, 33, 66 and 100, which gives widths of 33,
        // 33 and 34.
        const int to = total * (i + 1) / count;
        rects << (stacked ? QRect(area.left(), area.top() + from, area.width(), to - from)
                          : QRect(area.left() + from, area.top(), to - from, area.height()));
    }
    return rects;
}

} // namespace shell
