/*
 * Finds the processes that hold a database file by walking /proc and comparing the link target of
 * each open descriptor with the file's resolved path and those of its SQLite side files. Processes
 * whose descriptors cannot be listed are left out, so an empty result does not prove that the file
 * is free.
 */
#include "shell/maintenance/file_holders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shell::maintenance
{

namespace
{

// A user without a passwd entry is shown by number, for example "1001".
QString loginOf(uid_t uid)
{
    if (const passwd* pw = ::getpwuid(uid)) return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(uid);
}

QString programOf(const QString& procDir)
{
    QFile comm(procDir + QStringLiteral("/comm"));
    if (comm.open(QIODevice::ReadOnly)) return QString::fromLocal8Bit(comm.readAll()).trimmed();
    return {};
}

// readlink adds no terminating zero, so the length it returns bounds the text. A failure gives an
// empty string, which matches none of the names searched for.
QString linkTarget(const QString& link)
{
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), buffer, sizeof buffer);
    return n > 0 ? QFile::decodeName(QByteArray(buffer, int(n))) : QString();
}

} // namespace

QList<FileHolder> fileHolders(const QString& path)
{
    QList<FileHolder> holders;
    // The links in /proc hold resolved paths, so a symbolic link must be followed before
    // comparing. The result is empty when the file does not exist.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty()) return holders;
    const QStringList names = {target, target + QStringLiteral("-wal"),
                               target + QStringLiteral("-shm"),
                               target + QStringLiteral("-journal")};
    const QString host = QSysInfo::machineHostName();
    const QStringList pids =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : pids) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        // Skips entries such as "sys" and also "self", which would list this process twice.
        if (!isPid) continue;
        const QString procDir = QStringLiteral("/proc/") + entry;
        // QDir::System keeps links whose target is not an ordinary existing path, such as sockets.
        const QStringList fds =
            QDir(procDir + QStringLiteral("/fd"))
                .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        bool holds = false;
        for (const QString& fd : fds) {
            if (names.contains(linkTarget(procDir + QStringLiteral("/fd/") + fd))) {
                holds = true;
                break;
            }
        }
        if (!holds) continue;
        // The owner of the process folder stands for its user. A process that ended meanwhile is
        // still listed, with an empty login.
        struct stat st;
        const QString login = ::stat(QFile::encodeName(procDir).constData(), &st) == 0
                                  ? loginOf(st.st_uid)
                                  : QString();
        holders << FileHolder{pid, login, host, programOf(procDir)};
    }
    return holders;
}

} // namespace shell::maintenance
