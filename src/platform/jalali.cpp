/*
 * Converts between Gregorian and Jalali dates, as numbers, text and day-count values. Dates before
 * 20 March 2029 go through a month table, later ones through a 33-year arithmetic cycle on Julian
 * day numbers; both directions and the leap rule must switch at the same point, or a round trip
 * would shift by a day. The text functions check the fixed yyyy/MM/dd shape first and then use
 * these number routines. Bad input gives an empty result in some functions and a
 * DateConversionError in others, so callers must know which kind they call.
 */
#include "platform/jalali.h"

#include <cmath>
#include <cstdlib>
#include <tuple>

// The message is stored as UTF-8, which is what what() returns.
DateConversionError::DateConversionError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

namespace
{

// ---- The month table: threshold T and addend k per Gregorian month and year class ----

struct Step {
    int threshold;
    int addend;
};

constexpr Step kStandard[12] = {{20, 10}, {19, 11}, {20, 9}, {20, 11}, {21, 10}, {21, 10},
                                {22, 9},  {22, 9},  {22, 9}, {22, 8},  {21, 9},  {21, 9}};
constexpr Step kMod0UpTo1994[12] = {{20, 10}, {19, 11}, {20, 10}, {20, 11}, {21, 10}, {21, 10},
                                    {22, 9},  {22, 9},  {22, 9},  {22, 8},  {21, 9},  {21, 9}};
constexpr Step kMod0From1995[12] = {{20, 10}, {19, 11}, {19, 10}, {19, 12}, {20, 11}, {20, 11},
                                    {21, 10}, {21, 10}, {21, 10}, {21, 9},  {20, 10}, {20, 10}};
constexpr Step kMod1From1995[12] = {{19, 11}, {18, 12}, {20, 10}, {20, 11}, {21, 10}, {21, 10},
                                    {22, 9},  {22, 9},  {22, 9},  {22, 8},  {21, 9},  {21, 9}};

// The classes ignore the Gregorian century rule on purpose.
const Step* tableRows(int gregorianYear)
{
    // Adding 4 before the second remainder keeps mod between 0 and 3 for negative years too.
    const int mod = ((gregorianYear % 4) + 4) % 4;
    if (mod == 0) return gregorianYear <= 1994 ? kMod0UpTo1994 : kMod0From1995;
    if (mod == 1 && gregorianYear >= 1995) return kMod1From1995;
    return kStandard;
}

// Applies the table literally, so a day past the month's end (30 February) moves on linearly.
JalaliDate tableToJalali(int y, int m, int d)
{
    const Step step = tableRows(y)[m - 1];
    // January starts in Jalali month 10 and April in month 1.
    const int firstMonth = m <= 3 ? m + 9 : m - 3;
    JalaliDate j;
    if (d <= step.threshold) {
        j.month = firstMonth;
        j.day = d + step.addend;
    } else {
        j.month = firstMonth % 12 + 1;
        j.day = d - step.threshold;
    }
    // The Jalali year changes inside March, at the threshold. For 2024 that is 19: 19 March gives
    // 1402/12/29 and 20 March gives 1403/01/01.
    const bool beforeNowruz = m < 3 || (m == 3 && d <= step.threshold);
    j.year = beforeNowruz ? y - 622 : y - 621;
    return j;
}

bool tableLeap(int jalaliYear)
{
    const int mod = ((jalaliYear % 4) + 4) % 4;
    // The remainder changes after 1372, so the leap years 1370 and 1375 lie five years apart. This
    // must agree with the March rows of the table, which change from 1995 on.
    return jalaliYear <= 1372 ? mod == 2 : mod == 3;
}

// ---- The arithmetic 33-year calendar, on Julian day numbers ----

constexpr qint64 kArithmeticEpoch = 1948320;

// C++ division rounds toward zero; this rounds down, so floorDiv(-1, 33) is -1 and the cycle runs
// evenly through years before the epoch.
qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

qint64 floorMod(qint64 a, qint64 b)
{
    return a - floorDiv(a, b) * b;
}

bool arithmeticLeap(int year)
{
    // Spreads 8 leap years over each 33. For 1408 the sum is 35211, a multiple of 33, so the
    // remainder is 0 and the year is leap.
    return floorMod(25 * qint64(year) + 11, 33) < 8;
}

qint64 arithmeticYearStart(int year)
{
    // The days are 365 for each full year plus the leap days so far. For 1408: 1948320 + 513555 +
    // 341 = 2462216, the Julian day of 20 March 2029.
    return kArithmeticEpoch + 365 * qint64(year - 1) + floorDiv(8 * qint64(year) + 21, 33);
}

int daysBeforeMonth(int month)
{
    // Six months of 31 days make 186, so both branches agree at month 7.
    return month <= 7 ? (month - 1) * 31 : 186 + (month - 7) * 30;
}

JalaliDate arithmeticFromJulianDay(qint64 jd)
{
    // 12053 is the number of days in 33 years (33 * 365 + 8), so this estimates the year, and the
    // comparisons below move it by one where it misses. For day 2462216 the quotient is exactly
    // 1407, which gives year 1408.
    int year = int(1 + floorDiv(33 * (jd - kArithmeticEpoch) + 3, 12053));
    if (jd < arithmeticYearStart(year))
        --year;
    else if (jd >= arithmeticYearStart(year + 1))
        ++year;
    const int dayOfYear = int(jd - arithmeticYearStart(year));
    const int month = dayOfYear < 186 ? dayOfYear / 31 + 1 : (dayOfYear - 186) / 30 + 7;
    return {year, month, dayOfYear - daysBeforeMonth(month) + 1};
}

// These two constants name the same day, 1 Farvardin 1408, and must change together.
const QDate kSwitchDate(2029, 3, 20);
constexpr int kFirstArithmeticYear = 1408;
constexpr qint64 kDateValueOrigin = 2415019; // Julian day of 1899-12-30

// 1407 is the table's last year; its Esfand 30 already lies past the switch.
bool leapYear(int year)
{
    if (year < kFirstArithmeticYear - 1) return tableLeap(year);
    return year >= kFirstArithmeticYear && arithmeticLeap(year);
}

// ---- Text helpers ----

inline int digitAt(const QString& s, int i)
{
    // Only ASCII digits count; Persian and Arabic digits give -1. The index must lie inside the
    // string.
    const char16_t c = s.at(i).unicode();
    return (c >= u'0' && c <= u'9') ? c - u'0' : -1;
}

// Number of the digits [from, from + count); -1 when one of them is not a digit.
int digitsAt(const QString& s, int from, int count)
{
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const int d = digitAt(s, i);
        if (d < 0) return -1;
        value = value * 10 + d;
    }
    return value;
}

void appendTwoDigits(QChar*& out, int value)
{
    *out++ = QChar(u'0' + value / 10);
    *out++ = QChar(u'0' + value % 10);
}

// Year as a plain number, then "/MM/dd".
QString formatDate(int year, int month, int day)
{
    QChar buffer[16];
    QChar* out = buffer;
    char digits[12];
    int n = 0;
    // The digits come out lowest first, so they are copied backwards below.
    unsigned v = year < 0 ? unsigned(-year) : unsigned(year);
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (year < 0) *out++ = QLatin1Char('-');
    while (n > 0)
        *out++ = QLatin1Char(digits[--n]);
    *out++ = QLatin1Char('/');
    appendTwoDigits(out, month);
    *out++ = QLatin1Char('/');
    appendTwoDigits(out, day);
    return QString(buffer, int(out - buffer));
}

QString formatGregorian(const QDate& date)
{
    if (!date.isValid()) return {};
    QString text = formatDate(date.year(), date.month(), date.day());
    // formatDate() does not pad the year; fixed-width text needs four places, so 987 becomes 0987.
    while (text.indexOf(QLatin1Char('/')) < 4)
        text.prepend(QLatin1Char('0'));
    return text;
}

} // namespace

// ---- Date-based functions ----

QDate jalaliArithmeticStart()
{
    return kSwitchDate;
}

// Checks only the shape and the digits: "0000/99/99" passes, so the ranges are left to the caller.
std::optional<JalaliDate> splitDateText(const QString& text)
{
    if (text.size() != 10 || text.at(4) != QLatin1Char('/') || text.at(7) != QLatin1Char('/'))
        return std::nullopt;
    const int y = digitsAt(text, 0, 4);
    const int m = digitsAt(text, 5, 2);
    const int d = digitsAt(text, 8, 2);
    if (y < 0 || m < 0 || d < 0) return std::nullopt;
    return JalaliDate{y, m, d};
}

JalaliDate dateToJalali(const QDate& date)
{
    if (!date.isValid()) return {};
    if (date < kSwitchDate) {
        int y = 0, m = 0, d = 0;
        date.getDate(&y, &m, &d);
        return tableToJalali(y, m, d);
    }
    return arithmeticFromJulianDay(date.toJulianDay());
}

int jalaliMonthLength(int year, int month)
{
    // A length of 0 makes jalaliToDate() refuse a bad month, since every day is greater than 0.
    if (month < 1 || month > 12) return 0;
    if (month <= 6) return 31;
    if (month <= 11) return 30;
    return leapYear(year) ? 30 : 29;
}

QDate jalaliToDate(int year, int month, int day)
{
    // The month is checked through its length, before daysBeforeMonth() uses it.
    if (year < 1300 || year > 1500 || day < 1 || day > jalaliMonthLength(year, month)) return {};
    const int dayOfYear = daysBeforeMonth(month) + day - 1;
    if (year < kFirstArithmeticYear) {
        // Farvardin 1 is the day after the March threshold of the table.
        const int gregorianYear = year + 621;
        // For 1403 the Gregorian year is 2024 with threshold 19, so the year starts on 20 March;
        // for 1402 the threshold is 20 and it starts on 21 March.
        const QDate nowruz(gregorianYear, 3, tableRows(gregorianYear)[2].threshold + 1);
        return nowruz.addDays(dayOfYear);
    }
    return QDate::fromJulianDay(arithmeticYearStart(year) + dayOfYear);
}

QDate jalaliToDate(const JalaliDate& date)
{
    return jalaliToDate(date.year, date.month, date.day);
}

QString jalaliText(const JalaliDate& date)
{
    QString text = formatDate(date.year, date.month, date.day);
    while (text.indexOf(QLatin1Char('/')) < 4)
        text.prepend(QLatin1Char('0'));
    return text;
}

// ---- Text conversions ----

bool IsDateTextPlausible(const QString& text)
{
    const auto parts = splitDateText(text);
    return parts && parts->year >= 1300 && parts->year <= 2500 && parts->month >= 1 &&
           parts->month <= 12 && parts->day >= 1 && parts->day <= 31;
}

QString GregorianToJalali(const QString& gregorian)
{
    if (!IsDateTextPlausible(gregorian)) return {};
    const JalaliDate g = *splitDateText(gregorian);
    JalaliDate j;
    // The parts are compared as numbers because the text may name a day such as 30 February, for
    // which no valid QDate exists.
    if (std::tie(g.year, g.month, g.day) < std::make_tuple(2029, 3, 20)) {
        j = tableToJalali(g.year, g.month, g.day);
    } else {
        // Counting on from the first of the month lets a day past its end roll over: 2030/02/30 is
        // taken as 2 March.
        const qint64 jd = QDate(g.year, g.month, 1).toJulianDay() + g.day - 1;
        j = arithmeticFromJulianDay(jd);
    }
    return formatDate(j.year, j.month, j.day);
}

bool IsValidJalaliDate(const QString& text)
{
    const auto j = splitDateText(text);
    if (!j || j->year < 1300 || j->year > 1500 || j->month < 1 || j->month > 12 || j->day < 1)
        return false;
    // The real month length is used here, so day 30 of month 12 passes only in a leap year.
    return j->day <= jalaliMonthLength(j->year, j->month);
}

QString JalaliToGregorian(const QString& jalali)
{
    if (!IsValidJalaliDate(jalali)) return {};
    return formatGregorian(jalaliToDate(*splitDateText(jalali)));
}

bool IsJalaliLeapYear(int year)
{
    if (year < 1300 || year > 1500)
        throw DateConversionError(QStringLiteral("Invalid Jalali year %1").arg(year));
    return leapYear(year);
}

QString ShortJalaliToGregorian(const QString& text)
{
    // The century is always 13 for short forms: "830115" and "83/01/15" both become 1383/01/15,
    // and "13830115" only gets its slashes. Text of 10 characters goes on unchanged, and the final
    // conversion refuses what is not a valid date.
    QString t = text;
    if (t.size() == 6 && !t.contains(QLatin1Char('/'))) {
        t = QStringLiteral("13") + t.left(2) + QLatin1Char('/') + t.mid(2, 2) + QLatin1Char('/') +
            t.mid(4, 2);
    } else if (t.size() == 8) {
        if (t.contains(QLatin1Char('/')))
            t.prepend(QStringLiteral("13"));
        else
            t = t.left(4) + QLatin1Char('/') + t.mid(4, 2) + QLatin1Char('/') + t.mid(6, 2);
    }
    if (t.size() != 10) {
        // A four-digit year of the valid range stands as written ("1403" is 1403, not 1314).
        const int year = t.size() >= 4 ? digitsAt(t, 0, 4) : -1;
        if (year >= 1300 && year <= 1500)
            t = t.left(4) + QStringLiteral("/01/01");
        else if (!t.startsWith(QStringLiteral("13")))
            t = QStringLiteral("13") + t.left(2) + QStringLiteral("/01/01");
        else
            t = t.left(4) + QStringLiteral("/01/01");
    }
    return JalaliToGregorian(t);
}

QString PadShortJalaliDate(const QString& text)
{
    const int firstSlash = text.indexOf(QLatin1Char('/'));
    if (firstSlash != 2 && firstSlash != 4) return text;
    QString t = text;
    if (firstSlash == 2) t.prepend(QStringLiteral("13"));
    // The month is padded before the day, because the length test for the day relies on a
    // two-digit month. "83/1/5" goes through "1383/1/5" and "1383/01/5" to "1383/01/05".
    if (t.indexOf(QLatin1Char('/'), 5) == 6) t.insert(5, QLatin1Char('0'));
    if (t.size() == 9) t.insert(8, QLatin1Char('0'));
    // Text that grew too long is returned as it came; the result is not checked as a date.
    return t.size() <= 10 ? t : text;
}

// Picks the year nearest to currentYear with these last two digits: in 1403, 99 gives 1399 and 5
// gives 1405. The strict comparison gives a tie of 50 years to the earlier one, so 50 in 1400 is
// 1350.
int fullJalaliYear(int twoDigitYear, int currentYear)
{
    const int base = currentYear - currentYear % 100 + twoDigitYear;
    int best = base - 100;
    for (int candidate : {base, base + 100})
        if (std::abs(candidate - currentYear) < std::abs(best - currentYear)) best = candidate;
    return best;
}

int fullJalaliYear(int twoDigitYear)
{
    return fullJalaliYear(twoDigitYear, dateToJalali(QDate::currentDate()).year);
}

std::optional<QDate> typedJalaliDate(const QString& text)
{
    QString t = text.trimmed();
    // The century is filled in before padding, since PadShortJalaliDate() would put 13 before a
    // two-digit year. In 1403, "03/2/7" becomes "1403/2/7" and then "1403/02/07".
    if (t.indexOf(QLatin1Char('/')) == 2 && t.at(0).isDigit() && t.at(1).isDigit())
        t = QString::number(fullJalaliYear(t.left(2).toInt())) + t.mid(2);
    const QString padded = PadShortJalaliDate(t);
    if (!IsValidJalaliDate(padded)) return std::nullopt;
    return jalaliToDate(*splitDateText(padded));
}

QDate EncodeJalaliDate(int year, int month, int day)
{
    // Adds a fixed 1300 and does not look for the nearest century: 83 means 1383, 3 means 1303 and
    // 103 means 1403.
    if (year < 1300) year += 1300;
    const QDate date = jalaliToDate(year, month, day);
    if (!date.isValid())
        throw DateConversionError(
            QStringLiteral("Invalid Jalali date %1/%2/%3").arg(year).arg(month).arg(day));
    return date;
}

QString DateTimeToJalali(const QDate& date)
{
    if (!date.isValid()) return {};
    const JalaliDate j = dateToJalali(date);
    return formatDate(j.year, j.month, j.day);
}

QString DateTimeToJalali(const QDateTime& dateTime)
{
    return DateTimeToJalali(dateTime.date());
}

QString TodayJalali()
{
    return DateTimeToJalali(QDate::currentDate());
}

QString DateTimeToDateText(const QDate& date)
{
    return formatGregorian(date);
}

QString DateTimeToDateText(const QDateTime& dateTime)
{
    return formatGregorian(dateTime.date());
}

// Takes a Gregorian date with a four-digit year and one- or two-digit month and day, then
// optionally a blank and h:m or h:m:s. The error quotes the text as given, before trimming.
QDateTime ParseDateTimeText(const QString& text)
{
    const QString t = text.trimmed();
    const auto fail = [&text]() {
        return DateConversionError(QStringLiteral("'%1' is not a valid date").arg(text));
    };
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    const QString datePart = blank < 0 ? t : t.left(blank);
    const QString timePart = blank < 0 ? QString() : t.mid(blank + 1).trimmed();

    const QStringList ymd = datePart.split(QLatin1Char('/'));
    if (ymd.size() != 3 || ymd[0].size() != 4 || ymd[1].isEmpty() || ymd[1].size() > 2 ||
        ymd[2].isEmpty() || ymd[2].size() > 2)
        throw fail();
    int parts[3];
    for (int i = 0; i < 3; ++i) {
        parts[i] = digitsAt(ymd[i], 0, int(ymd[i].size()));
        if (parts[i] < 0) throw fail();
    }
    // QDate refuses days that do not exist, so 30 February fails here although GregorianToJalali()
    // accepts it.
    const QDate date(parts[0], parts[1], parts[2]);
    if (!date.isValid()) throw fail();

    QTime time(0, 0);
    if (!timePart.isEmpty()) {
        const QStringList hms = timePart.split(QLatin1Char(':'));
        if (hms.size() < 2 || hms.size() > 3) throw fail();
        // Seconds stay 0 when only hours and minutes are given.
        int values[3] = {0, 0, 0};
        for (int i = 0; i < hms.size(); ++i) {
            if (hms[i].isEmpty() || hms[i].size() > 2) throw fail();
            values[i] = digitsAt(hms[i], 0, int(hms[i].size()));
            if (values[i] < 0) throw fail();
        }
        time = QTime(values[0], values[1], values[2]);
        if (!time.isValid()) throw fail();
    }
    return QDateTime(date, time);
}

QString DateTextToDigits(const QString& text)
{
    // Takes fixed positions without looking at the separators; "2024/03/05" gives "20240305", and
    // short text gives fewer digits.
    return text.mid(0, 4) + text.mid(5, 2) + text.mid(8, 2);
}

bool IsDateBetween(const QString& date, const QString& from, const QString& to)
{
    // Year, month and day in that order make a number that sorts like the date, in either
    // calendar. Both ends of the range count as inside.
    const auto toNumber = [](const QString& text) {
        const QString digits = DateTextToDigits(text);
        const int value = digits.size() == 8 ? digitsAt(digits, 0, 8) : -1;
        if (value < 0)
            throw DateConversionError(
                QStringLiteral("'%1' is not a valid integer value").arg(digits));
        return value;
    };
    const int d = toNumber(date);
    return toNumber(from) <= d && d <= toNumber(to);
}

const QStringList& JalaliMonthNames()
{
    // The names are spelled with the Arabic yeh (U+064A), so a comparison with text using the
    // Farsi yeh (U+06CC) fails.
    static const QStringList names = {
        QStringLiteral("فروردين"), QStringLiteral("ارديبهشت"), QStringLiteral("خرداد"),
        QStringLiteral("تير"),     QStringLiteral("مرداد"),    QStringLiteral("شهريور"),
        QStringLiteral("مهر"),     QStringLiteral("آبان"),     QStringLiteral("آذر"),
        QStringLiteral("دي"),      QStringLiteral("بهمن"),     QStringLiteral("اسفند")};
    return names;
}

QString JalaliMonthName(int month)
{
    return month >= 1 && month <= 12 ? JalaliMonthNames().at(month - 1) : QString();
}

QString JalaliLongDateText(const QString& jalali)
{
    bool ok = false;
    // The month is read by position and the date is not validated; an unreadable or out-of-range
    // month leaves the name empty between the two blanks.
    const int month = jalali.mid(5, 2).toInt(&ok);
    return jalali.mid(8, 2) + QLatin1Char(' ') + (ok ? JalaliMonthName(month) : QString()) +
           QLatin1Char(' ') + jalali.mid(0, 4);
}

// ---- Date values ----

double toDateValue(const QDate& date)
{
    // An invalid date gives 0, the same value as 1899-12-30.
    return date.isValid() ? double(date.toJulianDay() - kDateValueOrigin) : 0.0;
}

double toDateValue(const QDateTime& dateTime)
{
    const double days = toDateValue(dateTime.date());
    const double time = dateTime.time().msecsSinceStartOfDay() / 86400000.0;
    // The whole part carries the day and the fraction the time, also below zero, so the time is
    // subtracted there: 1899-12-29 06:00 is -1.25, not -0.75.
    return days >= 0 ? days + time : days - time;
}

QDate dateFromDateValue(double value)
{
    if (!std::isfinite(value)) return {};
    // Truncating toward zero matches that layout: -1.25 gives day -1, where rounding down would
    // give -2.
    return QDate::fromJulianDay(kDateValueOrigin + qint64(std::trunc(value)));
}

QDateTime dateTimeFromDateValue(double value)
{
    const QDate date = dateFromDateValue(value);
    if (!date.isValid()) return {};
    const double fraction = std::fabs(value - std::trunc(value));
    // Rounding to the nearest millisecond can reach 86400000, which is no time of day, so it is
    // capped at the last millisecond of the same date.
    const int msecs = qMin(int(std::llround(fraction * 86400000.0)), 86400000 - 1);
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(msecs));
}
