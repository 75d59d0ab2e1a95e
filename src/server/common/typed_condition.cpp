#include "server/common/typed_condition.h"

#include "db/catalogue.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/read_only.h"
#include "db/sql_tokenizer.h"
#include "db/statement_catalog.h"
#include "db/statement_parser.h"
#include "db/statement_render.h"
#include "server/common/condition_sql.h"
#include "server/common/region_map.h"
#include "server/common/region_reach.h"
#include "server/common/secret_data.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <functional>
#include <memory>

namespace server
{

namespace
{

// The system's own tables: no condition reads them (security, keys, counters, the dictionary
// and saved reports, logs, the installation and exchange setup).
const QSet<QString>& systemTables()
{
    static const QSet<QString> names = [] {
        QSet<QString> s;
        for (const char* name : {"al_tables",
                                 "al_fields",
                                 "al_rpt_tables",
                                 "al_rpt_fields",
                                 "rb_table_personneli",
                                 "rb_field",
                                 "rb_join",
                                 "g_table",
                                 "g_field",
                                 "p_rpg",
                                 "p_rpg_tables",
                                 "p_rpg_altables",
                                 "p_rpg_fields",
                                 "p_rpg_condition",
                                 "p_rpg_condition_group",
                                 "p_rpg_relation",
                                 "p_operand",
                                 "rb_folder",
                                 "rb_item",
                                 "al_users",
                                 "al_roles",
                                 "al_rolesunits",
                                 "al_usersroles",
                                 "al_user_regions",
                                 "al_units",
                                 "al_userrolesignreclimit",
                                 "al_onlineuser",
                                 "al_systems",
                                 "al_parameters",
                                 "al_parameter_details",
                                 "al_param_control",
                                 "al_seqs",
                                 "al_letter_mng",
                                 "rz_schema_version",
                                 "al_logs",
                                 "al_table_logs",
                                 "al_version_desc",
                                 "al_sync_versions",
                                 "al_sync_version_tables",
                                 "al_sendtable",
                                 "al_sync_schemas",
                                 "al_sync_schema_fields",
                                 "al_sync_schema_logs",
                                 "al_import_maps",
                                 "al_import_map_fields",
                                 "al_import_schemas",
                                 "al_import_schema_fields"})
            s.insert(QLatin1String(name));
        return s;
    }();
    return names;
}

QSet<QString> wordSet(std::initializer_list<const char*> list)
{
    QSet<QString> s;
    for (const char* w : list)
        s.insert(QLatin1String(w));
    return s;
}

// Words that begin a statement of their own: a condition is one expression.
bool statementWord(const QString& word)
{
    static const QSet<QString> words =
        wordSet({"select",  "insert", "update",   "delete",   "with",   "create", "drop",
                 "alter",   "grant",  "revoke",   "truncate", "copy",   "do",     "call",
                 "execute", "exec",   "pragma",   "attach",   "detach", "vacuum", "set",
                 "begin",   "commit", "rollback", "union",    "listen", "notify", "load"});
    return words.contains(word);
}

// Words before "(" that are no call of a function.
bool syntaxBeforeParen(const QString& word)
{
    static const QSet<QString> words =
        wordSet({"in",   "exists", "cast",    "case",   "not", "and",    "or",    "when",  "then",
                 "else", "like",   "between", "is",     "as",  "on",     "from",  "where", "join",
                 "any",  "all",    "some",    "values", "by",  "having", "select"});
    return words.contains(word);
}

// Words a name written without quotes may not be.
bool reservedWord(const QString& word)
{
    static const QSet<QString> words = wordSet({"all",          "and",          "any",
                                                "as",           "asc",          "between",
                                                "by",           "case",         "cast",
                                                "check",        "collate",      "column",
                                                "constraint",   "create",       "cross",
                                                "current_date", "current_time", "current_timestamp",
                                                "current_user", "default",      "delete",
                                                "desc",         "distinct",     "do",
                                                "else",         "end",          "except",
                                                "exists",       "false",        "fetch",
                                                "for",          "foreign",      "from",
                                                "full",         "grant",        "group",
                                                "having",       "in",           "index",
                                                "inner",        "insert",       "intersect",
                                                "into",         "is",           "join",
                                                "key",          "left",         "like",
                                                "limit",        "natural",      "not",
                                                "null",         "offset",       "on",
                                                "only",         "or",           "order",
                                                "outer",        "primary",      "references",
                                                "right",        "select",       "session_user",
                                                "set",          "some",         "table",
                                                "then",         "to",           "top",
                                                "true",         "union",        "unique",
                                                "update",       "user",         "using",
                                                "values",       "when",         "where",
                                                "with"});
    return words.contains(word);
}

QString plainTable(const QString& name)
{
    QString t = name.trimmed().toLower();
    if (t.startsWith(QLatin1String("dbo."))) t = t.mid(4);
    return t;
}

struct Word {
    QString text; // lower case, unquoted
    bool call = false;
};

// The words of the text and whether a "(" follows each, in the backend's tokens.
QList<Word> wordsOf(const QString& text, db::SqlDialect dialect)
{
    QList<Word> out;
    const QList<db::SqlToken> tokens = db::tokenizeSql(text, dialect);
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const db::SqlToken& t = tokens[i];
        if (t.kind != db::SqlTokenKind::Word && t.kind != db::SqlTokenKind::QuotedName) continue;
        QStringView v = t.text(text);
        if (t.kind == db::SqlTokenKind::QuotedName && v.size() >= 2) v = v.mid(1, v.size() - 2);
        Word w{v.toString().toLower(), false};
        for (qsizetype j = i + 1; j < tokens.size(); ++j) {
            if (db::isSqlTrivia(tokens[j].kind)) continue;
            w.call = tokens[j].kind == db::SqlTokenKind::Operator && text[tokens[j].begin] == u'(';
            break;
        }
        out << w;
    }
    return out;
}

// The tokens that mean something, as written: the same under both backends' rules, so that a
// comment is not read as one thing by one backend and as another by the other.
QStringList meaningfulTokens(const QString& text, db::SqlDialect dialect)
{
    QStringList out;
    for (const db::SqlToken& t : db::tokenizeSql(text, dialect))
        if (!db::isSqlTrivia(t.kind)) out << t.text(text).toString();
    return out;
}

sqltree::Literal integerLiteral(qint64 v)
{
    sqltree::Literal l;
    l.kind = sqltree::Literal::Kind::Integer;
    l.integer = v;
    return l;
}

struct Known {
    QSet<QString> relations;             // every table and view of the database, lower case
    QHash<QString, int> dictionary;      // dictionary tables by lower-case name
    QHash<QString, QStringList> columns; // a table's columns, lower case, as read so far
};

// What the database holds changes rarely while conditions are read many times (a check of
// every row of a letter reads its rules' conditions each time): what was read is kept for the
// connection while this stamp of its tables and dictionary stays the same.
QString schemaStamp(db::Connection& a)
{
    const db::Rows rows = a.queryCached(
        QStringLiteral("SELECT COUNT(*), MAX(id), SUM(LENGTH(table_name)) FROM al_tables"));
    const QString dictionary = rows.value(0, 0).toString() + u':' + rows.value(0, 1).toString() +
                               u':' + rows.value(0, 2).toString();
    if (a.dialect().isSqlite())
        return a.scalarCached(QStringLiteral("PRAGMA schema_version")).toString() + u'/' +
               dictionary;
    // A definition's change rewrites its relation's catalogue row (a new xmin).
    return a.scalarCached(
                QStringLiteral("SELECT COUNT(*) || ':' || SUM(CAST(CAST(xmin AS TEXT) AS BIGINT)) "
                               "|| ':' || SUM(relnatts) FROM pg_class WHERE relnamespace = "
                               "CAST(current_schema() AS regnamespace)"))
               .toString() +
           u'/' + dictionary;
}

std::shared_ptr<Known> knownTables(db::Connection& a)
{
    struct Kept {
        QString stamp;
        std::shared_ptr<Known> known;
    };
    static thread_local QHash<QString, Kept> byConnection;
    const QSqlDatabase d = a.database();
    const QString key = d.connectionName() + u'|' + d.hostName() + u'|' +
                        QString::number(d.port()) + u'|' + d.databaseName();
    const QString stamp = schemaStamp(a);
    const auto found = byConnection.constFind(key);
    if (found != byConnection.cend() && found->stamp == stamp) return found->known;
    auto k = std::make_shared<Known>();
    for (const QString& name : db::relationNames(a, db::Relations::TablesAndViews))
        k->relations.insert(name.toLower());
    const db::Rows tables = a.query(QStringLiteral("SELECT id, lower(table_name) FROM al_tables"));
    for (int i = 0; i < tables.size(); ++i)
        k->dictionary.insert(tables.value(i, 1).toString().trimmed(), tables.value(i, 0).toInt());
    if (byConnection.size() >= 16) byConnection.clear(); // connections come and go
    byConnection.insert(key, {stamp, k});
    return k;
}

// The table's columns a condition may name (no secret one), lower case.
const QStringList& conditionColumns(db::Connection& a, Known& known, const QString& table)
{
    const auto found = known.columns.constFind(table);
    if (found != known.columns.cend()) return *found;
    QStringList columns;
    for (const db::CatalogueColumn& c : db::catalogueColumns(a, table)) {
        const QString column = c.name.toLower();
        if (!isSecretColumn(table, column)) columns << column;
    }
    return *known.columns.insert(table, columns);
}

// Every query nested in an expression or a query, the query itself first.
void eachSelect(const sqltree::Expr& e, const std::function<void(const sqltree::Select&)>& f);
void eachSelect(const sqltree::Select& s, const std::function<void(const sqltree::Select&)>& f)
{
    f(s);
    for (const sqltree::SelectItem& i : s.items)
        eachSelect(i.expr, f);
    for (const sqltree::TableRef& r : s.from) {
        if (r.query) eachSelect(*r.query, f);
        if (r.on) eachSelect(*r.on, f);
    }
    if (s.where) eachSelect(*s.where, f);
    for (const sqltree::Expr& g : s.groupBy)
        eachSelect(g, f);
    if (s.having) eachSelect(*s.having, f);
    for (const sqltree::OrderItem& o : s.orderBy)
        eachSelect(o.expr, f);
}
void eachSelect(const sqltree::Expr& e, const std::function<void(const sqltree::Select&)>& f)
{
    for (const sqltree::Expr& x : e.args)
        eachSelect(x, f);
    if (e.select) eachSelect(*e.select, f);
}

// The columns of the outer table, wherever they stand, qualified by `qualifier` (empty: none).
// The nested queries are copied, so that the tree read stays as it was.
void requalify(sqltree::Expr& e, const QString& outer, const QString& qualifier);
void requalify(sqltree::Select& s, const QString& outer, const QString& qualifier)
{
    for (sqltree::SelectItem& i : s.items)
        requalify(i.expr, outer, qualifier);
    for (sqltree::TableRef& r : s.from) {
        if (r.query) {
            r.query = std::make_shared<sqltree::Select>(*r.query);
            requalify(*r.query, outer, qualifier);
        }
        if (r.on) requalify(*r.on, outer, qualifier);
    }
    if (s.where) requalify(*s.where, outer, qualifier);
    for (sqltree::Expr& g : s.groupBy)
        requalify(g, outer, qualifier);
    if (s.having) requalify(*s.having, outer, qualifier);
    for (sqltree::OrderItem& o : s.orderBy)
        requalify(o.expr, outer, qualifier);
}
void requalify(sqltree::Expr& e, const QString& outer, const QString& qualifier)
{
    if (e.kind == sqltree::Expr::Kind::Column &&
        e.qualifier.compare(outer, Qt::CaseInsensitive) == 0)
        e.qualifier = qualifier;
    for (sqltree::Expr& x : e.args)
        requalify(x, outer, qualifier);
    if (e.select) {
        e.select = std::make_shared<sqltree::Select>(*e.select);
        requalify(*e.select, outer, qualifier);
    }
}

// The names written again without their quotes where a plain name is the same name: the
// exchange's texts take no quoted name.
QString unquotedNames(const QString& sql)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    QString out;
    for (const db::SqlToken& t : db::tokenizeSql(sql, db::SqlDialect::Postgres)) {
        QStringView piece = t.text(sql);
        if (t.kind == db::SqlTokenKind::QuotedName && piece.size() > 2) {
            const QString inner = piece.mid(1, piece.size() - 2).toString();
            if (plain.match(inner).hasMatch() && !reservedWord(inner)) {
                out += inner;
                continue;
            }
        }
        out += piece;
    }
    return out;
}

} // namespace

QString conditionTableRefusal(const QString& table)
{
    return QStringLiteral("جدول «%1» در شرط مجاز نيست").arg(table);
}

QString conditionFunctionRefusal(const QString& function)
{
    return QStringLiteral("تابع «%1» در شرط مجاز نيست").arg(function);
}

QString conditionSyntaxRefusal(const QString& word)
{
    if (word.isEmpty()) return QStringLiteral("عبارت شرط نادرست است");
    return QStringLiteral("عبارت شرط نادرست است: «%1»").arg(word);
}

QString conditionRunFailure()
{
    return QStringLiteral("اجراي شرط در پايگاه داده ممكن نشد");
}

bool conditionMayRead(const QString& table)
{
    const QString t = plainTable(table);
    return !systemTables().contains(t) && !isSecretTable(t);
}

QString ConditionRead::inlined() const
{
    QString out;
    qsizetype next = 0;
    for (const db::SqlToken& t : db::tokenizeSql(sql, db::SqlDialect::Sqlite)) {
        const QStringView piece = t.text(sql);
        if (t.kind != db::SqlTokenKind::Parameter || piece != u"?") {
            out += piece;
            continue;
        }
        const QVariant v = values.value(next++);
        if (v.isNull())
            out += QLatin1String("NULL");
        else if (v.typeId() == QMetaType::QString)
            out += u'\'' + v.toString().replace(u'\'', QLatin1String("''")) + u'\'';
        else if (v.typeId() == QMetaType::Double)
            out += QString::number(v.toDouble(), 'g', 17);
        else
            out += QString::number(v.toLongLong());
    }
    return out;
}

ConditionRead readCondition(db::Connection& a, const QList<ConditionTable>& over,
                            const QString& text, int regionId, const ConditionGrammar& grammar)
{
    ConditionRead out;
    if (text.trimmed().isEmpty()) return out;
    const db::SqlDialect tokens = a.dialect().tokenDialect();
    // Texts written N'...' (the site's form) are the plain texts they are.
    QString plain;
    for (const db::SqlToken& t : db::tokenizeSql(text, db::SqlDialect::Postgres)) {
        QStringView piece = t.text(text);
        if (t.kind == db::SqlTokenKind::String &&
            (piece.startsWith(u'N') || piece.startsWith(u'n')))
            piece = piece.mid(1);
        plain += piece;
    }
    // A text read one way by one backend and another way by the other is no condition.
    if (!isPlainConditionText(plain) || meaningfulTokens(plain, db::SqlDialect::Sqlite) !=
                                            meaningfulTokens(plain, db::SqlDialect::Postgres)) {
        out.refusal = conditionSyntaxRefusal({});
        return out;
    }
    const std::shared_ptr<Known> knownNow = knownTables(a);
    Known& known = *knownNow;
    const QList<Word> words = wordsOf(text, tokens);

    sqltree::Catalog catalog;
    QHash<QString, QStringList> kept; // the columns each table shows the condition
    const auto addTable = [&](const QString& name) {
        if (kept.contains(name)) return;
        const QStringList& columns = conditionColumns(a, known, name);
        if (columns.isEmpty()) return;
        kept.insert(name, columns);
        catalog.add({name, columns, false, {}, {}});
    };
    QList<std::pair<QString, QString>> overNames; // each table the condition is over, its alias
    for (const ConditionTable& t : over) {
        const QString name = plainTable(t.table);
        const QString alias = t.alias.trimmed();
        if (!db::Dialect::isPlainIdentifier(name) ||
            (!alias.isEmpty() && !db::Dialect::isPlainIdentifier(alias))) {
            out.refusal = conditionTableRefusal(t.table.trimmed());
            return out;
        }
        addTable(name);
        overNames << std::pair{name, alias};
    }
    for (const Word& w : words)
        if (known.relations.contains(w.text) && known.dictionary.contains(w.text) &&
            conditionMayRead(w.text))
            addTable(w.text);
    QSet<QString> rowSets;
    for (const ConditionGrammar::RowSet& r : grammar.rowSets) {
        const QString name = r.name.trimmed().toLower();
        if (!db::Dialect::isPlainIdentifier(name) || kept.contains(name)) continue;
        QStringList columns = conditionColumns(a, known, plainTable(r.table));
        for (const QString& c : r.moreColumns)
            if (!columns.contains(c.toLower())) columns << c.toLower();
        rowSets.insert(name);
        kept.insert(name, columns);
        catalog.add({name, columns, false, {}, {}});
    }
    // A table the condition is over under a row set's name is that row set (its columns too).
    QString from;
    for (const auto& [name, alias] : overNames)
        from += (from.isEmpty() ? QString() : QStringLiteral(", ")) +
                (rowSets.contains(alias.toLower()) ? alias.toLower() : name) +
                (alias.isEmpty() ? QString() : u' ' + alias);

    sqltree::Grammar g;
    g.tokens = tokens;
    g.typed = true;
    for (const QString& column : secretColumnNames())
        g.refusedColumns.insert(column);
    g.moreFunctions = grammar.programFunctions;
    const QString whole = QStringLiteral("SELECT 1 FROM ") + from + QStringLiteral(" WHERE ") +
                          plain + QStringLiteral("\n");
    const auto refused = [&](const QString& word) {
        // The grammar has judged; the most telling cause is named.
        for (const Word& w : words)
            if (known.relations.contains(w.text) && !kept.contains(w.text))
                return conditionTableRefusal(w.text);
        for (const Word& w : words)
            if (w.call && !syntaxBeforeParen(w.text) && !statementWord(w.text) &&
                !sqltree::typedFunctionNames().contains(w.text) &&
                !grammar.programFunctions.contains(w.text))
                return conditionFunctionRefusal(w.text);
        for (const Word& w : words)
            if (secretColumnNames().contains(w.text))
                return QStringLiteral("ستون «%1» در شرط مجاز نيست").arg(w.text);
        if (!words.isEmpty() && statementWord(words.first().text))
            return QStringLiteral("شرط يك عبارت است و دستور «%1» در آن پذيرفته نيست")
                .arg(words.first().text);
        return conditionSyntaxRefusal(word);
    };
    sqltree::Select read;
    try {
        sqltree::StatementParser parser(whole, catalog, g);
        read = parser.typedQuery();
    } catch (const sqltree::Refusal& r) {
        out.refusal = refused(r.word.trimmed());
        return out;
    }
    // Nothing but the one expression after WHERE.
    if (!read.where || !read.groupBy.empty() || read.having || !read.orderBy.empty() || read.top ||
        read.from.size() != size_t(over.size())) {
        out.refusal = refused({});
        return out;
    }

    // Each table read as its region's rows: the region's term a conjunct inside it.
    const auto relation = [&](sqltree::SqlWriter& w, const QString& table) {
        if (rowSets.contains(table)) {
            w.name(table);
            return;
        }
        w << "(SELECT ";
        const QStringList& columns = kept[table];
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (i) w << ", ";
            w.name(columns[i]);
        }
        w << " FROM ";
        w.name(table);
        const QByteArray region = QByteArray::number(regionId);
        // A regional table's rows are the region's by the reference the program lists them by
        // (a letter line by its head, an event by its person), as the database's rule reads them.
        const RegionalTable* mapped =
            regionId != 0 && known.dictionary.contains(table) ? regionalTable(table) : nullptr;
        if (mapped) {
            const RegionRef& first = mapped->refs[0];
            w << " WHERE ";
            w.name(QLatin1String(first.column));
            if (mapped->ownership == RegionOwnership::Province) {
                w << " IN (SELECT code FROM b_regions WHERE state_id = (SELECT state_id FROM "
                     "b_regions WHERE code = "
                  << region.constData() << "))";
            } else if (first.kind == RegionRefKind::Code) {
                w << " = " << region.constData();
            } else {
                // the map's own names; its one value is the region, written in as below
                const QByteArray keys = keysOfRegion(first).toUtf8().replace("?", region);
                w << " IN (" << keys.constData() << ")";
            }
            w << ")";
            return;
        }
        std::optional<RegionReach> reach;
        if (regionId != 0 && known.dictionary.contains(table))
            reach = regionReachOf(a, known.dictionary.value(table));
        if (reach) {
            // The region is the program's number, written in: the condition's own values stay
            // the only ones bound, in the same order wherever it is written.
            w << " WHERE ";
            w.name(reach->column.toLower());
            if (reach->throughTable.isEmpty()) {
                w << " = " << region.constData();
            } else {
                w << " IN (SELECT ";
                w.name(reach->throughKey.toLower());
                w << " FROM ";
                w.name(reach->throughTable.toLower());
                w << " WHERE ";
                w.name(reach->throughRegion.toLower());
                w << " = " << region.constData() << ")";
            }
        }
        w << ")";
    };
    const sqltree::SqlDialect local =
        a.dialect().isSqlite() ? sqltree::SqlDialect::SQLite : sqltree::SqlDialect::PostgreSQL;
    const auto write = [&](const sqltree::Expr& e, sqltree::SqlDialect dialect, bool keep,
                           QVariantList* values) {
        sqltree::SqlWriter w(dialect, true);
        if (keep) w.relation = relation;
        w.expr(e);
        const sqltree::BoundSql bound = w.take();
        if (values) {
            values->clear();
            for (const sqltree::Literal& l : bound.params)
                *values << sqltree::boundValue(l);
        }
        return bound.sql;
    };
    out.sql = write(*read.where, local, true, &out.values);

    if (grammar.exchangeForms && over.size() == 1) {
        // The site's text (its own rows, no region term) and the local one, each also without
        // the table's alias for the statements that name the table alone.
        out.siteSql =
            unquotedNames(write(*read.where, sqltree::SqlDialect::PostgreSQL, false, nullptr));
        out.localPlainSql = unquotedNames(out.sql);
        const QString table = plainTable(over.first().table);
        const QString alias = over.first().alias.trimmed();
        bool nested = false;
        bool shadowed = false;
        eachSelect(*read.where, [&](const sqltree::Select& s) {
            nested = true;
            for (const sqltree::TableRef& r : s.from) {
                const QString name = r.alias.isEmpty() ? r.table : r.alias;
                if (name.compare(table, Qt::CaseInsensitive) == 0 ||
                    (!alias.isEmpty() && name.compare(alias, Qt::CaseInsensitive) == 0))
                    shadowed = true;
            }
        });
        // A nested query that names the table itself or its alias: a bare column would be
        // read as that query's own.
        if (shadowed) {
            out = {};
            out.refusal = QStringLiteral("جدول شرط در زيرپرسش بايد با نام مستعار ديگري خوانده "
                                         "شود");
            return out;
        }
        sqltree::Expr bare = *read.where;
        // Without nested queries a column stands alone; with them it is named by its table.
        requalify(bare, alias.isEmpty() ? table : alias, nested ? table : QString());
        out.bareSiteSql =
            unquotedNames(write(bare, sqltree::SqlDialect::PostgreSQL, false, nullptr));
        out.bareLocalSql = unquotedNames(write(bare, local, true, nullptr));
    }

    read.top = integerLiteral(1);
    sqltree::SqlWriter w(local, true);
    w.relation = relation;
    w.select(read);
    const sqltree::BoundSql bound = w.take();
    out.probeSql = bound.sql;
    for (const sqltree::Literal& l : bound.params)
        out.probeValues << sqltree::boundValue(l);
    return out;
}

QString checkCondition(db::Connection& a, const QList<ConditionTable>& over, const QString& text,
                       int regionId, const ConditionGrammar& grammar)
{
    ConditionRead read;
    try {
        read = readCondition(a, over, text, regionId, grammar);
    } catch (const db::DbError&) {
        return conditionRunFailure();
    }
    if (!read.ok() || read.probeSql.isEmpty()) return read.refusal;
    try {
        db::ReadOnlyRun scope(a, kConditionTimeoutMs);
        scope.query(read.probeSql, read.probeValues);
    } catch (const db::DbError&) {
        return conditionRunFailure();
    }
    return {};
}

} // namespace server
