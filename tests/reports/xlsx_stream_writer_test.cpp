/*
 * Checks the streaming workbook writer's life cycle: rows go in one at a time, the target path is
 * replaced at finish, and a writer destroyed earlier leaves the path as it found it. The finished
 * workbook is read back by an external unzip program, so the sheet's XML is checked without the
 * writer's own code. A second test fills a sheet to its row limit and expects the next row to be
 * refused.
 */
#include "platform/xlsx_stream_writer.h"
#include "support/db_fixture.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using platform::XlsxStreamWriter;

TEST(XlsxStreamWriterTest, WritesTypedRowsAndReplacesTheTargetOnlyWhenFinished)
{
    const QString book = QDir(rztest::testTempDir()).filePath(QStringLiteral("stream.xlsx"));
    {
        QFile old(book);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    {
        XlsxStreamWriter w(book, {QStringLiteral("نام"), QStringLiteral("مبلغ"),
                                  QStringLiteral("تاريخ"), QStringLiteral("فعال")});
        w.addRow({QStringLiteral("دبستان حافظ"), 1234.5, QDate(2026, 12, 15), true});
        w.addRow({QVariant(), qlonglong(7), QVariant(), false});
        EXPECT_EQ(w.rowsWritten(), 2);
        // Dropped without finish: the old file stays and no part is left.
    }
    QFile old(book);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    old.close();
    EXPECT_FALSE(QFile::exists(book + QStringLiteral(".part")));

    XlsxStreamWriter w(book, {QStringLiteral("نام"), QStringLiteral("مبلغ")},
                       QStringLiteral("گزارش"));
    w.addRow({QStringLiteral("دبستان حافظ"), 1234.5});
    w.addRow({QStringLiteral("دبستان سعدي"), qlonglong(7)});
    w.finish();
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    // Without unzip the checks above have still run; the skip drops the content checks below.
    if (unzip.isEmpty()) GTEST_SKIP() << "no unzip to read the workbook back";
    QProcess p;
    p.start(unzip, {QStringLiteral("-p"), book, QStringLiteral("xl/worksheets/sheet1.xml")});
    ASSERT_TRUE(p.waitForFinished(10000));
    const QString sheet = QString::fromUtf8(p.readAllStandardOutput());
    // Two data rows and one row of column titles make three.
    EXPECT_EQ(sheet.count(QStringLiteral("<row ")), 3);
    EXPECT_TRUE(sheet.contains(QStringLiteral("دبستان سعدي")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("<v>1234.5</v>")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("<v>7</v>")));
}

TEST(XlsxStreamWriterTest, RefusesMoreRowsThanASheetHolds)
{
    const QString book = QDir(rztest::testTempDir()).filePath(QStringLiteral("full.xlsx"));
    {
        XlsxStreamWriter w(book, {QStringLiteral("ستون")});
        // Empty rows count toward the limit too, so after this loop the sheet is exactly full and
        // one more row throws.
        for (qint64 r = 0; r < XlsxStreamWriter::kMaxDataRows; ++r)
            w.addRow({});
        EXPECT_THROW(w.addRow({1}), platform::XlsxError);
    }
    EXPECT_FALSE(QFile::exists(book));
    EXPECT_FALSE(QFile::exists(book + QStringLiteral(".part")));
}
