/*
 * Converts dates, times and booleans between Qt values and the form the database stores. Writing
 * goes through toDbValue(), which gives every valid date the same fixed-width text. Reading tries
 * that exact text first, with a hand-written parser shared by UTF-16 and UTF-8 input, and falls
 * back to Qt's slower ISO parsing for other text. Null or unreadable input ends as an invalid
 * date, not as an error.
 */
#include "db/values.h"

namespace db
{

namespace
{
// Builds 23 characters by hand, such as 2024-03-05T07:08:09.010 on SQLite; the other driver gets a
// space in place of the T. Years outside 1 to 9999 do not fit the four digits and take Qt's
// formatter.
QString canonical(const QDate& d, const QTime& t, Driver driver)
{
    const char separator = driver == Driver::SQLite ? 'T' : ' ';
    if (d.year() < 1 || d.year() > 9999)
        return QDateTime(d, t).toString(QStringLiteral("yyyy-MM-dd") + QLatin1Char(separator) +
                                        QStringLiteral("HH:mm:ss.zzz"));
    QString text(23, Qt::Uninitialized);
    QChar* out = text.data();
    // Fills the digits from right to left, so 7 in two digits becomes 07, then moves the write
    // position past them.
    const auto put = [&out](int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            out[i] = QChar(u'0' + value % 10);
        out += digits;
    };
    const auto sep = [&out](char16_t c) { *out++ = QChar(c); };
    put(d.year(), 4);
    sep(u'-');
    put(d.month(), 2);
    sep(u'-');
    put(d.day(), 2);
    sep(char16_t(separator));
    put(t.hour(), 2);
    sep(u':');
    put(t.minute(), 2);
    sep(u':');
    put(t.second(), 2);
    sep(u'.');
    put(t.msec(), 3);
    return text;
}

// A character of a text, as UTF-16 or as one byte of UTF-8.
char16_t unitAt(QStringView text, qsizetype i)
{
    return text[i].unicode();
}

char16_t unitAt(QByteArrayView text, qsizetype i)
{
    // The cast through uchar keeps bytes from 0x80 up positive, so a part of a multi-byte
    // character cannot be mistaken for a digit or separator.
    return char16_t(uchar(text[i]));
}

// Reads "yyyy-MM-dd" with an optional "THH:mm:ss[.zzz]" or " HH:mm:ss[.zzz]"; false for
// anything else, which the general reader then tries.
template <class View> bool readCanonical(View text, QDate* date, QTime* time)
{
    const auto digits = [&](qsizetype from, qsizetype count, int* value) {
        int v = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = unitAt(text, i);
            if (c < u'0' || c > u'9') return false;
            v = v * 10 + (c - u'0');
        }
        *value = v;
        return true;
    };
    const qsizetype n = text.size();
    // The three lengths are date only, date with seconds, and date with milliseconds. Checking
    // them first keeps every index below inside the text.
    if (n != 10 && n != 19 && n != 23) return false;
    int y, mo, d, h = 0, mi = 0, s = 0, ms = 0;
    const auto is = [&](qsizetype i, char16_t c) { return unitAt(text, i) == c; };
    if (!digits(0, 4, &y) || !is(4, u'-') || !digits(5, 2, &mo) || !is(7, u'-') ||
        !digits(8, 2, &d))
        return false;
    if (n > 10) {
        if ((!is(10, u'T') && !is(10, u' ')) || !digits(11, 2, &h) || !is(13, u':') ||
            !digits(14, 2, &mi) || !is(16, u':') || !digits(17, 2, &s))
            return false;
        if (n == 23 && (!is(19, u'.') || !digits(20, 3, &ms))) return false;
    }
    *date = QDate(y, mo, d);
    *time = QTime(h, mi, s, ms);
    // Well-formed digits can still name no real day: 2024-02-30 fails here. The outputs have been
    // overwritten by then, so callers may use them only after true.
    return date->isValid() && time->isValid();
}

} // namespace

QVariant toDbValue(const QVariant& value, Driver driver)
{
    if (value.isNull()) return value;
    switch (value.typeId()) {
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        // A date is stored as midnight of that day, so it has the same width as a date-time and
        // sorts with it as text.
        return d.isValid() ? QVariant(canonical(d, QTime(0, 0), driver))
                           : QVariant(QMetaType(QMetaType::QString));
    }
    case QMetaType::QDateTime: {
        QDateTime dt = value.toDateTime();
        if (!dt.isValid()) return QVariant(QMetaType(QMetaType::QString));
        // The stored text carries no zone, so other time specs are turned into local time before
        // the parts are taken.
        if (dt.timeSpec() != Qt::LocalTime) dt = dt.toLocalTime();
        return QVariant(canonical(dt.date(), dt.time(), driver));
    }
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    default:
        return value;
    }
}

bool bindsAsNull(const QVariant& value)
{
    // In Qt 6 a QVariant that holds a null QString or QByteArray is not itself null, so the held
    // value is checked as well. An empty text that is not null stays a value.
    if (value.isNull()) return true;
    switch (value.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString*>(value.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray*>(value.constData())->isNull();
    default:
        return false;
    }
}

QDateTime toDateTime(const QVariant& value)
{
    if (value.isNull()) return {};
    if (value.typeId() == QMetaType::QDateTime) return value.toDateTime();
    if (value.typeId() == QMetaType::QDate) return QDateTime(value.toDate(), QTime(0, 0));
    QString text = value.toString().trimmed();
    if (text.isEmpty()) return {};
    QDate date;
    QTime time;
    if (readCanonical(text, &date, &time)) return QDateTime(date, time);
    // The ISO parser expects a T between date and time.
    text.replace(u' ', u'T');
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid()) dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid()) {
        // Last resort: a readable date followed by an unreadable rest gives midnight of that date.
        const QDate d = QDate::fromString(text.left(10), Qt::ISODate);
        if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

QDate toDate(const QVariant& value)
{
    // The stored form is read without making a local date-time of it.
    if (value.typeId() == QMetaType::QString) {
        QDate date;
        QTime time;
        if (readCanonical(QStringView(*static_cast<const QString*>(value.constData())).trimmed(),
                          &date, &time))
            return date;
    }
    return toDateTime(value).date();
}

QDate toDateFromUtf8(QByteArrayView utf8)
{
    QDate date;
    QTime time;
    if (readCanonical(utf8.trimmed(), &date, &time)) return date;
    // The fallback gets the untrimmed text, since toDate() trims it itself.
    return toDate(QVariant(QString::fromUtf8(utf8)));
}

bool readCanonicalUtf8(QByteArrayView utf8, QDate* date, QTime* time)
{
    return readCanonical(utf8, date, time);
}

} // namespace db
