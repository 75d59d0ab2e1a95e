#pragma once

#include <QSqlDatabase>
#include <QStringList>

// What the site keeps for the table copies of the clients: the site tables brought up to every
// column the clients' tables send, and their demo rows.
namespace site
{

// Site schema version 11: statements with the %ID% and %DT% marks of the site schema.
QStringList syncTablesUpgrade();
// Demo rows of the copied tables for region 1301 (inside the demo data's transaction).
void addSyncDemoData(QSqlDatabase& db);

} // namespace site
