#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

// The restore and index-rebuild commands, as the main window runs them on its connection `a`.
namespace shell
{

enum class CommandOutcome {
    Done,
    Cancelled,
    Failed,
    EndProgram, // the session cannot go on: the main window ends the program
};

// A notice of the main window's tray icon (title, text).
using TrayNotice = std::function<void(const QString& title, const QString& text)>;

// The administrator's alone (anyone else is told so and nothing happens): asks for the backup
// file, asks whether the whole database is to be replaced by that file, replaces the database
// of `a` by it and reopens `a` (its afterConnect runs). A database still in use and the success
// are told through `notice` (a message box when it is empty); `parent` owns the dialogs and the
// progress window.
CommandOutcome restoreDatabaseCommand(db::Connection& a, const foundation::Session& s,
                                      QWidget* parent, const TrayNotice& notice = {});

// Rebuilds every index of an open `a`, showing `waitLabel` meanwhile; Cancelled when `a` is
// not connected.
CommandOutcome rebuildIndexesCommand(db::Connection& a, QWidget* waitLabel = nullptr);

} // namespace shell
