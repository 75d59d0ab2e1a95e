/*
 * Turns a session into a region number, with 0 for every region, and a region and table into a row
 * filter. RegionRows offers that filter in two forms that must agree: condition with values for
 * SQL, and holds for a value already in hand. A table's column either holds the region itself or a
 * key of another table. Those keys are read once, during construction, so holds answers from that
 * moment's set while condition has the database select them anew.
 */
#include "core/region_scope.h"

#include "core/access.h"
#include "core/session.h"
#include "db/connection.h"
#include "server/common/region_engine.h"
#include "server/common/region_reach.h"

namespace foundation
{

int dataRegionOf(db::Connection& a, const Session& s)
{
    Q_UNUSED(a);
    const QString text = s.RegionIdText.trimmed();
    if (s.IsAdmin || text == QLatin1String("0")) return 0;
    // A session without its region text yet keeps to its region all the same.
    return text.isEmpty() ? s.RegionId : text.toInt();
}

int reportRegionOf(db::Connection& a, const Session& s)
{
    const int region = dataRegionOf(a, s);
    // The region is tested first, so a session that already reaches everything needs no access
    // lookup.
    if (region != 0 && HasAccess(a, s, AllRegionsUnit)) return 0;
    return region;
}

void applyRegionRule(db::Connection& a, const Session& s)
{
    const int region = dataRegionOf(a, s);
    // The region is captured by value: the rule does not follow later changes to the session, and
    // has to be set again after one.
    a.setSessionRule([region](db::Connection& c) { server::applyRegionRule(c, region); });
}

namespace
{

// Brings ids of different variant types to one spelling, so that the number 12 and the text "012"
// both become "12" and compare equal. Null becomes empty text, which holds rejects.
QString keyText(const QVariant& v)
{
    if (v.isNull()) return {};
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? QString::number(n) : v.toString().trimmed();
}

} // namespace

RegionRows::RegionRows(db::Connection& a, const QString& tableName, int regionId)
    : m_regionId(regionId)
{
    // Each early return leaves m_column empty, and that is what limited() reads as "keep every
    // row".
    if (regionId == 0) return;
    const QVariant id =
        a.scalar(QStringLiteral("SELECT id FROM al_tables WHERE lower(table_name) = ?"),
                 {tableName.trimmed().toLower()});
    if (id.isNull()) return;
    const std::optional<server::RegionReach> reach = server::regionReachOf(a, id.toInt());
    if (reach) reachThrough(a, *reach);
}

RegionRows::RegionRows(db::Connection& a, const server::RegionReach& reach, int regionId)
    : m_regionId(regionId)
{
    if (regionId != 0) reachThrough(a, reach);
}

void RegionRows::reachThrough(db::Connection& a, const server::RegionReach& reach)
{
    const db::Dialect& d = a.dialect();
    m_column = reach.column;
    m_quoted = d.quoteIdentifier(reach.column.toLower());
    if (reach.throughTable.isEmpty()) return;
    m_through = QStringLiteral("(SELECT %1 FROM %2 WHERE %3 = ?)")
                    .arg(d.quoteIdentifier(reach.throughKey.toLower()),
                         d.quoteIdentifier(reach.throughTable.toLower()),
                         d.quoteIdentifier(reach.throughRegion.toLower()));
    // The same subquery is used twice: with its parentheses after IN, and here without them as a
    // statement of its own.
    readKeys(a, m_through.mid(1, m_through.size() - 2));
}

RegionRows::RegionRows(db::Connection& a, const QString& column, const QString& keysOfRegion,
                       int regionId)
    : m_regionId(regionId)
{
    if (regionId == 0) return;
    m_column = column;
    m_quoted = a.dialect().quoteIdentifier(column.toLower());
    m_through = QLatin1Char('(') + keysOfRegion + QLatin1Char(')');
    readKeys(a, keysOfRegion);
}

void RegionRows::readKeys(db::Connection& a, const QString& keysOfRegion)
{
    const db::Rows rows = a.query(keysOfRegion, {m_regionId});
    for (int i = 0; i < rows.size(); ++i)
        m_keys.insert(keyText(rows.value(i, 0)));
}

bool RegionRows::holds(const QVariant& value) const
{
    if (!limited()) return true;
    const QString text = keyText(value);
    if (text.isEmpty()) return false;
    // An empty m_through means the column holds the region number itself. Empty m_keys with
    // m_through set means the region has no keys, so no row belongs to it.
    if (m_through.isEmpty()) return text == QString::number(m_regionId);
    return m_keys.contains(text);
}

QString RegionRows::condition(const QString& qualifier) const
{
    if (!limited()) return {};
    const QString column = qualifier.isEmpty() ? m_quoted : qualifier + u'.' + m_quoted;
    // Both forms contain one placeholder for the region, matching the single entry of values().
    return m_through.isEmpty() ? column + QStringLiteral(" = ?")
                               : column + QStringLiteral(" IN ") + m_through;
}

RegionRead regionPersons(db::Connection& a, int regionId)
{
    const RegionRows kept(a, QStringLiteral("b_personnels_v"), regionId);
    RegionRead r{QStringLiteral("SELECT * FROM b_personnels_v"), kept.values()};
    // condition and values are both empty for an unlimited table, so the statement and its
    // bindings stay in step.
    if (kept.limited()) r.sql += QStringLiteral(" WHERE ") + kept.condition();
    r.sql += QStringLiteral(" ORDER BY code");
    return r;
}

QVariant regionPersonValue(db::Connection& a, const QVariant& code, int regionId,
                           const QString& column)
{
    static const QStringList columns = {QStringLiteral("fullname"), QStringLiteral("lastname"),
                                        QStringLiteral("name")};
    const QString name = column.toLower();
    // The name is pasted into the SQL text below, so it must be one of these three; another name
    // gives null without a query.
    if (!columns.contains(name)) return {};
    bool ok = false;
    const qint64 number = code.toString().trimmed().toLongLong(&ok);
    if (!ok) return {};
    const RegionRows kept(a, QStringLiteral("b_personnels_v"), regionId);
    QString sql = QStringLiteral("SELECT %1 FROM b_personnels_v WHERE code = ?").arg(name);
    if (kept.limited()) sql += QStringLiteral(" AND ") + kept.condition();
    // The code's placeholder comes first in the statement, so its value must stand before the
    // region's.
    const db::Rows rows = a.query(sql, QVariantList{number} + kept.values());
    return rows.isEmpty() ? QVariant() : rows.value(0, 0);
}

} // namespace foundation
