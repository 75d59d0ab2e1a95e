/*
 * Paints a horizontal header in two lines, with a shared caption above neighbouring columns and
 * each column's own title below. paintSection lowers the title rectangles by bandHeight, and
 * paintEvent then fills the strip left free above them. bandOf supplies the captions by turning a
 * logical column into a field name and finding the band that lists it.
 */
#include "need/banded_header.h"

#include <QPainter>
#include <QStyleOptionHeader>

namespace need
{

BandedHeader::BandedHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(true);
    setDefaultAlignment(Qt::AlignCenter);
}

// fieldOf is kept and called during painting, so whatever it captures must stay valid as long as
// the header can paint.
void BandedHeader::setBands(const QList<GridBand>& bands, std::function<QString(int)> fieldOf)
{
    m_bands = bands;
    m_fieldOf = std::move(fieldOf);
    updateGeometry();
    viewport()->update();
}

QString BandedHeader::bandOf(int logical) const
{
    if (!m_fieldOf) return {};
    const QString field = m_fieldOf(logical);
    for (const GridBand& b : m_bands)
        for (const QString& f : b.fields)
            if (f.compare(field, Qt::CaseInsensitive) == 0) return b.caption;
    return {};
}

int BandedHeader::bandHeight() const
{
    return fontMetrics().height() + 8;
}

QSize BandedHeader::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    // With a font height of 16 and a base height of 20, each line gets 24, so 48 in all.
    s.setHeight(qMax(s.height(), fontMetrics().height() + 8) + bandHeight());
    return s;
}

void BandedHeader::paintSection(QPainter* painter, const QRect& rect, int logical) const
{
    // The title takes the lower line; the band line is painted over the whole header.
    QHeaderView::paintSection(painter, rect.adjusted(0, bandHeight(), 0, 0), logical);
}

void BandedHeader::paintEvent(QPaintEvent* event)
{
    QHeaderView::paintEvent(event);
    QPainter p(viewport());
    const int h = bandHeight();
    // Each run of neighbouring visible columns of one band gets one caption.
    int runStart = -1, runEnd = -1;
    QString runCaption;
    const auto flush = [&] {
        if (runStart < 0) return;
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = QRect(runStart, 0, runEnd - runStart, h);
        opt.text = runCaption;
        opt.textAlignment = Qt::AlignCenter;
        opt.position = QStyleOptionHeader::Middle;
        style()->drawControl(QStyle::CE_Header, &opt, &p, this);
        runStart = -1;
    };
    for (int visual = 0; visual < count(); ++visual) {
        const int logical = logicalIndex(visual);
        if (isSectionHidden(logical)) continue;
        const int x = sectionViewportPosition(logical);
        const int w = sectionSize(logical);
        const int left = qMin(x, x + w), right = qMax(x, x + w);
        const QString caption = bandOf(logical);
        // Both edges are compared because runs can grow either way: right to left, a column at 200
        // to 300 joins a run starting at 300.
        if (runStart >= 0 && caption == runCaption && (left == runEnd || right == runStart)) {
            runStart = qMin(runStart, left);
            runEnd = qMax(runEnd, right);
            continue;
        }
        flush();
        runStart = left;
        runEnd = right;
        runCaption = caption;
    }
    // The loop flushes a run only when the next one starts, so the last is still pending.
    flush();
}

} // namespace need
