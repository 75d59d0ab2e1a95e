#pragma once

#include <QString>

// Trimming of characters up to U+0020 only: a no-break space (U+00A0) is kept, unlike
// QString::trimmed().
QString trimText(const QString& text);
QString trimTextLeft(const QString& text);
QString trimTextRight(const QString& text);
