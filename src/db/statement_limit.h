#pragma once

#include <QElapsedTimer>

namespace db
{

class Connection;
class DbError;

// Stops every statement of a SQLite connection that runs longer than the limit, counted from
// the start of each statement, for as long as the object lives; the stopped statement fails
// with a DbError that isStatementTimeLimit() recognises. One at a time per connection. Does
// nothing on PostgreSQL, whose callers set the server's statement_timeout instead.
class StatementTimeLimit
{
public:
    StatementTimeLimit(Connection& a, int ms);
    ~StatementTimeLimit();
    StatementTimeLimit(const StatementTimeLimit&) = delete;
    StatementTimeLimit& operator=(const StatementTimeLimit&) = delete;

private:
    static int progress(void* self);
    static int statementStarts(unsigned type, void* self, void*, void*);

    void* m_handle = nullptr;
    int m_limitMs;
    QElapsedTimer m_clock;
};

// Bounds the length of every text or blob value a SQLite connection's statements build, for as
// long as the object lives; a statement that goes beyond fails with a DbError that
// isValueSizeLimit() recognises. Does nothing on PostgreSQL (whose values stop at 1 GB).
class ValueSizeLimit
{
public:
    ValueSizeLimit(Connection& a, int bytes);
    ~ValueSizeLimit();
    ValueSizeLimit(const ValueSizeLimit&) = delete;
    ValueSizeLimit& operator=(const ValueSizeLimit&) = delete;

private:
    void* m_handle = nullptr;
    int m_before = 0;
};

bool isValueSizeLimit(const DbError& e);

// True for a statement stopped by its time limit (PostgreSQL's statement_timeout, or
// StatementTimeLimit on SQLite).
bool isStatementTimeLimit(const DbError& e);

} // namespace db
