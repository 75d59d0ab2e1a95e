#pragma once

#include "shell/maintenance/database_maintenance.h"

#include <QString>
#include <memory>

// The two backends behind database_maintenance.h.
namespace shell::maintenance::detail
{

// Who else holds the database, for the in-use message.
struct DatabaseUser {
    QString login;
    QString host;
    QString program;
};

MaintenanceError inUseError(const DatabaseUser& user);

// A backup checked and made ready while the session is still open; replace() swaps it in
// with the session closed. Dropping an unused one removes what it prepared.
class PreparedRestore
{
public:
    virtual ~PreparedRestore() = default;
    virtual void replace() = 0;
};

void sqliteBackup(const db::ConnectionSettings& settings, const QString& target,
                  const BackupOptions& options);
std::unique_ptr<PreparedRestore> sqlitePrepareRestore(const db::ConnectionSettings& settings,
                                                      const QString& file,
                                                      const RestoreOptions& options);

void pgBackup(const db::ConnectionSettings& settings, const QString& target,
              const BackupOptions& options);
std::unique_ptr<PreparedRestore> pgPrepareRestore(const db::ConnectionSettings& settings,
                                                  const QString& file,
                                                  const RestoreOptions& options);

// The version our schema table records in a database; 0 when the table is missing.
// Throws db::DbError when the database cannot be read.
int schemaVersionOf(db::Connection& c);
QString checkSchemaVersion(int version); // empty when acceptable, else the reason

} // namespace shell::maintenance::detail
