#pragma once

#include <QSqlDatabase>
#include <QStringList>

// What the site keeps for the regions' send checks.
namespace site
{

// Site schema version 15: the unit codes the site has registered for each region beside its
// own b_orgs (a unit may be kept by two regions until its division is complete), and
// v_b_orgs_codes over both.
QStringList sendRegionUpgrade();
// Demo rows: a unit of region 1301 that region 1302 still keeps undivided.
void addSendRegionDemoData(QSqlDatabase& db);

} // namespace site
