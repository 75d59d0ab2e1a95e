/*
 * Writes a whole in-memory table to a workbook in one call. The cells go to a temporary file
 * beside the target, which is closed and then renamed over it; a failure at either stage removes
 * the temporary file and throws. The local Book class ties the library's workbook handle to a
 * scope, so an exception part way still closes it.
 */
#include "platform/xlsx_writer.h"

#include "platform/private_files.h"
#include "platform/xlsx_common.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>

namespace platform
{

using xlsx::lxw;

using xlsx::sheetNameFor;
using xlsx::toLxw;
using xlsx::writeCell;

namespace
{

// Excel refuses []:*?/\ in sheet names and names longer than 31 characters.
class Book
{
public:
    // m_path is declared before m_book and so is encoded first, ready for workbook_new().
    explicit Book(const QString& path)
        : m_path(QFile::encodeName(path)), m_book(lxw().workbook_new(m_path.constData()))
    {
        if (!m_book) throw XlsxError(QStringLiteral("فايل اکسل %1 ساخته نشد").arg(path));
    }
    ~Book()
    {
        if (m_book) lxw().workbook_close(m_book);
    }
    lxw_workbook* get() const { return m_book; }
    void close()
    {
        const lxw_error e = lxw().workbook_close(m_book);
        // The handle is dropped before check() can throw, so the destructor doesn't close it
        // twice.
        m_book = nullptr;
        xlsx::check(e);
    }

private:
    QByteArray m_path;
    lxw_workbook* m_book;
};

using xlsx::check;

} // namespace

void writeXlsx(const QString& path, const XlsxTable& table)
{
    const QString temp = path + QStringLiteral(".part");
    QFile::remove(temp);
    // The library writes into the file as it finds it: made for the user alone first.
    makePrivateFile(temp);
    try {
        // Lives inside the try: on an exception its destructor closes the workbook, writing the
        // file, before the handler removes it.
        Book book(temp);
        const QByteArray name = sheetNameFor(table.sheetName).toUtf8();
        lxw_worksheet* sheet = lxw().workbook_add_worksheet(book.get(), name.constData());
        if (!sheet) throw XlsxError(QStringLiteral("برگ فايل اکسل ساخته نشد"));
        if (table.rightToLeft) lxw().worksheet_right_to_left(sheet);
        lxw_format* bold = lxw().workbook_add_format(book.get());
        lxw().format_set_bold(bold);
        lxw_format* date = lxw().workbook_add_format(book.get());
        lxw().format_set_num_format(date, "yyyy/mm/dd");
        lxw_format* dateTime = lxw().workbook_add_format(book.get());
        lxw().format_set_num_format(dateTime, "yyyy/mm/dd hh:mm:ss");
        for (int c = 0; c < table.titles.size(); ++c) {
            const QByteArray t = table.titles.at(c).toUtf8();
            check(lxw().worksheet_write_string(sheet, 0, lxw_col_t(c), t.constData(), bold));
        }
        // Shifted by one for the titles: rows.at(0) lands on sheet row 1.
        for (int r = 0; r < table.rows.size(); ++r) {
            const QVariantList& row = table.rows.at(r);
            for (int c = 0; c < row.size(); ++c)
                writeCell(sheet, r + 1, c, row.at(c), date, dateTime);
        }
        // Closed explicitly because the destructor ignores the error code, and the rename needs
        // the finished file.
        book.close();
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    // Replaces the old file in one step, so a failure keeps it.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) !=
        0) {
        // Outside the try, so the handler above doesn't cover this.
        QFile::remove(temp);
        throw XlsxError(QStringLiteral("فايل %1 نوشته نشد").arg(path));
    }
}

} // namespace platform
