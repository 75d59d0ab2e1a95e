#include "letters/letter_sheet_painter.h"
#include "support/db_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace
{

using letters::LetterSheet;

// The text of a PDF as pdftotext gives it, in a form that compares with our strings: shaped
// letters back to their plain forms, without direction marks and white space. The lam-alef
// ligature of the bold face comes out as a blank, so it is left out on both sides.
QString plain(const QString& text)
{
    QString out;
    for (const QChar c : text.normalized(QString::NormalizationForm_KC)) {
        const char16_t u = c.unicode();
        if (c.isSpace() || (u >= 0x200E && u <= 0x200F) || (u >= 0x202A && u <= 0x202E) ||
            (u >= 0x2066 && u <= 0x2069))
            continue;
        out += c;
    }
    return out.remove(QStringLiteral("لا"));
}

QString run(const QString& program, const QStringList& args)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        ADD_FAILURE() << program.toStdString() << " is missing (scripts/setup installs it)";
        return {};
    }
    QProcess p;
    p.start(path, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pageCount(const QString& pdf)
{
    for (const QString& line : run(QStringLiteral("pdfinfo"), {pdf}).split(u'\n'))
        if (line.startsWith(QLatin1String("Pages:"))) return line.mid(6).trimmed().toInt();
    return -1;
}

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
        row.orgId = 501 + i;
        row.orgName = i % 2 ? QStringLiteral("دبستان سعدي")
                            : QStringLiteral("هنرستان فني و حرفه اي شهيد بهشتي شماره دو");
        row.postId = 1;
        row.postName = QStringLiteral("دبير");
        row.fieldId = 401;
        row.fieldName = QStringLiteral("ادبيات فارسي");
        row.hours = 12;
        row.typeName = QStringLiteral("موظف");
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
    const QList<LetterSheet> sheets = {sampleSheet(2, QStringLiteral("ذينفع")),
                                       sampleSheet(2, QStringLiteral("پرونده پرسنلي"))};
    ASSERT_TRUE(letters::writeLetterSheetsPdf(pdf, sheets));
    EXPECT_EQ(pageCount(pdf), 2);

    const QString text = plain(run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}));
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
        EXPECT_TRUE(text.contains(plain(QString::fromUtf8(expected)))) << expected;
    // each sheet on its own page
    const QStringList pages = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")})
                                  .split(QChar(u'\f'), Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 2);
    EXPECT_TRUE(plain(pages[0]).contains(plain(QStringLiteral("ذينفع"))));
    EXPECT_FALSE(plain(pages[0]).contains(plain(QStringLiteral("پرونده پرسنلي"))));
    EXPECT_TRUE(plain(pages[1]).contains(plain(QStringLiteral("پرونده پرسنلي"))));

    // a page as an image, for a look at the layout
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-f"), QStringLiteral("1"),
         QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"), pdf,
         QDir(dir).filePath(QStringLiteral("letter"))});
    EXPECT_TRUE(QFile::exists(QDir(dir).filePath(QStringLiteral("letter-1.png"))));
}

TEST(LetterPdf, ALongLetterGoesOnOnTheNextPage)
{
    const QString dir = rztest::testTempDir();
    const QString alone = QDir(dir).filePath(QStringLiteral("alone.pdf"));
    ASSERT_TRUE(letters::writeLetterSheetsPdf(alone, {sampleSheet(40, QStringLiteral("ذينفع"))}));
    const int pages = pageCount(alone);
    EXPECT_GE(pages, 2);
    const QString pdf = QDir(dir).filePath(QStringLiteral("long.pdf"));
    ASSERT_TRUE(letters::writeLetterSheetsPdf(
        pdf, {sampleSheet(40, QStringLiteral("ذينفع")), sampleSheet(1, QStringLiteral("ذينفع"))}));
    EXPECT_EQ(pageCount(pdf), pages + 1) << "the next letter starts a page of its own";
    const QString text = plain(run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}));
    // the last of the 40 rows is there, and the second letter
    EXPECT_TRUE(text.contains(QStringLiteral("540")));
    EXPECT_EQ(text.count(plain(QStringLiteral("محمد رضايي"))), 2) << "one signature per letter";
}

TEST(LetterPdf, AUnitCodeStaysWholeInsideItsCell)
{
    LetterSheet sheet = sampleSheet(1, QStringLiteral("ذينفع"));
    ASSERT_GE(sheet.lines.size(), 1);
    sheet.lines[0].orgId = QStringLiteral("1301001");
    const QString pdf = QDir(rztest::testTempDir()).filePath(QStringLiteral("code.pdf"));
    ASSERT_TRUE(letters::writeLetterSheetsPdf(pdf, {sheet}));
    const QString html =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    const QRegularExpression word(
        QString::fromLatin1("<word xMin=\"([\\d.]+)\" yMin=\"[\\d.]+\" xMax=\"([\\d.]+)\" "
                            "yMax=\"[\\d.]+\">([^<]*)</word>"));
    double xMin = -1, xMax = -1;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (plain(m.captured(3)) == QLatin1String("1301001")) {
            xMin = m.captured(1).toDouble();
            xMax = m.captured(2).toDouble();
        }
    }
    ASSERT_GE(xMin, 0) << "the whole code is printed";
    // The unit code cell: the rightmost 8% of the table, which runs 6 mm inside the printable
    // width of Letter paper (10 mm left margin, 6.35 mm right).
    const double pt = 72 / 25.4, table = 215.9 - 10 - 6.35 - 12, right = 10 + 6 + table;
    EXPECT_GE(xMin, (right - table * 0.08) * pt);
    EXPECT_LE(xMax, right * pt);
}

TEST(LetterPdf, RefusesAFileItCannotWrite)
{
    EXPECT_FALSE(letters::writeLetterSheetsPdf(QStringLiteral("/proc/no/such/dir/x.pdf"),
                                               {sampleSheet(1, QString())}));
}

} // namespace
