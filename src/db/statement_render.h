#pragma once

#include "db/statement_tree.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

// Writes statement trees again in a database's dialect: names from the catalogue, quoted; every
// literal a bound parameter (? on SQLite, $n on PostgreSQL, or ? on both for the program's
// connection).
namespace sqltree
{

struct BoundSql {
    QString sql;
    std::vector<Literal> params;
};

// A literal as the value bound in its place.
QVariant boundValue(const Literal& value);

class SqlWriter
{
public:
    explicit SqlWriter(SqlDialect dialect, bool questionMarks = false)
        : dialect_(dialect), questionMarks_(questionMarks)
    {
    }
    // Writes each table of a FROM in place of its name (its alias follows); unset: the name.
    std::function<void(SqlWriter&, const QString& table)> relation;
    SqlDialect dialect() const { return dialect_; }
    bool sqlite() const { return dialect_ == SqlDialect::SQLite; }

    SqlWriter& operator<<(const char* ownText); // the writer's own SQL, never a request's
    void name(const QString& checkedName);      // a catalogue or checked name, quoted
    void asWritten(const QString& checkedName); // a checked name, quoted in its own case
    void param(const Literal& value);
    void expr(const Expr& e);
    void select(const Select& s);
    BoundSql take();

private:
    SqlDialect dialect_;
    bool questionMarks_ = false;
    BoundSql out_;
};

} // namespace sqltree
