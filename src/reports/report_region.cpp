/*
 * Builds the statements that read report data for one region, leaving out the secret tables,
 * columns and rows where the reader is not the administrator. The read of a designer's file is put
 * together as text from the dictionary, its values kept in the order of their placeholders. A
 * typed statement is parsed against a catalogue that already lacks the secrets and is then written
 * again from its tree, so the user's own text is not what runs. In both, region 0 adds no region
 * term, and a refusal leaves as a ReportLayoutError with a Persian text.
 */
#include "reports/report_region.h"

#include "core/session.h"
#include "db/catalogue.h"
#include "db/connection.h"
#include "db/sql_tokenizer.h"
#include "db/statement_catalog.h"
#include "db/statement_parser.h"
#include "db/statement_render.h"
#include "reports/report_layout.h"
#include "server/common/region_reach.h"
#include "server/common/secret_data.h"
#include "server/reports/report_sql.h"
#include "server/reports/report_sql_dialect.h"

#include <QHash>
#include <QSet>
#include <initializer_list>

namespace reports
{

// The values are written into the text (Inline) because the caller gets a bare string back and
// would have nowhere to take bound values from.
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

} // namespace

bool isSecretTable(const QString& table)
{
    return server::isSecretTable(table);
}

bool isSecretColumn(const QString& table, const QString& column)
{
    return server::isSecretColumn(table, column);
}

QString hiddenFileFor(const foundation::Session& s)
{
    // An empty text, not a null one, which would match nothing.
    return s.IsAdmin ? QStringLiteral("") : QStringLiteral("al_users");
}

// A table that holds the region itself gives t.column = ?, and one that reaches it through another
// table gives t.column IN (SELECT throughKey FROM throughTable WHERE throughRegion = ?). Both
// forms hold exactly one placeholder, so the single region id in the values fits either.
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
    // The name becomes part of the statement's text, where no value can be bound, so only a plain
    // identifier may pass.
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
        // A skipped field adds neither a column nor a title, which keeps the two lists the same
        // length and in the same order.
        if (!Dialect::isPlainIdentifier(field) || (!s.IsAdmin && isSecretColumn(name, field)))
            continue;
        columns << QStringLiteral("t.") + d.quoteIdentifier(field);
        const QString title = fields[i].text(QStringLiteral("field_title")).trimmed();
        read.titles << (title.isEmpty() ? field : title);
    }
    if (columns.isEmpty())
        throw ReportLayoutError(QStringLiteral("جدول اين پرونده در فرهنگ داده ها يافت نشد"));
    const int region = foundation::reportRegionOf(a, s);
    QString source = d.quoteIdentifier(name.trimmed());
    if (table[0].integer(QStringLiteral("IsReport")) == 1 && region != 0) {
        // A report file holds every region's rows its report read: its report is run again
        // for the region.
        const QVariant report =
            a.scalar(QStringLiteral("SELECT id FROM al_RPT_tables WHERE table_id = ?"), {tableId});
        if (report.isNull())
            throw ReportLayoutError(QStringLiteral("جدول اين پرونده در فرهنگ داده ها يافت نشد"));
        // The stored table is replaced by the report's own statement as a derived table under the
        // same alias t, so the column list built above fits both sources.
        try {
            const server::ReportSqlText inner =
                server::assembleReportSql(server::buildReportStatement(a, report.toInt(), region),
                                          server::reportDialectOf(a), server::ReportValues::Bound)
                    .query;
            source = u'(' + inner.text + u')';
            // The derived table stands in FROM, before any WHERE, so its values have to be the
            // first in the list.
            read.values = inner.params;
        } catch (const server::ReportSqlError& e) {
            // Callers are promised a ReportLayoutError only, so the builder's error is passed on
            // under that type with its text.
            throw ReportLayoutError(e.text());
        }
    }
    read.sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
               QStringLiteral(" FROM ") + source + QStringLiteral(" t");
    QStringList where;
    // Conditions and values are added together from here on. The final order is the inner report's
    // values, the region, then the secret values, the same order in which their placeholders stand
    // in the text.
    const RegionTerm term = regionTermOf(a, tableId, QStringLiteral("t"), region);
    if (!term.sql.isEmpty()) {
        where << term.sql;
        read.values += term.values;
    }
    // The secret rows are the administrator's alone.
    const server::SecretRows secret = server::secretRowsOf(name);
    if (!s.IsAdmin && !secret.column.isEmpty()) {
        where << server::publicRowsCondition(name, QStringLiteral("t.") +
                                                       d.quoteIdentifier(secret.column));
        for (const QString& v : secret.values)
            read.values << v;
    }
    if (!where.isEmpty())
        read.sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    return read;
}

// Works in four steps: collect the names in the text, build a catalogue of those a report may
// read, parse the text against it, and write the tree again with each table narrowed to its
// permitted rows and columns. On the way it fills the sets of tables, refused columns and
// functions that guard the statement while it runs.
TypedStatement keepSqlToRegion(db::Connection& a, const QString& sql, int regionId,
                               bool administrator)
{
    TypedStatement out;
    // Returns with guarded still false and the sets empty, so the administrator's text runs
    // without the guard.
    if (administrator) {
        out.sql = sql;
        return out;
    }
    // The catalogue: the dictionary's tables and views the text names, without the secrets.
    const db::SqlDialect tokens = a.dialect().tokenDialect();
    QSet<QString> named;
    // Every word is collected, keywords and aliases too. The surplus does no harm, since a name
    // counts later only if it is also a relation and in the dictionary, and it spares reading the
    // columns of tables the text does not mention.
    for (const db::SqlToken& t : db::tokenizeSql(sql, tokens)) {
        if (t.kind != db::SqlTokenKind::Word && t.kind != db::SqlTokenKind::QuotedName) continue;
        QStringView text = t.text(sql);
        // Drops the quote at each end, so that "Orders" and orders both become orders.
        if (t.kind == db::SqlTokenKind::QuotedName && text.size() >= 2)
            text = text.mid(1, text.size() - 2);
        named.insert(text.toString().toLower());
    }
    QSet<QString> relations;
    for (const QString& name : db::relationNames(a, db::Relations::TablesAndViews))
        relations.insert(name.toLower());
    QHash<QString, int> dictionary;
    const db::Rows tables = a.query(QStringLiteral("SELECT id, lower(table_name) FROM al_tables"));
    for (int i = 0; i < tables.size(); ++i)
        dictionary.insert(tables.value(i, 1).toString().trimmed(), tables.value(i, 0).toInt());
    sqltree::Catalog catalog;
    QHash<QString, QStringList> kept; // each table's columns but the secret ones
    for (const QString& name : std::as_const(named)) {
        // A table left out of the catalogue is unknown to the parser, which is how a secret or
        // unlisted table is kept from the statement.
        if (!relations.contains(name) || !dictionary.contains(name) || isSecretTable(name))
            continue;
        QStringList columns;
        for (const db::CatalogueColumn& c : db::catalogueColumns(a, name)) {
            const QString column = c.name.toLower();
            // A secret column is kept out of the catalogue and also noted for the run-time guard.
            if (isSecretColumn(name, column))
                out.refused.insert(name + u'.' + column);
            else
                columns << column;
        }
        // With no column left, the subquery written below would have an empty select list.
        if (columns.isEmpty()) continue;
        kept.insert(name, columns);
        catalog.add({name, columns, false, {}, {}});
    }
    sqltree::Grammar grammar;
    grammar.tokens = tokens;
    grammar.typed = true;
    for (const QString& column : server::secretColumnNames())
        grammar.refusedColumns.insert(column);
    sqltree::Select query;
    try {
        sqltree::StatementParser parser(sql, catalog, grammar);
        query = parser.typedQuery();
    } catch (const sqltree::Refusal& r) {
        // The message names the word when the parser gives one; a blank word falls through to the
        // general text.
        if (!r.word.trimmed().isEmpty()) throw ReportLayoutError(refusedWord(r.word.trimmed()));
        throw ReportLayoutError(
            QStringLiteral("دستور اين گزارش در دستورهاي مجاز گزارش نيست: تنها يک دستور SELECT "
                           "بر جداول فرهنگ داده ها با توابع مجاز پذيرفته مي شود"));
    }

    // Written again, each table read through its region's rows without the secrets.
    sqltree::SqlWriter w(a.dialect().isSqlite() ? sqltree::SqlDialect::SQLite
                                                : sqltree::SqlDialect::PostgreSQL,
                         true);
    // Called by the writer for each table of the tree; it puts a subquery in the table's place.
    // For region 3, orders with the columns id and total and its own region column becomes (SELECT
    // id, total FROM orders WHERE region = ?) with 3 bound. It holds references to the locals of
    // this function, so the writer must not outlive it.
    w.relation = [&](sqltree::SqlWriter& out_, const QString& table) {
        out.tables.insert(table);
        out_ << "(SELECT ";
        const QStringList& columns = kept[table];
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (i) out_ << ", ";
            out_.name(columns[i]);
        }
        out_ << " FROM ";
        out_.name(table);
        std::optional<server::RegionReach> reach;
        if (regionId != 0) reach = server::regionReachOf(a, dictionary.value(table));
        const auto integer = [](qint64 v) {
            sqltree::Literal l;
            l.kind = sqltree::Literal::Kind::Integer;
            l.integer = v;
            return l;
        };
        bool where = false;
        // The first condition opens with WHERE and a later one with AND. Either the region or the
        // secret term may be missing, so neither can assume that it comes first.
        const auto next = [&] {
            out_ << (where ? " AND " : " WHERE ");
            where = true;
        };
        if (reach) {
            next();
            out_.name(reach->column.toLower());
            if (reach->throughTable.isEmpty()) {
                out_ << " = ";
            } else {
                // The user did not name this table, but the rewritten statement reads it, so the
                // guard has to allow it as well.
                out.tables.insert(reach->throughTable.toLower());
                out_ << " IN (SELECT ";
                out_.name(reach->throughKey.toLower());
                out_ << " FROM ";
                out_.name(reach->throughTable.toLower());
                out_ << " WHERE ";
                out_.name(reach->throughRegion.toLower());
                out_ << " = ";
            }
            out_.param(integer(regionId));
            if (!reach->throughTable.isEmpty()) out_ << ")";
        }
        const server::SecretRows secret = server::secretRowsOf(table);
        // A row whose column is NULL is dropped too, because NOT IN gives NULL for it and WHERE
        // keeps only what is true.
        if (!secret.column.isEmpty()) {
            next();
            out_ << "upper(";
            out_.name(secret.column);
            out_ << ") NOT IN (";
            for (qsizetype i = 0; i < secret.values.size(); ++i) {
                if (i) out_ << ", ";
                sqltree::Literal l;
                l.kind = sqltree::Literal::Kind::Text;
                l.text = secret.values[i];
                out_.param(l);
            }
            out_ << ")";
        }
        out_ << ")";
    };
    // Writing runs the callback above, so out.tables is complete only after this call, and the
    // text and its values are taken after it.
    w.select(query);
    const sqltree::BoundSql bound = w.take();
    out.sql = bound.sql;
    // The literals come in the order the writer bound them, which is the order of the
    // placeholders.
    for (const sqltree::Literal& l : bound.params)
        out.values << sqltree::boundValue(l);
    for (const QString& f : sqltree::typedFunctionNames())
        out.functions.insert(f);
    // SQLite asks for LIKE as a function too.
    out.functions.insert(QStringLiteral("like"));
    out.guarded = true;
    return out;
}

} // namespace reports
