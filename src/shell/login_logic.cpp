/*
 * Decides who may log in, into which region, and whether the database's own settings can be used.
 * The region list shown in the dialog and the login itself share one region query, so a login
 * passes only for a region that query offers. The login writes the session's region before it
 * looks at the admin key, because the key is asked for only outside certain region ranges. Its
 * answer goes back in a LoginResult, while the session fields are filled on the way. The settings
 * check comes after an accepted login: it reads the region from the session and may replace the
 * login status.
 */
#include "shell/login_logic.h"

#include "core/password_service.h"
#include "core/session.h"
#include "core/text_utils.h"
#include "db/connection.h"
#include "platform/ini_file.h"
#include "platform/trim.h"
#include "shell/security_defaults.h"
#include "shell/session_start.h"

#include <functional>

namespace shell
{

namespace
{
const QString kWrongUser = QStringLiteral("نام كاربر يا كلمه عبور به درستي وارد نشده است");

// Both ends belong to a range: 1300, 1499, 7000 and 8799 are inside, 1500 and 6999 are not. Inside
// them authenticate skips the admin key block, and "admin" is checked by his stored password like
// any other user.
bool inAdminRegionRanges(int region)
{
    return (region >= 1300 && region <= 1499) || (region >= 7000 && region <= 8799);
}

QString regionCaption()
{
    // code, " _ " and the name, written the same way on both backends.
    return QStringLiteral("CAST(r.code AS VARCHAR(5)) || ' _ ' || r.name");
}
} // namespace

// If the ini file cannot be loaded, the built-in values are returned as they are. Only the default
// password is read from the file; the other two fields keep their initial values.
LoginSecrets LoginSecrets::fromIni(const QString& iniPath)
{
    LoginSecrets s;
    platform::IniFile ini;
    if (!ini.load(iniPath)) return s;
    const QString section = QStringLiteral("Security");
    s.defaultPassword =
        ini.readString(section, QStringLiteral("DefaultPassword"), s.defaultPassword);
    return s;
}

namespace
{
// REGION parameter rows decide for every user; the user code matters only when they give no
// region. The admin test is passed as a function so that its key and password checks run only when
// they are needed, for "admin" in a database without such rows.
QList<RegionItem> regionsOffered(db::Connection& probe, const QString& userCode,
                                 const std::function<bool()>& adminWithKey)
{
    QList<RegionItem> out;
    // The codes are compared as text, so a parameter value that is not a number simply matches no
    // region instead of breaking a conversion.
    db::Rows rows = probe.query(
        QStringLiteral("SELECT code, name FROM b_regions WHERE CAST(code AS VARCHAR(20)) IN "
                       "(SELECT TRIM(paramvalue) FROM al_parameters WHERE paramname = ?) "
                       "ORDER BY code"),
        {QStringLiteral("REGION")});
    // This is also the case when REGION rows exist but none of them names a code in b_regions.
    if (rows.isEmpty()) {
        if (userCode == QStringLiteral("admin") && adminWithKey())
            rows = probe.query(
                QStringLiteral("SELECT r.code, ") + regionCaption() +
                QStringLiteral(" AS name FROM b_regions r WHERE r.code IN (SELECT f_mna FROM "
                               "p_master_1) ORDER BY r.code"));
        else
            rows = probe.query(
                QStringLiteral("SELECT r.code, ") + regionCaption() +
                    QStringLiteral(
                        " AS name FROM b_regions r INNER JOIN al_user_regions ur ON "
                        "ur.region_id = r.code INNER JOIN al_users u ON u.id = ur.user_id "
                        "AND lower(u.usercode) = lower(?) ORDER BY r.code"),
                {userCode});
    }
    // All three queries return their columns as code and name, so one loop can read whichever ran.
    for (int i = 0; i < rows.size(); ++i)
        out.append(
            {int(rows[i].integer(QStringLiteral("code"))), rows[i].text(QStringLiteral("name"))});
    return out;
}
} // namespace

namespace
{
// While the admin key is still built-in it opens nothing: the administrator enters with his own
// password wherever the key would have let him, and is then asked for both keys.
bool adminOwnPasswordStandsForKey(db::Connection& a, const QString& password,
                                  const foundation::PasswordService& passwords)
{
    // Once the administrator has set his own key, the password no longer stands in for it, and the
    // stored row is not even read.
    if (!guardKeyIsBuiltIn(a, GuardKey::AdminKey)) return false;
    const db::Rows rows =
        a.query(QStringLiteral("SELECT password, must_change_password FROM al_users "
                               "WHERE lower(usercode) = 'admin'"));
    return rows.size() == 1 &&
           passwords
               .verify(rows[0].text(QStringLiteral("password")),
                       rows[0].integer(QStringLiteral("must_change_password")) != 0, password)
               .ok;
}
} // namespace

QList<RegionItem> loginRegions(db::Connection& probe, const QString& typedUserCode,
                               const QString& password,
                               const foundation::PasswordService& passwords)
{
    // The code as the login reads it, whatever spaces were typed around it.
    return regionsOffered(probe, trimText(typedUserCode), [&] {
        // The key is tried first; the password is verified only if the key does not match.
        return guardKeyMatches(probe, GuardKey::AdminKey, password) ||
               adminOwnPasswordStandsForKey(probe, password, passwords);
    });
}

QList<RegionItem> loginRegions(db::Connection& probe, const QString& typedUserCode,
                               const QString& password)
{
    return loginRegions(probe, typedUserCode, password, foundation::PasswordService());
}

LoginResult authenticate(db::Connection& a, foundation::Session& s, const QString& typedUser,
                         const QString& typedPassword, int regionCode,
                         const foundation::PasswordService& passwords)
{
    // The outcome starts as Refused, so an early return that sets only a message leaves the dialog
    // open for another try.
    LoginResult r;
    const QString user = trimText(typedUser);
    s.LoginRegionCode = regionCode;
    s.UserCode = typedUser;
    // This must come before the admin test below, which reads s.RegionId. The session fields
    // written here stay set even if the login is refused afterwards.
    setRegion(a, s, regionCode);

    bool adminKeyAccepted = false;
    bool adminWide = false;
    if (isNamedUser(user, QLatin1String("admin")) && !inAdminRegionRanges(s.RegionId)) {
        if (guardKeyIsBuiltIn(a, GuardKey::AdminKey)) {
            // His own password, checked below like anyone's; then both keys are asked for.
            adminWide = true;
        } else if (!guardKeyMatches(a, GuardKey::AdminKey, typedPassword)) {
            // Unlike a wrong password, a wrong admin key leaves no second try: the caller is told
            // to end the program.
            r.outcome = LoginOutcome::EndProgram;
            r.message = QStringLiteral("رمز کاربر admin اشتباه است");
            return r;
        } else {
            adminKeyAccepted = true;
        }
    }

    const db::Rows rows =
        a.query(QStringLiteral("SELECT id, usercode, name, password, must_change_password "
                               "FROM al_users WHERE lower(usercode) = lower(?)"),
                {user});
    // The lookup ignores case, so two accounts that differ only in case give two rows and neither
    // can log in. The message is the same as for a wrong password, so it does not tell which of
    // the two was wrong.
    if (rows.size() != 1) {
        r.message = kWrongUser;
        return r;
    }
    const db::Row row = rows[0];
    foundation::PasswordService::Check check;
    if (adminKeyAccepted) {
        // The accepted key replaces the password, so the stored one is not verified and the other
        // fields of check keep their initial values.
        check.ok = true;
    } else {
        check = passwords.verify(row.text(QStringLiteral("password")),
                                 row.integer(QStringLiteral("must_change_password")) != 0,
                                 typedPassword);
        if (!check.ok) {
            r.message = kWrongUser;
            return r;
        }
    }

    // The chosen region must be one this user may enter.
    const QList<RegionItem> allowed = regionsOffered(
        a, user, [adminKeyAccepted, adminWide] { return adminKeyAccepted || adminWide; });
    // The region comes from the caller, so it is tested again here. A user who holds 1301 and 1302
    // but asks for 1400 is refused, even with the right password.
    const bool regionAllowed = std::any_of(
        allowed.begin(), allowed.end(), [&](const RegionItem& i) { return i.code == regionCode; });
    if (!regionAllowed) {
        r.message = QStringLiteral("لطفا منطقه کاربر را مشخص کنيد");
        return r;
    }

    r.userId = int(row.integer(QStringLiteral("id")));
    // The upgrade needs the typed password, which is at hand only during the login. It comes after
    // the region test, so a login refused for its region changes no stored password.
    if (check.needsRehash)
        passwords.upgradeStored(a, r.userId, trimText(typedPassword), check.mustChange);
    r.outcome = LoginOutcome::Accepted;
    r.userCode = row.text(QStringLiteral("usercode"));
    r.userName = row.text(QStringLiteral("name"));
    r.mustChangePassword = check.mustChange;
    s.LoginStatus = 1;
    return r;
}

// A failing check does not stop the next ones, and the last failure sets the status. Without a
// THISSTATE row the status becomes -3, then -4 because StateId is -1, and then -5 if either name
// is blank, with one message for each.
QStringList checkDatabaseSettings(db::Connection& a, foundation::Session& s)
{
    QStringList messages;
    const db::Rows state =
        a.query(QStringLiteral("SELECT paramvalue FROM al_parameters WHERE paramname = ?"),
                {QStringLiteral("THISSTATE")});
    if (state.isEmpty()) {
        messages << QStringLiteral(
            "پارامترهاي سيستم تنظيم نشده است از منوي مديريت ، گزينه پارامترهاي سيستم آنرا درست "
            "کنيد ");
        s.LoginStatus = -3;
    }
    bool ok = false;
    // For text such as "12a" toInt returns 0 and clears ok, so the next line has to put -1 there.
    // With no row at all, ok keeps its false from above.
    s.StateId = state.isEmpty() ? -1 : state.first().toString().trimmed().toInt(&ok);
    if (!ok) s.StateId = -1;
    if (s.RegionId == -1 || s.StateId == -1) {
        messages << QStringLiteral(
            "پارامترهاي سيستم به درستي مقدار دهي نشده است از منوي مديريت ، گزينه پارامترهاي "
            "سيستمي آن را درست کنيد ");
        s.LoginStatus = -4;
    }
    s.RegionName =
        a.scalar(QStringLiteral("SELECT name FROM b_regions WHERE code = ?"), {s.RegionId})
            .toString();
    s.StateName =
        a.scalar(QStringLiteral("SELECT name FROM p_states WHERE id = ?"), {s.StateId}).toString();
    if (trimText(s.RegionName).isEmpty() || trimText(s.StateName).isEmpty()) {
        messages << QStringLiteral(
            "مقادير پارامترهاي سيستم صحيح نمي باشداز منوي مديريت پارامترهاي سيستمي آن را درست "
            "کنيد");
        s.LoginStatus = -5;
    }
    return messages;
}

// Only the presence of a row counts, not its value. A row that names no known region still makes
// this true, while regionsOffered then goes on to the user's own regions.
bool isSingleRegionDatabase(db::Connection& a)
{
    return !a.query(QStringLiteral("SELECT paramvalue FROM al_parameters WHERE paramname = ?"),
                    {QStringLiteral("REGION")})
                .isEmpty();
}

QString singleRegionMessage()
{
    return QStringLiteral(
        "اين سامانه متعلق به سيستم چندمنطقه اي است و ديتابيس موردنظر شرايط موردنظر را ندارد. لطفا "
        "ديتابيس ديگري را انتخاب فرماييد");
}

} // namespace shell
