/*
 * Turns condition rows into SQL text and reads the dictionary tables al_tables and al_fields that
 * describe columns. An operator code is an index into conditionOperators(), shared by the dialog's
 * list and the text builder. The builder takes field names through a callback, and the overload
 * with a connection supplies one that queries al_fields.
 */
#include "orgs/condition_maker_logic.h"

#include "db/connection.h"

namespace orgs
{

namespace
{
QString op(const char16_t* item)
{
    return QString::fromUtf16(item);
}
} // namespace

// The position in this list is the code kept in ConditionRow::op, so reordering it changes what a
// code means. Labels are shown right to left, where < and > are drawn mirrored, hence the opposite
// sign in sql. The last member joins the row to the previous ones with "or" instead of "and".
const QList<ConditionOperator>& conditionOperators()
{
    static const QList<ConditionOperator> list = {
        {op(u"= مساوي"), QStringLiteral(" = "), false},
        {op(u"<> مخالف"), QStringLiteral(" <> "), false},
        {op(u"> کوچکتر"), QStringLiteral(" < "), false},
        {op(u">= کوچکتر مساوي"), QStringLiteral(" <= "), false},
        {op(u"< بزرگتر"), QStringLiteral(" > "), false},
        {op(u"< بزرگتر مساوي"), QStringLiteral(" >= "), false},
        {op(u"#= يا مساوي"), QStringLiteral(" = "), true},
        {op(u"#<> يا مخالف"), QStringLiteral(" <> "), true},
        {op(u"#> يا کوچکتر"), QStringLiteral(" < "), true},
        {op(u"#>= يا کوچکتر مساوي"), QStringLiteral(" <= "), true},
        {op(u"#< يا بزرگتر"), QStringLiteral(" > "), true},
        {op(u"#< يا بزرگتر مساوي"), QStringLiteral(" >= "), true},
    };
    return list;
}

QString conditionAlias(const QString& alias, const QString& tableName)
{
    const QString a = alias.trimmed();
    return a.isEmpty() ? tableName.trimmed() : a;
}

// With alias t, a row for code, =, 12 and an "or" row for name, <>, O'B give: t.code = '12' or
// t.name <> 'O''B'. Each value is quoted, numbers included. No brackets are added, so "and" binds
// tighter than "or" as usual in SQL.
QString buildConditionText(const QString& alias, const QList<ConditionRow>& rows,
                           const std::function<QString(int)>& fieldName)
{
    const QList<ConditionOperator>& ops = conditionOperators();
    QString text;
    for (const ConditionRow& r : rows) {
        // Incomplete rows are dropped whole, and so are rows whose field name comes back empty.
        if (r.fieldId == 0 || r.op < 0 || r.op >= ops.size()) continue;
        const QString name = fieldName(r.fieldId);
        if (name.isEmpty()) continue;
        // The join belongs to the row being added and is left out for the first row kept, whatever
        // its operator.
        if (!text.isEmpty())
            text += ops[r.op].orJoin ? QStringLiteral(" or ") : QStringLiteral(" and ");
        QString value = r.value;
        value.replace(u'\'', QStringLiteral("''"));
        text += alias + u'.' + name + ops[r.op].sql + u'\'' + value + u'\'';
    }
    return text;
}

QString buildConditionText(db::Connection& a, const QString& alias, const QList<ConditionRow>& rows)
{
    return buildConditionText(alias, rows, [&a](int fieldId) {
        const db::Rows r =
            a.query(QStringLiteral("SELECT field_name FROM al_fields WHERE id = ?"), {fieldId});
        const QString name =
            r.isEmpty() ? QString() : r[0].text(QStringLiteral("field_name")).trimmed();
        // The name goes into the text unquoted, so one that is not a plain identifier becomes
        // empty and its row is left out.
        return db::Dialect::isPlainIdentifier(name) ? name : QString();
    });
}

// The id wins when both are given; the name is compared without regard to case. If no row is
// found, false is returned and both arguments stay unchanged.
bool resolveConditionTable(db::Connection& a, QString& tableId, QString& tableName)
{
    db::Rows r;
    if (!tableId.trimmed().isEmpty())
        r = a.query(QStringLiteral("SELECT id, table_name FROM al_tables WHERE id = ?"),
                    {tableId.trimmed().toInt()});
    else
        r = a.query(
            QStringLiteral("SELECT id, table_name FROM al_tables WHERE upper(table_name) = ?"),
            {tableName.trimmed().toUpper()});
    if (r.isEmpty()) return false;
    tableId = QString::number(r[0].integer(QStringLiteral("id")));
    tableName = r[0].text(QStringLiteral("table_name"));
    return true;
}

// Follows masterfield to the key column, then takes the first identifier column of that column's
// table as the text to show. texts and keys run in parallel: texts[i] is listed and keys[i] goes
// into the condition.
MasterValues masterValuesOf(db::Connection& a, int fieldId)
{
    MasterValues v;
    const db::Rows f =
        a.query(QStringLiteral("SELECT masterfield FROM al_fields WHERE id = ?"), {fieldId});
    const int master = f.isEmpty() ? 0 : int(f[0].integer(QStringLiteral("masterfield")));
    if (master <= 0) return v;
    // Set before the remaining lookups, so a master that cannot be resolved still reports
    // hasMaster, with empty lists.
    v.hasMaster = true;
    const db::Rows key = a.query(
        QStringLiteral("SELECT al_fields.field_name, al_fields.table_id, al_tables.table_name "
                       "FROM al_fields INNER JOIN al_tables ON al_tables.id = al_fields.table_id "
                       "WHERE al_fields.id = ?"),
        {master});
    if (key.isEmpty()) return v;
    const db::Rows ident = a.query(QStringLiteral("SELECT field_name FROM al_fields WHERE "
                                                  "identifier = 1 AND table_id = ? ORDER BY id"),
                                   {key[0].integer(QStringLiteral("table_id"))});
    if (ident.isEmpty()) return v;
    const db::Dialect& d = a.dialect();
    const QString keyColumn =
        d.quoteIdentifier(key[0].text(QStringLiteral("field_name")).trimmed());
    const QString textColumn =
        d.quoteIdentifier(ident[0].text(QStringLiteral("field_name")).trimmed());
    // Column 0 is the text, which also sorts the list, and column 1 is the key; the loop below
    // reads them by these positions.
    const db::Rows values =
        a.query(QStringLiteral("SELECT DISTINCT %1, %2 FROM %3 ORDER BY %1")
                    .arg(textColumn, keyColumn,
                         d.quoteIdentifier(key[0].text(QStringLiteral("table_name")).trimmed())));
    for (int i = 0; i < values.size(); ++i) {
        v.texts << values.value(i, 0).toString();
        v.keys << values.value(i, 1).toString();
    }
    return v;
}

// Takes the table id as its one parameter. The result's column names are the ones pickField()
// hands to the search dialog, so they must change together.
QString conditionFieldsSql()
{
    return QStringLiteral("SELECT al_fields.id, al_fields.field_title, table_id, table_title "
                          "FROM al_fields INNER JOIN al_tables ON al_tables.id = table_id "
                          "WHERE table_id = ?");
}

} // namespace orgs
