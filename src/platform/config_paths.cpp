/*
 * Works out the settings and data folders and finds ini files among the settings. A folder comes
 * from its environment variable or, when that is empty, from the standard location plus the
 * program's subfolder. No path is cached, so a changed environment shows at the next call.
 */
#include "platform/config_paths.h"

#include "platform/private_files.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform
{
namespace
{

constexpr char kFolderName[] = "rezaroruzu";

QString fromEnvOr(const char* variable, QStandardPaths::StandardLocation base)
{
    const QString env = qEnvironmentVariable(variable);
    // A relative value is resolved against the working folder, and the variable names the folder
    // itself: no subfolder is added.
    if (!env.isEmpty()) return QDir::cleanPath(QDir(env).absolutePath());
    return QDir::cleanPath(QStandardPaths::writableLocation(base) + u'/' +
                           QLatin1String(kFolderName));
}

} // namespace

QString configFolder()
{
    return fromEnvOr("REZARORUZU_CONFIG", QStandardPaths::GenericConfigLocation);
}

QString dataFolder()
{
    return fromEnvOr("REZARORUZU_DATA", QStandardPaths::GenericDataLocation);
}

QString configFilePath(const QString& fileName)
{
    const QDir dir(configFolder());
    const QString exact = dir.filePath(fileName);
    if (QFileInfo::exists(exact)) return exact;
    // Sorted by name, so that of several files differing only in case the same one is picked at
    // each call.
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& entry : entries)
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
    return exact;
}

QString datIniPath()
{
    return configFilePath(QLatin1String(kDatIniName));
}

QString connectionStringIniPath()
{
    return configFilePath(QLatin1String(kConnectionStringIniName));
}

bool ensureFolder(const QString& folder)
{
    return ensurePrivateFolder(folder);
}

QString dialogStartPath(const QString& suggested)
{
    const QString path = suggested.trimmed();
    if (path.isEmpty()) return QDir::homePath();
    if (QDir::isAbsolutePath(path)) return path;
    return QDir::home().filePath(path);
}

} // namespace platform
