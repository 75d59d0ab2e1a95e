/*
 * Draws a report layout as stacked bands and lets the user select, move, resize and delete
 * elements with mouse and keyboard. It edits the caller's ReportLayout directly, in millimetres;
 * kScale converts to pixels for drawing and back for mouse movement. The selection is a band plus
 * an index, where -1 means the band itself. Painting and hit testing share bandTop and
 * elementRect, so what is seen and what is clicked agree. Mouse and keyboard edits both go through
 * moveBy, which keeps the element inside its band, and then emit changed.
 */
#include "reports/report_layout_canvas.h"

#include "letters/letter_sheet_painter.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace reports
{

namespace
{

// Top to bottom order on screen. Size, band positions, painting and clicks all depend on it.
const LayoutBandKind kOrder[] = {LayoutBandKind::PageHeader, LayoutBandKind::Detail,
                                 LayoutBandKind::PageFooter};

// A Field shows its title, or the column name if no title is known, such as "[Amount]"; its own
// text is not shown. Lines and frames have no caption.
QString elementCaption(const LayoutElement& e, const QHash<QString, QString>& titles)
{
    switch (e.kind) {
    case LayoutElementKind::Text:
        return e.text;
    case LayoutElementKind::Field:
        return QStringLiteral("[") + titles.value(e.field, e.field) + QStringLiteral("]");
    case LayoutElementKind::PageNumber:
        return e.text + QStringLiteral("[شماره صفحه]");
    case LayoutElementKind::PageCount:
        return e.text + QStringLiteral("[تعداد صفحات]");
    case LayoutElementKind::RowNumber:
        return e.text + QStringLiteral("[رديف]");
    default:
        return {};
    }
}

} // namespace

void ReportLayoutCanvas::setFieldTitles(const QHash<QString, QString>& titles)
{
    m_titles = titles;
    update();
}

QString bandCaption(LayoutBandKind kind)
{
    switch (kind) {
    case LayoutBandKind::PageHeader:
        return QStringLiteral("سر صفحه");
    case LayoutBandKind::Detail:
        return QStringLiteral("جزئيات (هر رديف)");
    case LayoutBandKind::PageFooter:
        return QStringLiteral("پا صفحه");
    }
    return {};
}

// The layout is held by reference and must outlive the widget.
ReportLayoutCanvas::ReportLayoutCanvas(ReportLayout& layout, QWidget* parent)
    : QWidget(parent), m_layout(layout)
{
    setObjectName(QStringLiteral("cnvLayout"));
    setFocusPolicy(Qt::StrongFocus);
    // Move events then arrive only while a button is held, which is all that dragging needs.
    setMouseTracking(false);
    layoutChanged();
}

// To be called after the layout is changed from outside, as size and selection may no longer fit.
// An index past the end is dropped without emitting selectionChanged.
void ReportLayoutCanvas::layoutChanged()
{
    setFixedSize(sizeHint());
    if (m_index >= m_layout.band(m_band).elements.size()) m_index = -1;
    update();
}

QSize ReportLayoutCanvas::sizeHint() const
{
    double h = 0;
    for (LayoutBandKind k : kOrder)
        h += kStrip + m_layout.band(k).height * kScale;
    return QSize(int(m_layout.contentWidth() * kScale) + 2 * kSide, int(h) + 2 * kSide);
}

// Gives the top of the white area, below the caption strip. With a 15 mm header, the detail area
// starts at kSide + 2 * kStrip + 15 * kScale.
double ReportLayoutCanvas::bandTop(LayoutBandKind band) const
{
    double y = kSide;
    for (LayoutBandKind k : kOrder) {
        y += kStrip;
        if (k == band) return y;
        y += m_layout.band(k).height * kScale;
    }
    return y;
}

// Turns the distance from the right edge into a left coordinate: on a 190 mm width, right 10 and
// width 30 start at 190 - 10 - 30 = 150 mm. The minimum of 2 pixels keeps elements of zero width
// or height visible and clickable.
QRectF ReportLayoutCanvas::elementRect(LayoutBandKind band, int index) const
{
    const LayoutElement& e = m_layout.band(band).elements.at(index);
    const double w = m_layout.contentWidth();
    return QRectF(kSide + (w - e.right - e.width) * kScale, bandTop(band) + e.top * kScale,
                  qMax(2.0, e.width * kScale), qMax(2.0, e.height * kScale));
}

// The pointer goes into the element list and must not be kept across an insertion or removal.
LayoutElement* ReportLayoutCanvas::selected()
{
    auto& elements = m_layout.band(m_band).elements;
    return m_index >= 0 && m_index < elements.size() ? &elements[m_index] : nullptr;
}

// The index is not checked here; selected() returns null for one out of range.
void ReportLayoutCanvas::select(LayoutBandKind band, int index)
{
    m_band = band;
    m_index = index;
    update();
    emit selectionChanged();
}

void ReportLayoutCanvas::setMissingFields(const QStringList& names)
{
    m_missing = names;
    update();
}

void ReportLayoutCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xd8, 0xd8, 0xd8));
    const double w = m_layout.contentWidth() * kScale;
    QFont font(letters::sheetFontFamily());
    for (LayoutBandKind k : kOrder) {
        const double top = bandTop(k);
        const QRectF strip(kSide, top - kStrip, w, kStrip);
        // The strip is highlighted when the band itself is selected, not one of its elements.
        p.fillRect(strip, k == m_band && m_index < 0 ? QColor(0x9c, 0xb8, 0xd8)
                                                     : QColor(0xb8, 0xc4, 0xd0));
        font.setPointSizeF(8);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(strip.adjusted(4, 0, -4, 0),
                   Qt::AlignRight | Qt::AlignVCenter | Qt::AlignAbsolute, bandCaption(k));
        const QRectF area(kSide, top, w, m_layout.band(k).height * kScale);
        p.fillRect(area, Qt::white);
        const auto& elements = m_layout.band(k).elements;
        for (int i = 0; i < elements.size(); ++i) {
            const LayoutElement& e = elements.at(i);
            const QRectF r = elementRect(k, i);
            const bool missing = e.kind == LayoutElementKind::Field &&
                                 m_missing.contains(e.field, Qt::CaseInsensitive);
            if (e.kind == LayoutElementKind::Line) {
                p.setPen(QPen(Qt::black, 1));
                // The longer side gives the direction: 30 x 6 is horizontal, 1 x 20 vertical, and
                // a square counts as horizontal.
                if (e.width >= e.height)
                    p.drawLine(QPointF(r.left(), r.center().y()),
                               QPointF(r.right(), r.center().y()));
                else
                    p.drawLine(QPointF(r.center().x(), r.top()),
                               QPointF(r.center().x(), r.bottom()));
            } else {
                p.setPen(QPen(e.frame || e.kind == LayoutElementKind::Frame ? Qt::darkGray
                                                                            : Qt::lightGray,
                              1, e.frame ? Qt::SolidLine : Qt::DotLine));
                p.setBrush(missing ? QColor(0xff, 0xd0, 0xd0) : QColor(0, 0, 0, 0));
                p.drawRect(r);
                // Scaled for the screen and kept between 5 and 30 points: 10 becomes 8, 4 becomes
                // 5 and 96 becomes 30. The stored size is not touched.
                font.setPointSizeF(qBound(5.0, e.fontSize * 0.8, 30.0));
                font.setBold(e.bold);
                p.setFont(font);
                p.setPen(missing ? Qt::red : Qt::black);
                // Without AlignAbsolute, the right-to-left direction set next would swap left and
                // right.
                QTextOption option(e.align | Qt::AlignAbsolute);
                option.setTextDirection(Qt::RightToLeft);
                // Saved and restored so that the clip ends with this element and does not cut off
                // the selection mark or later elements.
                p.save();
                p.setClipRect(r);
                p.drawText(r.adjusted(2, 0, -2, 0), elementCaption(e, m_titles), option);
                p.restore();
            }
            if (k == m_band && i == m_index) {
                p.setPen(QPen(QColor(0x20, 0x60, 0xd0), 2, Qt::DashLine));
                p.setBrush(Qt::NoBrush);
                p.drawRect(r.adjusted(-1, -1, 1, 1));
                p.fillRect(QRectF(r.right() - 3, r.bottom() - 3, 7, 7), QColor(0x20, 0x60, 0xd0));
            }
        }
    }
}

void ReportLayoutCanvas::mousePressEvent(QMouseEvent* event)
{
    setFocus();
    const QPointF pos = event->position();
    m_drag = Drag::None;
    for (LayoutBandKind k : kOrder) {
        const auto& elements = m_layout.band(k).elements;
        // Runs backwards because later elements are painted on top, so the topmost one under the
        // pointer is picked.
        for (int i = int(elements.size()) - 1; i >= 0; --i) {
            // The margin takes in the resize handle, which reaches 4 pixels past the lower right
            // corner.
            const QRectF r = elementRect(k, i).adjusted(-3, -3, 4, 4);
            if (!r.contains(pos)) continue;
            select(k, i);
            const QRectF inner = elementRect(k, i);
            // Measured to the true corner, without the margin. On a very small element nearly
            // every press is therefore a resize.
            m_drag = QLineF(pos, inner.bottomRight()).length() < 8 ? Drag::Resize : Drag::Move;
            m_last = pos;
            return;
        }
        const double top = bandTop(k);
        // The caption strip counts as part of its band. A press outside the bands and elements
        // leaves the selection as it is.
        if (pos.y() >= top - kStrip && pos.y() < top + m_layout.band(k).height * kScale) {
            select(k, -1);
            return;
        }
    }
}

// Takes millimetres, with positive dx to the right, so `right` shrinks as dx grows. The element
// must belong to the band m_band, whose height is the limit; a drag never carries it into another
// band.
void ReportLayoutCanvas::moveBy(LayoutElement& e, double dx, double dy, bool resize)
{
    const double pageWidth = m_layout.contentWidth();
    const double bandHeight = m_layout.band(m_band).height;
    if (resize) {
        // The left edge stays: the right edge follows the pointer up to the page's edge.
        const double step = qBound(-e.width, dx, e.right);
        e.width += step;
        e.right -= step;
        e.height = qBound(0.0, e.height + dy, bandHeight - e.top);
    } else {
        e.right = qBound(0.0, e.right - dx, pageWidth - e.width);
        e.top = qBound(0.0, e.top + dy, bandHeight - e.height);
    }
}

void ReportLayoutCanvas::mouseMoveEvent(QMouseEvent* event)
{
    LayoutElement* e = selected();
    if (!e || m_drag == Drag::None) return;
    // Counts from the previous event, not from the press, so m_last must be updated each time or
    // the movement would be added repeatedly.
    const QPointF d = (event->position() - m_last) / kScale;
    m_last = event->position();
    moveBy(*e, d.x(), d.y(), m_drag == Drag::Resize);
    update();
    emit changed();
}

void ReportLayoutCanvas::mouseReleaseEvent(QMouseEvent*)
{
    m_drag = Drag::None;
}

void ReportLayoutCanvas::keyPressEvent(QKeyEvent* event)
{
    LayoutElement* e = selected();
    if (!e) return QWidget::keyPressEvent(event);
    // An arrow key moves the element by 1 mm; with Shift it changes the size instead.
    const bool resize = event->modifiers() & Qt::ShiftModifier;
    double dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        dx = -1;
        break;
    case Qt::Key_Right:
        dx = 1;
        break;
    case Qt::Key_Up:
        dy = -1;
        break;
    case Qt::Key_Down:
        dy = 1;
        break;
    case Qt::Key_Delete:
        // This leaves `e` dangling, so the branch returns before moveBy. The band becomes the
        // selection, which makes a second Delete go to the base class instead of removing the next
        // element.
        m_layout.band(m_band).elements.removeAt(m_index);
        select(m_band, -1);
        update();
        emit changed();
        return;
    default:
        return QWidget::keyPressEvent(event);
    }
    moveBy(*e, dx, dy, resize);
    update();
    emit changed();
}

} // namespace reports
