#include "platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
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

QString privateTempFolder()
{
    // Made once; its destructor at the program's end removes it with its content.
    static const std::unique_ptr<QTemporaryDir> folder = [] {
        auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                   QStringLiteral("/rezaroruzu-XXXXXX"));
        return dir->isValid() ? std::move(dir) : nullptr;
    }();
    // mkdtemp makes it 0700.
    return folder ? folder->path() : QString();
}

} // namespace platform
