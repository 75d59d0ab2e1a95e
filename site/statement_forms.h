#pragma once

#include "statement_render.h"

#include <memory>
#include <vector>

// The statement forms the site takes, in one list: a form that is not registered here is
// refused. Each form reads its statement from the parser's tokens into a Statement, which
// runs through a StatementRunner on the site's database.
namespace site
{

class StatementParser;

// What a statement runs on: the site database inside the request's transaction.
class StatementRunner
{
public:
    virtual ~StatementRunner() = default;
    virtual SqlDialect dialect() const = 0;
    // A query: its rows become the reply.
    virtual void query(const BoundSql& sql) = 0;
    // A statement that changes rows: they are counted for the reply.
    virtual void execute(const BoundSql& sql) = 0;
    // A query of one value: true when its first row's first value is 1.
    virtual bool test(const BoundSql& sql) = 0;
};

class Statement
{
public:
    virtual ~Statement() = default;
    virtual bool writes() const = 0;
    virtual void run(StatementRunner& runner) const = 0;
};

struct StatementForm {
    const char* name;
    const char* firstWord; // the word that starts it, ignoring case
    // Reads one statement; the cursor stands on firstWord. Throws Refusal.
    std::unique_ptr<Statement> (*read)(StatementParser& parser);
};

// Every form the site takes.
const std::vector<StatementForm>& statementForms();

} // namespace site
