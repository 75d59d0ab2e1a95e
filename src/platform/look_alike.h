#pragma once

#include <QString>

namespace platform
{

// What a text looks like, for telling apart names that must not pass for one another: case
// folded, compatibility forms decomposed and marks over letters dropped, invisible characters
// (zero-width space and joiners, soft hyphen and the other default-ignorable code points) dropped,
// letters that look alike taken as one (ICU's confusables skeleton: Cyrillic "а" as Latin "a",
// dotless i as "i", Arabic yeh and kaf as their Persian forms), and blanks at either end removed.
// Two texts that give the same key look the same.
QString lookAlikeKey(const QString& text);

} // namespace platform
