#pragma once

#include <QString>

class QTranslator;

namespace shell
{

// Font fallback for Persian text and the right-to-left application direction.
void setupApplication();

// Loads Qt's own Persian texts (qtbase_fa) into the application; null when they are missing.
QTranslator* installQtTranslations();

// Creates the demo installation when there is none: a scrambled demo ini in the
// configuration folder and the embedded database with demo data in the data folder.
// Returns an error text, or empty on success.
QString ensureDemoInstallation();

} // namespace shell
