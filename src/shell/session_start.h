#pragma once

#include <QString>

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

// The program's version; the database's CORVALDATA row must decode to it.
QString programVersion();
// The version shown in the login dialog.
QString programBuildVersion();

// Drops THISVERSION and checks the database's version row. Returns the message to show before
// ending the program, or an empty text when it matches.
QString checkDatabaseVersion(db::Connection& a);

// What runs on every open of `a`, reading only: a login with a PostgreSQL superuser's rights, a
// database without our schema, a newer one or one whose version row does not match is refused
// with the message to show before ending the program; an empty text lets the login go on.
QString databaseRefusal(db::Connection& a);

// The refusal of a PostgreSQL login that is a superuser or may become one through a role it
// belongs to, or that may so run the server's programs, read or write its files, make roles or
// bypass row security (the program runs on its own login, the owner of its database), or empty.
QString superuserRefusal(db::Connection& a);

// Once the user is known: brings the schema up to the program's and drops THISVERSION.
void upgradeDatabase(db::Connection& a);

// The session parameters read once after the login: year, statistics period, letter group
// (repaired to 1 when out of range) and the site connection type.
void readSessionParameters(db::Connection& a, foundation::Session& s);

// Reads CHANGEORGDETAILS of the session's region and year (writing 1 when missing) into
// OrgDetailsChanged and returns it.
bool refreshOrgChangeIndicator(db::Connection& a, foundation::Session& s);

// Sets RegionId, then RegionTypeId and KoluRegion; a region without a type leaves them.
void setRegion(db::Connection& a, foundation::Session& s, int code);

// False when THISYEAR in the database is no longer the session's year.
bool yearUnchanged(db::Connection& a, const foundation::Session& s);
QString yearChangedMessage();

// "0" for the users ADMIN and MANAGER, otherwise the region code.
QString regionIdText(const QString& userCode, int regionId);

// True when the user code is `name` letter for letter, the case of ASCII letters aside; no
// other letter stands for an ASCII one ("admın" with a dotless i is not "admin"), whatever the
// locale.
bool isNamedUser(const QString& userCode, QLatin1String name);

// What an accepted login decides of the session once its user is set: whether the user is the
// administrator, and the region text.
void startLoggedSession(foundation::Session& s);

// The online-user row of this session: old rows of earlier days are dropped first.
void recordOnlineUser(db::Connection& a, const QString& computerName, const QString& userName);
void removeOnlineUser(db::Connection& a, const QString& computerName, const QString& userName);

} // namespace shell
