#pragma once

#include <optional>

namespace shell
{

// The commands the program runs without its window (the usage text, the demo installation, the
// ini's server and login, the demo site): their exit code, or nothing when the command line
// starts the window.
std::optional<int> runCommandLine(int argc, char** argv);

} // namespace shell
