#pragma once

#include <QString>

namespace rztest
{
// The folder, with its trailing slash, where tests leave pictures of windows for a person to
// look at: $REZ_SCREENSHOT_DIR when set, else a "shots" folder in the test process's own temporary
// folder, so two runs on one machine never write the same files.
QString shotsDir();
} // namespace rztest
