/*
 * Gives SQLite and PostgreSQL an SQL function persian_date that turns a day into Jalali date text,
 * or NULL when the day is null or out of range. On SQLite a C++ callback uses the Jalali helpers
 * directly. On PostgreSQL a stored function does its own arithmetic over a table of year starts,
 * which the same helpers compute when the function is installed.
 */
#include "server/common/persian_date.h"

#include "db/connection.h"
#include "db/sqlite_functions.h"
#include "db/values.h"
#include "server/common/school_year.h"

#include <sqlite3.h>

namespace server
{

namespace
{

void persianDateOfValue(sqlite3_context* context, int, sqlite3_value** argv)
{
    QDate day;
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
        sqlite3_result_null(context);
        return;
    case SQLITE_TEXT: {
        // The text is fetched before its byte count, because fetching may convert the value to
        // UTF-8 and change the count.
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        day = db::toDate(QVariant(QString::fromUtf8(bytes, sqlite3_value_bytes(argv[0]))));
        break;
    }
    // Julian days begin at noon, so adding 0.5 before truncating moves the change to midnight:
    // 2451544.5, the midnight that opens 2000-01-01, becomes day 2451545.
    default:
        // A number is a Julian day, as SQLite's own date functions read it.
        day = QDate::fromJulianDay(qint64(sqlite3_value_double(argv[0]) + 0.5));
    }
    // The text is read back by position (year at 0, month at 5, day at 8) and kept only when it
    // leads to the same day.
    const QString jalali = jalaliText(day);
    // Only a day of the calendar's range has a text (the day after its end has none).
    const bool inRange =
        jalali.size() == 10 && jalaliDay(jalali.left(4).toInt(), jalali.mid(5, 2).toInt(),
                                         jalali.mid(8, 2).toInt()) == day;
    const QByteArray text = inRange ? jalali.toUtf8() : QByteArray();
    if (text.isEmpty())
        sqlite3_result_null(context);
    else
        sqlite3_result_text(context, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

void installPersianDateFunction(void* handle)
{
    sqlite3_create_function_v2(static_cast<sqlite3*>(handle), "persian_date", 1,
                               SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               persianDateOfValue, nullptr, nullptr, nullptr);
}

// Days from Farvardin 1 of 1300 to Farvardin 1 of each year 1300..1501.
QString yearStarts()
{
    const QDate origin = jalaliDay(1300, 1, 1);
    QStringList starts;
    for (int y = 1300; y <= 1500; ++y)
        starts << QString::number(origin.daysTo(jalaliDay(y, 1, 1)));
    // The closing entry is the day after the end of 1500, whose last month has 30 days only in a
    // leap year. It is element 202, the upper bound the SQL function tests.
    QDate last = jalaliDay(1500, 12, 30);
    if (!last.isValid()) last = jalaliDay(1500, 12, 29);
    starts << QString::number(origin.daysTo(last) + 1);
    return starts.join(u',');
}

} // namespace

// In the stored function, n / 366 can't overshoot the year, as no year is longer than 366 days, so
// the loop only steps forward. The first six months have 31 days and cover offsets 0 to 185; later
// ones count by 30. Offset 200 gives month (200 - 186) / 30 + 7 = 7 and remainder 14, so the text
// ends in 07/15.
void installPersianDate(db::Connection& a)
{
    const QString origin = jalaliDay(1300, 1, 1).toString(Qt::ISODate);
    const QStringList statements = a.dialect().storedFunction(
        QStringLiteral(
            "CREATE OR REPLACE FUNCTION persian_date(d TIMESTAMP) RETURNS VARCHAR "
            "LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $fn$\n"
            "DECLARE\n"
            "  starts CONSTANT INTEGER[] := '{%1}';\n"
            "  n INTEGER; i INTEGER; off INTEGER; m INTEGER;\n"
            "BEGIN\n"
            "  IF d IS NULL THEN RETURN NULL; END IF;\n"
            "  n := CAST(d AS DATE) - DATE '%2';\n"
            "  IF n < 0 OR n >= starts[202] THEN RETURN NULL; END IF;\n"
            "  i := LEAST(GREATEST(n / 366, 0) + 1, 201);\n"
            "  WHILE i < 201 AND starts[i + 1] <= n LOOP i := i + 1; END LOOP;\n"
            "  off := n - starts[i];\n"
            "  IF off < 186 THEN m := off / 31 + 1; off := off % 31;\n"
            "  ELSE m := (off - 186) / 30 + 7; off := (off - 186) % 30; END IF;\n"
            "  RETURN CAST(1299 + i AS TEXT) || '/' || lpad(CAST(m AS TEXT), 2, '0') || '/' || "
            "lpad(CAST(off + 1 AS TEXT), 2, '0');\n"
            "END\n$fn$")
            .arg(yearStarts(), origin));
    for (const QString& s : statements)
        a.exec(s);
}

void registerPersianDate()
{
    db::addSqliteFunctions(&installPersianDateFunction);
}

} // namespace server
