#include "db/catalogue.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "db/transaction.h"

#include <QRegularExpression>

namespace db
{

namespace
{

// The session's temporary schema beside the current one (none until the session made a
// temporary table).
const char kPgSchemas[] =
    "(current_schema(), CAST(CAST(pg_my_temp_schema() AS regnamespace) AS TEXT))";

// A name as SQL text: plain names as they are, others in double quotes.
QString sqlName(const QString& name)
{
    // Without the doubling, a quote inside the name would end the quoted name early: a"b becomes
    // "a""b".
    if (Dialect::isPlainIdentifier(name)) return name;
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// Reads the number in brackets after a type ending in CHAR: VARCHAR(50) gives 50 and "char ( 8 )"
// gives 8. DECIMAL(10,2) and TEXT do not match and give 0, which stands for no length.
int declaredLength(const QString& declaredType)
{
    // Static, so the pattern is built once and not again for each column.
    static const QRegularExpression size(QStringLiteral("CHAR\\s*\\(\\s*(\\d+)\\s*\\)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = size.match(declaredType);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

} // namespace

QStringList relationNames(Connection& a, Relations kinds)
{
    // Each flag is false only when the other kind alone is asked for, so at least one of them is
    // true.
    const bool tables = kinds != Relations::Views, views = kinds != Relations::Tables;
    // The number of placeholders is fixed, so a kind not wanted is filled with a repeat of a
    // wanted one. On PostgreSQL, Tables binds r, p, r (p is a partitioned table), Views binds v,
    // v, v, and both bind r, p, v. The underscore is escaped in the SQLite pattern because LIKE
    // would otherwise take it for any one character.
    const Rows rows =
        a.dialect().isSqlite()
            ? a.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN (?, ?) "
                                     "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"),
                      {tables ? QStringLiteral("table") : QStringLiteral("view"),
                       views ? QStringLiteral("view") : QStringLiteral("table")})
            : a.query(
                  QStringLiteral("SELECT c.relname FROM pg_class c "
                                 "JOIN pg_namespace n ON n.oid = c.relnamespace "
                                 "WHERE n.nspname = current_schema() AND c.relkind IN (?, ?, ?)"),
                  {tables ? QStringLiteral("r") : QStringLiteral("v"),
                   tables ? QStringLiteral("p") : QStringLiteral("v"),
                   views ? QStringLiteral("v") : QStringLiteral("r")});
    QStringList names;
    names.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        names << rows.value(i, 0).toString();
    return names;
}

bool tableExists(Connection& a, const QString& name)
{
    // SQLite matches table names without regard to case, but a comparison on sqlite_master is
    // exact, so both sides are lowered. The query yields a row only on a match, so a non-empty
    // result is the answer.
    return !a.query(a.dialect().isSqlite()
                        ? QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                                         "lower(name) = ?")
                        : QStringLiteral("SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = "
                                         "c.relnamespace WHERE n.nspname = current_schema() AND "
                                         "c.relkind IN ('r', 'p') AND lower(c.relname) = ?"),
                    {name.toLower()})
                .isEmpty();
}

bool columnExists(Connection& a, const QString& table, const QString& column)
{
    const QString sql =
        a.dialect().isPostgres()
            ? QStringLiteral("SELECT COUNT(*) FROM information_schema.columns WHERE "
                             "table_schema = current_schema() AND table_name = ? AND "
                             "column_name = ?")
            : QStringLiteral("SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ?");
    // COUNT(*) yields one row even for an unknown table, so that case reads as 0 and needs no
    // check of its own.
    return a.scalar(sql, {table, column}).toInt() > 0;
}

bool indexExists(Connection& a, const QString& name)
{
    const QString sql =
        a.dialect().isPostgres()
            ? QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE schemaname = "
                             "current_schema() AND indexname = ?")
            : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                             "name = ?");
    return a.scalar(sql, {name}).toInt() > 0;
}

QString currentSchema(Connection& a)
{
    if (a.dialect().isSqlite()) return QStringLiteral("main");
    // NULL when no schema of the search path exists; the result is then an empty string.
    return a.scalar(QStringLiteral("SELECT current_schema()")).toString();
}

QList<CatalogueColumn> catalogueColumns(Connection& a, const QString& table, bool withSessionTables)
{
    QList<CatalogueColumn> columns;
    if (a.dialect().isSqlite()) {
        // The xinfo form is needed because table_info leaves out generated columns.
        const Rows rows = a.query(
            QStringLiteral("SELECT name, type, pk, hidden FROM pragma_table_xinfo(?) ORDER BY cid"),
            {table.toLower()});
        if (rows.isEmpty()) return columns;
        const QString sql =
            a.scalar(QStringLiteral(
                         "SELECT sql FROM sqlite_master WHERE type = 'table' AND lower(name) = ?"),
                     {table.toLower()})
                .toString();
        const bool autoIncrement =
            sql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
        for (int i = 0; i < rows.size(); ++i) {
            const qint64 hidden = rows[i].integer(QStringLiteral("hidden"));
            if (hidden == 1) continue; // a virtual table's hidden column
            CatalogueColumn c;
            c.name = rows[i].text(QStringLiteral("name"));
            c.declaredType = rows[i].text(QStringLiteral("type"));
            c.typeName = c.declaredType;
            c.length = declaredLength(c.declaredType);
            // pk is the column's place in the primary key counted from 1, so each column of a
            // composite key passes, not just the first.
            c.key = rows[i].integer(QStringLiteral("pk")) > 0;
            // The word was found somewhere in the table's text, not at a column, so it is pinned
            // to the INTEGER key, the one place SQLite accepts it. An INTEGER PRIMARY KEY without
            // the word stays false.
            c.identity = autoIncrement && c.key &&
                         c.declaredType.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
            // 2 marks a virtual generated column and 3 a stored one.
            c.generated = hidden >= 2;
            columns << c;
        }
        return columns;
    }
    // pg_attribute gives the declared type and the order, information_schema the plain type,
    // length, default and identity: a varchar(50) column has declared "character varying(50)",
    // data_type "character varying" and length 50. A serial column has no identity mark and is
    // known by its nextval default. The schema list is put in as text because it is an expression,
    // not a value; arg() leaves the percent sign of the LIKE pattern alone, as no digit follows
    // it.
    const Rows rows = a.query(
        QStringLiteral(
            "SELECT t.attname AS name, format_type(t.atttypid, t.atttypmod) AS declared, "
            "c.data_type, c.character_maximum_length AS length, "
            "CASE WHEN EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = r.oid AND "
            "i.indisprimary AND t.attnum = ANY (i.indkey)) THEN 1 ELSE 0 END AS pk, "
            "CASE WHEN c.is_identity = 'YES' OR COALESCE(c.column_default, '') LIKE 'nextval(%' "
            "THEN 1 ELSE 0 END AS identity, "
            "CASE WHEN c.is_generated = 'ALWAYS' THEN 1 ELSE 0 END AS generated "
            "FROM pg_class r JOIN pg_namespace n ON n.oid = r.relnamespace "
            "JOIN pg_attribute t ON t.attrelid = r.oid AND t.attnum > 0 AND NOT t.attisdropped "
            "JOIN information_schema.columns c ON c.table_schema = n.nspname AND "
            "c.table_name = r.relname AND c.column_name = t.attname "
            "WHERE r.relname = ? AND c.table_name = ? AND n.nspname IN %1 "
            "ORDER BY n.nspname, t.attnum")
            .arg(withSessionTables ? QLatin1String(kPgSchemas)
                                   : QLatin1String("(current_schema())")),
        {table.toLower(), table.toLower()});
    for (int i = 0; i < rows.size(); ++i) {
        CatalogueColumn c;
        c.name = rows[i].text(QStringLiteral("name"));
        c.declaredType = rows[i].text(QStringLiteral("declared"));
        c.typeName = rows[i].text(QStringLiteral("data_type"));
        c.length = int(rows[i].integer(QStringLiteral("length")));
        c.key = rows[i].integer(QStringLiteral("pk")) > 0;
        c.identity = rows[i].integer(QStringLiteral("identity")) > 0;
        c.generated = rows[i].integer(QStringLiteral("generated")) > 0;
        columns << c;
    }
    return columns;
}

QString foreignKeyColumnsSelect(const Dialect& dialect)
{
    // A key declared as REFERENCES parent, without a column, has a NULL "to" and means the
    // parent's primary key, so the name is looked up there. With a parent keyed by id, field1
    // becomes id.
    if (dialect.isSqlite())
        return QStringLiteral(
            "SELECT fk.\"table\" AS table1, "
            "COALESCE(fk.\"to\", (SELECT ti.name FROM pragma_table_info(fk.\"table\") ti "
            "WHERE ti.pk = 1)) AS field1, m.name AS table2, fk.\"from\" AS field2 "
            "FROM sqlite_master m, pragma_foreign_key_list(m.name) fk WHERE m.type = 'table'");
    // unnest() walks both arrays in step, so the child and parent columns of a composite key stay
    // paired: conkey {2,3} with confkey {1,2} gives the rows (2,1) and (3,2). Joining each array
    // by itself would cross them into four.
    return QStringLiteral(
        "SELECT CAST(pt.relname AS VARCHAR(128)) "
        "AS table1, CAST(pa.attname AS VARCHAR(128)) AS field1, CAST(ct.relname AS "
        "VARCHAR(128)) AS table2, CAST(ca.attname AS VARCHAR(128)) AS field2 "
        "FROM pg_constraint c JOIN pg_class ct ON ct.oid = c.conrelid "
        "JOIN pg_class pt ON pt.oid = c.confrelid "
        "JOIN pg_namespace n ON n.oid = ct.relnamespace "
        "CROSS JOIN LATERAL unnest(c.conkey, c.confkey) AS k(child, parent) "
        "JOIN pg_attribute ca ON ca.attrelid = c.conrelid AND ca.attnum = k.child "
        "JOIN pg_attribute pa ON pa.attrelid = c.confrelid AND pa.attnum = k.parent "
        "WHERE c.contype = 'f' AND n.nspname = current_schema()");
}

QString viewScript(Connection& a, const QString& name)
{
    if (a.dialect().isSqlite()) {
        const QString sql =
            a.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'view' "
                                    "AND name = ?"),
                     {name})
                .toString();
        if (sql.isEmpty()) return {};
        // SQLite alters a view by dropping and creating it again.
        return QStringLiteral("DROP VIEW IF EXISTS %1;\n%2;").arg(sqlName(name), sql);
    }
    const QVariant definition =
        a.scalar(QStringLiteral("SELECT pg_get_viewdef(c.oid, true) FROM pg_class c "
                                "JOIN pg_namespace n ON n.oid = c.relnamespace "
                                "WHERE n.nspname = current_schema() AND c.relname = ? "
                                "AND c.relkind = 'v'"),
                 {name});
    if (definition.isNull()) return {};
    // No semicolon is added here, as pg_get_viewdef() ends its text with one; SQLite's stored text
    // has none.
    return QStringLiteral("CREATE OR REPLACE VIEW %1 AS\n%2")
        .arg(sqlName(name), definition.toString());
}

void createOrReplaceView(Connection& a, const QString& name, const QString& select)
{
    // PostgreSQL keeps what depends on the view when its columns stay; one whose columns
    // change is made again.
    if (a.dialect().isPostgres()) {
        // Any refusal falls through to the drop and create below, not just one about changed
        // columns. A select that is itself wrong fails there again, and that second error is the
        // one the caller gets.
        try {
            // Declared inside the try so that it has ended before the second attempt: after a
            // failed statement PostgreSQL refuses others until the transaction or savepoint is
            // rolled back.
            Tx tx(a);
            a.exec(QStringLiteral("CREATE OR REPLACE VIEW ") + name + QStringLiteral(" AS ") +
                   select);
            tx.commit();
            return;
        } catch (const DbError&) {
        }
    }
    // Drop and create share one transaction, so a refused CREATE does not leave the database
    // without the view. The DROP has no CASCADE: PostgreSQL refuses it while another view depends
    // on this one.
    Tx tx(a);
    a.exec(QStringLiteral("DROP VIEW IF EXISTS ") + name);
    a.exec(QStringLiteral("CREATE VIEW ") + name + QStringLiteral(" AS ") + select);
    tx.commit();
}

void reindexAll(Connection& a)
{
    if (a.dialect().isSqlite()) {
        // Without a name, SQLite rebuilds all indexes in one statement; PostgreSQL is given one
        // statement per table below.
        a.exec(QStringLiteral("REINDEX"));
        return;
    }
    const Rows tables = a.query(QStringLiteral(
        "SELECT tablename FROM pg_tables WHERE schemaname = current_schema() ORDER BY tablename"));
    for (int i = 0; i < tables.size(); ++i)
        a.exec(QStringLiteral("REINDEX TABLE ") +
               a.dialect().quoteIdentifier(tables.value(i, 0).toString()));
}

void refreshPlannerCounts(Connection& a, const QString& table)
{
    // Quoted before the dialect is looked at, so a name that quoteIdentifier() refuses fails on
    // SQLite too.
    const QString name = a.dialect().quoteIdentifier(table);
    if (a.dialect().isPostgres()) a.exec(QStringLiteral("ANALYZE ") + name);
}

void analyseTables(Connection& a, const QStringList& tables)
{
    if (a.dialect().isSqlite()) {
        // SQLite's ANALYZE takes one name at most, hence a statement for each table. With an empty
        // list the bare form runs and the loop does nothing.
        if (tables.isEmpty()) a.exec(QStringLiteral("ANALYZE"));
        for (const QString& t : tables)
            a.exec(QStringLiteral("ANALYZE ") + a.dialect().quoteIdentifier(t));
        return;
    }
    QStringList names;
    // A bare ANALYZE on PostgreSQL would reach beyond the current schema, so the tables are listed
    // by name.
    if (tables.isEmpty()) {
        const Rows all = a.query(QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname "
                                                "= current_schema() ORDER BY tablename"));
        // quoteIdentifier() refuses a name that is not plain; such a table is passed over so that
        // it does not stop the analysis of the others.
        for (int i = 0; i < all.size(); ++i)
            if (Dialect::isPlainIdentifier(all.value(i, 0).toString()))
                names << a.dialect().quoteIdentifier(all.value(i, 0).toString());
    } else {
        for (const QString& t : tables)
            names << a.dialect().quoteIdentifier(t);
    }
    // With no names the text would be a bare ANALYZE, which takes in the whole database.
    if (!names.isEmpty()) a.exec(QStringLiteral("ANALYZE ") + names.join(QStringLiteral(", ")));
}

void analyseIndexedColumns(Connection& a, const QStringList& tables)
{
    if (a.dialect().isSqlite()) {
        // An empty list means different things here: SQLite then analyses everything, while
        // PostgreSQL below gets no targets and does nothing.
        analyseTables(a, tables);
        return;
    }
    const Dialect& d = a.dialect();
    QStringList targets;
    for (const QString& t : tables) {
        // DISTINCT lists a column once even if several indexes hold it. An index on an expression
        // has 0 in indkey, which matches no attribute, so it adds no column.
        const Rows columns = a.query(
            QStringLiteral("SELECT DISTINCT att.attname FROM pg_index i JOIN pg_class c ON c.oid = "
                           "i.indrelid JOIN pg_namespace n ON n.oid = c.relnamespace JOIN "
                           "pg_attribute att ON att.attrelid = c.oid AND att.attnum = ANY "
                           "(i.indkey) WHERE c.relname = ? AND n.nspname = current_schema() "
                           "ORDER BY 1"),
            {t});
        QStringList names;
        for (int i = 0; i < columns.size(); ++i)
            names << d.quoteIdentifier(columns.value(i, 0).toString());
        // A table item with indexes on id and code gives the target item (code, id), apart from
        // any quoting; one without indexed columns is named alone and analysed whole.
        targets << (names.isEmpty() ? d.quoteIdentifier(t)
                                    : d.quoteIdentifier(t) + QStringLiteral(" (") +
                                          names.join(QStringLiteral(", ")) + u')');
    }
    // One statement covers all targets; as in analyseTables(), an empty list must not turn into a
    // bare ANALYZE.
    if (!targets.isEmpty()) a.exec(QStringLiteral("ANALYZE ") + targets.join(QStringLiteral(", ")));
}

} // namespace db
