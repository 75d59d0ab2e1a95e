#pragma once

#include "db/rows.h"
#include "db/statement_limit.h"
#include "db/transaction.h"

#include <QString>
#include <QVariantList>
#include <optional>

namespace db
{

class Connection;

// Runs SQL that users and the central site store (conditions, export and import queries,
// formulas) so that it can only read: inside a transaction or savepoint that is always rolled
// back, each statement checked to be one statement, with a time limit per statement. On
// PostgreSQL the subtransaction is read-only with a statement time-out; on SQLite a writing
// statement is refused before it runs and the connection's time limit stops a long one. Needs
// no open transaction; takes one if there is none. The one way stored SQL runs on a shared
// connection.
class ReadOnlyRun
{
public:
    ReadOnlyRun(Connection& a, int timeoutMs);
    ~ReadOnlyRun();
    ReadOnlyRun(const ReadOnlyRun&) = delete;
    ReadOnlyRun& operator=(const ReadOnlyRun&) = delete;

    // Runs one read-only statement and returns its rows. A failing statement throws DbError;
    // the run is restored first and stays usable.
    Rows query(const QString& sql, const QVariantList& params = {});
    // As query(): whether the statement returned a row.
    bool exists(const QString& sql, const QVariantList& params = {});

private:
    void enter();
    void leave();

    Connection& m_a;
    int m_timeoutMs;
    std::optional<Tx> m_tx;
    std::optional<StatementTimeLimit> m_limit;
};

// One statement run in a ReadOnlyRun of its own.
Rows readOnlyQuery(Connection& a, const QString& sql, const QVariantList& params, int timeoutMs);

// A connection of its own that runs stored SQL for as long as it is open (the report runner's
// workers, which stream rows through cursors): every later statement of the session may only
// read. connectionOnlyReads() tells whether that still holds (a statement may have turned it off).
void makeConnectionReadOnly(Connection& c);
bool connectionOnlyReads(Connection& c);

} // namespace db
