#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
class PasswordService;
} // namespace foundation

namespace shell
{

// Built-in secrets. The admin key and the maintenance code are their built-in values, which hold
// until the administrator sets others in the database (shell/security_defaults.h); the default
// password is a setting of section "Security" of the installation's ini file, key
// DefaultPassword.
struct LoginSecrets {
    QString adminKey = QStringLiteral("qelvorantibusqamp");
    QString maintenanceCode = QStringLiteral("Q2048395");
    QString defaultPassword = QStringLiteral("549");

    static LoginSecrets fromIni(const QString& iniPath);
};

struct RegionItem {
    int code = 0;
    QString text;
};

// The regions the login offers: the database's REGION rows for a single-region database;
// otherwise every region with personnel for "admin" with the admin key (while that key is still
// built-in, with his own password), else the user's own.
QList<RegionItem> loginRegions(db::Connection& probe, const QString& userCode,
                               const QString& password,
                               const foundation::PasswordService& passwords);
// The same, the default password the built-in one.
QList<RegionItem> loginRegions(db::Connection& probe, const QString& userCode,
                               const QString& password);

enum class LoginOutcome {
    Accepted,  // session open
    Refused,   // message shown, the dialog stays open
    EndProgram // message shown, then the program ends
};

struct LoginResult {
    LoginOutcome outcome = LoginOutcome::Refused;
    QString message;
    int userId = 0;
    QString userCode;
    QString userName;
    bool mustChangePassword = false;
};

// Checks the user and password on the open connection `a` for the chosen region and sets
// the session's region. A region the user may not enter is refused. Outside the administrator's
// region ranges "admin" gives the admin key, or, while that key is still built-in (it opens
// nothing then), his own password.
LoginResult authenticate(db::Connection& a, foundation::Session& s, const QString& typedUser,
                         const QString& typedPassword, int regionCode,
                         const foundation::PasswordService& passwords);

// The province and region checks after an accepted login, in order; each failing check
// adds its message and sets LoginStatus (-3, -4, -5); StateId, StateName and RegionName
// are filled on the way.
QStringList checkDatabaseSettings(db::Connection& a, foundation::Session& s);

// True when the database is set up for a single region (it has REGION parameter rows).
bool isSingleRegionDatabase(db::Connection& a);
QString singleRegionMessage();

} // namespace shell
