#pragma once

#include <QList>
#include <QString>

namespace shell::maintenance
{

// A process that has a file open: its user's login, this computer's name, its program.
struct FileHolder {
    qint64 pid = 0;
    QString login;
    QString host;
    QString program;
};

// The processes (this one included) that have `path` or its SQLite side files open, as far as
// the system lets us see them; empty where it does not.
QList<FileHolder> fileHolders(const QString& path);

} // namespace shell::maintenance
