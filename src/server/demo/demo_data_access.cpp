#include "server/demo/demo_data_access.h"

#include "db/connection.h"

#include <QDate>

namespace server
{

namespace
{
// The region role issues, changes, deletes, checks and prints letters (also from templates,
// which it keeps), sees their change history, keeps unit statistics and its own password,
// and reads the lists and reports of its region; user and role administration, the rules,
// system parameters and maintenance stay refused. The units are the schema's.
const int kGranted[] = {14, 16,  20,  21,  24,  27,  28,  31,  32,  36,  37,  42, 44,
                        66, 117, 118, 119, 120, 121, 122, 146, 147, 148, 158, 159};
const int kRefused[] = {7, 11, 13, 26, 70, 808, 908, 909};

struct Note {
    const char16_t* version;
    QDate date;
    const char16_t* title;
    const char16_t* object;
    const char16_t* description;
};
} // namespace

void buildAccessDemoData(db::Connection& a)
{
    a.exec(QStringLiteral("INSERT INTO al_systems (id, name) VALUES (?, ?)"),
           {1, QStringLiteral("سامانه ورناس")});
    // The roles editor lists the roles of system 1.
    a.exec(QStringLiteral("UPDATE al_roles SET system_id = 1 WHERE id = 1"));
    const QString grant =
        QStringLiteral("INSERT INTO al_rolesunits (role_id, unit_id, hasaccess) VALUES (1, ?, ?)");
    for (int code : kGranted)
        a.exec(grant, {code, 1});
    for (int code : kRefused)
        a.exec(grant, {code, 0});

    const Note notes[] = {
        {u"4.26", QDate(2026, 9, 1), u"كنترل دسترسي منوها", u"پنجره اصلي",
         u"دستورات پنجره اصلي بر اساس نقشهاي كاربر نمايش داده مي شوند."},
        {u"4.26", QDate(2026, 9, 20), u"تاريخچه نسخ سيستم", u"",
         u"تغييرات هر نسخه از منوي راهنمايي قابل مشاهده است."},
        {u"4.25", QDate(2026, 3, 10), u"گزارشات ذخيره شده", u"منوي گزارشات",
         u"گزارشات ذخيره شده در پوشه هاي خود در منوي گزارشات قرار مي گيرند."},
    };
    for (const Note& n : notes)
        a.exec(QStringLiteral("INSERT INTO al_version_desc (version, system_id, adate, title, "
                              "related_object, description) VALUES (?, 7, ?, ?, ?, ?)"),
               {QString::fromUtf16(n.version), n.date, QString::fromUtf16(n.title),
                QString::fromUtf16(n.object), QString::fromUtf16(n.description)});

    const QString folder = QStringLiteral(
        "INSERT INTO rb_folder (folder_id, folder_name, parent_id) VALUES (?, ?, ?)");
    a.exec(folder, {1, QStringLiteral("گزارشات ابلاغ"), 0});
    a.exec(folder, {2, QStringLiteral("گزارشات آماري"), 0});
    a.exec(folder, {3, QStringLiteral("ابلاغهاي تاييد شده"), 1});
    const QString item =
        QStringLiteral("INSERT INTO rb_item (item_id, folder_id, item_name, item_type, deleted) "
                       "VALUES (?, ?, ?, 1, 'F')");
    a.exec(item, {1, 0, QStringLiteral("فهرست پرسنل منطقه")});
    a.exec(item, {2, 1, QStringLiteral("ابلاغهاي صادر شده")});
    a.exec(item, {3, 3, QStringLiteral("ابلاغهاي چاپ شده")});
    a.exec(item, {4, 2, QStringLiteral("واحدهاي بدون آمار")});
}

} // namespace server
