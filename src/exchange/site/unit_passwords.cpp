/*
 * Creates login passwords for a region's units, keeps them encoded in b_orgs and prints them as a
 * summary or as letters. generateUnitPasswords writes the encoded text locally, and
 * sitePasswordStatement builds the matching update for the site from that same stored text. The
 * rows of regionPasswordUnits supply the columns both HTML builders read by name, and the password
 * is decoded only while a page is built. Local reads and writes share one condition that leaves
 * out units with missing basic data.
 */
#include "exchange/site/unit_passwords.h"

#include "db/connection.h"
#include "db/transaction.h"
#include "exchange/site/sync_where.h"
#include "platform/config_paths.h"
#include "platform/number_string.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>

namespace exchange
{

namespace
{

// Appended to a WHERE clause, hence the leading AND. The UPDATE uses the bare column names;
// queries with the alias o replace each " AND " by " AND o.", turning " AND name" into " AND
// o.name". Every condition added here must therefore start with a column name right after " AND ".
const QString kComplete = QStringLiteral(
    " AND name IS NOT NULL AND organ_type_id IS NOT NULL AND section_id IS NOT NULL AND "
    "org_types_id IS NOT NULL AND status_id IS NOT NULL");

// Names and addresses may hold characters that HTML reads as markup: "A & B" becomes "A &amp; B".
QString esc(const QString& text)
{
    return text.toHtmlEscaped();
}

} // namespace

// bounded(8000001) gives 0 to 8000000, so the result lies between 1000000 and 9000000: always
// seven digits, with no leading zero to lose. The numbers come from the operating system's random
// source.
QString newUnitPassword()
{
    return QString::number(1000000 + QRandomGenerator::system()->bounded(8000001));
}

QString storedUnitPassword(const QString& plain)
{
    return platform::EncodeNumberString(plain, true);
}

// A unit without a password gives an empty text. Hyphens in the stored text are removed before
// decoding.
QString shownUnitPassword(const QVariant& stored)
{
    return stored.isNull() ? QString()
                           : platform::DecodeNumberString(stored.toString().remove(u'-'));
}

// A valid onlyId narrows the list to one unit; an invalid one leaves the whole region. An empty
// destroy_types_id counts as 1000: with yearId 30, units with an empty value or 31 are listed and
// one with 30 is not.
db::Rows regionPasswordUnits(db::Connection& a, int regionId, int yearId, const QVariant& onlyId)
{
    QString sql =
        QStringLiteral(
            "SELECT o.id, o.name, (SELECT name FROM al_sections WHERE id = o.section_id) AS "
            "section_name, "
            "o.pass, o.phone, o.address, o.status_id FROM b_orgs o WHERE o.region_id = ? AND "
            "COALESCE(o.tajzie, 0) = 0 AND COALESCE(o.destroy_types_id, 1000) > ?") +
        QString(kComplete).replace(QStringLiteral(" AND "), QStringLiteral(" AND o."));
    QVariantList values{regionId, yearId};
    if (onlyId.isValid()) {
        sql += QStringLiteral(" AND o.id = ?");
        values << onlyId;
    }
    return a.query(sql + QStringLiteral(" ORDER BY section_name, o.id"), values);
}

// Gives each listed unit its own new password. A unit of another region or with missing basic data
// matches no record and keeps its old one, so the returned total can be smaller than the list.
int generateUnitPasswords(db::Connection& a, int regionId, const QList<qint64>& unitIds,
                          const std::function<void(int)>& step)
{
    int written = 0;
    db::Tx tx(a);
    for (int i = 0; i < unitIds.size(); ++i) {
        written += int(
            a.exec(QStringLiteral(
                       "UPDATE b_orgs SET pass = ? WHERE id = ? AND COALESCE(region_id, 0) = ?") +
                       kComplete,
                   {storedUnitPassword(newUnitPassword()), unitIds[i], regionId}));
        // The callback gets a count starting at 1 and also runs for units that were not changed.
        // It is called before the commit, so its last call does not yet mean that the passwords
        // are stored.
        if (step) step(i + 1);
    }
    tx.commit();
    return written;
}

// Expects the password already encoded, as read from b_orgs. The values are written into the text
// as literals, and the conditions repeat those of kComplete, so a change to one belongs in the
// other too.
QString sitePasswordStatement(qint64 unitId, const QString& stored, int regionId)
{
    return QStringLiteral("UPDATE b_orgs SET pass=") + siteLiteral(stored) +
           QStringLiteral(" WHERE [id]= ") + siteLiteral(QString::number(unitId)) +
           QStringLiteral(" and isnull(region_id,0) = ") + QString::number(regionId) +
           QStringLiteral("   and NAME  is not null      "
                          "   and ORGAN_TYPE_ID  is not null "
                          "   and SECTION_ID  is not null   "
                          "   and ORG_TYPES_ID  is not null "
                          "   and Status_ID  is not null ");
}

QString unitPasswordLetterText()
{
    // The program's folder comes before the data folder, and the first file that opens wins, even
    // an empty one. It is read on each call, so an edited text applies to the next print.
    for (const QString& folder : {QCoreApplication::applicationDirPath(), platform::dataFolder()}) {
        QFile f(QDir(folder).filePath(QStringLiteral("passtext.txt")));
        if (f.open(QIODevice::ReadOnly)) return QString::fromUtf8(f.readAll()).trimmed();
    }
    return QStringLiteral("(لطفا متن نامه را در فايل passtext.txt در کنار نرم افزار قرار دهيد)");
}

QString unitPasswordSummaryHtml(db::Connection& a, const db::Rows& units, int regionId, int yearId)
{
    // The printed page lays a table's cells left to right whatever its direction: each row is
    // written in the order its cells stand on the page, the code at the right.
    QString html =
        QStringLiteral("<html><body dir=\"rtl\"><h3 align=\"center\">"
                       "گزارش رمزهاي همه واحدهاي سازماني منطقه</h3>"
                       "<table dir=\"rtl\" width=\"100%\" border=\"1\" cellspacing=\"0\" "
                       "cellpadding=\"3\"><tr><th>تلفن</th><th>رمز جاري</th><th>نام واحد</th>"
                       "<th>کد واحد</th></tr>");
    // The annexed and complex units of the region's units, read once: unit, id, name,
    // section, password.
    QHash<qint64, QList<QVariantList>> annexes;
    // UNION drops the duplicate when a unit is linked to the same main unit in both tables, so it
    // prints once.
    const db::Rows linked = a.query(
        QStringLiteral(
            "SELECT l.org_id, o.id, o.name, (SELECT name FROM al_sections WHERE id = "
            "o.section_id), "
            "o.pass FROM (SELECT id, org_id FROM b_org_appends UNION SELECT id, org_id FROM "
            "b_mojtama_orgs) l JOIN b_orgs o ON o.id = l.id WHERE COALESCE(o.destroy_types_id, "
            "1000) > ? AND COALESCE(o.region_id, 0) = ?") +
            QString(kComplete).replace(QStringLiteral(" AND "), QStringLiteral(" AND o.")) +
            QStringLiteral(" ORDER BY l.org_id, o.id"),
        {yearId, regionId});
    // Appending keeps the query's order by id within each main unit. Annexes whose main unit is
    // not printed do not appear.
    for (const QVariantList& r : linked.values)
        annexes[r[0].toLongLong()] << r;
    for (int i = 0; i < units.size(); ++i) {
        const db::Row u = units[i];
        if (u.integer(QStringLiteral("status_id")) == 2) continue; // annexes print under their unit
        const qint64 id = u.integer(QStringLiteral("id"));
        // The markers run backwards because the cells do. The id fills %1 first; the other three
        // are then replaced in one pass, so a name containing "%3" stays as written.
        html += QStringLiteral("<tr><td>%4</td><td>%3</td><td>%2</td><td>%1</td></tr>")
                    .arg(id)
                    .arg(esc(u.text(QStringLiteral("name"))),
                         esc(shownUnitPassword(u[QStringLiteral("pass")])),
                         esc(u.text(QStringLiteral("phone"))));
        // Each annex under its unit, in the unit's columns: its code alone in the code's cell,
        // the label before its name and section, its password.
        for (const QVariantList& k : annexes.value(id))
            html += QStringLiteral("<tr><td></td><td>%4</td><td dir=\"rtl\">ضميمه : %2 - %3</td>"
                                   "<td>%1</td></tr>")
                        .arg(k[1].toString(), esc(k[2].toString()), esc(k[3].toString()),
                             esc(shownUnitPassword(k[4])));
    }
    return html + QStringLiteral("</table></body></html>");
}

// Writes one letter per row, including units of status 2, which the summary prints only under
// their main unit.
QString unitPasswordLettersHtml(const db::Rows& units, const QString& letterText)
{
    QString html = QStringLiteral("<html><body dir=\"rtl\">");
    for (int i = 0; i < units.size(); ++i) {
        const db::Row u = units[i];
        // The break precedes every letter but the first, so three units give two breaks and no
        // blank first page.
        if (i > 0) html += QStringLiteral("<p style=\"page-break-before: always\"></p>");
        // The letter's text is escaped before its line ends become br tags; the other way round
        // the tags would print as text.
        html += QStringLiteral("<h3 align=\"center\">سيستم ورناس</h3>"
                               "<p dir=\"rtl\" align=\"right\">مدير محترم واحد سازماني %1</p>"
                               "<p dir=\"rtl\" align=\"right\">%2</p>"
                               "<p dir=\"rtl\" align=\"right\">نام کاربري : %3</p>"
                               "<p dir=\"rtl\" align=\"right\">رمز ورود : %4</p>"
                               "<p dir=\"rtl\" align=\"right\">آدرس : %5</p>")
                    .arg(esc(u.text(QStringLiteral("name"))),
                         esc(letterText).replace(QStringLiteral("\n"), QStringLiteral("<br>")),
                         u.text(QStringLiteral("id")),
                         esc(shownUnitPassword(u[QStringLiteral("pass")])),
                         esc(u.text(QStringLiteral("address"))));
    }
    return html + QStringLiteral("</body></html>");
}

} // namespace exchange
