#pragma once

#include "sql_translator.h"

#include <QSqlDatabase>

// The site database: its tables, created and upgraded in order, and the demo site data.
namespace site
{

SqlDialect dialectOf(const QSqlDatabase& db);
// Applies the upgrades the database lacks; throws std::runtime_error on failure.
void ensureSiteSchema(QSqlDatabase& db);
int siteSchemaVersion(QSqlDatabase& db);
// Fills the demo site data (province 1, regions 1301 and 1302) once; a second call does nothing.
void ensureSiteDemoData(QSqlDatabase& db);

} // namespace site
