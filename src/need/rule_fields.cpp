/*
 * Loads a dictionary table's rule fields and, for relatedOnly, drops those whose value query is
 * empty.
 */
#include "need/rule_fields.h"

namespace need
{

QList<orgs::TRuleFields> tableRuleFields(db::Connection& a, int tableId, bool relatedOnly)
{
    QList<orgs::TRuleFields> fields = orgs::loadRuleFields(a, tableId, false);
    if (relatedOnly)
        fields.removeIf([](const orgs::TRuleFields& f) { return f.ValuesSql.isEmpty(); });
    return fields;
}

} // namespace need
