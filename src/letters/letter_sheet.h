#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

namespace db
{
class Connection;
}

namespace letters
{

// A printed letter as plain data: what one page of paper says, before any layout.
struct SheetField {
    QString caption;
    QString value;
    bool operator==(const SheetField&) const = default;
};

// One line of the rows table; a blank line pads the table and has every text empty.
struct SheetLine {
    QString orgId, orgName, postId, postName, fieldId, fieldName, hours, typeName, start, end;
    bool blank = false;
    bool operator==(const SheetLine&) const = default;
};

struct LetterSheet {
    qint64 headerId = 0;
    QString title;
    QList<SheetField> reference; // letter number and date, at the top corner
    QList<SheetField> header;    // the person and the letter's summary
    QList<SheetLine> lines;
    QList<SheetField> closing; // the signing official, the official's post, the copy
    bool draft = false;
};

// The printed letters differ in their data only.
enum class SheetKind {
    LetterForm,      // the current letter of the letter form, rows as entered
    ConfirmedLetter, // the confirmed-letters list, rows newest first and padded
    NextYearLetter,  // next year's organised letters, rows newest first and padded
};

// One printed record: a letter header with its person, year, signer and copy recipient.
struct SheetRecord {
    qint64 headerId = 0;
    QVariant personnelId;
    QString firstName, lastName, fatherName, nationalId, degree, degreeField, fileNo;
    QString yearName, regionName;
    QVariant hours;
    QString mainOrg, mainField, mainGroup, post;
    QDate postDate, letterDate;
    QString letterNo;
    QString official, officialPost, version;
};

struct SheetRow {
    qint64 id = 0;
    QVariant orgId, postId, fieldId, hours;
    QString orgName, postName, fieldName, typeName;
    QDate start, end;
};

// Caption texts of the sheets.
QString sheetYearTitle();   // "برگ ابلاغ کارکنان سال تحصيلي "
QString sheetPlainTitle();  // "ابلاغ پرسنلي"
QString draftVersionText(); // "پيش نويس"
QString nextYearVersionText();

// A text as the sheet draws it: numbers joined by '-' ("1405-1406") stay one left-to-right
// run, so that a Persian word before them does not turn them round.
QString sheetDrawnText(const QString& text);

// Rows in the kind's order: as entered (by id) on the letter form, else the newest start
// first (rows without a start last).
QList<SheetRow> orderSheetRows(SheetKind kind, QList<SheetRow> rows);

// The rows followed by blank lines up to `minimum`; no lines at all for a letter without rows.
QList<SheetLine> padSheetLines(const QList<SheetRow>& rows, int minimum);

// The sheet of one record and its letter's rows.
LetterSheet buildLetterSheet(SheetKind kind, const SheetRecord& record, const QList<SheetRow>& rows,
                             int minimumLines = 0);

// What to print from the database.
struct SheetRequest {
    SheetKind kind = SheetKind::LetterForm;
    QList<qint64> headerIds;
    int regionId = 0;
    QString regionName;     // empty: the region's own name
    bool withSigner = true; // the official and copies of the assignment event; else `version`
    QString version;        // the copy text when there is no signer (a draft, next year)
    int minimumLines = 0;
    // The list's sort: a column of the list and its order; empty: family and first name.
    QString sortField;
    bool descending = false;
};

// The sheets of the headers: one per copy recipient of the person's employment type in the
// region (one without a copy when there is none), in the request's order. Signers and copies
// come from the region's rows and the rows shared by every region (1000 or empty); the first
// signer (lowest id) signs. A person without a degree still gets a sheet.
QList<LetterSheet> loadLetterSheets(db::Connection& a, const SheetRequest& request);

// The ORDER BY of the header query for a sort of the list (a fixed set of columns).
QString sheetOrderBy(const QString& sortField, bool descending);

} // namespace letters
