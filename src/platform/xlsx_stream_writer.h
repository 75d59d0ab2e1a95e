#pragma once

#include "platform/xlsx_writer.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

namespace platform
{

// Writes one worksheet row after row with libxlsxwriter's constant-memory mode: each row goes
// to the file when the next one begins, so memory stays flat whatever the row count. A bold
// title row comes first. Numbers are written as numbers, dates as dates, flags as TRUE/FALSE,
// the rest as text. The workbook is written under a temporary name and replaces the target
// only in finish(); a writer dropped without finish() leaves no file behind. Throws XlsxError.
class XlsxStreamWriter
{
public:
    // Rows a worksheet holds below its title row.
    static constexpr qint64 kMaxDataRows = 1048575;

    XlsxStreamWriter(const QString& path, const QStringList& titles,
                     const QString& sheetName = QString(), bool rightToLeft = true);
    ~XlsxStreamWriter();
    XlsxStreamWriter(const XlsxStreamWriter&) = delete;
    XlsxStreamWriter& operator=(const XlsxStreamWriter&) = delete;

    void setColumnWidth(int column, double characters);
    void addRow(const QVariantList& values);
    qint64 rowsWritten() const;
    void finish();

private:
    struct Book;
    std::unique_ptr<Book> m_book;
};

} // namespace platform
