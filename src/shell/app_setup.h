#pragma once

#include <QString>

namespace shell
{

// The program's look (widgets/app_look.h), its names and its procedures.
void setupApplication();

// Creates the demo installation when there is none: a scrambled demo ini in the
// configuration folder and the database it names with demo data: the embedded database in the
// data folder, or an empty database on the PostgreSQL server the ini names, filled as the ini's
// login (one with the program's users is left as it is). Returns a Persian error text, or empty
// on success.
QString ensureDemoInstallation();

} // namespace shell
