/*
 * Draws LetterSheet values on paper-sized pages and offers them as a PDF file, as images and in a
 * print preview. SheetPainter does the layout in millimetres from the top down: each block takes
 * the y where it starts and returns the y where it ends. It reaches a further page through a
 * callback, which is where the outputs differ: a paged device just starts a new page, while the
 * image output stores the finished image and begins the painter on a fresh one. The preview shows
 * those images, but printing from it draws the letters directly on the printer.
 */
#include "letters/letter_sheet_painter.h"

#include "platform/private_files.h"
#include "widgets/html_print.h"
#include "widgets/persian_font.h"
#include "widgets/window_fit.h"

#include <QFontDatabase>
#include <QGraphicsView>
#include <QImage>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScrollBar>
#include <functional>
#include <memory>

namespace letters
{

// Used for the PDF, the images and the printer alike, so the preview's images have the proportions
// of the area they are drawn into. Letter paper is 215.9 by 279.4 mm, and these margins leave
// about 199.5 by 263 mm to draw on.
QPageLayout letterPageLayout()
{
    // left, top, right, bottom
    return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                       QMarginsF(10, 10, 6.35, 6.35), QPageLayout::Millimeter);
}

namespace
{

const QColor kInk(0x20, 0x20, 0x20);
const QColor kCaption(0x45, 0x45, 0x45);
const QColor kShade(0xe8, 0xe8, 0xe8);

// Column widths of the rows table in per cent, from the right edge: unit (code, title), post
// (code, title), field (code, title), hours, kind, from, to.
const double kColumns[] = {8, 17, 5, 11, 5, 13, 6, 11, 12, 12};

// Draws and measures on the pages of one device in millimetres; `nextPage` starts a new page
// (the painter may be begun again on it).
class SheetPainter
{
public:
    // The painter must already be active on the device, because the set-up below works on it at
    // once. Resolution and size are read here and not again, so the device has to be fully
    // configured before and later pages must have the same size.
    SheetPainter(QPainter& p, const QPaintDevice& device, std::function<void()> nextPage)
        : m_p(p), m_nextPage(std::move(nextPage))
    {
        // Device pixels per millimetre: 150 dpi gives about 5.9, 600 dpi about 23.6. One factor
        // serves both directions.
        m_mm = device.logicalDpiY() / 25.4;
        m_width = device.width() / m_mm;
        m_height = device.height() / m_mm;
        m_family = persianPrintFamily();
        setUp();
    }

    int pages() const { return m_pages; }

    // Starts on a new page and may use several when the rows do not fit. The y that rowsTable
    // returns then belongs to the last of those pages, so the closing block lands under the end of
    // the table.
    void sheet(const LetterSheet& s)
    {
        newPage();
        frame();
        double y = 6;
        y = title(s, y);
        y = headerBlock(s, y + 3);
        y = rowsTable(s, y + 6);
        closing(s, y + 8);
    }

private:
    // Layout is reckoned in millimetres and converted here; pen widths and corner radii are not
    // covered and have to be multiplied by m_mm where they are used.
    QRectF mm(double x, double y, double w, double h) const
    {
        return QRectF(x * m_mm, y * m_mm, w * m_mm, h * m_mm);
    }

    QFont font(double points, bool bold = false) const
    {
        QFont f(m_family);
        f.setPointSizeF(points);
        f.setBold(bold);
        return f;
    }

    // The font made smaller, when needed, so that the widest word of the text fits the width
    // (a code or a number is never broken or cut).
    QFont fitted(const QString& text, const QFont& f, double width) const
    {
        // Measures with the requested font first, because the new size is worked out from the
        // widest word in it.
        m_p.setFont(f);
        double widest = 0;
        for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widest = qMax(widest, m_p.fontMetrics().horizontalAdvance(word) / m_mm);
        if (widest <= width || width <= 0) return f;
        QFont small = f;
        // Scales the size by the ratio of the widths and takes 3 per cent more off as a margin,
        // but stops at 4 points. A 9 point word 30 mm wide in a 20 mm column gets 9 * 20 / 30 *
        // 0.97, about 5.8 points.
        small.setPointSizeF(qMax(4.0, f.pointSizeF() * width / widest * 0.97));
        return small;
    }

    // Height in mm of a text wrapped into the width.
    double textHeight(const QString& text, const QFont& font, double width) const
    {
        // Uses the same fitting as text(), so that the height reserved belongs to the font size
        // that is drawn later.
        const QFont f = fitted(text, font, width);
        m_p.setFont(f);
        // The 1000 mm are just room enough for the text to wrap freely. An empty text is measured
        // as a space, so it still has the height of one line.
        const QRectF r = m_p.boundingRect(mm(0, 0, width, 1000),
                                          Qt::AlignAbsolute | Qt::AlignRight | Qt::TextWordWrap,
                                          text.isEmpty() ? QStringLiteral(" ") : text);
        return r.height() / m_mm;
    }

    // Width on a single line, with neither wrapping nor shrinking; it is used for captions, whose
    // width decides where the value beside them begins.
    double textWidth(const QString& text, const QFont& f) const
    {
        m_p.setFont(f);
        return m_p.fontMetrics().horizontalAdvance(text) / m_mm;
    }

    // Takes a box already in device pixels, as mm() returns it, and turns its width back into
    // millimetres for the fitting. AlignAbsolute keeps left and right as given, although the
    // painter's layout direction is right to left.
    void text(const QRectF& box, const QString& t, const QFont& font, Qt::Alignment align,
              const QColor& color = kInk)
    {
        m_p.setFont(fitted(t, font, box.width() / m_mm));
        m_p.setPen(color);
        // right-to-left marks keep the colons and other neutrals at the ends in place where the
        // device replays the text without the painter's direction (the print preview)
        m_p.drawText(box, int(align | Qt::AlignAbsolute | Qt::TextWordWrap),
                     QChar(0x200F) + sheetDrawnText(t) + QChar(0x200F));
    }

    // QPainter::begin() resets these settings, so they are applied again after each page change
    // and not just once.
    void setUp()
    {
        m_p.setLayoutDirection(Qt::RightToLeft);
        m_p.setRenderHint(QPainter::Antialiasing);
        m_p.setRenderHint(QPainter::TextAntialiasing);
    }

    // The device already offers its first page, so the callback runs from the second page on:
    // three sheets of one page each call it twice.
    void newPage()
    {
        if (m_pages > 0) {
            m_nextPage();
            setUp();
        }
        ++m_pages;
    }

    // A thick outer and a thin inner line. The outer one runs 0.5 mm inside the edge, so half of
    // its 0.5 mm width still lies within the paintable area.
    void frame()
    {
        m_p.setBrush(Qt::NoBrush);
        m_p.setPen(QPen(kInk, 0.5 * m_mm));
        m_p.drawRect(mm(0.5, 0.5, m_width - 1, m_height - 1));
        m_p.setPen(QPen(kInk, 0.15 * m_mm));
        m_p.drawRect(mm(1.6, 1.6, m_width - 3.2, m_height - 3.2));
    }

    // The title across the page, the letter's number and date under it in the left corner.
    double title(const LetterSheet& s, double y)
    {
        const QFont big = font(15, true);
        // The title may wrap, so its height is measured before the text is placed, and what
        // follows moves down with it.
        const double h = textHeight(s.title, big, m_width - 24);
        text(mm(12, y + 1, m_width - 24, h), s.title, big, Qt::AlignHCenter | Qt::AlignTop);
        y += 1 + h + 1;
        const QFont small = font(10);
        const double corner = 60;
        for (const SheetField& f : s.reference) {
            const QString line = f.caption + QStringLiteral(": ") + f.value;
            // A line is at least 5.5 mm high and grows when a long letter number wraps within the
            // 60 mm corner.
            const double lh = qMax(5.5, textHeight(line, small, corner));
            text(mm(8, y, corner, lh), line, small, Qt::AlignLeft | Qt::AlignVCenter);
            y += lh;
        }
        return y;
    }

    double headerBlock(const LetterSheet& s, double y)
    {
        const int perRow = 3;
        const double left = 6, width = m_width - 12;
        // Three equal cells: on the letter page the block is about 187.5 mm wide, which makes a
        // cell about 62.5 mm.
        const double cell = width / perRow, pad = 2;
        const QFont caption = font(9.5, true);
        const QFont value = font(10);
        const double top = y;
        y += 1.5;
        for (int i = 0; i < s.header.size(); i += perRow) {
            double rowHeight = 7;
            // Two passes over the same three fields: the first finds the height of the tallest
            // value, the second draws. The texts are centred vertically in that shared height, so
            // it must be known before the first one is drawn.
            for (int c = 0; c < perRow && i + c < s.header.size(); ++c) {
                const SheetField& f = s.header.at(i + c);
                const double cw = textWidth(f.caption + QStringLiteral(":"), caption) + 1.5;
                rowHeight = qMax(rowHeight, textHeight(f.value, value, cell - cw - 2 * pad) + 1);
            }
            for (int c = 0; c < perRow && i + c < s.header.size(); ++c) {
                const SheetField& f = s.header.at(i + c);
                // Cells count from the right, so field 0 of a line stands at the right edge and
                // the caption is drawn to the right of its value.
                const double right = left + width - c * cell - pad;
                const QString cap = f.caption + QStringLiteral(":");
                const double cw = textWidth(cap, caption) + 1.5;
                text(mm(right - cw, y, cw, rowHeight), cap, caption,
                     Qt::AlignRight | Qt::AlignVCenter, kCaption);
                text(mm(left + width - (c + 1) * cell + pad, y, cell - cw - 2 * pad, rowHeight),
                     f.value, value, Qt::AlignRight | Qt::AlignVCenter);
            }
            y += rowHeight;
        }
        y += 1.5;
        m_p.setBrush(Qt::NoBrush);
        m_p.setPen(QPen(kInk, 0.3 * m_mm));
        // Drawn last because the height of the block is known only now; the empty brush keeps it
        // from covering the texts.
        m_p.drawRoundedRect(mm(left, top, width, y - top), 1.5 * m_mm, 1.5 * m_mm);
        return y;
    }

    // Cell edges of the rows table from the right, in mm.
    QList<double> columnEdges(double left, double width) const
    {
        // Gives eleven edges for ten columns, falling from right to left, so column c lies between
        // e[c + 1] and e[c]. The percentages add up to 100, which brings the last edge to `left`.
        // With a width of 187.5 mm the first column takes 8 per cent, 15 mm.
        QList<double> edges{left + width};
        for (double c : kColumns)
            edges << edges.last() - width * c / 100;
        return edges;
    }

    // Draws both header lines and returns the y below them, 13 mm further down. It is called again
    // on each page the table continues on.
    double tableHeader(double y, const QList<double>& e)
    {
        const QFont f = font(9.5, true);
        const double h1 = 7, h2 = 6;
        const double left = e.last(), width = e.first() - e.last();
        // The shading is painted first and without an outline; painted later, it would cover the
        // cell borders and titles.
        m_p.setPen(Qt::NoPen);
        m_p.setBrush(kShade);
        m_p.drawRect(mm(left, y, width, h1 + h2));
        m_p.setBrush(Qt::NoBrush);
        m_p.setPen(QPen(kInk, 0.25 * m_mm));
        // groups spanning two columns, then single columns spanning both header lines
        struct Group {
            int from, to;
            const char16_t* title;
        };
        // `from` and `to` are indexes into the edges: {0, 2} covers columns 0 and 1. As the edges
        // fall, e[from] is the right side of the box and e[to] the left.
        const Group groups[] = {{0, 2, u"واحد سازماني"}, {2, 4, u"پست سازماني"},
                                {4, 6, u"رشته تدريس"},   {6, 7, u"ساعت"},
                                {7, 8, u"نوع تدريس"},    {8, 10, u"تاريخ ابلاغ"}};
        for (const Group& g : groups) {
            const double right = e[g.from], l = e[g.to];
            const bool single = g.to - g.from == 1;
            const QRectF box = mm(l, y, right - l, single ? h1 + h2 : h1);
            m_p.drawRect(box);
            text(box, QString::fromUtf16(g.title), f, Qt::AlignCenter);
        }
        // One entry per column. The null entries are the hours and the kind, whose boxes above
        // already span both header lines.
        const char16_t* subs[] = {u"كد",    u"عنوان", u"كد",   u"عنوان",    u"كد",
                                  u"عنوان", nullptr,  nullptr, u"از تاريخ", u"تا تاريخ"};
        for (int c = 0; c < 10; ++c) {
            if (!subs[c]) continue;
            const QRectF box = mm(e[c + 1], y + h1, e[c] - e[c + 1], h2);
            m_p.drawRect(box);
            text(box, QString::fromUtf16(subs[c]), font(9), Qt::AlignCenter);
        }
        return y + h1 + h2;
    }

    // Draws the rows in the order given and returns the y below the last one. The column edges are
    // worked out once and reused, which keeps the columns aligned across pages.
    double rowsTable(const LetterSheet& s, double y)
    {
        const double left = 6, width = m_width - 12;
        const QList<double> e = columnEdges(left, width);
        const QFont f = font(9);
        y = tableHeader(y, e);
        // Keeps the closing block's height free on each page, as it is not known here which page
        // the table will end on. On a page 263 mm high the rows stop at about 221 mm.
        const double bottom = m_height - 6 - kClosingHeight;
        for (const SheetLine& line : s.lines) {
            const QStringList cells = {line.orgId,   line.orgName,   line.postId, line.postName,
                                       line.fieldId, line.fieldName, line.hours,  line.typeName,
                                       line.start,   line.end};
            // The tallest cell sets the height of the line, with 7.5 mm as the minimum, which
            // blank lines have too. The 2 mm taken off the width match the 1 mm inset on either
            // side when the cell is drawn.
            double h = 7.5;
            for (int c = 0; c < 10; ++c)
                h = qMax(h, textHeight(cells[c], f, e[c] - e[c + 1] - 2) + 1.5);
            // Tested before anything of the line is drawn, so a line moves to the next page whole
            // and is not split.
            if (y + h > bottom) {
                // the table goes on on a new page under its header
                newPage();
                frame();
                y = tableHeader(8, e);
            }
            // Set for each line, since a page change and the text of the line before both leave
            // another pen behind.
            m_p.setPen(QPen(kInk, 0.2 * m_mm));
            m_p.setBrush(Qt::NoBrush);
            for (int c = 0; c < 10; ++c) {
                const QRectF box = mm(e[c + 1], y, e[c] - e[c + 1], h);
                m_p.drawRect(box);
                // The names and the kind are aligned to the right like running text; codes, hours
                // and dates are centred.
                const bool wide = c == 1 || c == 3 || c == 5 || c == 7;
                text(box.adjusted(1 * m_mm, 0, -1 * m_mm, 0), cells[c], f,
                     (wide ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignVCenter);
            }
            y += h;
        }
        return y;
    }

    // Height in mm kept free for the closing block; rowsTable and closing both reckon with it and
    // have to agree.
    static constexpr double kClosingHeight = 36;

    void closing(const LetterSheet& s, double y)
    {
        // Moves the block up when the gap after the table would push it into the bottom margin. A
        // table ending at 221 mm asks for 229, and the block then starts at 221, directly below
        // the last row.
        y = qMin(y, m_height - 6 - kClosingHeight);
        const QFont caption = font(10, true);
        const QFont value = font(10.5);
        // the copy at the right, the signature block at the left
        const SheetField* official = s.closing.size() > 0 ? &s.closing[0] : nullptr;
        const SheetField* post = s.closing.size() > 1 ? &s.closing[1] : nullptr;
        const SheetField* copy = s.closing.size() > 2 ? &s.closing[2] : nullptr;
        if (copy) {
            const QString cap = copy->caption + QStringLiteral(":");
            const double cw = textWidth(cap, caption) + 1.5;
            const double right = m_width - 8;
            text(mm(right - cw, y, cw, 8), cap, caption, Qt::AlignRight | Qt::AlignVCenter,
                 kCaption);
            // The copy text is set in bold on a draft, so that a draft stands out on paper.
            text(mm(right - cw - 80, y, 80, 8), copy->value, font(11, s.draft),
                 Qt::AlignRight | Qt::AlignVCenter);
        }
        const double bw = 86, bx = 10;
        double by = y;
        // The post starts below the official's actual height, so a name that wraps pushes it down.
        for (const SheetField* f : {official, post}) {
            if (!f) continue;
            text(mm(bx, by, bw, 6), f->caption, caption, Qt::AlignHCenter | Qt::AlignVCenter,
                 kCaption);
            by += 6;
            const double h = qMax(7.0, textHeight(f->value, value, bw));
            text(mm(bx, by, bw, h), f->value, f == official ? font(11, true) : value,
                 Qt::AlignHCenter | Qt::AlignVCenter);
            by += h + 1;
        }
    }

    QPainter& m_p;
    std::function<void()> m_nextPage;
    double m_mm = 1, m_width = 0, m_height = 0;
    QString m_family;
    int m_pages = 0;
};

} // namespace

// The painter must be active on this same device. newPage() leaves it active, so the callback need
// not begin it again. Returns the pages used, which can be more than the number of sheets.
int paintLetterSheets(QPainter& painter, QPagedPaintDevice& device,
                      const QList<LetterSheet>& sheets)
{
    SheetPainter p(painter, device, [&device] { device.newPage(); });
    for (const LetterSheet& s : sheets)
        p.sheet(s);
    return p.pages();
}

// Gives one image per page, covering the area inside the margins and not the whole paper.
QList<QImage> letterSheetImages(const QList<LetterSheet>& sheets, int dpi)
{
    // At 150 dpi this is about 1178 by 1553 pixels.
    const QSize size = letterPageLayout().paintRectPixels(dpi).size();
    const auto blank = [&] {
        QImage page(size, QImage::Format_RGB32);
        // SheetPainter takes its scale from the image's resolution, and point sizes of fonts
        // follow it too; without these two lines both would use the default instead of `dpi`.
        page.setDotsPerMeterX(qRound(dpi / 0.0254));
        page.setDotsPerMeterY(qRound(dpi / 0.0254));
        page.fill(Qt::white);
        return page;
    };
    QList<QImage> pages;
    QImage page = blank();
    QPainter painter(&page);
    SheetPainter p(painter, page, [&] {
        // The painter has to let go of the image before it is stored and replaced. Beginning it
        // again clears its settings, which newPage() restores through setUp() right after this
        // callback.
        painter.end();
        pages << page;
        page = blank();
        painter.begin(&page);
    });
    for (const LetterSheet& s : sheets)
        p.sheet(s);
    painter.end();
    // The callback stores a page only when the next one starts, so the last page is added here.
    // With no sheets no page was started, and the blank image is not returned.
    if (p.pages() > 0) pages << page;
    return pages;
}

// Returns false when the painter cannot start on the file or cannot finish; the result of
// painter.end() is the only sign of a failure at the end, so callers should look at it.
bool writeLetterSheetsPdf(const QString& path, const QList<LetterSheet>& sheets)
{
    // Runs before QPdfWriter is given the path, so the file has been prepared by the time letter
    // data is written to it.
    platform::makePrivateFile(path);
    QPdfWriter writer(path);
    // Resolution and page layout have to be set before painting begins, because SheetPainter reads
    // its scale and page size from the writer when it is created.
    writer.setResolution(600);
    writer.setPageLayout(letterPageLayout());
    writer.setTitle(sheets.isEmpty() ? QString() : sheets.first().title);
    QPainter painter;
    if (!painter.begin(&writer)) return false;
    paintLetterSheets(painter, writer, sheets);
    return painter.end();
}

// Blocks until the dialog is closed. The handlers below hold references to `sheets` and `images`,
// which stay valid because the dialog does not outlive this call.
void previewLetterSheets(QWidget* parent, const QList<LetterSheet>& sheets, const QString& title)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(letterPageLayout());
    printer.setDocName(title);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setObjectName(QStringLiteral("LetterPreview"));
    preview.setWindowTitle(title);
    preview.setLayoutDirection(Qt::RightToLeft);
    // The preview records what is painted and lays its texts out again without their
    // direction; it shows the pages as the PDF renderer draws them instead. Printing from the
    // preview paints on the printer itself.
    QList<QImage> images;
    // The same signal serves the preview and real printing; the handler tells them apart by the
    // paint engine.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&sheets, &images](QPrinter* target) {
                         keepPrintFilePrivate(*target);
                         QPainter painter;
                         if (!painter.begin(target)) return;
                         // The preview records into a picture engine. With another engine the
                         // pages go to the printer, so the letters are drawn there at its own
                         // resolution instead of as images.
                         if (painter.paintEngine()->type() != QPaintEngine::Picture) {
                             paintLetterSheets(painter, *target, sheets);
                             painter.end();
                             return;
                         }
                         // The preview asks for its pages again when its layout changes; the
                         // images are drawn the first time and reused after that.
                         if (images.isEmpty()) images = letterSheetImages(sheets, 150);
                         // Each image is stretched over the whole page area; as both come from
                         // letterPageLayout(), the proportions are kept.
                         const QRect page(0, 0, target->width(), target->height());
                         for (int i = 0; i < images.size(); ++i) {
                             if (i > 0) target->newPage();
                             painter.drawImage(page, images.at(i));
                         }
                         painter.end();
                     });
    auto* view = preview.findChild<QPrintPreviewWidget*>();
    if (view) {
        // At page width, from the top of the first page, once the pages are laid out.
        // Fitting lays the pages out again and signals once more: not within its own signal.
        auto fitting = std::make_shared<bool>(false);
        // `fitting` is shared through a pointer, so the flag lives as long as the connection and
        // keeps its value from one signal to the next.
        QObject::connect(view, &QPrintPreviewWidget::previewChanged, view, [view, fitting] {
            if (*fitting) return;
            *fitting = true;
            // The order matters: fitting changes the zoom and lays the pages out anew, so the page
            // and the scroll position are set after it.
            view->fitToWidth();
            view->setCurrentPage(1);
            if (auto* scroll = view->findChild<QGraphicsView*>())
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->minimum());
            *fitting = false;
        });
        // Asks for page width before the dialog opens; the handler above repeats it whenever the
        // preview reports a change.
        view->fitToWidth();
    }
    foundation::addCloseButton(&preview);
    foundation::maximiseOnScreen(&preview);
    preview.exec();
}

} // namespace letters
