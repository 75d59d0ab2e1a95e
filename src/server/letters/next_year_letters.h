#pragma once

#include <QDate>
#include <QList>
#include <QString>

namespace db
{
class Connection;
}

namespace server
{

// The same Jalali day one year later; an invalid date for an invalid day, a day before
// Jalali 1350 and a day the next year does not have (Esfand 30 of a leap year).
QDate nextYearDate(const QDate& day);

// A header that could not be copied, with the database's reason.
struct NextYearFailure {
    qint64 headerId = 0;
    qint64 personnelId = 0;
    QString error;
};

struct NextYearCopyResult {
    int deleted = 0;  // next-year headers of the region removed first
    int selected = 0; // this year's headers that qualified
    int copied = 0;   // headers copied whole
    int rows = 0;     // rows copied with them
    QList<NextYearFailure> failures;
};

// Headers of the region in the year after `yearId`.
int nextYearLetterCount(db::Connection& a, int yearId, int regionId);

// Deletes the region's headers of the year after `yearId` with their rows, in one
// transaction; returns the number of headers.
int deleteNextYearLetters(db::Connection& a, int yearId, int regionId);

// Replaces the region's next-year letters by copies of this year's: every header of the region
// and year with a row of hour type 1, of a person whose employment state needs a letter
// (darsad_eblagh above 0), with its type-1 rows, dates one Jalali year later. One transaction
// for the run; inside it each header is copied whole or not at all, and a failing header is
// counted and left out.
NextYearCopyResult copyLettersToNextYear(db::Connection& a, int yearId, int regionId);

// The editor's copy of one person's rows of this year (every hour type) into a next-year
// header, in one transaction with the header's summary: dates one Jalali year later (empty
// where there is none), keys of 0 left empty, the teaching group from the post, else the
// field, never refused. Returns the number of rows copied.
int copyPersonRowsToNextYear(db::Connection& a, qint64 headerId, qint64 personnelId, int yearId,
                             int userId);

} // namespace server
