/*
 * Works out from the dictionary tables which column tells the region of a table's rows, and checks
 * whether a unit or a person belongs to a region. regionReachOf reads the stored region_field, so
 * it finds nothing for a table until that field is set; fillRegionFields sets it with the choice
 * of deriveRegionField. Both rest on regionColumnsOf, which lists a table's columns with their
 * masters. All state is in the database.
 */
#include "server/common/region_reach.h"

#include "db/connection.h"

#include <QList>

namespace server
{

namespace
{

struct RegionColumn {
    QString name;
    QString masterTable; // lower case; empty without a master
    QString masterField;
};

// The left joins keep columns that have no master. The order by id fixes which column counts as
// first in deriveRegionField.
QList<RegionColumn> regionColumnsOf(db::Connection& a, int tableId)
{
    const db::Rows rows = a.queryCached(
        QStringLiteral("SELECT f.field_name, mt.table_name AS master_table, m.field_name AS "
                       "master_field FROM al_fields f LEFT JOIN al_fields m ON m.id = "
                       "f.masterfield LEFT JOIN al_tables mt ON mt.id = m.table_id WHERE "
                       "f.table_id = ? ORDER BY f.id"),
        {tableId});
    QList<RegionColumn> out;
    for (int i = 0; i < rows.size(); ++i)
        out.append({rows[i].text(QStringLiteral("field_name")).trimmed(),
                    rows[i].text(QStringLiteral("master_table")).trimmed().toLower(),
                    rows[i].text(QStringLiteral("master_field")).trimmed()});
    return out;
}

// The result points into the given list, which must outlive it.
const RegionColumn* columnNamed(const QList<RegionColumn>& columns, const QString& name)
{
    for (const RegionColumn& c : columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

QString storedRegionField(db::Connection& a, int tableId)
{
    return a.scalar(QStringLiteral("SELECT region_field FROM al_tables WHERE id = ?"), {tableId})
        .toString()
        .trimmed();
}

} // namespace

// For b_need with region_field org_id, whose master is b_orgs.id, the result is org_id through
// b_orgs, id and region_id. Where a later step finds no second table to go through, the column
// itself is taken to hold the code.
std::optional<RegionReach> regionReachOf(db::Connection& a, int tableId)
{
    const QString field = storedRegionField(a, tableId);
    if (field.isEmpty()) return std::nullopt;
    const QList<RegionColumn> columns = regionColumnsOf(a, tableId);
    const RegionColumn* own = columnNamed(columns, field);
    // A name the dictionary does not list for the table never reaches a statement.
    if (!own) return std::nullopt;
    // Takes the name as al_fields spells it, since the match ignored case.
    RegionReach reach{own->name, {}, {}, {}};
    if (own->masterTable.isEmpty()) return reach;
    const QVariant masterId = a.scalar(
        QStringLiteral("SELECT id FROM al_tables WHERE lower(table_name) = ?"), {own->masterTable});
    // A column that refers to its own table adds no step.
    if (masterId.isNull() || masterId.toInt() == tableId) return reach;
    const QString masterRegion = storedRegionField(a, masterId.toInt());
    if (masterRegion.isEmpty()) return reach; // the master is a list of regions
    const QList<RegionColumn> masterColumns = regionColumnsOf(a, masterId.toInt());
    const RegionColumn* key = columnNamed(masterColumns, own->masterField);
    const RegionColumn* region = columnNamed(masterColumns, masterRegion);
    if (!key || !region) return reach;
    // The three fields are set together, so testing throughTable alone tells the two forms apart.
    reach.throughTable = own->masterTable;
    reach.throughKey = key->name;
    reach.throughRegion = region->name;
    return reach;
}

// Names are tried in order of preference, not column order: a table listing f_mna before region_id
// still gives region_id. Masters work the same way, b_orgs before p_master_1.
QString deriveRegionField(db::Connection& a, int tableId)
{
    const QList<RegionColumn> columns = regionColumnsOf(a, tableId);
    for (const char* name : {"region_id", "f_mna"})
        if (const RegionColumn* c = columnNamed(columns, QLatin1String(name))) return c->name;
    for (const char* master : {"b_orgs", "p_master_1"})
        for (const RegionColumn& c : columns)
            if (c.masterTable == QLatin1String(master)) return c.name;
    return {};
}

bool unitOfRegion(db::Connection& a, const QVariant& orgId, int regionId)
{
    // toLongLong would turn a null or blank value into 0 and look up unit 0.
    if (orgId.isNull() || orgId.toString().trimmed().isEmpty()) return false;
    return !a.query(QStringLiteral("SELECT 1 FROM b_orgs WHERE id = ? AND region_id = ?"),
                    {orgId.toLongLong(), regionId})
                .isEmpty();
}

bool personOfRegion(db::Connection& a, const QVariant& personCode, int regionId)
{
    bool ok = false;
    // Null, blank and non-numeric codes all fail this conversion, so none reaches the query.
    const qint64 code = personCode.toString().trimmed().toLongLong(&ok);
    if (!ok) return false;
    return !a.query(QStringLiteral("SELECT 1 FROM p_master_1 WHERE f_cod = ? AND f_mna = ?"),
                    {code, regionId})
                .isEmpty();
}

void fillRegionFields(db::Connection& a, const QList<int>& tableIds)
{
    for (int id : tableIds) {
        // A field already stored is kept, so running this again does not overwrite it.
        if (!storedRegionField(a, id).isEmpty()) continue;
        const QString field = deriveRegionField(a, id);
        if (field.isEmpty()) continue;
        a.exec(QStringLiteral("UPDATE al_tables SET region_field = ? WHERE id = ?"), {field, id});
    }
}

} // namespace server
