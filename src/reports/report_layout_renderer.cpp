/*
 * Turns a layout and a stream of row values into pages that can be painted at any resolution.
 * Columns and titles belong before the rows, because each row is measured once, on arrival, with
 * the column mapping of that moment, and its height decides whether it opens a new page. Painting
 * changes nothing and works from the stored rows, heights and page starts, so screen image,
 * printer and PDF share the same page breaks. Layout lengths are millimetres and become pixels
 * only while measuring or painting. fillRenderer drives the whole sequence from a query.
 */
#include "reports/report_layout_renderer.h"

#include "core/persian_match.h"
#include "db/connection_settings.h"
#include "platform/private_files.h"
#include "reports/report_runner.h"
#include "widgets/persian_font.h"

#include <QDate>
#include <QDateTime>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextOption>
#include <cmath>

namespace reports
{

namespace
{

constexpr double kMeasureDpi = 600;

// The device fonts are measured on: its resolution is fixed, so heights do not depend on the
// device a page is painted on.
const QImage& measureDevice()
{
    // Built once. 600 dpi becomes 23622 dots per metre, the unit in which QImage keeps its
    // resolution; one pixel is enough because nothing is drawn here.
    static const QImage image = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        i.setDotsPerMeterX(qRound(kMeasureDpi / 0.0254));
        i.setDotsPerMeterY(qRound(kMeasureDpi / 0.0254));
        return i;
    }();
    return image;
}

// Case is ignored, and the first match wins when two columns bear the same name.
int indexOfColumn(const QStringList& columns, const QString& name)
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QFont elementFont(const QString& family, const LayoutElement& e)
{
    QFont f(family);
    f.setPointSizeF(e.fontSize);
    f.setBold(e.bold);
    return f;
}

bool isTextKind(LayoutElementKind k)
{
    return k != LayoutElementKind::Line && k != LayoutElementKind::Frame;
}

} // namespace

// Prepares what does not depend on the rows. The rows get the height that header and footer leave:
// 270 mm printable with a 30 mm header and a 15 mm footer gives 225 mm, and at least 1 mm remains
// when the two bands fill the page.
ReportLayoutRenderer::ReportLayoutRenderer(ReportLayout layout)
    : m_layout(std::move(layout)), m_family(persianPrintFamily())
{
    const QRectF content = m_layout.pageLayout().paintRect(QPageLayout::Millimeter);
    m_contentWidth = content.width();
    m_contentHeight = content.height();
    m_available = qMax(1.0, content.height() - m_layout.header.height - m_layout.footer.height);
    for (const LayoutElement& e : m_layout.detail.elements) {
        m_detailFonts << elementFont(m_family, e);
        // Both branches append, so the metrics keep the same index as the band's elements; an
        // empty entry marks an element that does not grow.
        if (e.wrap && isTextKind(e.kind))
            m_detailMetrics << QFontMetricsF(m_detailFonts.last(), &measureDevice());
        else
            m_detailMetrics << std::nullopt;
    }
    // Gives each detail element its entry of -1, so m_fieldColumn can be indexed before the
    // columns are known.
    setColumns({});
}

// With titles "Name", "Date" and columns "c1", "c2", both "Date" and "c2" give 1. A title beyond
// the known columns is not taken, which matters when titles arrive before the columns do.
int ReportLayoutRenderer::columnOfField(const QString& field) const
{
    const int byTitle = indexOfColumn(m_titles, field);
    return byTitle >= 0 && byTitle < m_columns.size() ? byTitle : indexOfColumn(m_columns, field);
}

// Resolves the detail fields once, so that measuring and painting a row need no name search.
// Heights already stored are not worked out again, hence the call belongs before appendRows.
void ReportLayoutRenderer::setColumns(const QStringList& columns)
{
    m_columns = columns;
    m_fieldColumn.clear();
    for (const LayoutElement& e : m_layout.detail.elements)
        m_fieldColumn << (e.kind == LayoutElementKind::Field ? columnOfField(e.field) : -1);
}

void ReportLayoutRenderer::setColumnTitles(const QStringList& titles)
{
    m_titles = titles;
    // The mapping depends on titles and columns together, so a change of titles resolves it anew.
    setColumns(m_columns);
}

QStringList ReportLayoutRenderer::missingFields() const
{
    QStringList missing;
    for (const QString& name : m_layout.fieldNames())
        if (columnOfField(name) < 0) missing << name;
    return missing;
}

QString ReportLayoutRenderer::valueText(const QVariant& v)
{
    if (v.isNull()) return {};
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    case QMetaType::QDateTime:
        return v.toDateTime().date().toString(QStringLiteral("yyyy/MM/dd"));
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 prints as 0.3, not
        // 0.30000000000000004.
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}

double ReportLayoutRenderer::available() const
{
    return m_available;
}

int ReportLayoutRenderer::firstPageRows() const
{
    // The tiny addition keeps a quotient such as 34.9999999999 from losing a row to rounding, and
    // the 0.1 mm minimum avoids a division by zero for a flat band. With 225 mm and rows of 7 mm
    // the result is 32 + 1 = 33.
    const double rows = std::floor(m_available / qMax(0.1, m_layout.detail.height) + 1e-9);
    return int(qBound(1.0, rows, 5000.0)) + 1;
}

// The height in millimetres that a text needs at the element's width, never below the designed
// height. Text that fits on one line leaves early, which spares the costlier word-wrap
// measurement.
double ReportLayoutRenderer::elementHeight(int detailElement, const QString& text) const
{
    const LayoutElement& e = m_layout.detail.elements.at(detailElement);
    const std::optional<QFontMetricsF>& metrics = m_detailMetrics.at(detailElement);
    if (!metrics || text.isEmpty()) return e.height;
    const double pxPerMm = kMeasureDpi / 25.4;
    const QFontMetricsF& fm = *metrics;
    // Metrics are in pixels of the 600 dpi device, about 23.6 to the millimetre, so the width goes
    // in multiplied and the height comes back divided.
    const double width = e.width * pxPerMm;
    if (fm.horizontalAdvance(text) <= width && !text.contains(u'\n')) return e.height;
    const QRectF r =
        fm.boundingRect(QRectF(0, 0, width, 1e7), int(Qt::AlignRight | Qt::TextWordWrap), text);
    return qMax(e.height, r.height() / pxPerMm + 0.5);
}

// The row is as tall as its most demanding wrapping element, and at least as tall as the band.
double ReportLayoutRenderer::rowHeight(const QVariantList& row, qint64 rowNumber) const
{
    double h = m_layout.detail.height;
    for (int i = 0; i < m_layout.detail.elements.size(); ++i) {
        const LayoutElement& e = m_layout.detail.elements.at(i);
        if (!e.wrap || !isTextKind(e.kind)) continue;
        const QString text = elementText(e, m_fieldColumn.at(i), &row, rowNumber, 0);
        // The space above and below the element is kept: in an 8 mm band, a 6 mm element whose
        // text needs 11 mm makes the row 8 - 6 + 11 = 13 mm.
        h = qMax(h, m_layout.detail.height - e.height + elementHeight(i, text));
    }
    // A row is not split between pages, so one taller than the room is cut to a full page.
    return qMin(h, m_available);
}

QString ReportLayoutRenderer::elementText(const LayoutElement& e, int column,
                                          const QVariantList* row, qint64 rowNumber, int page) const
{
    switch (e.kind) {
    case LayoutElementKind::Text:
        return e.text;
    case LayoutElementKind::Field: {
        if (!row) return {};
        // A NULL value still prints the element's own text in front; a column that is not there
        // prints nothing at all.
        return column >= 0 && column < row->size() ? e.text + valueText(row->at(column))
                                                   : QString();
    }
    case LayoutElementKind::PageNumber:
        return e.text + QString::number(page + 1);
    case LayoutElementKind::PageCount:
        return e.text + QString::number(pageCount());
    case LayoutElementKind::RowNumber:
        return e.text + QString::number(rowNumber);
    default:
        return {};
    }
}

// Places each row below the last one and opens a page when it no longer fits. With 100 mm of room
// and rows of 30 mm, three rows use 90 mm and the fourth would reach 120, so index 3 is stored as
// the next page's start.
void ReportLayoutRenderer::appendRows(const QList<QVariantList>& rows)
{
    const double room = m_available;
    for (const QVariantList& row : rows) {
        const qint64 number = m_rows.size() + 1;
        const double h = rowHeight(row, number);
        // The check for a used page lets a full-height row stand on a fresh page instead of
        // leaving an empty one before it; the small tolerance absorbs summing errors.
        if (m_used > 0 && m_used + h > room + 1e-6) {
            m_pageStarts << m_rows.size();
            m_used = 0;
        }
        m_used += h;
        m_rows << row;
        m_heights << h;
    }
}

void ReportLayoutRenderer::finish()
{
    m_finished = true;
}

// The list of starts begins with a 0, so a report without rows still has one page.
int ReportLayoutRenderer::pageCount() const
{
    return int(m_pageStarts.size());
}

// The last known page may still receive rows. With three pages known, 0 and 1 are ready at once,
// and 2 only after finish.
bool ReportLayoutRenderer::pageReady(int page) const
{
    return page >= 0 && (page < pageCount() - 1 || (m_finished && page < pageCount()));
}

void ReportLayoutRenderer::paintBand(QPainter& p, const LayoutBand& band, double top, double height,
                                     const QVariantList* row, qint64 rowNumber, int page,
                                     double pxPerMm) const
{
    const double width = m_contentWidth;
    const QPen frame(QColor(0x80, 0x80, 0x80), qMax(1.0, 0.2 * pxPerMm));
    const QPen ink(QColor(0x10, 0x10, 0x10), qMax(1.0, 0.25 * pxPerMm));
    // Compared by address: the fonts and columns prepared per detail element apply only when the
    // layout's own detail band is passed, not a copy of it.
    const bool detail = &band == &m_layout.detail;
    const bool callerClip = p.hasClipping();
    for (int i = 0; i < band.elements.size(); ++i) {
        const LayoutElement& e = band.elements.at(i);
        // A wrapping element grows with its row.
        const double h = e.wrap ? e.height + qMax(0.0, height - band.height) : e.height;
        // Elements are placed from the right edge: on a 190 mm width, one 30 mm wide and 10 mm
        // from the right starts at 150 mm from the left.
        const QRectF r((width - e.right - e.width) * pxPerMm, (top + e.top) * pxPerMm,
                       e.width * pxPerMm, h * pxPerMm);
        if (e.kind == LayoutElementKind::Line) {
            p.setPen(ink);
            // The longer side of the box gives the line's direction, and the line runs through the
            // middle of the box; a square box gives a horizontal one.
            if (e.width >= e.height)
                p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
            else
                p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
            continue;
        }
        if (e.kind == LayoutElementKind::Frame || e.frame) {
            p.setPen(e.kind == LayoutElementKind::Frame ? ink : frame);
            p.setBrush(Qt::NoBrush);
            p.drawRect(r);
        }
        if (!isTextKind(e.kind)) continue;
        const int column = e.kind != LayoutElementKind::Field ? -1
                           : detail                           ? m_fieldColumn.at(i)
                                                              : indexOfColumn(m_columns, e.field);
        const QString text = elementText(e, column, row, rowNumber, page);
        if (text.isEmpty()) continue;
        p.setPen(Qt::black);
        p.setFont(detail ? m_detailFonts.at(i) : elementFont(m_family, e));
        // In right-to-left text Qt swaps left and right alignment; AlignAbsolute keeps the side
        // the layout names.
        QTextOption option(e.align | Qt::AlignAbsolute);
        option.setTextDirection(Qt::RightToLeft);
        option.setWrapMode(e.wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
        const double pad = 0.6 * pxPerMm;
        // A text stays inside its box; without a clip of the caller's, no state is saved.
        if (callerClip) p.save();
        p.setClipRect(r, callerClip ? Qt::IntersectClip : Qt::ReplaceClip);
        p.drawText(r.adjusted(pad, 0, -pad, 0), text, option);
        if (callerClip)
            p.restore();
        else
            p.setClipping(false);
    }
}

// Header and footer take their field values and row number from the page's first row; with no rows
// they get a null row and their fields stay empty.
void ReportLayoutRenderer::paintPage(QPainter& p, int page, double pxPerMm) const
{
    if (page < 0 || page >= pageCount()) return;
    const qint64 first = m_pageStarts.at(page);
    const qint64 end = page + 1 < pageCount() ? m_pageStarts.at(page + 1) : m_rows.size();
    const QVariantList* firstRow = first < m_rows.size() ? &m_rows.at(first) : nullptr;
    paintBand(p, m_layout.header, 0, m_layout.header.height, firstRow, first + 1, page, pxPerMm);
    double y = m_layout.header.height;
    for (qint64 i = first; i < end; ++i) {
        paintBand(p, m_layout.detail, y, m_heights.at(i), &m_rows.at(i), i + 1, page, pxPerMm);
        y += m_heights.at(i);
    }
    // The footer is placed from the bottom of the printable area, so it stays there on a
    // half-filled last page.
    const double footerTop = m_contentHeight - m_layout.footer.height;
    paintBand(p, m_layout.footer, footerTop, m_layout.footer.height, firstRow, first + 1, page,
              pxPerMm);
}

QImage ReportLayoutRenderer::pageImage(int page, double dpi) const
{
    const QPageLayout pl = m_layout.pageLayout();
    const QSizeF paper = pl.fullRect(QPageLayout::Millimeter).size();
    const double pxPerMm = dpi / 25.4;
    QImage image(qMax(1, qRound(paper.width() * pxPerMm)),
                 qMax(1, qRound(paper.height() * pxPerMm)), QImage::Format_RGB32);
    // Has to precede the painter: fonts are sized in points, and their pixel size follows the
    // image's resolution just as the boxes follow pxPerMm.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter p(&image);
    // Lines and frames are drawn aliased, on whole pixels (crisp, and a page of frames paints
    // in half the time); the text is smoothed.
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF content = pl.paintRect(QPageLayout::Millimeter);
    p.translate(content.left() * pxPerMm, content.top() * pxPerMm);
    paintPage(p, page, pxPerMm);
    return image;
}

int ReportLayoutRenderer::paintAll(QPainter& p, QPagedPaintDevice& device) const
{
    const double pxPerMm = device.logicalDpiY() / 25.4;
    const int pages = pageCount();
    for (int page = 0; page < pages; ++page) {
        // An active painter already stands on the first page, so a new one is asked for only
        // between pages. On failure the result is the number of pages painted so far.
        if (page > 0 && !device.newPage()) return page;
        paintPage(p, page, pxPerMm);
    }
    return pages;
}

bool ReportLayoutRenderer::writePdf(const QString& path) const
{
    platform::makePrivateFile(path);
    QPdfWriter writer(path);
    writer.setResolution(300);
    // Set before the painter begins, so that the first page already has the layout's paper and
    // margins.
    writer.setPageLayout(m_layout.pageLayout());
    writer.setTitle(m_layout.title);
    writer.setCreator(QStringLiteral("rezaroruzu"));
    QPainter p;
    if (!p.begin(&writer)) return false;
    paintAll(p, writer);
    return p.end();
}

int ReportLayoutRenderer::findText(const QString& text, int from) const
{
    const QString wanted = text.trimmed();
    const int pages = pageCount();
    if (wanted.isEmpty() || pages == 0) return -1;
    for (int k = 0; k < pages; ++k) {
        // Goes once round all pages: from page 3 of 5 the order is 3, 4, 0, 1, 2. A negative start
        // counts as 0.
        const int page = (qMax(0, from) + k) % pages;
        const qint64 first = m_pageStarts.value(page, m_rows.size());
        const qint64 end =
            page + 1 < m_pageStarts.size() ? m_pageStarts.at(page + 1) : m_rows.size();
        for (qint64 r = first; r < end; ++r)
            for (int c : m_fieldColumn)
                if (c >= 0 && c < m_rows.at(r).size() &&
                    searchTextMatches(valueText(m_rows.at(r).at(c)), wanted))
                    return page;
    }
    return -1;
}

QString fillRenderer(ReportLayoutRenderer& renderer, const db::ConnectionSettings& settings,
                     const QString& sql, const QVariantList& params)
{
    TypedStatement statement;
    statement.sql = sql;
    statement.values = params;
    return fillRenderer(renderer, settings, statement);
}

QString fillRenderer(ReportLayoutRenderer& renderer, const db::ConnectionSettings& settings,
                     const TypedStatement& statement)
{
    ReportQueryRunner runner(settings);
    QEventLoop loop;
    QString error;
    // The runner signals from its worker: the loop, in this thread, takes the calls.
    QObject::connect(&runner, &ReportQueryRunner::columnsReady, &loop,
                     [&](const QStringList& c) { renderer.setColumns(c); });
    QObject::connect(&runner, &ReportQueryRunner::rowsReady, &loop,
                     [&](const QList<QVariantList>& rows) { renderer.appendRows(rows); });
    QObject::connect(&runner, &ReportQueryRunner::finished, &loop, [&] { loop.quit(); });
    QObject::connect(&runner, &ReportQueryRunner::cancelled, &loop, [&] { loop.quit(); });
    QObject::connect(&runner, &ReportQueryRunner::failed, &loop, [&](const QString& m) {
        // An empty result means no failure to the caller, so an error without text gets a general
        // message.
        error = m.isEmpty() ? QStringLiteral("خطا در اجراي گزارش") : m;
        loop.quit();
    });
    // A run that did not start returns here, before the loop, which would have no signal to end
    // it.
    if (!runner.start(statement, 2000)) return QStringLiteral("خطا در اجراي گزارش");
    loop.exec();
    runner.wait();
    // Also reached after an error or a cancel, so the rows that did arrive can be painted up to
    // the last page.
    renderer.finish();
    return error;
}

} // namespace reports
