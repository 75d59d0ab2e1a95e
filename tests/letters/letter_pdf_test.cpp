/*
 * Writes letter sheets to PDF files and reads them back with the pdftotext and pdftoppm tools, so
 * the checks see the finished file and not the painter's own data. sampleSheet() builds the input
 * from a fixed person and a chosen number of teaching rows. From there the tests check the printed
 * text, the page breaks, the place of a unit code in its column, and the result for a path that
 * cannot be written. The last test needs no PDF: it measures where the digits of the title's
 * school year are drawn.
 */
#include "letters/letter_sheet_painter.h"
#include "support/db_fixture.h"
#include "support/pdf_text.h"
#include "support/shown_text.h"
#include "widgets/persian_font.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace
{

using letters::LetterSheet;

// The number of rows decides how long the letter gets, and the copy text is printed on the sheet,
// so it can tell two otherwise equal sheets apart.
LetterSheet sampleSheet(int lines, const QString& copy)
{
    letters::SheetRecord r;
    r.headerId = 1;
    r.personnelId = qint64(13010042);
    r.firstName = QStringLiteral("فاطمه");
    r.lastName = QStringLiteral("حسيني");
    r.fatherName = QStringLiteral("محمود");
    r.nationalId = QStringLiteral("0012345678");
    r.degree = QStringLiteral("فوق ليسانس");
    r.degreeField = QStringLiteral("ادبيات فارسي");
    r.fileNo = QStringLiteral("4411");
    r.yearName = QStringLiteral("1405-1406");
    r.regionName = QStringLiteral("ناحيه يك");
    r.hours = 24;
    r.mainOrg = QStringLiteral("دبيرستان دخترانه فردوسي");
    r.mainField = QStringLiteral("ادبيات فارسي");
    r.mainGroup = QStringLiteral("ادبيات فارسي");
    r.post = QStringLiteral("دبير");
    r.postDate = QDate(2026, 9, 23);
    r.letterDate = QDate(2026, 10, 3);
    r.letterNo = QStringLiteral("1301/ب 215");
    r.official = QStringLiteral("محمد رضايي");
    r.officialPost = QStringLiteral("رئيس اداره آموزش و پرورش");
    r.version = copy;
    QList<letters::SheetRow> rows;
    for (int i = 0; i < lines; ++i) {
        letters::SheetRow row;
        row.id = i + 1;
        // Codes run from 501, so a letter of 40 rows ends with 540, which the page break test
        // looks for.
        row.orgId = 501 + i;
        // Even rows get the long school name and odd ones the short name, so two rows are enough
        // to print both.
        row.orgName = i % 2 ? QStringLiteral("دبستان سعدي")
                            : QStringLiteral("هنرستان فني و حرفه اي شهيد بهشتي شماره دو");
        row.postId = 1;
        row.postName = QStringLiteral("دبير");
        row.fieldId = 401;
        row.fieldName = QStringLiteral("ادبيات فارسي");
        row.hours = 12;
        row.typeName = QStringLiteral("موظف");
        // Each row starts a day later than the one before. With 40 rows the last start is
        // 2026-11-01, still well before the common end date.
        row.start = QDate(2026, 9, 23).addDays(i);
        row.end = QDate(2027, 9, 22);
        rows << row;
    }
    return letters::buildLetterSheet(letters::SheetKind::ConfirmedLetter, r, rows, 5);
}

TEST(LetterPdf, WritesOnePagePerSheetWithItsPersianText)
{
    const QString dir = rztest::testTempDir();
    const QString pdf = QDir(dir).filePath(QStringLiteral("letters.pdf"));
    // The sheets differ only in their copy text, which is how the page checks below tell them
    // apart.
    const QList<LetterSheet> sheets = {sampleSheet(2, QStringLiteral("ذينفع")),
                                       sampleSheet(2, QStringLiteral("پرونده پرسنلي"))};
    ASSERT_TRUE(letters::writeLetterSheetsPdf(pdf, sheets));
    EXPECT_EQ(rztest::pdfPageCount(pdf), 2);

    const QString text = rztest::plainPdfText(
        rztest::runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}));
    // The dates are expected in the Persian calendar: 2026-09-23 is printed as 1405/07/01,
    // 2027-09-22 as 1406/06/31 and the letter date 2026-10-03 as 1405/07/11. Both sides of the
    // comparison go through plainPdfText, so that they are compared in the same form.
    for (const char* expected : {"برگ ابلاغ کارکنان سال تحصيلي",
                                 "فاطمه حسيني",
                                 "محمود",
                                 "فوق ليسانس ادبيات فارسي",
                                 "0012345678",
                                 "4411",
                                 "13010042",
                                 "دبيرستان دخترانه فردوسي",
                                 "ناحيه يك",
                                 "واحد سازماني",
                                 "پست سازماني",
                                 "رشته تدريس",
                                 "نوع تدريس",
                                 "تاريخ ابلاغ",
                                 "از تاريخ",
                                 "تا تاريخ",
                                 "هنرستان فني و حرفه اي شهيد بهشتي شماره دو",
                                 "دبستان سعدي",
                                 "1405/07/01",
                                 "1406/06/31",
                                 "مقام مسوول",
                                 "محمد رضايي",
                                 "رئيس اداره آموزش و پرورش",
                                 "پست مقام مسوول",
                                 "نسخه",
                                 "ذينفع",
                                 "پرونده پرسنلي",
                                 "شماره نامه",
                                 "1405/07/11"})
        EXPECT_TRUE(text.contains(rztest::plainPdfText(QString::fromUtf8(expected)))) << expected;
    // each sheet on its own page
    const QStringList pages =
        rztest::runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")})
            .split(QChar(u'\f'), Qt::SkipEmptyParts);
    // pdftotext ends each page with a form feed, so splitting there gives one text per page. The
    // size is asserted because the lines below index the list.
    ASSERT_GE(pages.size(), 2);
    EXPECT_TRUE(
        rztest::plainPdfText(pages[0]).contains(rztest::plainPdfText(QStringLiteral("ذينفع"))));
    // Without this negative check, both copy texts on the first page would pass as well.
    EXPECT_FALSE(rztest::plainPdfText(pages[0]).contains(
        rztest::plainPdfText(QStringLiteral("پرونده پرسنلي"))));
    EXPECT_TRUE(rztest::plainPdfText(pages[1]).contains(
        rztest::plainPdfText(QStringLiteral("پرونده پرسنلي"))));

    // a page as an image, for a look at the layout
    rztest::runTool(QStringLiteral("pdftoppm"),
                    {QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-f"),
                     QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                     QStringLiteral("-png"), pdf, QDir(dir).filePath(QStringLiteral("letter"))});
    // pdftoppm adds a dash and the page number to the given prefix, which makes page 1 of this
    // two-page file letter-1.png.
    EXPECT_TRUE(QFile::exists(QDir(dir).filePath(QStringLiteral("letter-1.png"))));
}

TEST(LetterPdf, ALongLetterGoesOnOnTheNextPage)
{
    const QString dir = rztest::testTempDir();
    const QString alone = QDir(dir).filePath(QStringLiteral("alone.pdf"));
    ASSERT_TRUE(letters::writeLetterSheetsPdf(alone, {sampleSheet(40, QStringLiteral("ذينفع"))}));
    // The page count of the long letter is measured and not fixed, since it depends on the row
    // heights. The file with a second letter must then have exactly one page more.
    const int pages = rztest::pdfPageCount(alone);
    EXPECT_GE(pages, 2);
    const QString pdf = QDir(dir).filePath(QStringLiteral("long.pdf"));
    ASSERT_TRUE(letters::writeLetterSheetsPdf(
        pdf, {sampleSheet(40, QStringLiteral("ذينفع")), sampleSheet(1, QStringLiteral("ذينفع"))}));
    EXPECT_EQ(rztest::pdfPageCount(pdf), pages + 1) << "the next letter starts a page of its own";
    const QString text = rztest::plainPdfText(
        rztest::runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}));
    // the last of the 40 rows is there, and the second letter
    EXPECT_TRUE(text.contains(QStringLiteral("540")));
    // The long letter covers several pages but is signed once, so with the short letter the
    // official's name appears twice.
    EXPECT_EQ(text.count(rztest::plainPdfText(QStringLiteral("محمد رضايي"))), 2)
        << "one signature per letter";
}

TEST(LetterPdf, AUnitCodeStaysWholeInsideItsCell)
{
    LetterSheet sheet = sampleSheet(1, QStringLiteral("ذينفع"));
    ASSERT_GE(sheet.lines.size(), 1);
    // Replaces the three-digit sample code with one of seven digits, which needs far more of the
    // narrow column.
    sheet.lines[0].orgId = QStringLiteral("1301001");
    const QString pdf = QDir(rztest::testTempDir()).filePath(QStringLiteral("code.pdf"));
    ASSERT_TRUE(letters::writeLetterSheetsPdf(pdf, {sheet}));
    const QString html = rztest::runTool(QStringLiteral("pdftotext"),
                                         {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // With -bbox the tool lists each word with its box. The groups take the left edge, the right
    // edge and the text; the vertical values are matched but not kept.
    const QRegularExpression word(
        QString::fromLatin1("<word xMin=\"([\\d.]+)\" yMin=\"[\\d.]+\" xMax=\"([\\d.]+)\" "
                            "yMax=\"[\\d.]+\">([^<]*)</word>"));
    // The pattern accepts no minus sign, so -1 can only mean that the word was not found.
    double xMin = -1, xMax = -1;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // The whole word must match. A code broken over two lines would be listed as two words,
        // and xMin would stay at -1.
        if (rztest::plainPdfText(m.captured(3)) == QLatin1String("1301001")) {
            xMin = m.captured(1).toDouble();
            xMax = m.captured(2).toDouble();
        }
    }
    ASSERT_GE(xMin, 0) << "the whole code is printed";
    // The unit code cell: the rightmost 8% of the table, which runs 6 mm inside the printable
    // width of Letter paper (10 mm left margin, 6.35 mm right).
    const double pt = 72 / 25.4, table = 215.9 - 10 - 6.35 - 12, right = 10 + 6 + table;
    // The boxes are in points, 72 to the inch. The table is 187.55 mm wide and ends 203.55 mm from
    // the left edge of the page, so the cell reaches from about 534.5 to 577.0 points, and the
    // code must lie inside it.
    EXPECT_GE(xMin, (right - table * 0.08) * pt);
    EXPECT_LE(xMax, right * pt);
}

TEST(LetterPdf, RefusesAFileItCannotWrite)
{
    // Linux lets nobody create directories under /proc, not even root, so this path fails
    // whichever user runs the test. The failure must come back as false.
    EXPECT_FALSE(letters::writeLetterSheetsPdf(QStringLiteral("/proc/no/such/dir/x.pdf"),
                                               {sampleSheet(1, QString())}));
}

} // namespace

// The school year in the title reads "1405-1406" from left to right, as numbers read, though a
// Persian word stands before it.
TEST(LetterPdf, TheYearInTheTitleReadsInItsOrder)
{
    const LetterSheet sheet = sampleSheet(1, QStringLiteral("ذينفع"));
    ASSERT_TRUE(sheet.title.endsWith(QStringLiteral("1405-1406")));
    const QFont font = persianFont(16);
    // In 1405-1406 the digit 5 occurs only in the first year and 6 only in the second, so a 5
    // drawn left of the 6 means that the years read in their order.
    const auto reads = [&](const QString& text) {
        // Right-to-left marks at both ends give the text right-to-left surroundings. Both titles
        // are measured this way, so only the marks added by sheetDrawnText can change the result.
        const QString drawn = QChar(0x200F) + text + QChar(0x200F);
        return rztest::shownX(drawn, u'5', font) < rztest::shownX(drawn, u'6', font);
    };
    EXPECT_FALSE(reads(sheet.title)) << "unmarked, the Persian words turn the numbers round";
    EXPECT_TRUE(reads(letters::sheetDrawnText(sheet.title)));
    // Digits after Persian letters count as Arabic numbers in the bidirectional algorithm. A slash
    // joins such numbers but a hyphen does not, so the date stays as it is, while 12-3-4 is
    // wrapped in a left-to-right isolate, U+2066 to U+2069.
    EXPECT_EQ(letters::sheetDrawnText(QStringLiteral("ساعت 1405/07/11 و 12-3-4")),
              QStringLiteral("ساعت 1405/07/11 و \u206612-3-4\u2069"));
}
