#pragma once

#include "core/formula_logic.h"

#include <QList>

namespace db
{
class Connection;
}

namespace need
{

// The columns the formula editor offers over a dictionary table, each coded column with the
// query of its master's values; with `relatedOnly` only the coded columns.
QList<orgs::TRuleFields> tableRuleFields(db::Connection& a, int tableId, bool relatedOnly);
// Over the unit register (dictionary table 39).
inline QList<orgs::TRuleFields> unitRuleFields(db::Connection& a, bool relatedOnly)
{
    return tableRuleFields(a, 39, relatedOnly);
}

} // namespace need
