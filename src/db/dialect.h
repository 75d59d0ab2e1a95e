#pragma once

#include "db/connection_settings.h"
#include "db/sql_tokenizer.h"

#include <QString>
#include <QStringList>

namespace db
{

// The few places where SQLite and PostgreSQL need different SQL text.
class Dialect
{
public:
    explicit Dialect(Driver driver) : m_driver(driver) {}

    Driver driver() const { return m_driver; }
    bool isSqlite() const { return m_driver == Driver::SQLite; }
    bool isPostgres() const { return m_driver == Driver::PostgreSQL; }

    // A plain identifier checked against [A-Za-z_][A-Za-z0-9_]* and quoted; throws DbError
    // otherwise.
    QString quoteIdentifier(const QString& name) const;
    static bool isPlainIdentifier(const QString& name);

    // Column type of a generated integer key.
    QString identityKey() const;
    // Current local date and time as an expression yielding the canonical stored form.
    QString now() const;
    // Start of a write transaction: SQLite takes the write lock at once so that
    // read-then-write transactions of two clients cannot deadlock.
    QString beginTransaction() const;
    // Case-insensitive equality of a column with a bound text.
    QString equalsIgnoreCase(const QString& column,
                             const QString& placeholder = QStringLiteral("?")) const;
    // The tokenizer's rules for this backend.
    SqlDialect tokenDialect() const;
    // Column type of binary data.
    QString blobType() const;
    // A NULL of the SQL type `type` (PostgreSQL must know the type of a NULL column in a
    // union or a materialized CTE; SQLite takes a plain NULL).
    QString typedNull(const QString& type) const;
    // The time `years` years after the timestamp expression `time`, in the stored form.
    QString addYears(const QString& time, int years) const;
    // To put after a SELECT that reads rows the transaction then changes: locks them on
    // PostgreSQL (only those of the table alias `of` when given); empty on SQLite, whose
    // write transaction already holds the database.
    QString forUpdate(const QString& of = QString()) const;
    // Put before a column to keep SQLite's planner from using that column's index (a unary
    // plus, where a scan of another index is known to be faster); empty on PostgreSQL.
    QString unindexedPrefix() const;
    // Statements that give a column another type (a longer text): on PostgreSQL one ALTER
    // TABLE; none on SQLite, which keeps the declared type and does not enforce its length.
    // Table and column come checked.
    // The statements that give PostgreSQL, as a stored function made by `createSql`, a function
    // that SQLite gets from the program on every connection (db::addSqliteFunctions): that one
    // statement there, none on SQLite.
    QStringList storedFunction(const QString& createSql) const;
    // How many bound values one INSERT of many rows should carry: binding costs grow with
    // the number of parameters of a statement on SQLite, PostgreSQL gains from fewer round trips.
    int valuesPerInsert() const;
    QStringList changeColumnType(const QString& table, const QString& column,
                                 const QString& type) const;

private:
    Driver m_driver;
};

} // namespace db
