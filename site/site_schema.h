#pragma once

#include "statement_tree.h"

#include <QSqlDatabase>
#include <QStringList>

// The site database: its tables, created and upgraded in order, and the demo site data.
namespace site
{

SqlDialect dialectOf(const QSqlDatabase& db);
// Every statement of every upgrade, in order (the site catalogue is read from them).
QStringList siteUpgradeStatements();
int latestSiteSchemaVersion();
// Applies the upgrades the database lacks; on PostgreSQL, when a role is named, each upgrade
// grants it the rights on the tables it adds. Throws std::runtime_error on failure.
void ensureSiteSchema(QSqlDatabase& db, const QString& role = {});
int siteSchemaVersion(QSqlDatabase& db);
// Fills the demo site data (province 1, regions 1301 and 1302) once; a second call does nothing.
void ensureSiteDemoData(QSqlDatabase& db, const QString& role = {});

// PostgreSQL: the site's own login, made by an administrator once: a role that may log in, is
// no superuser and may only read and write the site's tables. Creates the role when it is
// missing (with the password when one is given) and grants it the rights on every site table
// the database has. Throws std::runtime_error on failure.
void ensureSiteRole(QSqlDatabase& admin, const QString& role, const QString& password);
bool isSiteRoleName(const QString& role);
// True when the connection's login is a superuser.
bool isSuperuser(QSqlDatabase& db);

} // namespace site
