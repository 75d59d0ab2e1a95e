/*
 * Decides which incoming rows may be written to a local table. Some tables are reached through a
 * parent: inboundTableRefusal() lets such a table in when the gate accepts its parent and the
 * transfer has a condition, and hangingReach() turns the parent's region limit into a condition on
 * the child. rowsOutsideCondition() then tests received rows against a condition by having the
 * database evaluate it on a temporary copy.
 */
#include "exchange/site/inbound_reach.h"

#include "core/inbound_gate.h"
#include "core/region_scope.h"
#include "db/bulk_copy.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/transaction.h"

namespace exchange
{

namespace
{

const HangingTable kHanging[] = {
    {QStringLiteral("p_events_pays"), QStringLiteral("event_id"), QStringLiteral("p_events"),
     QStringLiteral("id")},
};

const QString kCheckTable = QStringLiteral("temp_inbound_reach");
const QString kRowColumn = QStringLiteral("rz_inbound_row");

} // namespace

// The name is trimmed and lowercased before the comparison. The pointer leads into a static array,
// so callers must not free it; null means the table has no parent entry.
const HangingTable* hangingTable(const QString& table)
{
    const QString name = table.trimmed().toLower();
    for (const HangingTable& h : kHanging)
        if (h.table == name) return &h;
    return nullptr;
}

QString inboundTableRefusal(const foundation::InboundGate& gate, const QString& table,
                            bool hasCondition)
{
    const QString refusal = gate.tableRefusal(table);
    const HangingTable* hanging = hangingTable(table);
    if (refusal.isEmpty() || !hanging || foundation::InboundGate::isProtected(table))
        return refusal;
    // The child is judged by its parent: p_events_pays stays refused while p_events is refused.
    if (!gate.tableRefusal(hanging->parent).isEmpty()) return refusal;
    if (!hasCondition)
        return QStringLiteral("جدول «%1» بي شرط از سايت يا فايل نوشته نمي شود").arg(hanging->table);
    return {};
}

SyncWhere hangingReach(db::Connection& a, const foundation::InboundGate& gate, const QString& table)
{
    const HangingTable* hanging = hangingTable(table);
    if (!hanging) return {};
    const foundation::RegionRows parents = gate.rows(hanging->parent);
    // An empty result means no added limit, both here and for a table without a parent.
    if (!parents.limited()) return {};
    const db::Dialect& d = a.dialect();
    return SyncWhere(d.quoteIdentifier(hanging->column) + QStringLiteral(" IN (SELECT ") +
                         d.quoteIdentifier(hanging->parentKey) + QStringLiteral(" FROM ") +
                         d.quoteIdentifier(hanging->parent) + QStringLiteral(" WHERE ") +
                         parents.condition() + QLatin1Char(')'),
                     parents.values());
}

QString outsideConditionText(qint64 rows)
{
    return QStringLiteral(" : تعداد %1 سطر بيرون از شرط دريافت در اين پايگاه داده بود و ثبت نشد")
        .arg(rows);
}

QSet<int> rowsOutsideCondition(db::Connection& a, const QString& table, const QStringList& columns,
                               const QList<QVariantList>& rows, const SyncWhere& where)
{
    QSet<int> outside;
    // Without a condition no row can be outside it.
    if (where.isEmpty() || rows.isEmpty()) return outside;
    const db::Dialect& d = a.dialect();
    const QString check = d.quoteIdentifier(kCheckTable);
    const QString row = d.quoteIdentifier(kRowColumn);
    // The rows go in a table shaped like the target, so each value takes the column's type and
    // the condition reads them as it reads the table's own rows.
    db::Tx tx(a);
    // Clears a table of this name left on the connection, which would make the CREATE fail.
    a.exec(QStringLiteral("DROP TABLE IF EXISTS ") + check);
    a.exec(QStringLiteral("CREATE TEMP TABLE ") + check + QStringLiteral(" AS SELECT *, 0 AS ") +
           row + QStringLiteral(" FROM ") + d.quoteIdentifier(table.trimmed().toLower()) +
           QStringLiteral(" WHERE 1 = 0"));
    QStringList quoted;
    for (const QString& c : columns)
        quoted << d.quoteIdentifier(c.toLower());
    // The row number goes last, matching the index appended to each row's values below.
    quoted << row;
    {
        db::BulkInsert insert(a, check, quoted);
        for (int i = 0; i < rows.size(); ++i)
            insert.put(rows[i] + QVariantList{i});
        insert.finish();
    }
    const db::Rows covered =
        a.query(QStringLiteral("SELECT ") + row + QStringLiteral(" FROM ") + check +
                    QStringLiteral(" WHERE (") + where.local() + QLatin1Char(')'),
                where.values);
    QSet<int> in;
    for (int i = 0; i < covered.size(); ++i)
        in.insert(covered.value(i, 0).toInt());
    // With three rows of which 0 and 2 are covered, the result is {1}. A condition that gives NULL
    // does not select its row, so that row counts as outside too.
    for (int i = 0; i < rows.size(); ++i)
        if (!in.contains(i)) outside.insert(i);
    a.exec(QStringLiteral("DROP TABLE ") + check);
    tx.commit();
    return outside;
}

} // namespace exchange
