#pragma once

#include "statement_tree.h"

#include <QString>
#include <vector>

// Writes statement trees again in the site database's dialect: names from the catalogue,
// quoted; every literal a bound parameter (? on SQLite, $n on PostgreSQL).
namespace site
{

struct BoundSql {
    QString sql;
    std::vector<Literal> params;
};

class SqlWriter
{
public:
    explicit SqlWriter(SqlDialect dialect) : dialect_(dialect) {}
    SqlDialect dialect() const { return dialect_; }
    bool sqlite() const { return dialect_ == SqlDialect::SQLite; }

    SqlWriter& operator<<(const char* ownText); // the writer's own SQL, never a request's
    void name(const QString& checkedName);      // a catalogue or checked name, quoted
    void param(const Literal& value);
    void expr(const Expr& e);
    void select(const Select& s);
    BoundSql take();

private:
    SqlDialect dialect_;
    BoundSql out_;
};

} // namespace site
