/*
 * Checks the arguments of a backup, restore or index rebuild and passes the work on, choosing the
 * SQLite or PostgreSQL backend by the driver in the connection settings. A restore runs in a fixed
 * order: unpack a compressed file, let the backend prepare it, close the session, swap the
 * database, open the session again. Whatever can reject the file comes before the close. Archive
 * errors, and database errors during the swap, are turned into MaintenanceError.
 */
#include "shell/maintenance/database_maintenance.h"

#include "db/catalogue.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/kept_connections.h"
#include "platform/archiver.h"
#include "server/schema/schema.h"
#include "shell/maintenance/backends.h"
#include "shell/maintenance/maintenance_texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <exception>

namespace shell::maintenance
{

namespace detail
{

MaintenanceError inUseError(const DatabaseUser& user)
{
    return MaintenanceError(Failure::InUse, texts::inUseBy(user.login, user.host, user.program));
}

int schemaVersionOf(db::Connection& c)
{
    return server::schemaVersion(c);
}

// With a program version of 7, a database at 0 has no schema and one at 8 is refused as newer,
// while 5 and 7 both give the empty string that means acceptable.
QString checkSchemaVersion(int version)
{
    if (version <= 0) return texts::details::noSchema();
    if (version > server::programSchemaVersion())
        return texts::details::newerSchema(version, server::programSchemaVersion());
    return {};
}

} // namespace detail

// PostgreSQL cannot drop or rename a database from a session connected to it, so the restore needs
// another one to work from.
QString maintenanceDatabase()
{
    return QStringLiteral("postgres");
}

void backupDatabase(const db::ConnectionSettings& settings, const QString& target,
                    const BackupOptions& options)
{
    // Path and folder are judged on the trimmed text, and the backend gets the absolute path made
    // from it.
    const QFileInfo info(target.trimmed());
    if (target.trimmed().isEmpty() || !info.absoluteDir().exists())
        throw MaintenanceError(Failure::BackupFailed, texts::backupFailed(),
                               texts::details::folderMissing(target));
    if (info.isDir())
        throw MaintenanceError(Failure::BackupFailed, texts::backupFailed(),
                               texts::details::isFolder(target));
    // The copy is taken with no connection of this program kept open on the database.
    db::closeKeptConnections();
    if (settings.driver == db::Driver::SQLite)
        detail::sqliteBackup(settings, info.absoluteFilePath(), options);
    else
        detail::pgBackup(settings, info.absoluteFilePath(), options);
}

// A failed compression throws before the removal below, so the backup is kept even when deletion
// was asked for.
QString compressBackup(const QString& backup, bool deleteBackup)
{
    const QString archive = backup + platform::archiver::extension();
    try {
        platform::archiver::compressFile(backup, archive);
    } catch (const platform::ArchiveError& e) {
        throw MaintenanceError(Failure::CompressionFailed, texts::compressionFailed(), e.text());
    }
    // compressFile has read the archive back and compared it with the backup.
    if (deleteBackup) QFile::remove(backup);
    return archive;
}

void restoreDatabase(db::Connection& a, const QString& file, const RestoreOptions& options)
{
    // A copy, because the same settings are needed to open the session again after it has been
    // closed.
    const db::ConnectionSettings settings = a.settings();
    if (settings.driver == db::Driver::PostgreSQL &&
        settings.database.compare(maintenanceDatabase(), Qt::CaseInsensitive) == 0)
        throw MaintenanceError(Failure::MasterDatabase, texts::masterDatabase());
    const QFileInfo info(file.trimmed());
    if (file.trimmed().isEmpty() || !info.isFile())
        throw MaintenanceError(Failure::BackupFileMissing, texts::backupFileMissing(),
                               texts::details::fileMissing(file));

    const auto advance = [&] {
        if (options.advance) options.advance();
    };
    // A compressed backup is unpacked first; its stored checksum (when it has one: archives of
    // older versions do not) must match before anything else looks at it.
    QString source = info.absoluteFilePath();
    // Declared before `prepared`, so the unpacked copy is still there while the backend uses it
    // and is deleted on return or throw. Its validity matters only for an archive.
    QTemporaryDir unpacked(QDir::tempPath() + QStringLiteral("/rz_restore_XXXXXX"));
    if (platform::archiver::isArchive(source)) {
        if (!unpacked.isValid())
            throw MaintenanceError(Failure::RestoreFailed, texts::restoreFailed(),
                                   texts::details::cannotCreateBeside(QDir::tempPath()));
        const QString inner = unpacked.filePath(QStringLiteral("backup"));
        try {
            platform::archiver::extractFile(source, inner);
        } catch (const platform::ChecksumError& e) {
            throw MaintenanceError(Failure::BackupFileInvalid, texts::checksumMismatch(), e.text());
        } catch (const platform::ArchiveError& e) {
            throw MaintenanceError(Failure::BackupFileInvalid, texts::backupFileInvalid(),
                                   e.text());
        }
        source = inner;
    }
    // An exception from here leaves the function with `a` still open.
    std::unique_ptr<detail::PreparedRestore> prepared =
        settings.driver == db::Driver::SQLite
            ? detail::sqlitePrepareRestore(settings, source, options)
            : detail::pgPrepareRestore(settings, source, options);
    advance();

    // Connections kept open between reports would hold the database in use.
    db::closeKeptConnections();
    a.close();
    // The failure is held back instead of thrown at once, because the session has to be opened
    // again first. Database errors are wrapped with their text; others, such as InUse, keep their
    // own type and message.
    std::exception_ptr failure;
    try {
        prepared->replace();
        advance();
    } catch (const db::DbError& e) {
        failure = std::make_exception_ptr(
            MaintenanceError(Failure::RestoreFailed, texts::restoreFailed(), e.text()));
    } catch (...) {
        failure = std::current_exception();
    }
    // Dropped before the session returns, so that what an unused preparation left behind is
    // removed first.
    prepared.reset();
    a.open(settings);
    // Also runs after a failed swap: this function reports three steps on success, two when
    // replace() throws.
    advance();
    if (failure) std::rethrow_exception(failure);
}

// Works on the open session connection, which the restore would close.
void rebuildIndexes(db::Connection& a)
{
    db::reindexAll(a);
}

} // namespace shell::maintenance
