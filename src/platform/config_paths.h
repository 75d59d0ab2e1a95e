#pragma once

#include <QString>

// Where the program keeps its ini files and its data on Linux.
namespace platform
{

inline constexpr char kDatIniName[] = "rezaroruzuDat.Ini";
inline constexpr char kConnectionStringIniName[] = "rezaroruzuConnectionString.Ini";

// $REZARORUZU_CONFIG when set, else $XDG_CONFIG_HOME/rezaroruzu (~/.config/rezaroruzu).
QString configFolder();
// $REZARORUZU_DATA when set, else the user's data folder ($XDG_DATA_HOME/rezaroruzu).
QString dataFolder();

// Path of an ini file of the configuration folder. Names are matched without
// regard to case, as on Windows, so "REZARORUZUDAT.INI" brought from an office
// is found; when no file matches, the path to create under the given name.
QString configFilePath(const QString& fileName);
QString datIniPath();
QString connectionStringIniPath();

// Where a file dialog starts: an absolute path as it is, an empty one in the user's home
// folder, a bare file name in the home folder (never the program's working folder).
QString dialogStartPath(const QString& suggested = {});

// Creates the folder when missing, for the user alone (0700); false when that fails.
bool ensureFolder(const QString& folder);

} // namespace platform
