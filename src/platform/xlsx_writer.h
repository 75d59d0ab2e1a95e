#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <stdexcept>

namespace platform
{

// A workbook that could not be written; text() is technical, for the details.
class XlsxError : public std::runtime_error
{
public:
    explicit XlsxError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text)
    {
    }
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// One worksheet of a table: a bold title row, then one row per record. Numbers are written
// as numbers, dates as dates ("yyyy/mm/dd"), flags as TRUE/FALSE, everything else as text;
// a null value leaves its cell empty.
struct XlsxTable {
    QString sheetName; // empty: "Sheet1"; cut to Excel's 31 characters
    QStringList titles;
    QList<QVariantList> rows;
    bool rightToLeft = true;
};

// Writes the table to an .xlsx workbook through libxlsxwriter. The file is written under a
// temporary name beside the target and replaces it only when complete, so a failed write
// leaves an existing file as it was. Throws XlsxError.
void writeXlsx(const QString& path, const XlsxTable& table);

} // namespace platform
