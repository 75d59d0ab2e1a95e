#pragma once

#include <QString>
#include <QStringList>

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

// The keys that decide who is the administrator (outside the administrator's region ranges) and
// who opens the maintenance session. They live in the database, in al_parameters, as password
// hashes, where a clerk's own files cannot change them; a missing row (or one that holds no
// hash) means the built-in value of LoginSecrets.
enum class GuardKey { AdminKey, MaintenanceCode };

// The al_parameters row of the key.
QString guardKeyParameter(GuardKey key);
// The key's name in notices ("AdminKey", "MaintenanceCode").
QString guardKeyName(GuardKey key);

// The shortest key or code the administrator may set.
constexpr int kMinimumGuardKeyLength = 8;

// Every value the program or its README publishes for either key (the compiled-in ones and the
// demo's): as a stored key it counts as built-in, and typed it opens nothing.
const QStringList& publishedKeyValues();
bool isPublishedKey(const QString& value);

// True when the typed text, without the blanks around it, is the key. A key still built-in (or
// published) never matches: the administrator's login and the maintenance access stay shut to it
// until the administrator sets keys of his own. Throws db::DbError (Persian) when a stored hash
// cannot be checked.
bool guardKeyMatches(db::Connection& a, GuardKey key, const QString& typed);

// True while the key is still the built-in value or a published one.
bool guardKeyIsBuiltIn(db::Connection& a, GuardKey key);

// Stores the hashes of new values, trimmed, both in one transaction; an empty value leaves its key
// as it is. Only the administrator may, and never a published value, one shorter than
// kMinimumGuardKeyLength or the same text for both keys (Abort otherwise).
void setGuardKeys(db::Connection& a, const foundation::Session& s, const QString& adminKey,
                  const QString& maintenanceCode);

// True when the user is the administrator and either key is still built-in: the session then
// does not go on before he sets both (TFrmGuardKeys).
bool guardKeysRequired(db::Connection& a, const QString& userCode);

// The keys typed at such a login, each twice. A key still built-in must be given; one already
// set may be left empty. Stores them and returns empty, or returns the refusal to show.
struct RequiredGuardKeys {
    QString adminKey, adminKeyAgain;
    QString maintenanceCode, maintenanceCodeAgain;
};
QString storeRequiredGuardKeys(db::Connection& a, const foundation::Session& s,
                               const RequiredGuardKeys& keys);

// The keys still at their built-in value: AdminKey and MaintenanceCode from the database,
// then DefaultPassword, SiteUser, SitePassword and OfflineFileShift from the [Security] section
// of the installation's ini file (missing, or set to the built-in value).
QStringList defaultSecurityKeys(db::Connection& a, const QString& iniPath);

// The administrator's notice at login while any such key is left; empty when none is.
QString defaultSecurityNotice(const QStringList& keys, const QString& iniPath);
QString defaultSecurityNoticeTitle();

} // namespace shell
