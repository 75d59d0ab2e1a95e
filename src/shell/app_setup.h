#pragma once

#include <QString>

namespace shell
{

// The program's look (widgets/app_look.h), its names and its procedures.
void setupApplication();

// Creates the demo installation when there is none: a scrambled demo ini in the
// configuration folder and the embedded database with demo data in the data folder.
// Returns an error text, or empty on success.
QString ensureDemoInstallation();

} // namespace shell
