#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace platform
{
class IniFile;
}

// The installation file rezaroruzuDat.Ini: what the program reads from it at
// start (database credentials, installation level, database and server lists)
// and a writer for a scrambled demo file.
namespace foundation
{

struct TDbNameList {
    QString DbName;      // PostgreSQL database or SQLite file
    QString DisplayName; // caption in the login list
};

// What the start takes from the ini file. LoginStatus is 0 when the file is
// usable, -1 when it names no database or server, -2 when the user or
// password is empty after decoding; LoginError then holds the message.
struct IniConfig {
    QString DbPassword;
    QString DbUser;
    QString MaintenanceMachine;
    QString UdlFileName;
    QString Code5; // normalised: "0", "1" or "2"
    QString Code6;
    QString Code7;
    int InstallLevel = 0;
    bool MultiDB = false;
    bool SyncEnabled = true;
    QList<TDbNameList> DbNameLists;
    QStringList ServerNames;
    // The first database and server when MultiDB is off; empty otherwise
    // (the login picks them).
    QString DbName;
    QString ServerName;
    int LoginStatus = 0;
    QString LoginError;
    bool CanStart = true;
};

IniConfig readIniConfig(const platform::IniFile& ini);
// Reads the file at the path; a missing file reads as empty (LoginStatus -2).
IniConfig readIniConfig(const QString& path);

// Entries of a ";"-terminated list value ("a;b;" or "a;b").
QStringList splitIniList(const QString& value);
// Text to Boolean as the ini's MultiDB is read: a number is True unless 0,
// "true"/"false" in any case; anything else is False.
bool iniTextToBool(const QString& value);

// How a session reaches its database. A server name that is empty or "sqlite"
// (any case) means the embedded SQLite backend: the database name is then the
// file, taken as it is when absolute and otherwise inside the user data folder,
// with ".sqlite" added when it has no suffix. Any other server name is a
// PostgreSQL host, optionally followed by ":port" or ",port" (default 5432);
// the database name is then the PostgreSQL database.
struct DbConnectionSettings {
    enum class Driver { SQLite, PostgreSQL };
    Driver driver = Driver::SQLite;
    QString server;   // PostgreSQL host; empty for SQLite
    int port = 0;     // PostgreSQL port; 0 for SQLite
    QString database; // PostgreSQL database, or the SQLite file path
    QString user;
    QString password;
    int connectTimeoutSeconds = 3000;
    int commandTimeoutSeconds = 3000;
};

inline constexpr char kSqliteServerName[] = "sqlite";
inline constexpr int kDefaultPostgresPort = 5432;

DbConnectionSettings connectionSettingsFor(const QString& serverName, const QString& dbName,
                                           const QString& user, const QString& password,
                                           const QString& dataFolder);

// What a demo ini holds; the defaults describe the embedded SQLite database.
struct DemoIniSettings {
    QString user = QStringLiteral("rezaroruzu");
    QString password = QStringLiteral("demo1404");
    QList<TDbNameList> databases; // empty: the default database
    QStringList servers;          // empty: the embedded SQLite backend
    bool multiDB = false;
    int installLevel = 0;
};

// Writes the MainCodes, Options and DataBaseList keys of a demo ini, keeping
// the rest of an existing file. False when the user or password cannot be
// stored in the scrambled form or the file cannot be written.
bool writeDemoIniConfig(const QString& path, const DemoIniSettings& settings);

// Why the ini's scrambled form cannot keep this database user or password, in Persian: which of
// the two is at fault and which character, and what the form refuses; empty when both are kept.
QString iniLoginRefusal(const QString& user, const QString& password);

} // namespace foundation
