#pragma once

#include <QString>

// Text as every search compares it: Latin letters upper-cased, the Persian yeh taken as the
// Arabic yeh and the Persian kaf as the Arabic kaf (the letters the stored data uses).
QString searchFold(const QString& text);

// True when `typed` occurs in `value` (trimmed), both folded. An empty typed text matches
// everything.
bool searchTextMatches(const QString& value, const QString& typed);
