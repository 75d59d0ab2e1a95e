/*
 * Decides whether the program may go on with a database, then fills the session from it once a
 * user logs in. A check answers with the message to show, or an empty text to go on;
 * databaseRefusal chains the login, schema and version checks, while upgradeDatabase does the
 * writing part. startLoggedSession needs UserCode and RegionId set before it runs.
 * readSessionParameters sets the YearId that refreshOrgChangeIndicator and yearUnchanged work
 * with, so it comes before both.
 */
#include "shell/session_start.h"

#include "core/session.h"
#include "db/connection.h"
#include "db/parameters.h"
#include "db/transaction.h"
#include "platform/number_string.h"
#include "server/schema/schema.h"

namespace shell
{

namespace
{
// Goes through text, so number and text columns read alike: " 3 " gives 3, while NULL, "" and "2a"
// give the fallback.
int toIntOr(const QVariant& v, int fallback)
{
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : fallback;
}
// Written by recordOnlineUser and matched by removeOnlineUser; the two must share one value or the
// row is not found again.
const QString kOnlinePort = QStringLiteral("3000");
} // namespace

QString programVersion()
{
    // versionRowRefusal compares this text with the database's version row, so a new value here
    // refuses every database whose row has not been changed with it.
    return QStringLiteral("4.26");
}
QString programBuildVersion()
{
    return QStringLiteral("4.26.2");
}

namespace
{
QString versionRowRefusal(db::Connection& a)
{
    const db::Rows rows =
        a.query(QStringLiteral("SELECT paramvalue FROM al_parameters WHERE paramname = ?"),
                {QStringLiteral("CORVALDATA")});
    if (rows.isEmpty())
        return QStringLiteral(
            "شماره نسخه نرم افزار از ستاد دريافت نشده است . سيستم قادر به ادامه نيست . لطفا با "
            "پشتيباني تماس بگيريد");
    // The row holds the version encoded. The decoded text must equal programVersion() exactly:
    // "4.26.2" or "4.26 " would be refused against "4.26".
    const QString decoded = platform::DecodeNumberString(rows.first().toString());
    if (decoded != programVersion())
        return QStringLiteral("نسخه پايگاه داده = ") + decoded +
               QStringLiteral(" و نسخه نرم افزار = ") + programVersion() +
               QStringLiteral(" همخواني ندارند .  لطفا از نسخه صحيح استفاده کنيد");
    return {};
}

void dropVersionMark(db::Connection& a)
{
    a.exec(QStringLiteral("DELETE FROM al_parameters WHERE paramname = ?"),
           {QStringLiteral("THISVERSION")});
}
} // namespace

QString checkDatabaseVersion(db::Connection& a)
{
    // The mark is deleted before the comparison, so it is gone even when the version is then
    // refused.
    dropVersionMark(a);
    return versionRowRefusal(a);
}

QString superuserRefusal(db::Connection& a)
{
    // The query reads PostgreSQL's own settings and catalogs; other drivers pass without being
    // asked.
    if (a.settings().driver != db::Driver::PostgreSQL) return {};
    // A login that may SET ROLE, directly or through roles it belongs to, to a superuser role,
    // to the server's roles that run programs or read and write its files, or to a role that
    // makes roles or bypasses row security, can reach a superuser's powers or go around the
    // database's rules: it is refused like a superuser. A login is a member of itself.
    const bool canBecomeSuperuser =
        a.scalar(QStringLiteral(
                     "SELECT current_setting('is_superuser') = 'on' OR EXISTS (SELECT 1 "
                     "FROM pg_roles r WHERE (r.rolsuper OR r.rolcreaterole OR r.rolbypassrls OR "
                     "r.rolname IN ('pg_execute_server_program', 'pg_read_server_files', "
                     "'pg_write_server_files')) AND pg_has_role(session_user, r.oid, 'MEMBER'))"))
            .toBool();
    if (!canBecomeSuperuser) return {};
    return QStringLiteral(
        "کاربري که فايل تنظيمات براي ورود به پايگاه داده نام برده است، مدير ارشد سرور پايگاه داده "
        "است و برنامه با چنين کاربري اجرا نمي شود. براي برنامه کاربري جداگانه بسازيد که مالک "
        "پايگاه داده آن باشد و اختيار مدير ارشد نداشته باشد، و نام آن را در فايل تنظيمات "
        "بنويسيد.");
}

QString databaseRefusal(db::Connection& a)
{
    // The first refusal wins. The version row is read last because al_parameters can be expected
    // only in a database that schemaRefusal has accepted.
    if (const QString superuser = superuserRefusal(a); !superuser.isEmpty()) return superuser;
    if (const QString schema = server::schemaRefusal(a); !schema.isEmpty()) return schema;
    return versionRowRefusal(a);
}

void upgradeDatabase(db::Connection& a)
{
    server::ensureSchema(a);
    dropVersionMark(a);
}

void readSessionParameters(db::Connection& a, foundation::Session& s)
{
    // Only the exact text "SOCKET" turns this off; any other value, "socket" included, leaves it
    // on.
    s.UseIndyClient =
        db::ParameterValue(a, QStringLiteral("CONNECTIONTYPE")) != QStringLiteral("SOCKET");

    // Parameter values are text; the join compares them as text with the key.
    const db::Rows year =
        a.query(QStringLiteral("SELECT y.id, y.name, y.item_id FROM al_parameters p, "
                               "al_education_years y WHERE p.paramname = ? AND "
                               "CAST(y.id AS VARCHAR(20)) = TRIM(p.paramvalue)"),
                {QStringLiteral("THISYEAR")});
    // Only the parameter is trimmed and the match is by text: " 5 " finds year 5, "05" finds none.
    // Without a match the session keeps its earlier year fields.
    if (!year.isEmpty()) {
        s.YearId = year[0]["id"].toInt();
        s.YearName = year[0]["name"].toString();
        s.YearNumber = year[0]["item_id"].toInt();
    }
    const db::Rows stat =
        a.query(QStringLiteral("SELECT s.id, s.name FROM al_parameters p, b_statistic_types s "
                               "WHERE p.paramname = ? AND CAST(s.id AS VARCHAR(20)) = "
                               "TRIM(p.paramvalue)"),
                {QStringLiteral("THISYEARSTATISTIC")});
    if (!stat.isEmpty()) {
        s.StatisticId = stat[0]["id"].toInt();
        s.StatisticName = stat[0]["name"].toString();
    }

    const db::Rows grp =
        a.query(QStringLiteral("SELECT paramvalue FROM al_parameters WHERE paramname = ?"),
                {QStringLiteral("THISGRP")});
    // A missing row and a text that is no number both become 0, which the range check below treats
    // like any other value outside 1 to 3.
    s.LetterGroup = grp.isEmpty() ? 0 : toIntOr(grp.first(), 0);
    if (s.LetterGroup < 1 || s.LetterGroup > 3) {
        // An UPDATE would touch nothing when the row is missing, so that case inserts. A stored
        // "7" is overwritten with "1", and the next login reads a valid group.
        if (grp.isEmpty())
            a.exec(
                QStringLiteral("INSERT INTO al_parameters (paramvalue, paramname) VALUES (?, ?)"),
                {QStringLiteral("1"), QStringLiteral("THISGRP")});
        else
            a.exec(QStringLiteral("UPDATE al_parameters SET paramvalue = ? WHERE paramname = ?"),
                   {QStringLiteral("1"), QStringLiteral("THISGRP")});
        s.LetterGroup = 1;
    }
}

// The row is looked up by RegionId and YearId, so both must be set first. A missing row counts as
// changed and is written as "1", so the next call gives the same answer; any stored text other
// than "1" reads as false.
bool refreshOrgChangeIndicator(db::Connection& a, foundation::Session& s)
{
    const QString name = QStringLiteral("CHANGEORGDETAILS");
    const db::Rows rows =
        a.query(QStringLiteral("SELECT paramvalue_detail FROM al_parameter_details "
                               "WHERE paramname_detail = ? AND region_id = ? AND year_id = ?"),
                {name, s.RegionId, s.YearId});
    if (!rows.isEmpty()) {
        s.OrgDetailsChanged = rows.first().toString().trimmed() == QStringLiteral("1");
    } else {
        a.exec(
            QStringLiteral(
                "INSERT INTO al_parameter_details (paramname_detail, paramvalue_detail, region_id, "
                "year_id) VALUES (?, ?, ?, ?)"),
            {name, QStringLiteral("1"), s.RegionId, s.YearId});
        s.OrgDetailsChanged = true;
    }
    return s.OrgDetailsChanged;
}

void setRegion(db::Connection& a, foundation::Session& s, int code)
{
    // Set before the query, so the new code stands even if the query throws or finds no type.
    s.RegionId = code;
    try {
        const db::Rows rows =
            a.query(QStringLiteral("SELECT rt.id, rt.kolu FROM b_region_types rt INNER JOIN "
                                   "b_regions r ON r.region_type_id = rt.id AND r.code = ?"),
                    {code});
        if (!rows.isEmpty()) {
            s.RegionTypeId = rows[0]["id"].toInt();
            s.KoluRegion = rows[0]["kolu"].toInt() != 0;
        }
    } catch (...) {
        // A region without a type keeps the earlier values.
    }
}

bool yearUnchanged(db::Connection& a, const foundation::Session& s)
{
    // A missing or unreadable number counts as 0, so with a YearId of 5 it reports a changed year.
    return toIntOr(db::ParameterValue(a, QStringLiteral("THISYEAR")), 0) == s.YearId;
}

QString yearChangedMessage()
{
    return QStringLiteral(
        "كاربر گرامي پارامترهاي سيستمي بوسيله مديرسيستم تغيير كرده و ميبايست مجدد سيستم اجرا شود");
}

QString regionIdText(const QString& userCode, int regionId)
{
    if (isNamedUser(userCode, QLatin1String("admin")) ||
        isNamedUser(userCode, QLatin1String("manager")))
        return QStringLiteral("0");
    return QString::number(regionId);
}

bool isNamedUser(const QString& userCode, QLatin1String name)
{
    if (userCode.size() != name.size()) return false;
    // Letters are folded by hand, without the locale: 'A' (65) plus 32 is 'a' (97). "ADMIN" and
    // "Admin" match "admin"; " admin" already fails on its length, and a character above 0x7f ends
    // the comparison before any folding.
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = userCode.at(i).unicode();
        if (c > 0x7f) return false;
        const auto lower = [](char16_t x) { return x >= u'A' && x <= u'Z' ? char16_t(x + 32) : x; };
        if (lower(c) != lower(char16_t(name.at(i).unicode()))) return false;
    }
    return true;
}

// setRegion does not touch RegionIdText, so a region changed after this call needs it again to
// renew the text.
void startLoggedSession(foundation::Session& s)
{
    s.IsAdmin = isNamedUser(s.UserCode, QLatin1String("admin"));
    s.RegionIdText = regionIdText(s.UserCode, s.RegionId);
}

void recordOnlineUser(db::Connection& a, const QString& computerName, const QString& userName)
{
    // Clearing old rows and adding the new one are committed together. The insert does not name
    // `today`, which leaves that column to the database.
    db::Tx tx(a);
    a.exec(QStringLiteral("DELETE FROM al_onlineuser WHERE today < ?"), {QDate::currentDate()});
    a.exec(
        QStringLiteral("INSERT INTO al_onlineuser (computername, port, username) VALUES (?, ?, ?)"),
        {computerName, kOnlinePort, userName});
    tx.commit();
}

// Needs the same computer and user names that recordOnlineUser was given, since the row is found
// by those and the port.
void removeOnlineUser(db::Connection& a, const QString& computerName, const QString& userName)
{
    try {
        a.exec(
            QStringLiteral(
                "DELETE FROM al_onlineuser WHERE computername = ? AND port = ? AND username = ?"),
            {computerName, kOnlinePort, userName});
    } catch (...) {
        // Closing goes on whatever the database says.
    }
}

} // namespace shell
