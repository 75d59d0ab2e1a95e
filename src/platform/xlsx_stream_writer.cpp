/*
 * Builds a workbook through library handles held in Book. The constructor opens the temporary
 * file, makes the formats and writes the titles at row 0; addRow() appends below them, and
 * finish() closes the workbook and renames it onto the target. Until that rename the target is
 * untouched, and Book's destructor cleans up after an exception or an early drop.
 */
#include "platform/xlsx_stream_writer.h"

#include "platform/private_files.h"
#include "platform/xlsx_common.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <cstdio>

namespace platform
{

using xlsx::lxw;

using xlsx::sheetNameFor;
using xlsx::toLxw;

using xlsx::check;

// Owns the open workbook; the sheet and formats belong to it and die when it closes.
struct XlsxStreamWriter::Book {
    QString path;
    QString temp;
    lxw_workbook* book = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_format* bold = nullptr;
    lxw_format* date = nullptr;
    lxw_format* dateTime = nullptr;
    qint64 rows = 0;
    int columns = 0;

    ~Book()
    {
        // Closing writes the workbook to temp, so the removal has to come after it. After a
        // successful finish() both steps find nothing to do.
        if (book) lxw().workbook_close(book);
        QFile::remove(temp);
    }
};

XlsxStreamWriter::XlsxStreamWriter(const QString& path, const QStringList& titles,
                                   const QString& sheetName, bool rightToLeft)
    : m_book(std::make_unique<Book>())
{
    m_book->path = path;
    m_book->temp = path + QStringLiteral(".part");
    QFile::remove(m_book->temp);
    // The library writes into the file as it finds it: made for the user alone first.
    makePrivateFile(m_book->temp);
    const QByteArray temp = QFile::encodeName(m_book->temp);
    lxw_workbook_options options{};
    // Needs rows in ascending order: a row already flushed can't be changed, which is why addRow()
    // only moves down.
    options.constant_memory = LXW_TRUE;
    m_book->book = lxw().workbook_new_opt(temp.constData(), &options);
    if (!m_book->book) throw XlsxError(QStringLiteral("فايل اکسل %1 ساخته نشد").arg(path));
    const QByteArray name = sheetNameFor(sheetName).toUtf8();
    m_book->sheet = lxw().workbook_add_worksheet(m_book->book, name.constData());
    if (!m_book->sheet) throw XlsxError(QStringLiteral("برگ فايل اکسل ساخته نشد"));
    if (rightToLeft) lxw().worksheet_right_to_left(m_book->sheet);
    m_book->bold = lxw().workbook_add_format(m_book->book);
    lxw().format_set_bold(m_book->bold);
    m_book->date = lxw().workbook_add_format(m_book->book);
    lxw().format_set_num_format(m_book->date, "yyyy/mm/dd");
    m_book->dateTime = lxw().workbook_add_format(m_book->book);
    lxw().format_set_num_format(m_book->dateTime, "yyyy/mm/dd hh:mm:ss");
    m_book->columns = int(titles.size());
    for (int c = 0; c < titles.size(); ++c) {
        const QByteArray t = titles.at(c).toUtf8();
        check(lxw().worksheet_write_string(m_book->sheet, 0, lxw_col_t(c), t.constData(),
                                           m_book->bold));
    }
}

XlsxStreamWriter::~XlsxStreamWriter() = default;

void XlsxStreamWriter::setColumnWidth(int column, double characters)
{
    check(lxw().worksheet_set_column(m_book->sheet, lxw_col_t(column), lxw_col_t(column),
                                     characters, nullptr));
}

qint64 XlsxStreamWriter::rowsWritten() const
{
    return m_book->rows;
}

void XlsxStreamWriter::addRow(const QVariantList& values)
{
    // The title takes row 0, so data rows have indexes 1 to 1048575; with that many written the
    // next is refused.
    if (m_book->rows >= kMaxDataRows)
        throw XlsxError(QStringLiteral("تعداد رديف ها بيش از گنجايش يک برگ اکسل است"));
    // Counted before its cells are written: the first row gets index 1, and a row whose cell fails
    // still counts.
    const lxw_row_t r = lxw_row_t(++m_book->rows);
    lxw_worksheet* sheet = m_book->sheet;
    for (int col = 0; col < values.size(); ++col)
        xlsx::writeCell(sheet, int(r), col, values.at(col), m_book->date, m_book->dateTime);
}

void XlsxStreamWriter::finish()
{
    lxw_workbook* book = m_book->book;
    // Cleared before the close, which frees the workbook even when it fails; otherwise the
    // destructor would close it again after check() throws.
    m_book->book = nullptr;
    check(lxw().workbook_close(book));
    // Replaces the old file in one step, so a failure keeps it.
    if (std::rename(QFile::encodeName(m_book->temp).constData(),
                    QFile::encodeName(m_book->path).constData()) != 0)
        throw XlsxError(QStringLiteral("فايل %1 نوشته نشد").arg(m_book->path));
}

} // namespace platform
