/*
 * Checks where the program looks for its configuration and data folders and how it keeps user
 * settings in an ini file. The folders come from environment variables, so the tests that depend
 * on them point these at a temporary directory through ScopedEnv, which must be alive while the
 * paths are asked for. The settings tests then write values through one object and read them back
 * through a second one, and check that a path that cannot exist gives false and empty values.
 */
#include "platform/config_paths.h"
#include "platform/ini_file.h"
#include "platform/user_settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv
{
public:
    // The old state is read in the initializer list, before the body changes the variable. A null
    // value unsets the variable, while an empty but non-null one sets it to an empty string.
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        // had_ is needed because an unset variable and an empty one both read back as empty, yet
        // they must be restored differently.
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    bool had_;
    QByteArray old_;
};

void touch(const QString& path, const QByteArray& bytes = {})
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(ConfigPaths, FoldersFromEnvironment)
{
    QTemporaryDir dir;
    {
        // Neither folder is created, so the functions must return the configured path without
        // requiring it to exist.
        ScopedEnv config("REZARORUZU_CONFIG", dir.filePath(QStringLiteral("cfg")).toUtf8());
        ScopedEnv data("REZARORUZU_DATA", dir.filePath(QStringLiteral("data")).toUtf8());
        EXPECT_EQ(platform::configFolder(), dir.filePath(QStringLiteral("cfg")));
        EXPECT_EQ(platform::dataFolder(), dir.filePath(QStringLiteral("data")));
    }
    {
        // Unset for this block so that the lookup falls back to XDG_CONFIG_HOME, under which the
        // program uses a subfolder of its own.
        ScopedEnv config("REZARORUZU_CONFIG", QByteArray());
        ScopedEnv xdg("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("xdg")).toUtf8());
        EXPECT_EQ(platform::configFolder(), dir.filePath(QStringLiteral("xdg/rezaroruzu")));
    }
}

TEST(ConfigPaths, IniLookupIgnoresCaseOfFileNames)
{
    QTemporaryDir dir;
    ScopedEnv config("REZARORUZU_CONFIG", dir.path().toUtf8());
    // With no such file yet, the default spelling is returned. Once a file with another case
    // exists, its actual name is returned instead, as the next check shows.
    EXPECT_EQ(platform::datIniPath(), dir.filePath(QStringLiteral("rezaroruzuDat.Ini")));

    touch(dir.filePath(QStringLiteral("REZARORUZUDAT.INI")));
    EXPECT_EQ(platform::datIniPath(), dir.filePath(QStringLiteral("REZARORUZUDAT.INI")));
    EXPECT_EQ(platform::connectionStringIniPath(),
              dir.filePath(QStringLiteral("rezaroruzuConnectionString.Ini")));
}

TEST(UserSettings, CreatedWhenMissingAndValuesKept)
{
    QTemporaryDir dir;
    ScopedEnv config("REZARORUZU_CONFIG", dir.filePath(QStringLiteral("new/folder")).toUtf8());
    const QString path = platform::UserSettings::defaultPath();
    EXPECT_EQ(path, dir.filePath(QStringLiteral("new/folder/Vesmer.ini")));

    platform::UserSettings settings;
    // Opening creates the file together with the missing folders new and folder above it.
    EXPECT_TRUE(settings.open());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(settings.readString(platform::UserSettings::UserMultiRGN), QString());
    // A missing key reads as an empty string, so only contains() can tell it from a key stored
    // with an empty value, as ServerMultiRGN is below.
    EXPECT_FALSE(settings.contains(platform::UserSettings::UserMultiRGN));

    EXPECT_TRUE(settings.writeString(platform::UserSettings::UserMultiRGN, QStringLiteral("Ali")));
    EXPECT_TRUE(settings.writeString(platform::UserSettings::DBMultiRGN,
                                     QStringLiteral("پايگاه داده اصلي كلوپا")));
    EXPECT_TRUE(settings.writeString(platform::UserSettings::ServerMultiRGN, QString()));
    EXPECT_TRUE(
        settings.writeString(platform::UserSettings::RegionMultiRGN, QStringLiteral("1350")));

    // A second object sees just what reached the file. The first one is still open, so writeString
    // must have saved the values by itself.
    platform::UserSettings again;
    again.open();
    // The lower-case spelling must find the value written under the constant.
    EXPECT_EQ(again.readString(QStringLiteral("usermultirgn")), QStringLiteral("Ali"));
    EXPECT_EQ(again.readString(platform::UserSettings::DBMultiRGN),
              QStringLiteral("پايگاه داده اصلي كلوپا"));
    EXPECT_TRUE(again.contains(platform::UserSettings::ServerMultiRGN));
    EXPECT_EQ(again.readString(platform::UserSettings::RegionMultiRGN), QStringLiteral("1350"));
}

TEST(UserSettings, UnwritableFolderFailsQuietly)
{
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("file"));
    touch(blocker, "x");
    // A folder that cannot exist because a file stands in its place.
    platform::UserSettings settings(blocker + QStringLiteral("/Vesmer.ini"));
    EXPECT_FALSE(settings.open());
    EXPECT_FALSE(settings.writeString(platform::UserSettings::UserMultiRGN, QStringLiteral("x")));
    EXPECT_EQ(settings.readString(platform::UserSettings::UserMultiRGN), QString());
}
