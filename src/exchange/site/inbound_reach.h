#pragma once

#include "exchange/site/sync_where.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace db
{
class Connection;
}
namespace foundation
{
class InboundGate;
}

// What a receive may reach beyond the gate's own judgement: the rows its condition covers here,
// and the rows of a table that hangs on a regional table by a key.
namespace exchange
{

// A table whose rows keep no region of their own but hang on a regional table's row by a key
// (a pay item on its statement): `column` of `table` names `parentKey` of `parent`.
struct HangingTable {
    QString table;
    QString column;
    QString parent;
    QString parentKey;
};

// The hanging table of that name (lower case), or none.
const HangingTable* hangingTable(const QString& table);

// Empty when a receive of this session may write `table`; otherwise the Persian reason. The
// gate's answer; a hanging table is taken when the gate takes its parent, and then only with a
// condition, and kept to the parent rows of the session's regions (hangingReach).
QString inboundTableRefusal(const foundation::InboundGate& gate, const QString& table,
                            bool hasCondition);

// The rows of a hanging table whose parent row is of the session's regions, as a condition over
// the table (empty when the table does not hang or the session reaches every region).
SyncWhere hangingReach(db::Connection& a, const foundation::InboundGate& gate,
                       const QString& table);

// The indexes of `rows` (values of `columns`, in order) that `where` (over the table's columns,
// no alias) does not cover here, read against the local database as it stands. The rows are
// put in a temporary table shaped like `table` and the condition is run over them.
QSet<int> rowsOutsideCondition(db::Connection& a, const QString& table, const QStringList& columns,
                               const QList<QVariantList>& rows, const SyncWhere& where);

// The log line's text for rows a copy left out because its condition does not cover them here.
QString outsideConditionText(qint64 rows);

} // namespace exchange
