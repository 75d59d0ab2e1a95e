#pragma once

#include <QSqlDatabase>
#include <QStringList>

namespace site
{

// Version 14: the site tables of the form completion, teaching-fee personnel, surplus letter
// and committee permit windows, with every column of the clients' tables.
QStringList siteFeaturesUpgrade();
// Their demo rows: ticked forms, a person of region 1302 with teaching-fee rows, free
// teaching-fee staff, contract permits, surplus letters and permits.
void addSiteFeatureDemoData(QSqlDatabase& db);

} // namespace site
