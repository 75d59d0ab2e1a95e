/*
 * Lays HTML out with QTextDocument and paints it page by page on a paged device, for a PDF file
 * and the print preview alike. printHtmlPages does the painting; writeHtmlPdf and previewHtml set
 * up an A4 device with 12 mm margins and call it. An output file goes through makePrivateFile
 * before painting starts.
 */
#include "widgets/html_print.h"

#include "platform/private_files.h"
#include "widgets/persian_font.h"
#include "widgets/window_fit.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTextDocument>

void keepPrintFilePrivate(QPrinter& printer)
{
    if (!printer.outputFileName().isEmpty()) platform::makePrivateFile(printer.outputFileName());
}

int printHtmlPages(QPagedPaintDevice& device, const QString& html, const QString& footer)
{
    QPainter painter;
    if (!painter.begin(&device)) return 0;
    const QRectF page = device.pageLayout().paintRectPixels(device.logicalDpiX());
    // Layout counts 96 units to the inch: at 300 dpi the scale is 3.125, and A4 less its 12 mm
    // margins gives a body about 703 wide and 1032 - 28 = 1004 high.
    const qreal scale = device.logicalDpiX() / 96.0;
    QTextDocument doc;
    doc.setDefaultTextOption(QTextOption(Qt::AlignRight));
    doc.setDocumentMargin(0);
    doc.setHtml(html);
    // The document is laid out at screen size and drawn scaled to the device.
    const qreal footerHeight = 28;
    const QSizeF body(page.width() / scale, page.height() / scale - footerHeight);
    doc.setPageSize(body);
    const int pages = doc.pageCount();
    const QFont small = persianFont(11);
    for (int p = 0; p < pages; ++p) {
        // begin has already opened the first page, so a new one is started only between pages.
        if (p > 0) device.newPage();
        painter.save();
        painter.scale(scale, scale);
        // Pulls page p up to the top; the clip below, given in document coordinates, keeps the
        // next page's lines out of the footer strip.
        painter.translate(0, -p * body.height());
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.clip = QRectF(0, p * body.height(), body.width(), body.height());
        painter.setClipRect(ctx.clip);
        doc.documentLayout()->draw(&painter, ctx);
        painter.restore();
        // The restore above dropped the page's shift and clip, which would move the footer away or
        // cut it off.
        painter.save();
        painter.scale(scale, scale);
        painter.setFont(small);
        const QRectF foot(0, body.height() + 6, body.width(), footerHeight - 6);
        painter.setLayoutDirection(Qt::RightToLeft);
        painter.drawText(foot, Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("صفحه %1 از %2").arg(p + 1).arg(pages));
        painter.drawText(foot, Qt::AlignLeft | Qt::AlignVCenter, footer);
        painter.restore();
    }
    painter.end();
    return pages;
}

bool writeHtmlPdf(const QString& path, const QString& html, const QString& footer)
{
    platform::makePrivateFile(path);
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
    pdf.setResolution(300);
    // Zero pages means the painter could not start on the file.
    return printHtmlPages(pdf, html, footer) > 0;
}

void previewHtml(QWidget* parent, const QString& title, const QString& html, const QString& footer)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setWindowTitle(title);
    // The signal comes again when the preview is redrawn for new settings, so the whole document
    // is painted each time.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter* p) {
        keepPrintFilePrivate(*p);
        printHtmlPages(*p, html, footer);
    });
    if (auto* view = preview.findChild<QPrintPreviewWidget*>()) view->fitToWidth();
    foundation::addCloseButton(&preview);
    foundation::maximiseOnScreen(&preview);
    preview.exec();
}

QString rightToLeftTableRows(const QStringList& titles, const QList<QStringList>& rows)
{
    const auto row = [](const QStringList& cells, const QString& tag) {
        QString out = QStringLiteral("<tr>");
        // Cells A, B, C come out as C, B, A.
        for (auto it = cells.crbegin(); it != cells.crend(); ++it)
            out += u'<' + tag + u'>' + it->toHtmlEscaped() + QStringLiteral("</") + tag + u'>';
        return out + QStringLiteral("</tr>");
    };
    QString html = row(titles, QStringLiteral("th"));
    for (const QStringList& cells : rows)
        html += row(cells, QStringLiteral("td"));
    return html;
}
