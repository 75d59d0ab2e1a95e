/*
 * Reads each kind of statement the site takes into an object and later writes it out again as SQL
 * for the database at hand. A reader takes its tokens from the StatementParser in the order of the
 * grammar and passes the expressions it reads to resolve() with the tables they may refer to. The
 * objects keep the parsed parts, not the client's text; run() builds the SQL with an SqlWriter in
 * the runner's dialect and hands it to the runner. The list at the end ties the readers to their
 * forms, and siteGrammar() gives that list to the parser.
 */
#include "statement_forms.h"

#include "site_catalog.h"
#include "statement_parser.h"

#include <algorithm>

namespace site
{

namespace
{

class SelectStatement : public Statement
{
public:
    explicit SelectStatement(Select s) : select_(std::move(s)) {}
    bool writes() const override { return false; }
    // The SQL is written anew for each run, because the dialect is known only from the runner.
    void run(StatementRunner& runner) const override
    {
        SqlWriter w(runner.dialect());
        w.select(select_);
        runner.query(w.take());
    }

private:
    Select select_;
};

// SELECT ...
std::unique_ptr<Statement> readSelect(StatementParser& p)
{
    return std::make_unique<SelectStatement>(p.select());
}

// Holds either rows or a query; run() takes the query when there is one. readInsert() sees to it
// that columns is not empty and that each row is as wide as columns.
class InsertStatement : public Statement
{
public:
    QString table;
    QStringList columns;
    std::vector<std::vector<Expr>> rows; // VALUES (...), (...)
    std::optional<Select> query;         // or INSERT ... SELECT

    bool writes() const override { return true; }
    void run(StatementRunner& runner) const override
    {
        SqlWriter w(runner.dialect());
        w << "INSERT INTO ";
        w.name(table);
        w << " (";
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (i) w << ", ";
            w.name(columns[i]);
        }
        w << ") ";
        if (query) {
            w.select(*query);
        } else {
            w << "VALUES ";
            for (size_t r = 0; r < rows.size(); ++r) {
                // Opens each row and separates it from the one before: two rows give VALUES (1,
                // 2), (3, 4) in a single statement.
                w << (r ? ", (" : "(");
                for (size_t i = 0; i < rows[r].size(); ++i) {
                    if (i) w << ", ";
                    w.expr(rows[r][i]);
                }
                w << ")";
            }
        }
        runner.execute(w.take());
    }
};

// INSERT [INTO] table [(columns)] VALUES (...)[, (...)] | INSERT [INTO] table [(columns)] SELECT
// ...
std::unique_ptr<Statement> readInsert(StatementParser& p)
{
    p.expectWord("insert");
    p.acceptWord("into");
    auto s = std::make_unique<InsertStatement>();
    s->table = p.tableName();
    if (p.acceptOp("(")) {
        do
            s->columns.append(p.columnOf(s->table));
        while (p.acceptOp(","));
        p.expectOp(")");
    } else {
        // Without a column list the values stand for all columns in the catalog's order. The
        // lookup is used directly, which counts on tableName() giving only tables the catalog
        // holds.
        s->columns = siteCatalog().table(s->table)->columns;
    }
    if (s->columns.isEmpty()) p.refuse(p.current());
    const size_t width = size_t(s->columns.size());
    if (p.atWord("select")) {
        s->query = p.select();
        // The items are counted against the columns, so two columns with a query of one item are
        // refused. A star is refused as well: it is one item here, whatever number of columns it
        // stands for.
        if (s->query->items.size() != size_t(s->columns.size()) ||
            std::any_of(s->query->items.begin(), s->query->items.end(),
                        [](const SelectItem& i) { return i.expr.kind == Expr::Kind::Star; }))
            p.refuse(QStringLiteral("insert"));
        return s;
    }
    p.expectWord("values");
    do {
        p.expectOp("(");
        std::vector<Expr> row;
        row.reserve(width);
        do {
            row.push_back(p.expression());
            // The empty scope means that a value has no table whose columns it could name.
            p.resolve(row.back(), {});
        } while (p.acceptOp(","));
        p.expectOp(")");
        if (row.size() != width) p.refuse(QStringLiteral("insert"));
        s->rows.push_back(std::move(row));
    } while (p.acceptOp(","));
    return s;
}

// Without a WHERE the statement changes every row of the table.
class UpdateStatement : public Statement
{
public:
    QString table;
    std::vector<std::pair<QString, Expr>> sets;
    std::optional<Expr> where;

    bool writes() const override { return true; }
    void run(StatementRunner& runner) const override
    {
        SqlWriter w(runner.dialect());
        w << "UPDATE ";
        w.name(table);
        w << " SET ";
        for (size_t i = 0; i < sets.size(); ++i) {
            if (i) w << ", ";
            w.name(sets[i].first);
            w << " = ";
            w.expr(sets[i].second);
        }
        if (where) {
            w << " WHERE ";
            w.expr(*where);
        }
        runner.execute(w.take());
    }
};

// UPDATE table SET column = x, ... [WHERE condition]
std::unique_ptr<Statement> readUpdate(StatementParser& p)
{
    p.expectWord("update");
    auto s = std::make_unique<UpdateStatement>();
    s->table = p.tableName();
    // The form has no alias, so the table is in scope under its own name.
    const std::vector<StatementParser::ScopeTable> scope = {{s->table, s->table}};
    // Only room set aside in advance; it puts no limit on the number of assignments.
    s->sets.reserve(size_t(siteCatalog().table(s->table)->columns.size()));
    p.expectWord("set");
    do {
        const QString column = p.columnOf(s->table);
        p.expectOp("=");
        Expr value = p.expression();
        // The value may use columns of the row being changed, as in "set qty = qty + 1", so it
        // gets the table's scope, unlike the values of an INSERT.
        p.resolve(value, scope);
        s->sets.emplace_back(column, std::move(value));
    } while (p.acceptOp(","));
    if (p.acceptWord("where")) {
        s->where = p.expression();
        p.resolve(*s->where, scope);
    }
    return s;
}

// Without a WHERE every row of the table is deleted.
class DeleteStatement : public Statement
{
public:
    QString table;
    std::optional<Expr> where;

    bool writes() const override { return true; }
    void run(StatementRunner& runner) const override
    {
        SqlWriter w(runner.dialect());
        w << "DELETE FROM ";
        w.name(table);
        if (where) {
            w << " WHERE ";
            w.expr(*where);
        }
        runner.execute(w.take());
    }
};

// DELETE [FROM] table [WHERE condition]
std::unique_ptr<Statement> readDelete(StatementParser& p)
{
    p.expectWord("delete");
    p.acceptWord("from");
    auto s = std::make_unique<DeleteStatement>();
    s->table = p.tableName();
    if (p.acceptWord("where")) {
        s->where = p.expression();
        p.resolve(*s->where, {{s->table, s->table}});
    }
    return s;
}

// The branches are whole statements of their own. readIf() always sets then; otherwise stays null
// when there is no ELSE.
class IfStatement : public Statement
{
public:
    Expr condition;
    std::unique_ptr<Statement> then;
    std::unique_ptr<Statement> otherwise;

    // Which branch will run is not known before the test, so one writing branch is enough for the
    // whole to count as writing.
    bool writes() const override { return then->writes() || (otherwise && otherwise->writes()); }
    void run(StatementRunner& runner) const override
    {
        SqlWriter w(runner.dialect());
        // The condition is wrapped in a query that gives one row with 1 or 0, which works the same
        // in either dialect.
        w << "SELECT CASE WHEN ";
        w.expr(condition);
        w << " THEN 1 ELSE 0 END";
        if (runner.test(w.take()))
            then->run(runner);
        else if (otherwise)
            otherwise->run(runner);
    }
};

// IF condition statement [ELSE statement]; the condition tests rows with EXISTS.
std::unique_ptr<Statement> readIf(StatementParser& p)
{
    p.expectWord("if");
    auto s = std::make_unique<IfStatement>();
    s->condition = p.expression();
    p.resolve(s->condition, {});
    s->then = p.statement();
    // A semicolon may stand between the first branch and ELSE. It is taken even when no ELSE
    // follows.
    p.acceptOp(";");
    // A nested IF is read whole by the call for the first branch, so an ELSE goes to the nearest
    // IF before it.
    if (p.acceptWord("else")) s->otherwise = p.statement();
    return s;
}

} // namespace

// A new form needs its reader and an entry here. The list is built at the first call and lives
// until the program ends.
const std::vector<StatementForm>& statementForms()
{
    static const std::vector<StatementForm> forms = {
        {"select", "select", readSelect},
        {"insert", "insert", readInsert},
        {"update", "update", readUpdate},
        {"delete", "delete", readDelete},
        {"if", "if", readIf},
    };
    return forms;
}

const sqltree::Grammar& siteGrammar()
{
    // The grammar keeps the address of the list, which stays valid because the list is static.
    // SqlServer is the dialect requests are read in; the one written comes from the runner.
    static const sqltree::Grammar grammar{
        db::SqlDialect::SqlServer, &statementForms(), false, {}, {}};
    return grammar;
}

} // namespace site
