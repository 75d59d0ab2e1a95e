#include "platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

namespace
{
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
} // namespace

bool ensurePrivateFolder(const QString& folder)
{
    if (folder.isEmpty()) return false;
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (QFileInfo(absolute).isDir()) return true;
    QStringList missing;
    for (QString at = absolute; !at.isEmpty() && !QFileInfo::exists(at);) {
        missing.prepend(at);
        const QString up = QFileInfo(at).absolutePath();
        if (up == at) break;
        at = up;
    }
    for (const QString& dir : missing)
        if (::mkdir(QFile::encodeName(dir).constData(), 0700) != 0 && errno != EEXIST) return false;
    return QFileInfo(absolute).isDir();
}

bool makePrivateFile(const QString& path)
{
    if (path.isEmpty()) return false;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok;
}

PrivateSaveFile::PrivateSaveFile(const QString& path)
    : QTemporaryFile(QFileInfo(path).absolutePath() + QStringLiteral("/.") +
                     QFileInfo(path).fileName() + QStringLiteral(".XXXXXX")),
      m_target(QFileInfo(path).absoluteFilePath())
{
}

bool PrivateSaveFile::open(OpenMode mode)
{
    m_cancelled = false;
    if (!ensurePrivateFolder(QFileInfo(m_target).absolutePath())) return false;
    // A temporary file is made 0600 whatever the umask.
    if (!QTemporaryFile::open(mode | QIODevice::ReadWrite)) return false;
    return setPermissions(kOwnerOnly);
}

bool PrivateSaveFile::commit()
{
    if (!isOpen() || m_cancelled) {
        if (isOpen()) close();
        return false;
    }
    if (!flush() || ::fsync(handle()) != 0) {
        close();
        return false;
    }
    const QString written = fileName(); // an unnamed file gets its name here
    close();
    if (written.isEmpty() || std::rename(QFile::encodeName(written).constData(),
                                         QFile::encodeName(m_target).constData()) != 0)
        return false;
    setAutoRemove(false);
    return true;
}

void PrivateSaveFile::cancelWriting()
{
    m_cancelled = true;
}

void keepFilesPrivate(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (path.isEmpty()) continue;
        const QByteArray name = QFile::encodeName(path);
        // Opened without following a link, so that only the file itself changes mode.
        const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st {
        };
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
            (st.st_mode & 077) != 0)
            ::fchmod(fd, st.st_mode & 0600);
        ::close(fd);
    }
}

bool keepFolderPrivate(const QString& folder)
{
    if (!ensurePrivateFolder(folder)) return false;
    const QByteArray name = QFile::encodeName(folder);
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {
    };
    bool ok = ::fstat(fd, &st) == 0 && st.st_uid == ::getuid();
    if (ok && (st.st_mode & 077) != 0) ok = ::fchmod(fd, st.st_mode & 0700) == 0;
    ::close(fd);
    return ok;
}

void keepDatabasePrivate(const QString& path)
{
    if (path.isEmpty() || path == QLatin1String(":memory:") ||
        path.startsWith(QLatin1String("file:")))
        return;
    keepFilesPrivate({path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm"),
                      path + QStringLiteral("-journal")});
}

namespace
{

constexpr char kTempPrefix[] = "rezaroruzu-";

// The folder's descriptor with a lock taken, when `path` is still that folder: -1 otherwise
// (another holds its lock, or it is gone or was replaced).
int lockedFolder(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat held {
    }, now{};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 ||
        ::lstat(name.constData(), &now) != 0 || held.st_dev != now.st_dev ||
        held.st_ino != now.st_ino) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The running program's folder with the lock it holds until it ends.
struct HeldTempFolder {
    std::unique_ptr<QTemporaryDir> dir;
    int lock = -1;
};

HeldTempFolder makeHeldTempFolder()
{
    // A start that removes left folders may take a new folder's lock before its maker does: the
    // maker then takes another.
    for (int attempt = 0; attempt < 8; ++attempt) {
        auto dir =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QLatin1Char('/') +
                                            QLatin1String(kTempPrefix) + QStringLiteral("XXXXXX"));
        if (!dir->isValid()) return {};
        const int lock = lockedFolder(dir->path());
        if (lock >= 0) return {std::move(dir), lock};
    }
    return {};
}

} // namespace

QString privateTempFolder()
{
    // Made once; its destructor at the program's end removes it with its content, and the lock
    // ends with the process. mkdtemp makes it 0700.
    static const HeldTempFolder folder = makeHeldTempFolder();
    return folder.dir ? folder.dir->path() : QString();
}

int removeLeftTempFolders()
{
    const QDir temp(QDir::tempPath());
    const QStringList names =
        temp.entryList({QLatin1String(kTempPrefix) + QStringLiteral("??????")},
                       QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    int removed = 0;
    for (const QString& name : names) {
        const QString path = temp.filePath(name);
        struct stat st {
        };
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::getuid())
            continue;
        // A running instance holds its folder's lock (this one's too, on another descriptor).
        const int lock = lockedFolder(path);
        if (lock < 0) continue;
        if (QDir(path).removeRecursively()) ++removed;
        ::close(lock);
    }
    return removed;
}

} // namespace platform
