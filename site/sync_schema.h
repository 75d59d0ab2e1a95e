#pragma once

#include <QSqlDatabase>
#include <QStringList>
#include <QVariantList>

// What the site keeps for the table copies of the clients: the site tables brought up to every
// column the clients' tables send, and their demo rows.
namespace site
{

// Site schema version 11: statements with the %ID% and %DT% marks of the site schema.
QStringList syncTablesUpgrade();
// Runs one statement with its values bound; throws with the database's error.
void runSiteStatement(QSqlDatabase& db, const QString& sql, const QVariantList& values);

// Demo rows of the copied tables for region 1301 (inside the demo data's transaction).
void addSyncDemoData(QSqlDatabase& db);

} // namespace site
