/*
 * Writes the small SQL pieces in which databases differ: names, aliases, literals, list tests and
 * joined descriptions. The base class holds the quoting rules, and the bracketed dialect overrides
 * them to give the old text. The two runnable dialects share one set of expressions, and literal()
 * there calls the virtual dateLiteral and textLiteral, so each database supplies its own form. The
 * methods keep no state between calls, and column expressions passed in are pasted as they are, so
 * the caller must have them ready as SQL.
 */
#include "server/reports/report_sql_dialect.h"

#include "db/values.h"

#include <QDateTime>
#include <QRegularExpression>

namespace server
{

namespace
{

// Compares exactly, so the caller must pass the word in lower case; "Order" itself would not be
// found.
bool isReservedWord(const QString& lower)
{
    static const QStringList words = {
        QStringLiteral("all"),        QStringLiteral("and"),      QStringLiteral("as"),
        QStringLiteral("asc"),        QStringLiteral("between"),  QStringLiteral("by"),
        QStringLiteral("case"),       QStringLiteral("cast"),     QStringLiteral("check"),
        QStringLiteral("column"),     QStringLiteral("create"),   QStringLiteral("default"),
        QStringLiteral("desc"),       QStringLiteral("distinct"), QStringLiteral("do"),
        QStringLiteral("else"),       QStringLiteral("end"),      QStringLiteral("except"),
        QStringLiteral("false"),      QStringLiteral("for"),      QStringLiteral("from"),
        QStringLiteral("group"),      QStringLiteral("having"),   QStringLiteral("in"),
        QStringLiteral("index"),      QStringLiteral("is"),       QStringLiteral("join"),
        QStringLiteral("key"),        QStringLiteral("limit"),    QStringLiteral("not"),
        QStringLiteral("null"),       QStringLiteral("offset"),   QStringLiteral("on"),
        QStringLiteral("or"),         QStringLiteral("order"),    QStringLiteral("primary"),
        QStringLiteral("references"), QStringLiteral("select"),   QStringLiteral("table"),
        QStringLiteral("then"),       QStringLiteral("to"),       QStringLiteral("true"),
        QStringLiteral("union"),      QStringLiteral("unique"),   QStringLiteral("user"),
        QStringLiteral("using"),      QStringLiteral("when"),     QStringLiteral("where"),
        QStringLiteral("with"),       QStringLiteral("window"),   QStringLiteral("values"),
    };
    return words.contains(lower);
}

// Whole numbers keep their digits by way of toLongLong instead of passing through a double.
// Booleans become 1 or 0. Whatever else arrives is written as a double with 17 significant digits,
// enough to read the same double back: 0.1 gives 0.10000000000000001.
QString numberText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return QString::number(value.toDouble(), 'g', 17);
    }
}

} // namespace

QString reportTextLiteral(const QString& text)
{
    QString t = text;
    // A zero character can end a statement early where it is handled as a C string, and PostgreSQL
    // text cannot hold one, so it is dropped before quoting. After that, it's becomes 'it''s'.
    t.remove(QChar(0));
    return u'\'' + t.replace(u'\'', QStringLiteral("''")) + u'\'';
}

QString ReportSqlDialect::textLiteral(const QString& text) const
{
    return reportTextLiteral(text);
}

QString ReportSqlDialect::name(const QString& dictionaryName) const
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    // Plain names stay unquoted, so that PostgreSQL folds them as it folded them when the
    // table was made; others (and reserved words) are quoted.
    if (plain.match(dictionaryName).hasMatch() && !isReservedWord(dictionaryName.toLower()))
        return dictionaryName;
    // A reserved word is lowered before it is quoted, because PostgreSQL keeps the case of quoted
    // names while the unquoted ones were folded to lower case. So Order becomes "order", Orders
    // stays bare, and Sale Date becomes "Sale Date" with its capitals kept.
    QString n = plain.match(dictionaryName).hasMatch() ? dictionaryName.toLower() : dictionaryName;
    n.remove(QChar(0));
    return u'"' + n.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString ReportSqlDialect::columnAlias(int position, const QString&) const
{
    // The caption is ignored; the position alone makes the alias unique within one select list.
    return QStringLiteral("c%1").arg(position);
}

QString BracketReportDialect::selectStart(bool advanced) const
{
    // The doubled and outer blanks belong to the stored text that this dialect reproduces, so they
    // must not be tidied.
    return advanced ? QStringLiteral(" SELECT TOP 100 PERCENT  ")
                    : QStringLiteral(" SELECT TOP 10000000000  ");
}

QString BracketReportDialect::columnAlias(int, const QString& caption) const
{
    QString c = caption;
    // Only the closing bracket needs doubling, since it alone ends the name: a]b becomes [a]]b].
    return u'[' + c.replace(u']', QStringLiteral("]]")) + u']';
}

QString BracketReportDialect::persianDate(const QString& expr) const
{
    return QStringLiteral("dbo.persian_date(") + expr + u')';
}

QString BracketReportDialect::codeAndDescription(const QString& code,
                                                 const QString& description) const
{
    // The cast makes + join texts; with a numeric code it would be taken as addition.
    return QStringLiteral("Cast( ") + code + QStringLiteral(" as varchar(100)) +' '+") +
           description;
}

QString BracketReportDialect::description(const QStringList& columns) const
{
    // A single column is returned bare, without cast or null replacement, so its type and its
    // nulls reach the caller. With several columns each null turns into an empty text, as one null
    // would otherwise make the whole joined text null.
    if (columns.size() == 1) return columns.first();
    QStringList parts;
    for (const QString& c : columns)
        parts << QStringLiteral("ISNULL(Cast(") + c + QStringLiteral(" as varchar(100)),'')");
    return parts.join(QStringLiteral(" +' '+ "));
}

QString BracketReportDialect::inList(const QString& column, bool negate, const QString& table,
                                     const QString& field) const
{
    const QString head = column + (negate ? QStringLiteral(" NOT IN") : QStringLiteral(" IN"));
    if (table.isEmpty()) return head;
    return head + QStringLiteral("(select ") + field + QStringLiteral(" from ") + table + u')';
}

QString BracketReportDialect::groupByItem(int, const QString& expr) const
{
    // SQL Server does not take column positions in GROUP BY, so the expression is repeated.
    // assembleReportSql compares the returned item with that expression to decide whether its
    // parameters are repeated too, so it must come back unchanged.
    return expr;
}

QString BracketReportDialect::literal(const QVariant& value, const QString& stored) const
{
    // The stored text wins over the value whenever it is not null, and numbers are quoted as well:
    // value 5 with stored text 05 gives '05', and with a null stored text '5'.
    if (value.isNull() && stored.isNull()) return QStringLiteral("NULL");
    return reportTextLiteral(stored.isNull() ? value.toString() : stored);
}

QString RunnableReportDialect::selectStart(bool) const
{
    return QStringLiteral(" SELECT ");
}

QString RunnableReportDialect::persianDate(const QString& expr) const
{
    // Has no schema prefix, unlike the bracketed form; the connected database must know a function
    // of this name.
    return QStringLiteral("persian_date(") + expr + u')';
}

QString RunnableReportDialect::codeAndDescription(const QString& code,
                                                  const QString& description) const
{
    // Both sides are guarded, because || with a null gives null: code 7 without a description
    // still shows as 7 and a blank.
    return QStringLiteral("COALESCE(CAST(") + code + QStringLiteral(" AS TEXT), '') || ' ' || ") +
           QStringLiteral("COALESCE(") + description + QStringLiteral(", '')");
}

QString RunnableReportDialect::description(const QStringList& columns) const
{
    if (columns.size() == 1) return columns.first();
    QStringList parts;
    for (const QString& c : columns)
        parts << QStringLiteral("COALESCE(CAST(") + c + QStringLiteral(" AS TEXT), '')");
    return parts.join(QStringLiteral(" || ' ' || "));
}

QString RunnableReportDialect::inList(const QString& column, bool negate, const QString& table,
                                      const QString& field) const
{
    // A list that names nothing holds nothing.
    if (table.isEmpty()) return negate ? QStringLiteral("1=1") : QStringLiteral("1=0");
    // Table and field come from the dictionary and go through name(), whereas column is already
    // finished SQL and must not be quoted again.
    return column + (negate ? QStringLiteral(" NOT IN (SELECT ") : QStringLiteral(" IN (SELECT ")) +
           name(field) + QStringLiteral(" FROM ") + name(table) + u')';
}

QString RunnableReportDialect::groupByItem(int position, const QString&) const
{
    // A position avoids repeating an expression that may hold parameter marks, so the GROUP BY
    // needs no parameters of its own.
    return QString::number(position);
}

QString RunnableReportDialect::literal(const QVariant& value, const QString&) const
{
    // The null test comes first, since a null value still carries a type and would otherwise be
    // written as a date, text or number. Types without a case below are written as numbers, so a
    // new kind of value needs its own case.
    if (db::bindsAsNull(value)) return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return dateLiteral(value);
    case QMetaType::QString:
        return textLiteral(value.toString());
    default:
        return numberText(value);
    }
}

QString SqliteReportDialect::dateLiteral(const QVariant& value) const
{
    // SQLite has no date type, so the date is plain quoted text in the form that toDbValue yields
    // for this driver.
    return reportTextLiteral(db::toDbValue(value, db::Driver::SQLite).toString());
}

QString PostgresReportDialect::dateLiteral(const QVariant& value) const
{
    // The TIMESTAMP prefix gives the literal its type, so that PostgreSQL does not have to infer
    // it from the context.
    return QStringLiteral("TIMESTAMP ") +
           textLiteral(db::toDbValue(value, db::Driver::PostgreSQL).toString());
}

QString PostgresReportDialect::textLiteral(const QString& text) const
{
    QString t = text;
    t.remove(QChar(0));
    // Backslashes are escapes inside E'...', so reportTextLiteral, which doubles quotes only,
    // would not do here. The text a\b's becomes E'a\\b''s'.
    t.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("''"));
    return QStringLiteral("E'") + t + u'\'';
}

} // namespace server
