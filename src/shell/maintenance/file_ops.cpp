/*
 * File steps for writing a backup or database so that its final name never shows half-written
 * content: create a part file beside the target, fill and flush it, then rename it over the
 * target. The part file shares the target's folder because a rename works only within one file
 * system. Failures come back as return values, with an optional reason, and cleaning up a part
 * file is left to the caller.
 */
#include "shell/maintenance/file_ops.h"

#include "shell/maintenance/maintenance_texts.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace shell::maintenance
{

namespace
{
void syncFolder(const QString& folder)
{
    QFile dir(folder);
    if (dir.open(QIODevice::ReadOnly)) ::fsync(dir.handle());
}
} // namespace

// For target /b/x.db and purpose "new" the name is /b/.x.db.new-XXXXXX.part, with the X's replaced
// by unique characters. An empty result means that the file could not be created.
QString createPartFile(const QString& target, const QString& purpose)
{
    const QFileInfo info(target);
    QTemporaryFile temp(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                        QLatin1Char('.') + purpose + QStringLiteral("-XXXXXX.part"));
    temp.setAutoRemove(false);
    if (!temp.open()) return {};
    return temp.fileName();
}

// ReadWrite keeps the existing content, which WriteOnly alone would truncate.
void syncFile(const QString& path)
{
    QFile f(path);
    if (f.open(QIODevice::ReadWrite)) ::fsync(f.handle());
}

bool replaceFile(const QString& from, const QString& to, QString* error)
{
    // std::rename replaces an existing target, which QFile::rename refuses to do.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        if (error)
            *error = texts::details::cannotRename(from, to,
                                                  QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    syncFolder(QFileInfo(to).absolutePath());
    return true;
}

// Source and target must be different files, since opening the target empties it. A failure midway
// leaves a partial target behind.
bool copyFileSynced(const QString& source, const QString& target, QString* error)
{
    QFile in(source);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error) *error = texts::details::cannotRead(source, in.errorString());
        return false;
    }
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error) *error = texts::details::cannotWrite(target, out.errorString());
        return false;
    }
    // Copies in blocks of 1 MiB: a file of 2.5 MiB takes two full reads, one of 524288 bytes, and
    // a last one returning 0 that ends the loop.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            if (error) *error = texts::details::cannotRead(source, in.errorString());
            return false;
        }
        if (n == 0) break;
        if (out.write(buffer.constData(), n) != n) {
            if (error) *error = texts::details::cannotWrite(target, out.errorString());
            return false;
        }
    }
    // flush() hands Qt's own buffer to the system first; fsync alone would miss those bytes.
    if (!out.flush() || ::fsync(out.handle()) != 0) {
        if (error) *error = texts::details::cannotWrite(target, out.errorString());
        return false;
    }
    return true;
}

// Compares device and inode, so hard links and symbolic links to one file count as the same.
bool sameFile(const QString& a, const QString& b)
{
    struct stat sa;
    struct stat sb;
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// SQLite could take a leftover x.db-wal for the log of a new x.db. Side files that do not exist
// are simply passed over.
void removeWithSideFiles(const QString& path)
{
    QFile::remove(path);
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

} // namespace shell::maintenance
