#pragma once

// Where a dictionary table keeps its region.
//
// `al_tables.region_field` names the column of the table that says the region of a row:
// - the column holds the region code itself (p_master_1.f_mna, b_orgs.region_id), or
// - the column refers, by its dictionary master, to a row of a table whose own region column
//   holds the code (b_need.org_id -> b_orgs.id, whose region_id holds it): the row belongs to
//   the region of the row it refers to. Only this one step is followed.
// A table without a region field is shared by every region (code lists, the dictionary).
// Report statements restrict every file of a region user's report through it; the schema fills
// it for each table it describes (see deriveRegionField).

#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

namespace db
{
class Connection;
}

namespace server
{

// The upgrade that adds al_tables.region_field; describeTables fills the field from it on.
constexpr int kRegionFieldUpgrade = 350;

struct RegionReach {
    QString column;        // the table's own column
    QString throughTable;  // empty: the column holds the region code
    QString throughKey;    // the key of throughTable the column refers to
    QString throughRegion; // throughTable's column holding the region code
};

// The reach of a dictionary table (null: no region field, the rows are every region's). Names
// come from the dictionary and are checked against its columns.
std::optional<RegionReach> regionReachOf(db::Connection& a, int tableId);

// The column that says a table's region, from its dictionary columns: region_id, else f_mna,
// else the first column whose master is a unit (b_orgs.id), else a person (p_master_1.f_cod);
// empty when none. The code lists of regions themselves are shared.
QString deriveRegionField(db::Connection& a, int tableId);

// Whether the unit (b_orgs.id) belongs to the region; false for a null or unknown unit.
bool unitOfRegion(db::Connection& a, const QVariant& orgId, int regionId);
// Whether the person (p_master_1.f_cod) belongs to the region; false for a null or unknown code.
bool personOfRegion(db::Connection& a, const QVariant& personCode, int regionId);

// Sets region_field of those tables from deriveRegionField where it is still null.
void fillRegionFields(db::Connection& a, const QList<int>& tableIds);

} // namespace server
