/*
 * Widens p_master_1 by nineteen columns and passes their titles and types to describeTables. The
 * SQL definitions in kColumns drive the ALTER statements, and columnFields describes the same
 * names for the dictionary. The two lists are tied only by those names, so a column added, renamed
 * or resized in one needs the same change in the other.
 */
#include "db/connection.h"
#include "server/schema/dictionary_rows.h"
#include "server/schema/schema.h"

namespace server
{

namespace
{

// Address, phones and employment ids; the aligned grade; the person's background before the
// present employment.
const QStringList kColumns = {
    QStringLiteral("f_adr VARCHAR(400)"),  QStringLiteral("f_pcd VARCHAR(20)"),
    QStringLiteral("f_tel VARCHAR(30)"),   QStringLiteral("f_mob VARCHAR(30)"),
    QStringLiteral("f_ems VARCHAR(30)"),   QStringLiteral("f_bim VARCHAR(30)"),
    QStringLiteral("f_phm INTEGER"),       QStringLiteral("f_grb INTEGER"),
    QStringLiteral("f_pab INTEGER"),       QStringLiteral("f_nhb VARCHAR(50)"),
    QStringLiteral("f_dhb TIMESTAMP"),     QStringLiteral("f_k50 INTEGER"),
    QStringLiteral("f_k63 INTEGER"),       QStringLiteral("f_ka63 INTEGER"),
    QStringLiteral("f_ksr NUMERIC(18,0)"), QStringLiteral("f_bgr INTEGER"),
    QStringLiteral("f_sar INTEGER"),       QStringLiteral("f_hsg NUMERIC(18,0)"),
    QStringLiteral("f_emz INTEGER")};

// The string lengths repeat the VARCHAR sizes of kColumns, 400 for f_adr for example, and the two
// NUMERIC columns are described as float. The list is built at the first call and then shared by
// reference.
const QList<DictField>& columnFields()
{
    static const QList<DictField> fields = {{u"f_adr", u"نشاني", u"string", 400},
                                            {u"f_pcd", u"كد پستي", u"string", 20},
                                            {u"f_tel", u"تلفن", u"string", 30},
                                            {u"f_mob", u"تلفن همراه", u"string", 30},
                                            {u"f_ems", u"شماره مستخدم", u"string", 30},
                                            {u"f_bim", u"شماره بيمه", u"string", 30},
                                            {u"f_phm", u"پايه همترازي", u"int"},
                                            {u"f_grb", u"گروه بدو ورود", u"int"},
                                            {u"f_pab", u"پايه بدو ورود", u"int"},
                                            {u"f_nhb", u"شماره اولين حكم", u"string", 50},
                                            {u"f_dhb", u"تاريخ اولين حكم", u"datetime"},
                                            {u"f_k50", u"كارآموزي تا سال 50 (ماه)", u"int"},
                                            {u"f_k63", u"كارآموزي تا سال 63 (ماه)", u"int"},
                                            {u"f_ka63", u"كارآموزي از سال 63 (ماه)", u"int"},
                                            {u"f_ksr", u"كسورات", u"float"},
                                            {u"f_bgr", u"بيمه غير رسمي (ماه)", u"int"},
                                            {u"f_sar", u"خدمت سربازي (ماه)", u"int"},
                                            {u"f_hsg", u"حقوق سالهاي قبل", u"float"},
                                            {u"f_emz", u"امتياز تشويقي", u"int"}};
    return fields;
}

} // namespace

// The personnel row keeps what the details view shows of a person's address, phones, employment
// ids, aligned grade and background.
void upgrade363PersonBackground(db::Connection& a)
{
    // An empty result is enough here, because only its column names are used.
    const QStringList have =
        a.query(QStringLiteral("SELECT * FROM p_master_1 WHERE 1 = 0")).columns;
    // The text before the first blank is the column's name: "f_ksr NUMERIC(18,0)" gives "f_ksr".
    // Columns already present are skipped, so the step can finish a table that has only some of
    // them. Comparing without regard to case keeps a name stored in capitals from being added
    // twice.
    for (const QString& c : kColumns)
        if (!have.contains(c.section(QLatin1Char(' '), 0, 0), Qt::CaseInsensitive))
            a.exec(QStringLiteral("ALTER TABLE p_master_1 ADD COLUMN ") + c);
    // This runs whether or not a column was added above, so the dictionary gets the fields even
    // when the table already had them.
    describeTables(a, {{301, u"p_master_1", u"مشخصات پرسنل", columnFields(), true, true, true}});
}

} // namespace server
