/*
 * Builds a look-up of tables, views and their columns from the text of CREATE and ALTER
 * statements. Each statement becomes a flat list of words, small scanners pick names and types out
 * of it by counting parentheses, and add() stores the result with the set that column look-ups
 * use. Names are kept in lower case, and look-ups fold their argument to match. Statements are
 * applied in list order, so an ALTER TABLE reaches only a table created before it.
 */
#include "db/statement_catalog.h"

#include "db/sql_tokenizer.h"

namespace sqltree
{

namespace
{

// The words of a statement of our own, without blanks and comments, names unquoted.
QStringList wordsOf(const QString& sql)
{
    QStringList out;
    for (const db::SqlToken& t : db::tokenizeSql(sql, db::SqlDialect::Sqlite)) {
        if (db::isSqlTrivia(t.kind)) continue;
        QString text = t.text(sql).toString();
        if (t.kind == db::SqlTokenKind::QuotedName) text = text.mid(1, text.size() - 2);
        out.append(text);
    }
    return out;
}

bool is(const QString& word, const char* keyword)
{
    return word.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
}

// The declared type of a column: the words after its name up to its first constraint, the
// dialect's placeholders (%ID%, %DT%) named as the site's upgrades make them.
QString declaredType(const QStringList& w, qsizetype from)
{
    // For "decimal(10, 2) not null" the inner comma and ")" stand at depth 1 and are kept, and the
    // scan stops at "not"; the blanks are then tidied to give DECIMAL(10,2).
    QStringList words;
    int depth = 0;
    for (qsizetype i = from; i < w.size(); ++i) {
        const QString& x = w[i];
        if (depth == 0 && (x == QLatin1String(",") || x == QLatin1String(")") || is(x, "not") ||
                           is(x, "null") || is(x, "primary") || is(x, "default") ||
                           is(x, "unique") || is(x, "references") || is(x, "check")))
            break;
        if (x == QLatin1String("(")) ++depth;
        if (x == QLatin1String(")")) --depth;
        words << x.toUpper();
    }
    // Joined without blanks, so a placeholder is recognised even when its percent signs are words
    // of their own.
    const QString compact = words.join(QString());
    if (compact == QLatin1String("%ID%")) return QStringLiteral("BIGINT");
    if (compact == QLatin1String("%DT%")) return QStringLiteral("DATETIME");
    if (compact == QLatin1String("%BIN%")) return QStringLiteral("BLOB");
    QString type = words.join(QLatin1Char(' '));
    type.replace(QStringLiteral(" ( "), QStringLiteral("("))
        .replace(QStringLiteral(" )"), QStringLiteral(")"));
    type.replace(QStringLiteral(" , "), QStringLiteral(","));
    return type;
}

// Column names of CREATE TABLE name ( ... ): the first word of each part at the top level,
// and their declared types.
QStringList tableColumns(const QStringList& w, qsizetype open, QStringList* types)
{
    QStringList columns;
    int depth = 0;
    bool partStart = true;
    for (qsizetype i = open + 1; i < w.size(); ++i) {
        const QString& x = w[i];
        if (x == QLatin1String("(")) {
            ++depth;
        } else if (x == QLatin1String(")")) {
            // The ")" met at depth 0 closes the column list itself; deeper ones only end a type's
            // length or an expression.
            if (depth-- == 0) break;
        } else if (depth == 0 && x == QLatin1String(",")) {
            partStart = true;
            continue;
        } else if (partStart && depth == 0) {
            // Only the first word of a part can be a column: "a int, primary key (a)" gives just
            // a, because the second part starts with a constraint word.
            if (!is(x, "primary") && !is(x, "unique") && !is(x, "foreign") && !is(x, "check") &&
                !is(x, "constraint")) {
                columns.append(x.toLower());
                types->append(declaredType(w, i + 1));
            }
        }
        partStart = false;
    }
    return columns;
}

// Column names of CREATE VIEW name AS SELECT a, t.b, c AS d FROM ...: the last word of each item.
QStringList viewColumns(const QStringList& w, qsizetype select)
{
    QStringList columns;
    QString last;
    int depth = 0;
    for (qsizetype i = select + 1; i < w.size(); ++i) {
        const QString& x = w[i];
        if (x == QLatin1String("(")) ++depth;
        if (x == QLatin1String(")")) --depth;
        // A comma inside a call stands at a deeper level and does not end the item. "t.b" leaves b
        // as the last word and "c as d" leaves d.
        if (depth == 0 && (x == QLatin1String(",") || is(x, "from"))) {
            columns.append(last.toLower());
            if (is(x, "from")) break;
        } else if (x != QLatin1String(".")) {
            last = x;
        }
    }
    return columns;
}

} // namespace

Catalog Catalog::fromStatements(const QStringList& statements)
{
    Catalog catalog;
    for (const QString& sql : statements) {
        const QStringList w = wordsOf(sql);
        if (w.size() < 4 || !is(w[0], "create")) {
            // ALTER TABLE t ADD [COLUMN] c ...
            if (w.size() >= 5 && is(w[0], "alter") && is(w[1], "table") && is(w[3], "add")) {
                auto it = catalog.tables_.find(w[2].toLower());
                // The word COLUMN is optional, so the name is word 5 with it and word 4 without;
                // value() gives an empty string when the statement ends before it.
                const qsizetype at = is(w[4], "column") ? 5 : 4;
                const QString column = w.value(at);
                if (it != catalog.tables_.end() && !column.isEmpty()) {
                    it->columns.append(column.toLower());
                    // add() has already run for this table, so the set must be extended here too,
                    // or column() would miss the new name.
                    it->columnSet.insert(column.toLower());
                    it->types.append(declaredType(w, at + 1));
                }
            }
            continue;
        }
        if (is(w[1], "table") && w[3] == QLatin1String("(")) {
            QStringList types;
            const QStringList columns = tableColumns(w, 3, &types);
            catalog.add({w[2].toLower(), columns, false, {}, types});
        } else if (is(w[1], "view") && is(w[3], "as") && w.size() > 4 && is(w[4], "select")) {
            catalog.add({w[2].toLower(), viewColumns(w, 4), true, {}, {}});
        }
    }
    return catalog;
}

void Catalog::add(const CatalogTable& table)
{
    // A table of the same name is replaced, and the set is rebuilt from the column list whatever
    // the caller put in it.
    CatalogTable& t = *tables_.insert(table.name, table);
    t.columnSet = QSet<QString>(t.columns.cbegin(), t.columns.cend());
}

namespace
{

// Calls f with the name in lower case; a name already in lower case ASCII is not copied.
template <class F> auto withLowerName(QStringView name, F f)
{
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if ((u >= u'A' && u <= u'Z') || u > 0x7f) return f(name.toString().toLower());
    }
    // This key borrows the caller's characters and must not be kept beyond the call of f. The
    // look-ups below keep to that: they return pointers to the catalogue's own entries, not to the
    // key.
    return f(QString::fromRawData(name.data(), name.size()));
}

} // namespace

const CatalogTable* Catalog::table(QStringView name) const
{
    return withLowerName(name, [&](const QString& key) -> const CatalogTable* {
        // The pointer handed out leads into the hash, so adding tables later can leave it
        // dangling.
        const auto it = tables_.constFind(key);
        return it == tables_.cend() ? nullptr : &*it;
    });
}

bool Catalog::hasColumn(const CatalogTable& table, QStringView column) const
{
    return this->column(table, column) != nullptr;
}

const QString* Catalog::column(const CatalogTable& table, QStringView column) const
{
    return withLowerName(column, [&](const QString& key) -> const QString* {
        const auto it = table.columnSet.constFind(key);
        return it == table.columnSet.cend() ? nullptr : &*it;
    });
}

QList<const CatalogTable*> Catalog::tables() const
{
    QList<const CatalogTable*> out;
    for (const CatalogTable& t : tables_)
        out.append(&t);
    return out;
}

} // namespace sqltree
