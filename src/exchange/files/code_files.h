#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace db
{
class Connection;
class Rows;
} // namespace db

// Code files of outside systems: the exam systems' unit file (scol.dat) and the payroll
// system's four code tables (unit.dat, sazpost.dat, majr.dat, rshth.dat). Each is a header
// record of zero bytes followed by one fixed-length record per row.
namespace exchange
{

enum class CodePart {
    Zero,   // zero bytes
    Packed, // the column's digits, two a byte
    Text,   // the column's text in Iran System, right-aligned
    Byte,   // the column's integer in 1, 2 or 4 bytes, little-endian
    Word,
    Long,
    UnitCode, // a unit's id packed in four bytes (ExamUnitCode for longer ids)
};

struct CodeField {
    CodePart part;
    int bytes;
    const char* column = nullptr;
};

using CodeLayout = QList<CodeField>;

int recordLength(const CodeLayout& layout);
// Appends the record of row `row`; a value that cannot be written leaves its field blank and
// is listed in `problems`.
void writeCodeRecord(const CodeLayout& layout, QByteArray& out, const db::Rows& rows, int row,
                     QStringList& problems);

// The exam systems' number of a unit whose id has more than eight digits: "95" and the id's
// digits from the fourth on.
qint64 ExamUnitCode(qint64 id);

// School levels of the exam file: 0 primary, 1 lower secondary, 2 upper secondary,
// 3 pre-college.
QString examCaptionSuffix(int level);
CodeLayout examLayout(int level);
// The level's units of the region (one bound value: the region).
QString examQuery(int level);
inline constexpr const char* kExamFileName = "scol.dat";

// Payroll files: 0 unit.dat, 1 sazpost.dat, 2 majr.dat, 3 rshth.dat.
QString payrollCaption(int kind);
QString payrollFileName(int kind);
CodeLayout payrollLayout(int kind);
// The kind's rows; the unit query takes the region as its bound value.
QString payrollQuery(int kind);
bool payrollQueryTakesRegion(int kind);

struct CodeFileResult {
    // Records written after the header.
    int records = 0;
    // False when no row was found (the old file is gone and none was written).
    bool written = false;
    // False when the run was stopped before its last row.
    bool complete = true;
    QStringList problems;
};

// Deletes an existing file, reads the rows and, when there are any, writes the header record
// and one record per row. `progress` is told the rows done and their count before each record
// and stops the run by returning false. Throws Abort when the file cannot be written.
CodeFileResult writeCodeFile(db::Connection& a, const QString& sql, const QVariantList& params,
                             const CodeLayout& layout, const QString& fileName,
                             const std::function<bool(int, int)>& progress = {});

// Where a code file goes by default: the file name in the user's documents folder.
QString defaultCodeFilePath(const QString& fileName);

} // namespace exchange
