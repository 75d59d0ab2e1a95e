/*
 * Keeps named text values in one ini section, read from memory. Only open() and writeString()
 * touch the disk, so reads see the state left by the latest of these calls.
 */
#include "platform/user_settings.h"

#include "platform/config_paths.h"

#include <QDir>
#include <QFileInfo>

namespace platform
{
namespace
{
const QString kSection = QStringLiteral("Vesmer");
}

QString UserSettings::defaultPath()
{
    return configFilePath(QStringLiteral("Vesmer.ini"));
}

UserSettings::UserSettings() : UserSettings(defaultPath()) {}

UserSettings::UserSettings(const QString& path) : path_(path) {}

bool UserSettings::open()
{
    if (!ini_.load(path_)) return false;
    // A load that succeeded does not prove the file exists; when it doesn't, saving creates it.
    if (QFileInfo::exists(path_)) return true;
    return ini_.save();
}

QString UserSettings::readString(const QString& name) const
{
    return ini_.readString(kSection, name);
}

bool UserSettings::contains(const QString& name) const
{
    return ini_.contains(kSection, name);
}

bool UserSettings::writeString(const QString& name, const QString& value)
{
    // Re-read first: another running copy of the program may have written since.
    ini_.load(path_);
    if (ini_.setValue(kSection, name, value) && ini_.save()) return true;
    // Reloading drops the value that did not reach the disk, so reads don't report it.
    ini_.load(path_);
    return false;
}

} // namespace platform
