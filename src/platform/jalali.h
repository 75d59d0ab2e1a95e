#pragma once

// Jalali (Persian solar) dates.
//
// Dates are shown, typed and compared as Jalali text "yyyy/MM/dd"; Gregorian text has the same
// shape. Every conversion is independent of the machine's locale.
//
// Calendar: days before 2029-03-20 follow the program's own month table (which every stored
// date was written with); from that day (1408/01/01) on, the arithmetic 33-year calendar holds,
// because the table drifts from the real calendar there. Both directions agree with each other
// over the whole valid range, years 1300 to 1500.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

// Raised where the platform raised its date or number conversion error.
class DateConversionError : public std::runtime_error
{
public:
    explicit DateConversionError(const QString& message);
};

struct JalaliDate {
    int year = 0;
    int month = 0;
    int day = 0;

    bool operator==(const JalaliDate&) const = default;
};

// ---- Text conversions (empty text for invalid input) ----

// Gregorian "yyyy/MM/dd" -> Jalali text; empty when IsDateTextPlausible fails. The day is not
// checked against the month's length: 2024/02/30 converts like 2024/03/01.
QString GregorianToJalali(const QString& gregorian);
// Jalali "yyyy/MM/dd" -> Gregorian "yyyy/MM/dd"; empty when IsValidJalaliDate fails.
QString JalaliToGregorian(const QString& jalali);
// Exactly "yyyy/MM/dd", year 1300..1500, a day that the month has.
bool IsValidJalaliDate(const QString& text);
// Throws DateConversionError for a year outside 1300..1500.
bool IsJalaliLeapYear(int year);
// Shape "dddd/dd/dd", year 1300..2500, month 1..12, day 1..31; nothing more.
bool IsDateTextPlausible(const QString& text);
// yymmdd, yy/mm/dd, yyyymmdd, yyyy, yy or a full date -> Gregorian text (empty when invalid).
QString ShortJalaliToGregorian(const QString& text);
// "99/7/5" -> "1399/07/05"; text of any other shape comes back unchanged.
QString PadShortJalaliDate(const QString& text);
// A typed Jalali date, full or short ("99/7/5"), as a day; nullopt when it is no valid date.
// A two-digit year is the year nearest to the current one (fullJalaliYear). Every edit that
// takes a typed date reads it here.
std::optional<QDate> typedJalaliDate(const QString& text);
// The year of a year typed with two digits (0..99): the one ending in those digits that lies
// nearest to the current Jalali year, the earlier one on a tie (in 1404: 03 -> 1403,
// 99 -> 1399, 54 -> 1354).
int fullJalaliYear(int twoDigitYear, int currentYear);
int fullJalaliYear(int twoDigitYear);
// Year below 1300 gets 1300 added (99 -> 1399). Throws DateConversionError for an invalid date.
QDate EncodeJalaliDate(int year, int month, int day);
QString TodayJalali();
QString DateTimeToJalali(const QDate& date);
QString DateTimeToJalali(const QDateTime& dateTime);
QString DateTimeToDateText(const QDate& date);
QString DateTimeToDateText(const QDateTime& dateTime);
// "yyyy/MM/dd" with an optional " HH:mm[:ss]"; local time. Throws DateConversionError.
QDateTime ParseDateTimeText(const QString& text);
// "yyyy/MM/dd" -> "yyyyMMdd" (no check).
QString DateTextToDigits(const QString& text);
// from <= date <= to on "yyyy/MM/dd" texts. Throws DateConversionError when a digit position of
// any of them is not a digit.
bool IsDateBetween(const QString& date, const QString& from, const QString& to);
// "1399/07/05" -> "05 مهر 1399".
QString JalaliLongDateText(const QString& jalali);

// ---- Month names ----

const QStringList& JalaliMonthNames();
// Empty outside 1..12.
QString JalaliMonthName(int month);

// ---- Date-based functions ----

// The Jalali day of a Gregorian date (the table before the switch, arithmetic after it).
JalaliDate dateToJalali(const QDate& date);
// An invalid QDate for a date IsValidJalaliDate refuses.
QDate jalaliToDate(int year, int month, int day);
QDate jalaliToDate(const JalaliDate& date);
// Days in the month (Esfand 29 or 30); 0 for a month outside 1..12. Leap years as
// IsJalaliLeapYear, for any year the conversions can reach.
int jalaliMonthLength(int year, int month);
// "yyyy/MM/dd" with zero padding.
QString jalaliText(const JalaliDate& date);
// Parses the exact shape "dddd/dd/dd" without checking ranges; nullopt for another shape.
std::optional<JalaliDate> splitDateText(const QString& text);

// First day of the arithmetic calendar: 1408/01/01.
QDate jalaliArithmeticStart();

// ---- Date values: days since 1899-12-30 plus the time of day as a fraction ----

double toDateValue(const QDate& date);
double toDateValue(const QDateTime& dateTime);
// The date part of a value (a negative value counts its days towards the past as well).
QDate dateFromDateValue(double value);
QDateTime dateTimeFromDateValue(double value);
