#pragma once

#include <QString>

// Text as searches compare it: Latin letters upper-cased and the Persian yeh taken as the
// Arabic yeh (the Arabic code page holds one letter for both, which the stored data relies on).
QString searchFold(const QString& text);

// The same with the Persian and Arabic kaf taken as one letter as well.
QString searchFoldKaf(const QString& text);

// True when `typed` occurs in `value` (trimmed), either kaf matching either kaf, case ignored.
// An empty typed text matches everything.
bool searchTextMatches(const QString& value, const QString& typed);
