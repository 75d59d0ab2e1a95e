#include "reports/report_region.h"

#include "core/session.h"
#include "db/catalogue.h"
#include "db/connection.h"
#include "db/sql_tokenizer.h"
#include "reports/report_layout.h"
#include "server/common/region_reach.h"
#include "server/reports/report_sql.h"
#include "server/reports/report_sql_dialect.h"

#include <QHash>
#include <QSet>
#include <initializer_list>

namespace reports
{

QString reportQueryFor(db::Connection& a, int reportId, const QString& stored, int regionId)
{
    if (regionId == 0) return stored;
    return server::assembleReportSql(server::buildReportStatement(a, reportId, regionId),
                                     server::reportDialectOf(a), server::ReportValues::Inline)
        .query.text;
}

namespace
{

QString refusedWord(QStringView word)
{
    return QStringLiteral("کلمه «%1» در دستور اين گزارش مجاز نيست").arg(word.toString());
}

QString unquotedName(QStringView token, db::SqlTokenKind kind)
{
    if (kind != db::SqlTokenKind::QuotedName || token.size() < 2) return token.toString().toLower();
    return token.mid(1, token.size() - 2).toString().toLower();
}

QSet<QString> latinWords(std::initializer_list<const char*> words)
{
    QSet<QString> set;
    for (const char* w : words)
        set.insert(QString::fromLatin1(w));
    return set;
}

// Words of the query language a typed statement may use.
const QSet<QString>& statementWords()
{
    static const QSet<QString> words = latinWords(
        {"select",    "distinct", "all",       "from",      "where",     "group",     "by",
         "having",    "order",    "asc",       "desc",      "nulls",     "first",     "last",
         "limit",     "offset",   "as",        "on",        "join",      "inner",     "left",
         "right",     "full",     "outer",     "cross",     "natural",   "using",     "and",
         "or",        "not",      "in",        "is",        "null",      "like",      "between",
         "exists",    "case",     "when",      "then",      "else",      "end",       "cast",
         "union",     "except",   "intersect", "true",      "false",     "escape",    "over",
         "partition", "rows",     "range",     "unbounded", "preceding", "following", "current",
         "row",       "filter",   "any",       "some",      "integer",   "int",       "bigint",
         "smallint",  "varchar",  "char",      "character", "varying",   "text",      "numeric",
         "decimal",   "real",     "double",    "precision", "float",     "date",      "timestamp"});
    return words;
}

// Functions a typed statement may call: none runs a text as SQL or reads a file or the
// catalogue.
const QSet<QString>& statementFunctions()
{
    static const QSet<QString> functions =
        latinWords({"count",      "sum",   "avg",        "min",         "max",       "coalesce",
                    "nullif",     "abs",   "round",      "lower",       "upper",     "trim",
                    "ltrim",      "rtrim", "length",     "substr",      "substring", "replace",
                    "row_number", "rank",  "dense_rank", "persian_date"});
    return functions;
}

// Words that end a FROM list at their depth.
bool endsFromList(const QString& word)
{
    for (const char* k : {"select", "where", "group", "having", "order", "limit", "offset", "union",
                          "except", "intersect", "window"})
        if (word == QLatin1String(k)) return true;
    return false;
}

// The names of the secret columns, wherever they stand.
bool secretColumnName(const QString& name)
{
    return name == QLatin1String("password") || name == QLatin1String("pass");
}

bool catalogueName(const QString& name)
{
    return name.startsWith(QLatin1String("pg_")) || name.startsWith(QLatin1String("sqlite_")) ||
           name == QLatin1String("information_schema");
}

// What a region's WITH of a table selects: every column but the secret ones.
QString keptColumns(db::Connection& a, const QString& table, const server::ReportSqlDialect& d)
{
    bool secret = false;
    QStringList names;
    for (const db::CatalogueColumn& c : db::catalogueColumns(a, table)) {
        if (isSecretColumn(table, c.name)) {
            secret = true;
            continue;
        }
        names << d.name(c.name);
    }
    return secret && !names.isEmpty() ? names.join(QStringLiteral(", ")) : QStringLiteral("*");
}

struct Significant {
    db::SqlTokenKind kind;
    QStringView text;
};

} // namespace

bool isSecretTable(const QString& table)
{
    return table.trimmed().compare(QLatin1String("al_users"), Qt::CaseInsensitive) == 0;
}

bool isSecretColumn(const QString& table, const QString& column)
{
    const QString t = table.trimmed().toLower();
    const QString c = column.trimmed().toLower();
    return t == QLatin1String("al_users") ||
           (t == QLatin1String("b_orgs") && c == QLatin1String("pass"));
}

QString hiddenFileFor(const foundation::Session& s)
{
    // An empty text, not a null one, which would match nothing.
    return s.IsAdmin ? QStringLiteral("") : QStringLiteral("al_users");
}

RegionTerm regionTermOf(db::Connection& a, int tableId, const QString& qualifier, int regionId)
{
    if (regionId == 0) return {};
    const std::optional<server::RegionReach> reach = server::regionReachOf(a, tableId);
    if (!reach) return {};
    const db::Dialect& d = a.dialect();
    QString sql = qualifier + u'.' + d.quoteIdentifier(reach->column);
    if (reach->throughTable.isEmpty())
        sql += QStringLiteral(" = ?");
    else
        sql += QStringLiteral(" IN (SELECT ") + d.quoteIdentifier(reach->throughKey) +
               QStringLiteral(" FROM ") + d.quoteIdentifier(reach->throughTable) +
               QStringLiteral(" WHERE ") + d.quoteIdentifier(reach->throughRegion) +
               QStringLiteral(" = ?)");
    return {sql, {regionId}};
}

DesignerRead tableContentsFor(db::Connection& a, const foundation::Session& s, int tableId)
{
    const db::Rows table =
        a.query(QStringLiteral("SELECT table_name, IsReport FROM VW_al_tables_Forms WHERE id = ?"),
                {tableId});
    const QString name = table.isEmpty() ? QString() : table[0].text(QStringLiteral("table_name"));
    using db::Dialect;
    if (!Dialect::isPlainIdentifier(name.trimmed()))
        throw ReportLayoutError(QStringLiteral("جدول اين پرونده در فرهنگ داده ها يافت نشد"));
    if (isSecretTable(name) && !s.IsAdmin)
        throw ReportLayoutError(QStringLiteral("محتويات اين پرونده فقط براي مدير سيستم قابل "
                                               "نمايش است"));
    const db::Rows fields =
        a.query(QStringLiteral("SELECT field_name, field_title FROM v_al_fields WHERE table_id = "
                               "? ORDER BY id"),
                {tableId});
    const Dialect& d = a.dialect();
    DesignerRead read;
    QStringList columns;
    for (int i = 0; i < fields.size(); ++i) {
        const QString field = fields[i].text(QStringLiteral("field_name")).trimmed();
        if (!Dialect::isPlainIdentifier(field) || (!s.IsAdmin && isSecretColumn(name, field)))
            continue;
        columns << QStringLiteral("t.") + d.quoteIdentifier(field);
        const QString title = fields[i].text(QStringLiteral("field_title")).trimmed();
        read.titles << (title.isEmpty() ? field : title);
    }
    if (columns.isEmpty())
        throw ReportLayoutError(QStringLiteral("جدول اين پرونده در فرهنگ داده ها يافت نشد"));
    const int region = foundation::dataRegionOf(a, s);
    QString source = d.quoteIdentifier(name.trimmed());
    if (table[0].integer(QStringLiteral("IsReport")) == 1 && region != 0) {
        // A report file holds every region's rows its report read: its report is run again
        // for the region.
        const QVariant report =
            a.scalar(QStringLiteral("SELECT id FROM al_RPT_tables WHERE table_id = ?"), {tableId});
        if (report.isNull())
            throw ReportLayoutError(QStringLiteral("جدول اين پرونده در فرهنگ داده ها يافت نشد"));
        try {
            const server::ReportSqlText inner =
                server::assembleReportSql(server::buildReportStatement(a, report.toInt(), region),
                                          server::reportDialectOf(a), server::ReportValues::Bound)
                    .query;
            source = u'(' + inner.text + u')';
            read.values = inner.params;
        } catch (const server::ReportSqlError& e) {
            throw ReportLayoutError(e.text());
        }
    }
    read.sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
               QStringLiteral(" FROM ") + source + QStringLiteral(" t");
    const RegionTerm term = regionTermOf(a, tableId, QStringLiteral("t"), region);
    if (!term.sql.isEmpty()) {
        read.sql += QStringLiteral(" WHERE ") + term.sql;
        read.values += term.values;
    }
    return read;
}

QString keepSqlToRegion(db::Connection& a, const QString& sql, int regionId)
{
    if (regionId == 0) return sql;
    const QList<db::SqlToken> tokens = db::tokenizeSql(sql, a.dialect().tokenDialect());
    QList<Significant> sig;
    for (const db::SqlToken& t : tokens)
        if (!db::isSqlTrivia(t.kind)) sig.append({t.kind, t.text(sql)});

    QSet<QString> relations;
    for (const QString& name : db::relationNames(a, db::Relations::TablesAndViews))
        relations.insert(name.toLower());
    QHash<QString, int> dictionary;
    const db::Rows tables = a.query(QStringLiteral("SELECT id, lower(table_name) FROM al_tables"));
    for (int i = 0; i < tables.size(); ++i)
        dictionary.insert(tables.value(i, 1).toString().trimmed(), tables.value(i, 0).toInt());

    QStringList withs;
    QSet<QString> shadowed;
    const QString schema = db::currentSchema(a);
    const server::ReportSqlDialect& d = server::reportDialectOf(a);
    const QString region = QString::number(regionId);
    const auto keep = [&](const QString& name) {
        if (shadowed.contains(name)) return;
        shadowed.insert(name);
        const auto reach = server::regionReachOf(a, dictionary.value(name));
        if (!reach) return;
        QString where = d.name(reach->column);
        if (reach->throughTable.isEmpty())
            where += QStringLiteral(" = ") + region;
        else
            where += QStringLiteral(" IN (SELECT ") + d.name(reach->throughKey) +
                     QStringLiteral(" FROM ") + d.name(schema) + u'.' +
                     d.name(reach->throughTable) + QStringLiteral(" WHERE ") +
                     d.name(reach->throughRegion) + QStringLiteral(" = ") + region + u')';
        withs << d.name(name) + QStringLiteral(" AS (SELECT ") + keptColumns(a, name, d) +
                     QStringLiteral(" FROM ") + d.name(schema) + u'.' + d.name(name) +
                     QStringLiteral(" WHERE ") + where + u')';
    };
    // A dictionary table named where a table is read; anything else is refused.
    const auto knownTable = [&](qsizetype i) {
        const Significant& t = sig[i];
        const bool named =
            t.kind == db::SqlTokenKind::Word || t.kind == db::SqlTokenKind::QuotedName;
        const QString name = named ? unquotedName(t.text, t.kind) : QString();
        const bool qualified = i + 1 < sig.size() && (sig[i + 1].text == QLatin1String(".") ||
                                                      sig[i + 1].text == QLatin1String("("));
        if (!named || qualified || !relations.contains(name) || !dictionary.contains(name) ||
            isSecretTable(name))
            throw ReportLayoutError(refusedWord(t.text));
        keep(name);
    };

    // Per bracket depth: whether its clause is a FROM list.
    QList<bool> inFrom{false};
    bool tableNext = false;
    for (qsizetype i = 0; i < sig.size(); ++i) {
        const Significant& t = sig[i];
        const QStringView next = i + 1 < sig.size() ? sig[i + 1].text : QStringView();
        const QStringView previous = i > 0 ? sig[i - 1].text : QStringView();
        if (tableNext) {
            tableNext = false;
            if (t.text != QLatin1String("(")) {
                knownTable(i);
                continue;
            }
        }
        switch (t.kind) {
        case db::SqlTokenKind::Semicolon:
            throw ReportLayoutError(refusedWord(t.text));
        case db::SqlTokenKind::String:
        case db::SqlTokenKind::DollarString:
            if (next == QLatin1String(".")) throw ReportLayoutError(refusedWord(t.text));
            continue;
        case db::SqlTokenKind::Operator:
            if (t.text == QLatin1String("(")) {
                inFrom.append(false);
            } else if (t.text == QLatin1String(")")) {
                if (inFrom.size() > 1) inFrom.removeLast();
            } else if (t.text == QLatin1String(",") && inFrom.last()) {
                tableNext = true;
            }
            continue;
        case db::SqlTokenKind::Word:
        case db::SqlTokenKind::QuotedName:
            break;
        default:
            continue;
        }
        const QString name = unquotedName(t.text, t.kind);
        const bool word = t.kind == db::SqlTokenKind::Word;
        if (word && (name == QLatin1String("with") || name == QLatin1String("table")))
            throw ReportLayoutError(refusedWord(t.text));
        if (word && statementWords().contains(name) && previous != QLatin1String(".")) {
            if (name == QLatin1String("from") || name == QLatin1String("join")) {
                inFrom.last() = name == QLatin1String("from") || inFrom.last();
                tableNext = true;
            } else if (endsFromList(name)) {
                inFrom.last() = false;
            }
            continue;
        }
        if (next == QLatin1String("(")) {
            if (!statementFunctions().contains(name) || previous == QLatin1String("."))
                throw ReportLayoutError(refusedWord(t.text));
            continue;
        }
        if (catalogueName(name) || isSecretTable(name) || secretColumnName(name))
            throw ReportLayoutError(refusedWord(t.text));
        if (relations.contains(name)) {
            if (previous == QLatin1String(".") || !dictionary.contains(name))
                throw ReportLayoutError(refusedWord(t.text));
            keep(name);
        }
    }
    if (withs.isEmpty()) return sql;
    return QStringLiteral("WITH ") + withs.join(QStringLiteral(", ")) + u' ' + sql;
}

} // namespace reports
