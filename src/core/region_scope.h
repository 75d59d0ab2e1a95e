#pragma once

// The region a session reads and writes regional rows in, and which rows of a dictionary table
// belong to a region (through the table's region field, see server/common/region_reach.h).

#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace db
{
class Connection;
}
namespace server
{
struct RegionReach;
}

namespace foundation
{

struct Session;

// The reports unit that lets a user's reports read every region ("گزارش از همه مناطق"); it
// widens nothing else.
constexpr int AllRegionsUnit = 4105;

// The session's real reach, for every write, the inbound gate and what windows list to write:
// 0 (every region) for the administrator and a province-wide session (region text "0");
// otherwise the session's region.
int dataRegionOf(db::Connection& a, const Session& s);
// What the session's reports read: as dataRegionOf, and every region for a holder of unit 4105.
int reportRegionOf(db::Connection& a, const Session& s);

// Sets the engine's region rule (server/common/region_engine.h) on the session's connection,
// and so on every clone of it: a region session's connections cannot write another region's
// row. Run where the session's user becomes known.
void applyRegionRule(db::Connection& a, const Session& s);

// The rows of one dictionary table that belong to a region. A table without a region field, or
// region 0, keeps every row.
class RegionRows
{
public:
    RegionRows() = default;
    RegionRows(db::Connection& a, const QString& tableName, int regionId);
    // The rows of a table whose reach the caller knows (the inbound gate's own list).
    RegionRows(db::Connection& a, const server::RegionReach& reach, int regionId);
    // The rows whose `column` holds one of the keys `keysOfRegion` selects for `regionId` (one
    // bound value): a statement of the region map, never from input.
    RegionRows(db::Connection& a, const QString& column, const QString& keysOfRegion, int regionId);

    bool limited() const { return !m_column.isEmpty(); }
    // The table's column that says a row's region (as the dictionary names it).
    const QString& column() const { return m_column; }
    // Whether a row whose region column holds `value` is of the region (null is of none).
    bool holds(const QVariant& value) const;
    // A condition on the table's rows (qualified by `qualifier` when given) with its values:
    // empty when every row is kept. Names come from the dictionary, quoted.
    QString condition(const QString& qualifier = {}) const;
    QVariantList values() const { return limited() ? QVariantList{m_regionId} : QVariantList{}; }

private:
    void reachThrough(db::Connection& a, const server::RegionReach& reach);
    void readKeys(db::Connection& a, const QString& keysOfRegion);

    int m_regionId = 0;
    QString m_column; // quoted in m_quoted
    QString m_quoted;
    QString m_through;    // quoted: "(SELECT key FROM table WHERE region = ?)", empty when direct
    QSet<QString> m_keys; // the through table's keys of the region, as text
};

// The persons list (b_personnels_v) of a region, every region's for 0, in code order: the
// statement and its values.
struct RegionRead {
    QString sql;
    QVariantList values;
};
RegionRead regionPersons(db::Connection& a, int regionId);

// A column ("fullname", "lastname", "name") of the person with this code in the persons list of
// a region (every region's for 0); null when the region has no such person.
QVariant regionPersonValue(db::Connection& a, const QVariant& code, int regionId,
                           const QString& column);

} // namespace foundation
