#pragma once

#include "shell/maintenance/maintenance_error.h"
#include "shell/maintenance/pg_tools.h"

#include <QString>
#include <functional>

namespace db
{
class Connection;
struct ConnectionSettings;
} // namespace db

// Backup, restore and index rebuild of the session database, on SQLite and PostgreSQL.
// Failures throw MaintenanceError with the Persian text for the user.
namespace shell::maintenance
{

// PostgreSQL: the database the restore works from while the session database is replaced.
QString maintenanceDatabase();

enum class BackupStage {
    Writing,    // the backup is being written under a temporary name
    Committing, // written and checked; about to take the target's name
};

struct BackupOptions {
    PgTools tools = PgTools::locate();
    std::function<void(BackupStage)> stage;
    std::function<void()> idle; // runs while waiting for pg_dump
};

// Writes a complete backup of the database of `settings` to `target`, replacing a file of that
// name: SQLite a copy of the database file, PostgreSQL pg_dump's custom format. The file takes
// its name only when it is complete and checked, so an interrupted backup never leaves a file
// that looks like one. Uses connections of its own, so it may run on a worker thread.
void backupDatabase(const db::ConnectionSettings& settings, const QString& target,
                    const BackupOptions& options = {});

// Compresses a backup into backup + archive extension (verified by reading it back) and
// deletes the backup afterwards when asked. Returns the archive's path.
QString compressBackup(const QString& backup, bool deleteBackup);

struct RestoreOptions {
    PgTools tools = PgTools::locate();
    std::function<void()> advance; // one of the restore's kRestoreSteps steps is done
    std::function<void()> idle;    // runs while waiting for a program or other sessions
};
constexpr int kRestoreSteps = 5;

// Replaces the database of `a` by the backup in `file`. The backup is checked in full before
// anything is replaced; `a` is closed while the database is swapped and opened again at the
// end whatever the outcome, so that its afterConnect checks run on the restored database.
// Other sessions are closed first (PostgreSQL) or make the restore stop (both): InUse names
// the login, computer and program of one of them. On any failure the previous database is
// left as it was.
void restoreDatabase(db::Connection& a, const QString& file, const RestoreOptions& options = {});

// Rebuilds every index of the database (PostgreSQL keeps its b-tree fill factor of 90).
void rebuildIndexes(db::Connection& a);

} // namespace shell::maintenance
