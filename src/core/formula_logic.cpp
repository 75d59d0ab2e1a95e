/*
 * Builds the pieces a user inserts into a condition text, translates that text into SQL and has
 * the result checked against the database. Fields come from the dictionary tables, and a column
 * with a master also gets a query listing the master's rows. The piece builders and the translator
 * depend on one notation: titles in square brackets and hinted operator words between two marks,
 * so a change to one side needs the same change on the other. Validation does no translation, so
 * its caller passes text that is already SQL.
 */
#include "core/formula_logic.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "server/common/typed_condition.h"

#include <QRegularExpression>

namespace orgs
{

namespace
{

QString word(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// A name from the dictionary or a caller, written into SQL only when it is a plain identifier.
QString checkedName(const db::Connection& a, const QString& name)
{
    return a.dialect().quoteIdentifier(name.trimmed());
}

// An empty alias is accepted; anything else must be a plain identifier, or the exception carries
// the refusal to ValidateCondition, which returns it as text.
QString checkedAlias(const QString& alias)
{
    const QString t = alias.trimmed();
    if (!t.isEmpty() && !db::Dialect::isPlainIdentifier(t))
        throw db::DbError(QStringLiteral("نام مستعار جدول معتبر نيست: ") + t);
    return t;
}

// Takes the al_fields id of the master's key column and finds the master table through it. For key
// "code" in table "units" with identifier column "title", the query selects code as id and the
// title, cast to text, as name. A missing dictionary row gives an empty query.
QString valuesSql(db::Connection& a, int masterField)
{
    const db::Rows key = a.query(
        QStringLiteral("SELECT field_name, table_id FROM al_fields WHERE id = ?"), {masterField});
    if (key.isEmpty()) return {};
    const int masterTable = int(key[0].integer(QStringLiteral("table_id")));
    const db::Rows table =
        a.query(QStringLiteral("SELECT table_name FROM al_tables WHERE id = ?"), {masterTable});
    if (table.isEmpty()) return {};
    const db::Rows identifiers =
        a.query(QStringLiteral("SELECT field_name FROM al_fields WHERE table_id = ? AND "
                               "identifier = 1 ORDER BY id"),
                {masterTable});
    // The identifier columns glued together without a separator; without one, the master's
    // own column "name".
    QStringList parts;
    // The cast lets number columns be joined as text, and COALESCE keeps one null column from
    // making the whole joined name null.
    for (int i = 0; i < identifiers.size(); ++i)
        parts << QStringLiteral("COALESCE(CAST(%1 AS VARCHAR(100)), '')")
                     .arg(checkedName(a, identifiers[i].text(QStringLiteral("field_name"))));
    const QString name =
        parts.isEmpty() ? QStringLiteral("name") : parts.join(QStringLiteral(" || "));
    return QStringLiteral("SELECT %1 AS id, %2 AS name FROM %3")
        .arg(checkedName(a, key[0].text(QStringLiteral("field_name"))), name,
             checkedName(a, table[0].text(QStringLiteral("table_name"))));
}

} // namespace

const QList<FormulaOperator>& formulaOperators()
{
    // An entry without a hint is typed as its caption and needs no translation; one with a hint is
    // looked up by that word in TranslateCondition.
    static const QList<FormulaOperator> list = {
        {"btnOp1", QStringLiteral("+"), {}},
        {"btnOp2", QStringLiteral("-"), {}},
        {"btnOp3", QStringLiteral("/"), {}},
        {"btnOp4", QStringLiteral("*"), {}},
        {"btnOp5", QStringLiteral("="), {}},
        {"btnOp6", QStringLiteral(">"), {}},
        {"btnOp7", QStringLiteral("<"), {}},
        {"btnOp10", QStringLiteral("<>"), {}},
        {"btnOp8", QStringLiteral(">="), {}},
        {"btnOp9", QStringLiteral("<="), {}},
        {"btnOp12", QStringLiteral("("), {}},
        {"btnOp11", QStringLiteral("like"), word(u"شامل")},
        {"btnOp13", QStringLiteral(")"), {}},
        {"btnOp14", QStringLiteral("and"), word(u"و")},
        {"btnOp15", QStringLiteral("or"), word(u"يا")},
        {"btnOp16", QStringLiteral("Not"), word(u"نقيض")},
        {"btnOp17", QStringLiteral("in"), word(u"موجود در")},
        {"btnOp18", QStringLiteral(","), QStringLiteral(",")},
    };
    return list;
}

QList<TRuleFields> loadRuleFields(db::Connection& a, int tableId, bool visibleOnly)
{
    QString sql = QStringLiteral("SELECT field_name, field_title, COALESCE(masterfield, 0) AS "
                                 "masterfield FROM al_fields WHERE table_id = ?");
    // A null hidden flag counts as visible.
    if (visibleOnly) sql += QStringLiteral(" AND COALESCE(hidden, 0) = 0");
    sql += QStringLiteral(" ORDER BY id");
    const db::Rows rows = a.query(sql, {tableId});
    QList<TRuleFields> fields;
    for (int i = 0; i < rows.size(); ++i) {
        TRuleFields f;
        f.FieldName = rows[i].text(QStringLiteral("field_name"));
        f.FieldTitle = rows[i].text(QStringLiteral("field_title"));
        const int master = int(rows[i].integer(QStringLiteral("masterfield")));
        // Each column with a master costs up to three further queries inside valuesSql().
        if (master > 0) f.ValuesSql = valuesSql(a, master);
        fields << f;
    }
    return fields;
}

QString TranslateCondition(const QString& text, const QList<TRuleFields>& fields,
                           const QString& tableAlias)
{
    if (text.trimmed().isEmpty()) return {};
    QString sql = text;
    const QString alias = tableAlias.trimmed();
    // With alias "t" and field "age" titled "Age", "[Age] > 5" becomes " t.age  > 5". Every
    // occurrence of a title is replaced at once, so a later field with the same title finds
    // nothing left.
    for (const TRuleFields& f : fields)
        sql.replace(u'[' + f.FieldTitle + u']', u' ' + alias + u'.' + f.FieldName + u' ');
    // Both marks are part of the search, so the same word without them, in a quoted value for
    // instance, stays as typed.
    for (const FormulaOperator& op : formulaOperators())
        if (!op.hint.isEmpty())
            sql.replace(kOperatorMark + op.hint + kOperatorMark, u' ' + op.caption + u' ');
    // Marks left over become plain spaces. This must follow the operator loop, which needs them to
    // recognise its words.
    sql.replace(kOperatorMark, u' ');
    return sql;
}

QString conditionSql(const QString& text, const QList<TRuleFields>& fields,
                     const QString& tableAlias)
{
    if (text.contains(QLatin1String("select"), Qt::CaseInsensitive)) return text;
    return TranslateCondition(text, fields, tableAlias);
}

QString fieldPiece(const QString& title)
{
    // The brackets are what TranslateCondition searches for, so the title must go in unchanged.
    return QStringLiteral(" [") + title + QStringLiteral("] ");
}

QString valuePiece(const QVariant& id, const QString& text)
{
    // Only plain ASCII digits with an optional minus and fraction pass: "12" and "-3.5" go in
    // bare, while "1e5", ".5" and Persian digits are quoted as text.
    static const QRegularExpression numberPattern(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    const QString key = id.toString().trimmed();
    const bool number = numberPattern.match(key).hasMatch();
    QString literal = key;
    // Inner quotes are doubled, so the key a'b becomes 'a''b'.
    if (!number) literal = u'\'' + literal.replace(u'\'', QStringLiteral("''")) + u'\'';
    // Neither an opening nor a closing mark inside the comment: PostgreSQL nests comments.
    QString comment = text;
    comment.replace(QStringLiteral("*/"), QStringLiteral("* /"));
    comment.replace(QStringLiteral("/*"), QStringLiteral("/ *"));
    return literal + QStringLiteral(" /*") + comment + QStringLiteral("*/");
}

QString operatorPiece(const FormulaOperator& op)
{
    // Captions without a hint are already SQL; a hinted word goes between marks for
    // TranslateCondition to replace with its caption.
    if (op.hint.isEmpty()) return u' ' + op.caption + u' ';
    return QStringLiteral(" ") + kOperatorMark + op.hint + kOperatorMark + QStringLiteral(" ");
}

TextInsertion insertAtCaret(const QString& text, int caret, const QString& piece)
{
    // A caret outside the text is moved to the nearest end: -1 inserts at the front, 9 in a text
    // of 5 characters appends.
    const int at = qBound(0, caret, int(text.size()));
    TextInsertion r;
    r.text = text.left(at) + piece + text.mid(at);
    r.caret = int(r.text.size());
    return r;
}

QString runnableTableName(const QString& name)
{
    QString t = name.trimmed();
    // "dbo.b_orgs" becomes "b_orgs"; another schema prefix stays in place.
    if (t.startsWith(QLatin1String("dbo."), Qt::CaseInsensitive)) t = t.mid(4);
    return t;
}

QString ValidateCondition(db::Connection& a, const FormulaTables& tables, const QString& condition,
                          int regionId)
{
    if (tables.name.trimmed().isEmpty() || condition.trimmed().isEmpty()) return {};
    QList<server::ConditionTable> over;
    // A refused alias comes back in the same shape as a failed check, reason first and condition
    // after it, so callers handle one kind of result. The second table is optional and joins the
    // list only when it has a name.
    try {
        over << server::ConditionTable{runnableTableName(tables.name), checkedAlias(tables.alias)};
        if (!tables.name2.trimmed().isEmpty())
            over << server::ConditionTable{runnableTableName(tables.name2),
                                           checkedAlias(tables.alias2)};
    } catch (const db::DbError& e) {
        return e.text() + QStringLiteral("\r\n") + condition;
    }
    const QString refusal = server::checkCondition(a, over, condition, regionId);
    if (refusal.isEmpty()) return {};
    return refusal + QStringLiteral("\r\n") + condition;
}

} // namespace orgs
