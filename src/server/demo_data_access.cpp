/*
 * Sets up what the demo's main window works with: the access units, the rights of role 1, the
 * version notes, and the folders and items of the stored reports. The rows are inserted without
 * checking for existing ones, so it is meant for one run on a fresh database that already has role
 * 1. The report items are created without a layout; buildStoredReportDemoData adds it later by
 * item id, so this function must run before that one.
 */
#include "server/demo_data_access.h"

#include "db/connection.h"

#include <QDate>

namespace server
{

namespace
{
// An access unit. Its code also serves as the row's id and ost_id, so codes must be unique, and
// its name is stored as the description too.
struct ActionUnit {
    int code;
    const char16_t* name;
};

// Every unit that the main window's actions carry or test.
const ActionUnit kActionUnits[] = {
    {2, u"همه جداول"},
    {3, u"تعريف شماي ورود و خروج داده"},
    {4, u"نگاشت ورود و خروج"},
    {5, u"ورود داده ها"},
    {6, u"خروج داده ها"},
    {7, u"پارامترهاي سيستمي"},
    {11, u"كاربران و نقشها"},
    {12, u"عناصر دسترسي"},
    {13, u"دسترسي نقشها"},
    {14, u"تغيير كلمه عبور"},
    {15, u"مديريت فرمهاي آماري"},
    {16, u"واحدهاي سازماني"},
    {19, u"مشخصات نرمهاي منطقهاي"},
    {20, u"صدور ابلاغ"},
    {21, u"كنترل ابلاغهاي موجود"},
    {23, u"مديريت گزارشات"},
    {24, u"نمونه هاي ابلاغ"},
    {26, u"ايجاد کلمه رمز تصادفي واحدهاي سازماني"},
    {27, u"صدور ابلاغ از روي نمونهها"},
    {28, u"دريافت آمار مدارس منطقه از سايت"},
    {30, u"ساخت نسخه هاي تغييرات داده ها"},
    {31, u"آمار واحدهاي سازماني"},
    {32, u"صدور ابلاغ بر مبناي واحد سازماني"},
    {33, u"نرمهاي ظرفيت مدارس"},
    {34, u"اطلاعات آماري ظرفيت مدارس"},
    {35, u"تصويب پستهاي پرسنلي"},
    {36, u"مقامهاي امضا کننده و رونوشتهاي ابلاغ"},
    {42, u"ليست ابلاغهاي واحدهاي سازماني"},
    {43, u"بروز رساني داده ها"},
    {44, u"ليست واحدهاي داراي اطلاعات در فرمهاي آماري"},
    {66, u"گزارش ساز"},
    {67, u"دريافت اطلاعات واحدهاي سازماني جديد"},
    {70, u"کاربران فعال"},
    {100, u"قوانين ساماندهي"},
    {101, u"مديريت قوانين ابلاغ"},
    {102, u"مديريت قوانين ويرايشي ابلاغ"},
    {103, u"مديريت قوانين ساعات ابلاغ"},
    {130, u"افزودن شماي ورود و خروج داده"},
    {131, u"ويرايش شماي ورود و خروج داده"},
    {132, u"حذف شماي ورود و خروج داده"},
    {146, u"ليست واحدهاي سازماني بدون آمار"},
    {147, u"ليست ابلاغهاي حذف شده در سيستم"},
    {150, u"شماي بروز رساني مناطق"},
    {151, u"شماي بروز رساني استانها"},
    {152, u"شماي بروز رساني ستاد"},
    {158, u"گزارش تراز"},
    {159, u"چاپ ابلاغهاي تاييد شده"},
    {801, u"حذف ساماندهي سال بعد"},
    {802, u"ساماندهي ابلاغ سال بعد"},
    {803, u"ارسال اطلاعات کلوپا به سايت"},
    {804, u"کپي ابلاغهاي امسال به سال بعد"},
    {805, u"چاپ ابلاغهاي ساماندهي"},
    {806, u"درخواست واحد سازماني جديد"},
    {807, u"دريافت اطلاعات پرسنل جهت حق التدريس"},
    {808, u"مديريت گروه ابلاغ"},
    {809, u"وضعيت ساماندهي مدارس"},
    {908, u"بازگرداندن پايگاه داده"},
    {909, u"پشتيبان گيري از پايگاه داده"},
};

// The region role issues, checks and prints letters, keeps unit statistics and its own
// password, and reads the lists and reports of its region; user and role administration,
// system parameters and maintenance stay refused.
const int kGranted[] = {14, 16, 20, 21, 24, 27, 28, 31, 32, 36, 42, 44, 66, 146, 147, 158, 159};
// These are written as rows with access 0. A unit in neither list, such as 12, gets no row at all
// for the role. Keep the lists disjoint, or the role gets two contradicting rows for one unit, and
// use only codes found in kActionUnits.
const int kRefused[] = {7, 11, 13, 26, 70, 808, 908, 909};

// One entry of the version history. The object may be empty when a note concerns no particular
// window or menu, as in the second note.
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
    // Comes first because the role and the units below refer to this system by its id.
    a.exec(QStringLiteral("INSERT INTO al_systems (id, name) VALUES (?, ?)"),
           {1, QStringLiteral("سامانه ورناس")});
    // The roles editor lists the roles of system 1.
    a.exec(QStringLiteral("UPDATE al_roles SET system_id = 1 WHERE id = 1"));
    // All units get the same parent, -1, so the list is flat.
    for (const ActionUnit& u : kActionUnits)
        a.exec(QStringLiteral("INSERT INTO al_units (id, code, name, description, parent_id, "
                              "system_id, ost_id) VALUES (?, ?, ?, ?, -1, 1, ?)"),
               {u.code, u.code, QString::fromUtf16(u.name), QString::fromUtf16(u.name), u.code});
    // The codes can be used as unit_id directly because the units were inserted with id equal to
    // code.
    const QString grant =
        QStringLiteral("INSERT INTO al_rolesunits (role_id, unit_id, hasaccess) VALUES (1, ?, ?)");
    for (int code : kGranted)
        a.exec(grant, {code, 1});
    for (int code : kRefused)
        a.exec(grant, {code, 0});

    // The notes are stored under system_id 7, unlike the role and the units, which use 1.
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

    // Parents are inserted before their children: folders 1 and 2 have parent 0, which is no
    // folder of its own, and folder 3 lies inside folder 1.
    const QString folder = QStringLiteral(
        "INSERT INTO rb_folder (folder_id, folder_name, parent_id) VALUES (?, ?, ?)");
    a.exec(folder, {1, QStringLiteral("گزارشات ابلاغ"), 0});
    a.exec(folder, {2, QStringLiteral("گزارشات آماري"), 0});
    a.exec(folder, {3, QStringLiteral("ابلاغهاي تاييد شده"), 1});
    // All items share type 1 and are marked as not deleted. The ids 1 to 4 are repeated in the
    // template list of buildStoredReportDemoData, so a change here must be made there too.
    const QString item =
        QStringLiteral("INSERT INTO rb_item (item_id, folder_id, item_name, item_type, deleted) "
                       "VALUES (?, ?, ?, 1, 'F')");
    // Folder 0 isn't among the inserted folders, so this report lies outside them.
    a.exec(item, {1, 0, QStringLiteral("فهرست پرسنل منطقه")});
    a.exec(item, {2, 1, QStringLiteral("ابلاغهاي صادر شده")});
    // Folder 3 is itself inside folder 1, which gives the demo a report two levels deep.
    a.exec(item, {3, 3, QStringLiteral("ابلاغهاي چاپ شده")});
    a.exec(item, {4, 2, QStringLiteral("واحدهاي بدون آمار")});
}

} // namespace server
