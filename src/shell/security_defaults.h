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

// True when the typed text is the key, letter for letter. Throws db::DbError (Persian) when a
// stored hash cannot be checked.
bool guardKeyMatches(db::Connection& a, GuardKey key, const QString& typed);

// True while the key is still the built-in value.
bool guardKeyIsBuiltIn(db::Connection& a, GuardKey key);

// Stores the hashes of new values, both in one transaction; an empty value leaves its key as it
// is. Only the administrator may (Abort otherwise).
void setGuardKeys(db::Connection& a, const foundation::Session& s, const QString& adminKey,
                  const QString& maintenanceCode);

// The keys still at their built-in value: AdminKey and MaintenanceCode from the database,
// then DefaultPassword, SiteUser, SitePassword and OfflineFileShift from the [Security] section
// of the installation's ini file (missing, or set to the built-in value).
QStringList defaultSecurityKeys(db::Connection& a, const QString& iniPath);

// The administrator's notice at login while any such key is left; empty when none is.
QString defaultSecurityNotice(const QStringList& keys, const QString& iniPath);
QString defaultSecurityNoticeTitle();

} // namespace shell
