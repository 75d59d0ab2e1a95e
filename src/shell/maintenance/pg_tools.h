#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace db
{
struct ConnectionSettings;
}

namespace shell::maintenance
{

// The PostgreSQL client programs the backup and the restore run.
struct PgTools {
    QString pgDump;
    QString pgRestore;

    // Version 15's programs from their Debian folder, else the ones on PATH.
    static PgTools locate();
};

struct ToolResult {
    bool started = false;
    bool crashed = false;
    int exitCode = -1;
    QString errorOutput; // the program's standard error, for the details
    bool ok() const { return started && !crashed && exitCode == 0; }
    QString describe(const QString& program) const;
};

// A libpq connection string for `database` on the server of `settings`, without the
// password (that goes to the child's environment).
QString pgConnInfo(const db::ConnectionSettings& settings, const QString& database);

// Runs a program with an argument list (no shell), the password of `settings` in PGPASSWORD
// of the child's environment and its standard output discarded. `idle` runs while it waits.
ToolResult runPgTool(const QString& program, const QStringList& arguments,
                     const db::ConnectionSettings& settings, const std::function<void()>& idle);

} // namespace shell::maintenance
