#pragma once

#include "platform/ini_file.h"

#include <QString>

namespace platform
{

// The per-user key \Software\Vesmer kept as the ini file Vesmer.ini of the
// configuration folder, section [Vesmer], with the same value names.
// Failures to create, read or write it are not reported beyond the return
// values; callers ignore them.
class UserSettings
{
public:
    static inline const QString UserMultiRGN = QStringLiteral("UserMultiRGN");
    static inline const QString DBMultiRGN = QStringLiteral("DBMultiRGN");
    static inline const QString ServerMultiRGN = QStringLiteral("ServerMultiRGN");
    static inline const QString RegionMultiRGN = QStringLiteral("RegionMultiRGN");

    static QString defaultPath();

    // Opens the file at defaultPath(), or at the given path.
    UserSettings();
    explicit UserSettings(const QString& path);

    // Reads the file and creates it (with its folder) when missing.
    bool open();

    QString path() const { return path_; }
    // A missing value reads as empty text, as a registry read does.
    QString readString(const QString& name) const;
    bool contains(const QString& name) const;
    // Writes the value to disk at once.
    bool writeString(const QString& name, const QString& value);

private:
    QString path_;
    IniFile ini_;
};

} // namespace platform
