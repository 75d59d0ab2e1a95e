#pragma once

// The where conditions of the condition maker: rows of column, operator and value over one
// dictionary table, joined in order by and or by or.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace db
{
class Connection;
}

namespace orgs
{

struct ConditionOperator {
    QString item; // as the list shows it
    QString sql;  // the SQL operator, with its spaces
    bool orJoin;  // joins its row to the rows before with or
};

// By operator code.
const QList<ConditionOperator>& conditionOperators();

struct ConditionRow {
    int fieldId = 0; // al_fields.id; 0 when no column is chosen
    QString title;   // the column's title as shown
    int op = -1;     // operator code; -1 when none is chosen
    QString value;
};

// The alias written before every column: the trimmed alias, or the table name when it is blank.
QString conditionAlias(const QString& alias, const QString& tableName);

// The rows in order, skipping rows without a column or an operator; every value compared as a
// quoted text with its quotes doubled. fieldName gives the column of a dictionary id (empty:
// the row is skipped).
QString buildConditionText(const QString& alias, const QList<ConditionRow>& rows,
                           const std::function<QString(int)>& fieldName);

// The same with the column names read from the dictionary; names that are not plain
// identifiers are skipped.
QString buildConditionText(db::Connection& a, const QString& alias,
                           const QList<ConditionRow>& rows);

// The table of a condition maker from its id or, when that is empty, its name. False when the
// dictionary has neither.
bool resolveConditionTable(db::Connection& a, QString& tableId, QString& tableName);

// The readable values of a master column, with their keys in the same order; empty when the
// column has no master.
struct MasterValues {
    QStringList texts;
    QStringList keys;
    bool hasMaster = false;
};
MasterValues masterValuesOf(db::Connection& a, int fieldId);

// The columns offered for a row: id, field_title, table_id, table_title.
QString conditionFieldsSql();

} // namespace orgs
