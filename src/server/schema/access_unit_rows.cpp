#include "server/schema/access_unit_rows.h"

#include "db/connection.h"
#include "db/id_sequences.h"

namespace server
{

namespace
{
struct ProgramAccessUnit {
    int code;
    int parent; // the code of the unit that holds it; -1 for a command of the main window
    const char16_t* name;
};

// The access units the program tests: the main window's commands, and under them the rights
// the forms they open test themselves. A parent is named by its code.
const ProgramAccessUnit kAccessUnits[] = {
    {2, -1, u"همه جداول"},
    {3, -1, u"تعريف شماي ورود و خروج داده"},
    {4, -1, u"نگاشت ورود و خروج"},
    {5, -1, u"ورود داده ها"},
    {6, -1, u"خروج داده ها"},
    {7, -1, u"پارامترهاي سيستمي"},
    {11, -1, u"كاربران و نقشها"},
    {12, -1, u"عناصر دسترسي"},
    {13, -1, u"دسترسي نقشها"},
    {14, -1, u"تغيير كلمه عبور"},
    {15, -1, u"مديريت فرمهاي آماري"},
    {16, -1, u"واحدهاي سازماني"},
    {19, -1, u"مشخصات نرمهاي منطقهاي"},
    {20, -1, u"صدور ابلاغ"},
    {21, -1, u"كنترل ابلاغهاي موجود"},
    {23, -1, u"مديريت گزارشات"},
    {24, -1, u"نمونه هاي ابلاغ"},
    {26, -1, u"ايجاد کلمه رمز تصادفي واحدهاي سازماني"},
    {27, -1, u"صدور ابلاغ از روي نمونهها"},
    {28, -1, u"دريافت آمار مدارس منطقه از سايت"},
    {30, -1, u"ساخت نسخه هاي تغييرات داده ها"},
    {31, -1, u"آمار واحدهاي سازماني"},
    {32, -1, u"صدور ابلاغ بر مبناي واحد سازماني"},
    {33, -1, u"نرمهاي ظرفيت مدارس"},
    {34, -1, u"اطلاعات آماري ظرفيت مدارس"},
    {35, -1, u"تصويب پستهاي پرسنلي"},
    {36, -1, u"مقامهاي امضا کننده و رونوشتهاي ابلاغ"},
    {42, -1, u"ليست ابلاغهاي واحدهاي سازماني"},
    {43, -1, u"بروز رساني داده ها"},
    {44, -1, u"ليست واحدهاي داراي اطلاعات در فرمهاي آماري"},
    {66, -1, u"گزارش ساز"},
    {67, -1, u"دريافت اطلاعات واحدهاي سازماني جديد"},
    {70, -1, u"کاربران فعال"},
    {100, -1, u"قوانين ساماندهي"},
    {101, -1, u"مديريت قوانين ابلاغ"},
    {102, -1, u"مديريت قوانين ويرايشي ابلاغ"},
    {103, -1, u"مديريت قوانين ساعات ابلاغ"},
    {146, -1, u"ليست واحدهاي سازماني بدون آمار"},
    {147, -1, u"ليست ابلاغهاي حذف شده در سيستم"},
    {150, -1, u"شماي بروز رساني مناطق"},
    {151, -1, u"شماي بروز رساني استانها"},
    {152, -1, u"شماي بروز رساني ستاد"},
    {158, -1, u"گزارش تراز"},
    {159, -1, u"چاپ ابلاغهاي تاييد شده"},
    {801, -1, u"حذف ساماندهي سال بعد"},
    {802, -1, u"ساماندهي ابلاغ سال بعد"},
    {803, -1, u"ارسال اطلاعات کلوپا به سايت"},
    {804, -1, u"کپي ابلاغهاي امسال به سال بعد"},
    {805, -1, u"چاپ ابلاغهاي ساماندهي"},
    {806, -1, u"درخواست واحد سازماني جديد"},
    {807, -1, u"دريافت اطلاعات پرسنل جهت حق التدريس"},
    {808, -1, u"مديريت گروه ابلاغ"},
    {809, -1, u"وضعيت ساماندهي مدارس"},
    {908, -1, u"بازگرداندن پايگاه داده"},
    {909, -1, u"پشتيبان گيري از پايگاه داده"},
    // the letter form and the archived letters
    {117, 20, u"افزودن ابلاغ"},
    {118, 20, u"ويرايش ابلاغ"},
    {119, 20, u"حذف ابلاغ"},
    {37, 20, u"چاپ ابلاغ"},
    {148, 20, u"مشاهده سوابق تغييرات"},
    // letter templates
    {120, 24, u"افزودن نمونه ابلاغ"},
    {121, 24, u"ويرايش نمونه ابلاغ"},
    {122, 24, u"حذف نمونه ابلاغ"},
    // letter edit rules and letter hours rules
    {111, 102, u"افزودن قانون ويرايشي ابلاغ"},
    {112, 102, u"ويرايش قانون ويرايشي ابلاغ"},
    {113, 102, u"حذف قانون ويرايشي ابلاغ"},
    {142, 103, u"افزودن قانون ساعات ابلاغ"},
    {143, 103, u"ويرايش قانون ساعات ابلاغ"},
    {144, 103, u"حذف قانون ساعات ابلاغ"},
    // statistical form designer
    {127, 15, u"افزودن فرم آماري"},
    {128, 15, u"ويرايش فرم آماري"},
    {129, 15, u"حذف فرم آماري"},
    // import and export layouts
    {130, 3, u"افزودن شماي ورود و خروج داده"},
    {131, 3, u"ويرايش شماي ورود و خروج داده"},
    {132, 3, u"حذف شماي ورود و خروج داده"},
    // signers and copy recipients of letters
    {536, 36, u"افزودن مقام امضا کننده و رونوشت"},
    {636, 36, u"ويرايش مقام امضا کننده و رونوشت"},
    {736, 36, u"حذف مقام امضا کننده و رونوشت"},
};
} // namespace

QList<int> programAccessUnitCodes()
{
    QList<int> codes;
    for (const ProgramAccessUnit& u : kAccessUnits)
        codes << u.code;
    return codes;
}

void ensureProgramAccessUnits(db::Connection& a)
{
    for (const ProgramAccessUnit& u : kAccessUnits) {
        const QVariant parent =
            u.parent < 0 ? QVariant(-1)
                         : a.scalar(QStringLiteral("SELECT MIN(id) FROM al_units WHERE code = ?"),
                                    {u.parent});
        const QVariant have =
            a.scalar(QStringLiteral("SELECT MIN(id) FROM al_units WHERE code = ?"), {u.code});
        if (!have.isNull()) {
            // a unit registered by a form's own run (system 4) stands where the roles editor
            // does not look: it joins the program's tree
            a.exec(QStringLiteral("UPDATE al_units SET system_id = 1, parent_id = ? WHERE id = ? "
                                  "AND system_id = 4"),
                   {parent, have});
            continue;
        }
        // the unit's usual id may hold another element of the office: the unit takes a free id
        int id = u.code;
        if (!a.query(QStringLiteral("SELECT 1 FROM al_units WHERE id = ?"), {id}).isEmpty())
            id = int(db::GetNextSeqId(a, QStringLiteral("UNITS"), QStringLiteral("al_units"),
                                      QStringLiteral("id")));
        const QString name = QString::fromUtf16(u.name);
        a.exec(QStringLiteral("INSERT INTO al_units (id, code, name, description, parent_id, "
                              "system_id, ost_id) VALUES (?, ?, ?, ?, ?, 1, ?)"),
               {id, u.code, name, name, parent, u.code});
    }
}

} // namespace server
