// Converts every day from 1300/01/01 to 1500/12/29 both ways, with our conversions and with
// QCalendar's Jalali system doing the same work, and prints conversions per second.
// Argument: milliseconds each conversion runs for at least (default 500).

#include "platform/jalali.h"

#include <QCalendar>
#include <QElapsedTimer>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace
{

// Builds a list of days once, each with its date, its Jalali parts and both texts, then runs timed
// passes over that list for every conversion, ours and QCalendar's. With the inputs prepared
// beforehand, a timed lambda pays only for its own conversion. All results are added to one
// checksum that main prints, so the optimizer cannot drop the work. The Jalali inputs come from
// our own functions, and the two sides are timed, not compared with each other.
struct Day {
    QDate gregorian;
    JalaliDate jalali;
    QString gregorianText;
    QString jalaliText;
};

// Steps through Gregorian dates with both ends included, so month lengths and leap years are left
// to dateToJalali. The 201 years give roughly 73,400 entries.
std::vector<Day> allDays()
{
    std::vector<Day> days;
    const QDate first = jalaliToDate(1300, 1, 1);
    const QDate last = jalaliToDate(1500, 12, 29);
    for (QDate d = first; d <= last; d = d.addDays(1)) {
        const JalaliDate j = dateToJalali(d);
        days.push_back({d, j, DateTimeToDateText(d), jalaliText(j)});
    }
    return days;
}

// Held in nanoseconds to match nsecsElapsed; main may replace it before the first call of rate.
qint64 gMinimumNanoseconds = 500'000'000;

// Runs passes over all days until the minimum time has gone; conversions per second.
double rate(const std::vector<Day>& days, const std::function<qint64(const Day&)>& convert,
            qint64& checksum)
{
    QElapsedTimer timer;
    timer.start();
    qint64 conversions = 0;
    // The clock is read only between passes, so at least one full pass runs and the last one may
    // overrun the minimum. That is why the rate divides by the time really elapsed: 734,000
    // conversions in 0.52 s give about 1.41 million per second.
    do {
        for (const Day& day : days)
            checksum += convert(day);
        conversions += qint64(days.size());
    } while (timer.nsecsElapsed() < gMinimumNanoseconds);
    return conversions / (timer.nsecsElapsed() / 1e9);
}

// Pads month and day but not the year: 1403, 7, 5 becomes 1403/07/05.
QString formatYmd(int y, int m, int d)
{
    return QStringLiteral("%1/%2/%3")
        .arg(y)
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(d, 2, 10, QLatin1Char('0'));
}

} // namespace

int main(int argc, char** argv)
{
    // Text that is not a number reads as 0 and is raised to 1 ms; 200 becomes 200,000,000 ns.
    if (argc > 1) gMinimumNanoseconds = qMax(1LL, std::atoll(argv[1])) * 1'000'000;
    const std::vector<Day> days = allDays();
    const QCalendar calendar(QCalendar::System::Jalali);
    const QString format = QStringLiteral("yyyy/MM/dd");
    qint64 checksum = 0;

    struct Row {
        const char* work;
        double ours;
        double qt;
    };
    // The measuring happens inside this initializer, in the order written, before anything is
    // printed.
    const Row rows[] = {
        {"date -> Jalali parts",
         rate(
             days, [](const Day& d) { return qint64(dateToJalali(d.gregorian).day); }, checksum),
         rate(
             days, [&](const Day& d) { return qint64(calendar.partsFromDate(d.gregorian).day); },
             checksum)},
        {"Jalali parts -> date",
         rate(
             days, [](const Day& d) { return jalaliToDate(d.jalali).toJulianDay(); }, checksum),
         rate(
             days,
             [&](const Day& d) {
                 return calendar.dateFromParts(d.jalali.year, d.jalali.month, d.jalali.day)
                     .toJulianDay();
             },
             checksum)},
        {"Gregorian text -> Jalali text",
         rate(
             days, [](const Day& d) { return qint64(GregorianToJalali(d.gregorianText).size()); },
             checksum),
         rate(
             days,
             [&](const Day& d) {
                 const auto p = calendar.partsFromDate(QDate::fromString(d.gregorianText, format));
                 return qint64(formatYmd(p.year, p.month, p.day).size());
             },
             checksum)},
        {"Jalali text -> Gregorian text",
         rate(
             days, [](const Day& d) { return qint64(JalaliToGregorian(d.jalaliText).size()); },
             checksum),
         rate(
             days,
             [&](const Day& d) {
                 // The calendar argument makes the text parse as Jalali; toString without one then
                 // writes the Gregorian date.
                 const QDate date = QDate::fromString(d.jalaliText, format, calendar);
                 return qint64(date.toString(format).size());
             },
             checksum)},
    };

    std::printf("%zu days, 1300/01/01 to 1500/12/29\n", days.size());
    std::printf("%-32s %18s %18s\n", "conversion", "ours (per s)", "QCalendar (per s)");
    for (const Row& row : rows)
        std::printf("%-32s %18.0f %18.0f\n", row.work, row.ours, row.qt);
    std::printf("checksum %lld\n", static_cast<long long>(checksum));
    return 0;
}
