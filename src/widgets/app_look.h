#pragma once

class QTranslator;

// The look every window of the program has: the Persian font (through its fallback), the
// right-to-left direction, the program's style and the widening of titles. Set once at start;
// the test binaries set it the same way, so their windows are measured as a user sees them.
void setupApplicationLook();

// Loads Qt's own Persian texts (qtbase_fa) into the application; null when they are missing.
QTranslator* installQtTranslations();
