#pragma once

#include "db/connection_settings.h"

#include <QString>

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

private:
    Driver m_driver;
};

} // namespace db
