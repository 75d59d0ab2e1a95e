/*
 * Builds the condition that limits rule rows to a session and the values it binds; both are empty
 * at region 0, so they belong together.
 */
#include "core/rule_rows.h"

#include "core/region_scope.h"
#include "core/session.h"

namespace foundation
{

QString RuleRows::where(const QString& qualifier) const
{
    if (regionId == 0) return {};
    const QString q = qualifier.isEmpty() ? QString() : qualifier + u'.';
    return QStringLiteral(" WHERE (COALESCE(%1region_id, 1000) IN (1000, ?) OR "
                          "(%1region_id = 0 AND COALESCE(%1state_id, 0) IN (0, ?)))")
        .arg(q);
}

QVariantList RuleRows::values() const
{
    // Region first, then state, as the placeholders stand in where().
    return regionId == 0 ? QVariantList{} : QVariantList{regionId, stateId};
}

RuleRows ruleRowsOf(db::Connection& a, const Session& s)
{
    RuleRows rows;
    rows.regionId = dataRegionOf(a, s);
    rows.stateId = s.StateId;
    return rows;
}

} // namespace foundation
