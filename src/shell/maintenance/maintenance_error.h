#pragma once

#include <QString>
#include <stdexcept>

namespace shell::maintenance
{

enum class Failure {
    BackupFailed,      // the backup or its check failed; nothing is left under the target name
    CompressionFailed, // the archive could not be written or verified; the backup is kept
    BackupFileMissing, // the file to restore from does not exist
    BackupFileInvalid, // not a complete backup of our database
    InUse,             // other sessions hold the database
    MasterDatabase,    // the session is on the maintenance database, which is never restored
    RestoreFailed,     // any other failure of a restore; the previous database is kept
};

// A failed maintenance step: text() is the Persian message for the user, details() the
// technical reason for the details memo.
class MaintenanceError : public std::runtime_error
{
public:
    MaintenanceError(Failure failure, const QString& text, const QString& details = {})
        : std::runtime_error(details.isEmpty() ? text.toStdString() : details.toStdString()),
          m_failure(failure), m_text(text), m_details(details)
    {
    }
    Failure failure() const { return m_failure; }
    const QString& text() const { return m_text; }
    const QString& details() const { return m_details; }

private:
    Failure m_failure;
    QString m_text;
    QString m_details;
};

} // namespace shell::maintenance
