/*
 * Paints a push button by hand, with one corner optionally cut off along a diagonal and a small
 * triangle at the other end of the cut side. The free functions turn a rectangle and a corner into
 * polygons, and paintEvent lays these over one another: parent's background, body, focus line,
 * bevel, triangle, caption. The setters store a value and ask for a repaint with update(), so
 * several changes in a row can share one paint.
 */
#include "widgets/corner_button.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

int conerCutSize(const QRect& rect)
{
    // Whole-number division: a 90 by 30 button gives 10, and a side below 3 pixels gives no cut.
    return qMin(rect.width(), rect.height()) / 3;
}

QPolygon conerOutline(const QRect& rect, TPlaceConer place)
{
    const int c = conerCutSize(rect);
    // QRect's right and bottom are the last pixels inside, so 90 by 30 at the origin ends at (89,
    // 29); cut at the top left, its outline starts (0, 10), (10, 0), (89, 0).
    const int l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    switch (place) {
    case pcTopLeft:
        return QPolygon({{l, t + c}, {l + c, t}, {r, t}, {r, b}, {l, b}});
    case pcTopRight:
        return QPolygon({{l, t}, {r - c, t}, {r, t + c}, {r, b}, {l, b}});
    case pcBottomLeft:
        return QPolygon({{l, t}, {r, t}, {r, b}, {l + c, b}, {l, b - c}});
    case pcBottomRight:
        return QPolygon({{l, t}, {r, t}, {r, b - c}, {r - c, b}, {l, b}});
    case pcNone:
        break;
    }
    return QPolygon({{l, t}, {r, t}, {r, b}, {l, b}});
}

QPolygon conerSymbol(const QRect& rect, TPlaceConer place)
{
    // The cut is measured before the inset, so the legs match the outline's cut: 90 by 30 with
    // pcTopLeft gives (6, 23), (6, 13), (16, 23). The right angle comes first; paintEvent relies
    // on points 1 and 2 being the long side.
    const int c = conerCutSize(rect);
    const int in = 6;
    const int l = rect.left() + in, t = rect.top() + in, r = rect.right() - in,
              b = rect.bottom() - in;
    switch (place) {
    case pcTopLeft: // bottom left
        return QPolygon({{l, b}, {l, b - c}, {l + c, b}});
    case pcTopRight: // bottom right
        return QPolygon({{r, b}, {r, b - c}, {r - c, b}});
    case pcBottomLeft: // top left
        return QPolygon({{l, t}, {l + c, t}, {l, t + c}});
    case pcBottomRight: // top right
        return QPolygon({{r, t}, {r - c, t}, {r, t + c}});
    case pcNone:
        break;
    }
    return QPolygon();
}

TConerBtn::TConerBtn(QWidget* parent)
    : QPushButton(parent), m_color(palette().color(QPalette::Button))
{
}

void TConerBtn::setPlaceConer(TPlaceConer place)
{
    if (place == m_place) return;
    m_place = place;
    update();
}

void TConerBtn::setSymbolState(TSymbolState state)
{
    if (state == m_symbol) return;
    m_symbol = state;
    update();
}

void TConerBtn::setSymbolColorOpen(const QColor& color)
{
    m_open = color;
    update();
}

void TConerBtn::setSymbolColorClose(const QColor& color)
{
    m_close = color;
    update();
}

void TConerBtn::setTransparent(bool transparent)
{
    m_transparent = transparent;
    update();
}

void TConerBtn::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void TConerBtn::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    QRect rect = this->rect();
    // The outline leaves the cut corner uncovered, so the parent's colour goes there first.
    if (parentWidget()) p.fillRect(rect, parentWidget()->palette().color(QPalette::Window));

    QPolygon outline = conerOutline(rect, m_place);
    p.setPen(m_transparent ? pal.color(QPalette::Shadow) : Qt::NoPen);
    p.setBrush(m_transparent ? Qt::NoBrush : QBrush(m_color));
    p.drawPolygon(outline);

    if (hasFocus()) {
        p.setPen(pal.color(QPalette::WindowText));
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(outline);
        // The bevel moves one pixel inward so that it does not paint over the focus line.
        rect.adjust(1, 1, -1, -1);
        outline = conerOutline(rect, m_place);
    }

    // Three-dimensional edge: light above and left, dark below and right; swapped pressed.
    const bool down = isDown();
    const QColor light = pal.color(down ? QPalette::Dark : QPalette::Light);
    const QColor dark = pal.color(down ? QPalette::Light : QPalette::Dark);
    const int n = int(outline.size());
    for (int i = 0; i < n; ++i) {
        const QPoint a = outline.at(i), b = outline.at((i + 1) % n);
        // With pcTopLeft the slanted, top and left edges are light; a slanted edge at the bottom
        // is dark.
        const bool upperLeft =
            (a.y() == b.y() && a.y() == rect.top()) || (a.x() == b.x() && a.x() == rect.left()) ||
            (a.x() != b.x() && a.y() != b.y() && (m_place == pcTopLeft || m_place == pcTopRight));
        p.setPen(upperLeft ? light : dark);
        p.drawLine(a, b);
    }

    if (m_place != pcNone && m_symbol != ssNone) {
        const QPolygon tri = conerSymbol(this->rect(), m_place);
        p.setPen(light);
        p.setBrush(m_symbol == ssOpen ? m_open : m_close);
        p.drawPolygon(tri);
        p.setPen(dark);
        p.drawLine(tri.at(1), tri.at(2));
    }

    // Glyph and caption as the platform's button lays them out.
    QStyleOptionButton opt;
    initStyleOption(&opt);
    if (down) opt.rect.translate(1, 1);
    opt.palette.setColor(QPalette::ButtonText,
                         isEnabled() ? pal.color(QPalette::ButtonText) : pal.color(QPalette::Dark));
    style()->drawControl(QStyle::CE_PushButtonLabel, &opt, &p, this);

    if (hasFocus()) {
        QPen dotted(pal.color(QPalette::WindowText), 1, Qt::DotLine);
        p.setPen(dotted);
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(conerOutline(this->rect().adjusted(4, 4, -4, -4), m_place));
    }
}
