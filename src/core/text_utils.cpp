/*
 * Stateless helpers that replace text, round numbers and number weekdays; each result depends on
 * the arguments alone.
 */
#include "core/text_utils.h"

#include <QDate>
#include <cmath>

QString ReplaceAllText(const QString& source, const QString& pattern, const QString& replacement)
{
    // An empty pattern would match at every position without moving `from`, and the loop would not
    // end.
    if (pattern.isEmpty()) return source;
    QString upper = source;
    // One code unit is swapped for one, so a position found in `upper` is the same position in
    // `source`. A full Unicode upper-casing could change the length.
    for (QChar& c : upper) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - (u'a' - u'A'));
    }
    QString result;
    result.reserve(source.size());
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = upper.indexOf(pattern, from, Qt::CaseSensitive);
        if (at < 0) break;
        result += QStringView(source).mid(from, at - from);
        result += replacement;
        from = at + pattern.size();
    }
    result += QStringView(source).mid(from);
    return result;
}

namespace
{

template <typename Text>
Text overwrite(const Text& source, const Text& pattern, const Text& replacement)
{
    // An equal replacement would match again at the same place without end.
    if (pattern.isEmpty() || pattern.size() != replacement.size() || pattern == replacement)
        return source;
    Text result = source;
    // With pattern "ab" and replacement "ca", "abb" becomes "cab", then the "ab" formed at
    // position 1 is overwritten too, giving "cca".
    qsizetype at = result.indexOf(pattern);
    while (at >= 0) {
        for (qsizetype i = 0; i < replacement.size(); ++i)
            result[at + i] = replacement[i];
        // The text at `at` now differs from the pattern, so the next match lies further on.
        at = result.indexOf(pattern, at);
    }
    return result;
}

} // namespace

QString OverwriteSameLength(const QString& source, const QString& pattern,
                            const QString& replacement)
{
    return overwrite(source, pattern, replacement);
}

QByteArray OverwriteSameLength(const QByteArray& source, const QByteArray& pattern,
                               const QByteArray& replacement)
{
    return overwrite(source, pattern, replacement);
}

qint64 roundHalfEven(double value, bool* ok)
{
    // 2^63 is exactly representable; every double below it in magnitude fits after rounding.
    constexpr double kLimit = 9223372036854775808.0;
    // NaN and the infinities fail here. The lower bound is inclusive because -2^63 itself fits in
    // qint64.
    const bool fits = std::isfinite(value) && value < kLimit && value >= -kLimit;
    if (ok) *ok = fits;
    if (!fits) return 0;
    const double floor = std::floor(value);
    const double diff = value - floor;
    double rounded = floor;
    // For -2.5 the floor is -3 and diff 0.5; -3 is odd, so the result is -2. For 2.5 the floor 2
    // is even and stays.
    if (diff > 0.5 || (diff == 0.5 && std::fmod(floor, 2.0) != 0.0)) rounded = floor + 1.0;
    if (rounded >= kLimit) {
        if (ok) *ok = false;
        return 0;
    }
    return qint64(rounded);
}

int dayOfWeekSundayFirst(const QDate& date)
{
    // Qt counts Monday 1 to Sunday 7: Sunday gives 7 % 7 + 1 = 1, Saturday 6 % 7 + 1 = 7.
    return date.isValid() ? date.dayOfWeek() % 7 + 1 : 0;
}

int dayOfWeekSaturdayFirst(const QDate& date)
{
    // Saturday gives (6 + 1) % 7 + 1 = 1, Friday (5 + 1) % 7 + 1 = 7.
    return date.isValid() ? (date.dayOfWeek() + 1) % 7 + 1 : 0;
}
