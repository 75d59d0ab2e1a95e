#pragma once

// The permission bits of a file or folder on disk, as the tests of private files read them.

#include <QFile>
#include <QString>
#include <sys/stat.h>

namespace rztest
{

// The mode's permission bits, or -1 when there is no such path.
inline int modeOf(const QString& path)
{
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

} // namespace rztest
