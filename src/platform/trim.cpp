/*
 * Strips leading and trailing characters up to U+0020, the right end first, then the left.
 */
#include "platform/trim.h"

namespace
{
bool isTrimmed(QChar c)
{
    return c.unicode() <= 0x20;
}
} // namespace

QString trimText(const QString& text)
{
    return trimTextLeft(trimTextRight(text));
}

QString trimTextLeft(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && isTrimmed(text.at(i)))
        ++i;
    return text.mid(i);
}

QString trimTextRight(const QString& text)
{
    qsizetype n = text.size();
    // Text of blanks alone brings n to 0 and yields an empty result.
    while (n > 0 && isTrimmed(text.at(n - 1)))
        --n;
    return text.left(n);
}
