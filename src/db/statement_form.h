#pragma once

#include "db/statement_render.h"

#include <memory>

// A statement read from its tokens: the forms a parser takes, each reading its statement into a
// Statement that runs through a StatementRunner.
namespace sqltree
{

class StatementParser;

// What a statement runs on: the database the statement was read for.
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

} // namespace sqltree
