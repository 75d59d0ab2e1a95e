#pragma once

#include "shell/maintenance_messages.h"

class QWidget;

namespace db
{
class Connection;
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

// Asks for the backup file, replaces the database of `a` by it and reopens `a` (its
// afterConnect runs). Messages go to `parent`; a database still in use and the success are
// told through `notice` (a message box when it is empty).
CommandOutcome restoreDatabaseCommand(db::Connection& a, QWidget* parent,
                                      const TrayNotice& notice = {});

// Rebuilds every index of an open `a`, showing `waitLabel` meanwhile; Cancelled when `a` is
// not connected.
CommandOutcome rebuildIndexesCommand(db::Connection& a, QWidget* parent,
                                     QWidget* waitLabel = nullptr);

} // namespace shell
