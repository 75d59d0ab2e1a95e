/*
 * Paints a horizontal header in two layers: the base class draws the sections first, those under a
 * band pushed down by the band height, and the captions then fill the strip left free above them.
 * Field names are turned into logical columns through the callback at each use, so moved, resized
 * or hidden columns count at the next paint.
 */
#include "widgets/banded_header.h"

#include <QPainter>
#include <QStyleOptionHeader>

BandedHeader::BandedHeader(std::function<int(const QString&)> column, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), m_column(std::move(column))
{
    setObjectName(QStringLiteral("bandedHeader"));
}

void BandedHeader::setBands(const QList<Band>& bands)
{
    m_bands = bands;
    updateGeometry();
    viewport()->update();
}

QString BandedHeader::bandOf(int logical) const
{
    for (const Band& b : m_bands)
        for (const QString& f : b.fields)
            if (m_column(f) == logical) return b.caption;
    return QString();
}

int BandedHeader::bandHeight() const
{
    return m_bands.isEmpty() ? 0 : fontMetrics().height() + 8;
}

QSize BandedHeader::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    s.setHeight(s.height() + bandHeight());
    return s;
}

QRect BandedHeader::bandRect(const QString& caption) const
{
    QRect r;
    for (const Band& b : m_bands) {
        if (b.caption != caption) continue;
        for (const QString& f : b.fields) {
            const int c = m_column(f);
            // A missing or hidden column must not stretch the caption.
            if (c < 0 || isSectionHidden(c)) continue;
            // Uniting the columns spans from the first to the last: sections at 0 and 100, each
            // 100 wide, give one caption 200 wide.
            r |= QRect(sectionViewportPosition(c), 0, sectionSize(c), bandHeight());
        }
    }
    return r;
}

void BandedHeader::paintSection(QPainter* painter, const QRect& rect, int logical) const
{
    if (bandOf(logical).isEmpty()) {
        QHeaderView::paintSection(painter, rect, logical);
        return;
    }
    QHeaderView::paintSection(painter, rect.adjusted(0, bandHeight(), 0, 0), logical);
}

void BandedHeader::paintEvent(QPaintEvent* e)
{
    QHeaderView::paintEvent(e);
    // Opened only after the base class has painted, so the captions lie on top.
    QPainter p(viewport());
    for (const Band& b : m_bands) {
        const QRect r = bandRect(b.caption);
        if (r.isEmpty()) continue;
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = r;
        opt.section = 0;
        opt.position = QStyleOptionHeader::Middle;
        opt.text = b.caption;
        opt.textAlignment = Qt::AlignCenter;
        opt.state |= QStyle::State_Enabled;
        style()->drawControl(QStyle::CE_Header, &opt, &p, this);
    }
}
