/*
 * Folds text character by character, so its length never changes, and tests whether one folded
 * text occurs in another.
 */
#include "core/persian_match.h"

#include "core/text_utils.h"

namespace
{
constexpr char16_t kArabicKaf = 0x0643;
constexpr char16_t kPersianKaf = 0x06A9;
constexpr char16_t kArabicYeh = 0x064A;
constexpr char16_t kPersianYeh = 0x06CC;
} // namespace

QString searchFold(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z')
            c = QChar(u - 32);
        else if (u == kPersianYeh)
            c = QChar(kArabicYeh);
        else if (u == kPersianKaf)
            c = QChar(kArabicKaf);
    }
    return out;
}

bool searchTextMatches(const QString& value, const QString& typed)
{
    if (typed.isEmpty()) return true;
    // Only the value is trimmed; a space typed at either end counts as part of the searched text.
    return searchFold(trimText(value)).contains(searchFold(typed));
}
