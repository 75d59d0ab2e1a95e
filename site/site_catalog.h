#pragma once

#include "db/statement_catalog.h"

#include <QString>

// The names a site statement may use: the tables and views the site's upgrades create, with
// their columns. Read from the upgrades' own statements, never from a request.
namespace site
{

using sqltree::CatalogTable;
using SiteCatalog = sqltree::Catalog;

// Provinces 1 to this number may have their statistics table.
inline constexpr int kProvinceTables = 99;
QString provinceTableName(int stateId);

// The catalogue of the site schema at its latest version, with the provinces' tables.
const SiteCatalog& siteCatalog();

} // namespace site
