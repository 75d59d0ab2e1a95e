#pragma once

#include "db/rows.h"
#include "db/statement_limit.h"
#include "db/transaction.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>
#include <utility>

namespace db
{
class Connection;
}

namespace server
{

// "name(c1, c2, ...) AS (VALUES (?, ?, ...), ...)" for `rows` rows of bound values, to
// put after WITH; on PostgreSQL each value is cast to its column's SQL type (the pairs are
// name and type).
QString valuesTable(bool pg, const QString& name,
                    const QList<std::pair<const char*, const char*>>& columns, int rows);

// "name(c1, c2, ...) AS (SELECT ... )" over the rows of one bound value, jsonRows() of them,
// to put after WITH: the same typed columns as valuesTable() gives, with one parameter
// whatever the number of rows, so the statement's text stays the same.
QString jsonTable(bool pg, const QString& name,
                  const QList<std::pair<const char*, const char*>>& columns);
// The parameter of jsonTable(): `values` holds the rows one after another, `columns` values
// each; dates and times as the backend stores them.
QVariant jsonRows(bool pg, const QVariantList& values, int columns);

// Rows of bound values as a table to put after WITH, with the statement's parameters for it:
// on PostgreSQL jsonTable() and its one parameter, on SQLite the rows handed over whole as
// rz_rows(?) (cheaper than reading them from JSON, and than parsing and binding a VALUES list).
// Only kept statements (queryCached, queryReadOnly, execCached) take them on SQLite.
struct RowsTable {
    QString sql;
    QVariantList params;
};
RowsTable rowsTable(bool pg, const QString& name,
                    const QList<std::pair<const char*, const char*>>& columns,
                    const QVariantList& values);

// How long one stored condition may run (both backends).
constexpr int kConditionTimeoutMs = 5000;

// True when a stored condition can be put into a statement as it stands: every quote is
// closed, and no ';' (a second statement) and no '?' (a parameter) stands outside quotes.
bool isPlainConditionText(const QString& text);

// True when a condition can stand inside a larger statement as it does alone: its
// parentheses balance outside quotes and it has no comment, dollar quote or backslash.
bool isSelfContainedCondition(const QString& text);

// Runs SQL conditions that users and the central site store (rule and limit conditions)
// so that they can only read: inside a savepoint that is always rolled back, with the
// database refusing writes (a read-only subtransaction with a statement time-out on
// PostgreSQL, a writing statement refused before it runs and the connection's time limit on
// SQLite). Needs no open transaction;
// takes one if there is none.
class ReadOnlyScope
{
public:
    explicit ReadOnlyScope(db::Connection& a);
    ~ReadOnlyScope();
    ReadOnlyScope(const ReadOnlyScope&) = delete;
    ReadOnlyScope& operator=(const ReadOnlyScope&) = delete;

    // Runs one read-only statement and tells whether it returned a row. A failing statement
    // throws db::DbError; the scope is restored first and stays usable.
    bool exists(const QString& sql, const QVariantList& params);
    // Runs one read-only statement and returns its rows; fails as exists() does.
    db::Rows query(const QString& sql, const QVariantList& params);

private:
    void enter();
    void leave();

    db::Connection& m_a;
    std::optional<db::Tx> m_tx;
    std::optional<db::StatementTimeLimit> m_limit;
};

} // namespace server
