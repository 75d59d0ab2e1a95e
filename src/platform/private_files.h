#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryFile>

// Files that hold personal data or secrets (the database, the ini files, exports, backups,
// temporary sheets) are the user's alone: files 0600 and the folders the program makes 0700,
// whatever the umask, from the moment they exist.
namespace platform
{

// Makes the folder and any missing parent, each it makes 0700; an existing one is left as it
// is. False when that fails.
bool ensurePrivateFolder(const QString& folder);

// Creates `path` empty and 0600 when it is missing, or takes an existing file to 0600 with its
// content kept. False when neither can be done.
bool makePrivateFile(const QString& path);

// Takes each existing file of the list to 0600 (a file left readable by others by an earlier
// version); a missing one, a link, or a file of another account is left as it is.
void keepFilesPrivate(const QStringList& paths);
// Makes a folder of the program's own (made 0700 when missing), or takes the existing one to
// 0700. False when it is not a folder of the user's.
bool keepFolderPrivate(const QString& folder);
// The same for a SQLite database and the journal files beside it (-wal, -shm, -journal).
void keepDatabasePrivate(const QString& path);

// Written whole, then put in place of `path` at commit(), as QSaveFile does; created 0600
// beside it (in a folder made 0700 when missing), so no other account ever reads it. Not
// committed, it is removed.
class PrivateSaveFile : public QTemporaryFile
{
public:
    explicit PrivateSaveFile(const QString& path);
    bool open(OpenMode mode) override;
    bool commit();
    void cancelWriting();

private:
    QString m_target;
    bool m_cancelled = false;
};

// The program's own temporary folder: made at its first use under QDir::tempPath() for the
// user alone, and removed with all it holds when the program ends. Empty when it cannot be
// made. The running program holds a lock on it, so that another start knows it is in use.
QString privateTempFolder();

// Removes the temporary folders that instances of the program left behind when they were
// killed: only folders of the user named as the program names them, and only when no running
// instance holds its lock on them. The number removed.
int removeLeftTempFolders();

} // namespace platform
