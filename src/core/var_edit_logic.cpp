/*
 * Filters typed characters by kind, completes dates and floats typed short, and normalises spacing
 * and digit groups. The functions keep no state and return new text, so the caller has to put the
 * result back.
 */
#include "core/var_edit_logic.h"

#include "core/text_utils.h"
#include "platform/jalali.h"

bool varEditAccepts(TKindType kind, QChar c, const QString& text)
{
    // ASCII digits only: Persian or Arabic digits are refused by the numeric, date and time kinds.
    const bool digit = c >= u'0' && c <= u'9';
    switch (kind) {
    case ktString:
        return true;
    case ktInteger:
        return digit;
    case ktFloat:
        return digit || (c == u'.' && !text.contains(u'.'));
    case ktDate:
        return digit || (c == u'/' && text.count(u'/') < 2);
    case ktTime:
        return digit || (c == u':' && !text.contains(u':'));
    case ktTelephone:
        return digit || c == u' ' || c == u',' || c == u'-';
    case ktLetter:
        // The single-byte code page's upper half holds the Persian letters.
        return c == u' ' || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
               c.unicode() >= 128;
    }
    return true;
}

QString completeJalaliDateText(const QString& text, bool yearAutoComplete)
{
    QString s = trimText(text);
    if (s.size() < 5 || s.size() > 10) return s;
    const int slash = s.indexOf(u'/');
    const int yearLength = slash < 0 ? 0 : slash;
    // The steps below rely on a four-digit year, which puts the month at position 5. "89/7/1"
    // becomes "0089/7/1", then "0089/07/1", then "0089/07/01".
    if (yearLength < 4) s.prepend(QString(4 - yearLength, u'0'));
    if (s.size() > 6 && s.at(6) == u'/') s.insert(5, u'0');
    if (s.size() == 9) s.insert(8, u'0');
    if (yearAutoComplete) {
        bool ok = false;
        const int year = s.left(4).toInt(&ok);
        if (ok && year > 0) {
            // The padded year is read as a number: 89 goes through fullJalaliYear(), while "0389"
            // only has its first digit replaced and becomes "1389".
            if (year < 100)
                s.replace(0, 4, QString::number(fullJalaliYear(year)));
            else if (year < 1000)
                s.replace(0, 1, QStringLiteral("1"));
        }
    }
    return s;
}

QString completeFloatText(const QString& text, int digits, bool blankAutoComplete)
{
    if (digits < 1 || digits > 9) digits = 2;
    QString s = text;
    const QString trimmed = trimText(s);
    if (trimmed.isEmpty()) return blankAutoComplete ? QString(digits, u'0') : s;
    // Tested before the next step, which would turn "." into "0." and then into zeros.
    if (s == QLatin1String(".")) return QString();
    if (s.startsWith(u'.')) s.prepend(u'0');
    // True only when the first point is the last character. Without a point indexOf gives -1,
    // which cannot match because s is not empty here.
    if (s.indexOf(u'.') == s.size() - 1) s += QString(digits, u'0');
    return s;
}

QString CompressSpacing(const QString& text)
{
    static const QString nonJoining =
        QStringLiteral("\u0698\u0622\u0627\u062F\u0630\u0631\u0632\u0648");
    QString s = trimText(text);
    s.replace(QChar(0x200C), u' ');
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        // The test looks at what was kept, not at the previous input character, so a whole run of
        // spaces after a non-joining letter is dropped.
        if (c == u' ' && !out.isEmpty() && (out.back() == u' ' || nonJoining.contains(out.back())))
            continue;
        out += c;
    }
    return out;
}

QString digitsOf(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9') out += c;
    return out;
}

QString thousandGroupedText(const QString& text, QChar separator)
{
    QString digits = digitsOf(text);
    // One digit is left standing, so "000" ends as "0" and is caught by the next test.
    while (digits.size() > 1 && digits.front() == u'0')
        digits.remove(0, 1);
    if (digits.isEmpty() || digits == QLatin1String("0")) return QString();
    QString out;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        // A separator goes in where a multiple of three digits remains: with n = 7, before i = 1
        // and i = 4. The test on i keeps "123" from starting with one.
        if (i > 0 && (n - i) % 3 == 0) out += separator;
        out += digits.at(i);
    }
    return out;
}

bool varEditValueDiffers(const QString& start, const QString& current, bool caseSensitive)
{
    return QString::compare(start, current,
                            caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) != 0;
}
