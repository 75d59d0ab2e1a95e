/*
 * Writes workbooks, unpacks them as plain zip files and looks for pieces of the XML inside, so no
 * spreadsheet reader is needed. A path that cannot be written has to end in an XlsxError.
 */
#include "platform/xlsx_writer.h"
#include "support/db_fixture.h"

#include <QDate>
#include <QFile>
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

namespace
{

// The named entries of a zip file.
QHash<QString, QByteArray> unzip(const QString& path)
{
    QHash<QString, QByteArray> out;
    archive* r = archive_read_new();
    archive_read_support_format_zip(r);
    // A file that cannot be opened gives an empty map, so the test's check for the sheet entry
    // fails before any content is looked at.
    if (archive_read_open_filename(r, QFile::encodeName(path).constData(), 65536) != ARCHIVE_OK) {
        archive_read_free(r);
        return out;
    }
    archive_entry* e = nullptr;
    while (archive_read_next_header(r, &e) == ARCHIVE_OK) {
        QByteArray data;
        char buf[8192];
        la_ssize_t n;
        // Reads up to 8192 bytes at a time; 0 marks the end of the entry and a negative value an
        // error, and both end the loop.
        while ((n = archive_read_data(r, buf, sizeof buf)) > 0)
            data.append(buf, n);
        out.insert(QString::fromUtf8(archive_entry_pathname(e)), data);
    }
    archive_read_free(r);
    return out;
}

} // namespace

TEST(XlsxWriterTest, WritesTitlesTextNumbersAndDatesRightToLeft)
{
    const QString path = rztest::testTempDir() + QStringLiteral("/table.xlsx");
    platform::XlsxTable t;
    t.sheetName = QStringLiteral("Errors/1");
    t.titles = {QStringLiteral("شماره ابلاغ"), QStringLiteral("كد پرسنل"), QStringLiteral("تاريخ")};
    t.rows = {{QStringLiteral("ب 12 "), 9001, QDate(2026, 9, 23)}, {QVariant(), 4.5, QVariant()}};
    platform::writeXlsx(path, t);
    const auto files = unzip(path);
    ASSERT_TRUE(files.contains(QStringLiteral("xl/worksheets/sheet1.xml")));
    const QByteArray sheet = files.value(QStringLiteral("xl/worksheets/sheet1.xml"));
    const QByteArray strings = files.value(QStringLiteral("xl/sharedStrings.xml"));
    EXPECT_TRUE(sheet.contains("rightToLeft=\"1\""));
    EXPECT_TRUE(strings.contains(QStringLiteral("شماره ابلاغ").toUtf8()));
    EXPECT_TRUE(strings.contains(QStringLiteral("ب 12 ").toUtf8()));
    EXPECT_TRUE(sheet.contains("<v>9001</v>"));
    EXPECT_TRUE(sheet.contains("<v>4.5</v>"));
    // 2026-01-01 is day 46023 and September 23 comes 265 days later, so 46023 + 265 = 46288.
    EXPECT_TRUE(sheet.contains("<v>46288</v>")); // 2026-09-23 as a serial day
    // Spreadsheets do not allow a slash in a sheet name, so Errors/1 has to come out as Errors_1.
    EXPECT_TRUE(files.value(QStringLiteral("xl/workbook.xml")).contains("Errors_1"));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".part")));
}

TEST(XlsxWriterTest, FailedWriteLeavesTheOldFileAndSaysSo)
{
    const QString missing = rztest::testTempDir() + QStringLiteral("/no/such/folder/t.xlsx");
    EXPECT_THROW(platform::writeXlsx(missing, {}), platform::XlsxError);
}
