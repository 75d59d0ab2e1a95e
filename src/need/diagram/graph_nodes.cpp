/*
 * Draws the concrete node shapes and gives each the geometry that differs from the plain node:
 * text area, hit region and the points where links meet the outline. A typical DrawBody paints the
 * shadow, calls ApplyFill, draws the shape on top and ends with DrawDecorations; that order
 * matters, because each step covers the one before. ApplyFill may leave the painter without a
 * brush after painting a picture, and several shapes test for this. Shapes of fixed or text-driven
 * size call ForceSize while painting, which can reroute their links. Polygonal nodes keep their
 * vertices in fVertices, refreshed by BoundsChanged and read by the other steps.
 */
#include "need/diagram/graph_nodes.h"

#include "need/diagram/diagram.h"
#include "need/diagram/diagram_fonts.h"
#include "need/diagram/graph_class_macros.h"
#include "need/diagram/graph_paint.h"

#include <QFontMetrics>
#include <QTextOption>
#include <cmath>

namespace diagram
{

using geom::roundHalfAway;

RZ_DEFINE_GRAPH_CLASS(TRectangularNode, TGraphNode, false)
RZ_DEFINE_GRAPH_CLASS(TActivityNode, TRectangularNode, false)
RZ_DEFINE_GRAPH_CLASS(TTextNode, TRectangularNode, false)
RZ_DEFINE_GRAPH_CLASS(TRoundRectangularNode, TGraphNode, false)
RZ_DEFINE_GRAPH_CLASS(TEllipticNode, TGraphNode, false)
RZ_DEFINE_GRAPH_CLASS(TPointNode, TEllipticNode, false)
RZ_DEFINE_GRAPH_CLASS(TStartPointNode, TPointNode, false)
RZ_DEFINE_GRAPH_CLASS(TEndPointNode, TPointNode, false)
RZ_DEFINE_GRAPH_CLASS(TLinkPointNode, TPointNode, false)
RZ_DEFINE_GRAPH_CLASS(TInOutNode, TGraphNode, false)
RZ_DEFINE_GRAPH_CLASS(TClassNode, TGraphNode, false)
RZ_DEFINE_GRAPH_CLASS(TPipeNode, TGraphNode, false)
RZ_DEFINE_GRAPH_CLASS(TCylinderNode, TGraphNode, false)
RZ_DEFINE_GRAPH_CLASS(TCubeNode, TGraphNode, false)
RZ_DEFINE_GRAPH_CLASS(TGroupNode, TGraphNode, false)
RZ_DEFINE_GRAPH_CLASS(TActorNode, TGraphNode, false)
RZ_DEFINE_GRAPH_CLASS(TNoteNode, TGraphNode, false)
RZ_DEFINE_GRAPH_CLASS(TDocumentNode, TGraphNode, false)
RZ_DEFINE_BASE_GRAPH_CLASS(TPolygonalNode, TGraphNode, false)
RZ_DEFINE_GRAPH_CLASS(TTriangularNode, TPolygonalNode, false)
RZ_DEFINE_GRAPH_CLASS(TRhomboidalNode, TPolygonalNode, false)
RZ_DEFINE_GRAPH_CLASS(TPentagonalNode, TPolygonalNode, false)
RZ_DEFINE_GRAPH_CLASS(TParallelogramNode, TPolygonalNode, false)
RZ_DEFINE_GRAPH_CLASS(TProcessNode, TPolygonalNode, false)
RZ_DEFINE_GRAPH_CLASS(TArrowTopNode, TPolygonalNode, false)
RZ_DEFINE_GRAPH_CLASS(TArrowBottomNode, TPolygonalNode, false)
RZ_DEFINE_GRAPH_CLASS(TArrowLeftNode, TPolygonalNode, false)
RZ_DEFINE_GRAPH_CLASS(TArrowRightNode, TPolygonalNode, false)

namespace
{

// ApplyFill leaves no brush when the shape is hollow or a picture was painted. The fallback, the
// node's own brush, then still gives a colour from which the darker faces can be made.
QColor brushColor(const QPainter& p, const QBrush& fallback)
{
    return p.brush().style() == Qt::NoBrush ? fallback.color() : p.brush().color();
}

// Blends each channel from a at t = 0 to b at t = 1: 255 towards 55 at 0.25 gives 205. Alpha is
// not carried over, so the result is opaque.
QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor(roundHalfAway(a.red() + (b.red() - a.red()) * t),
                  roundHalfAway(a.green() + (b.green() - a.green()) * t),
                  roundHalfAway(a.blue() + (b.blue() - a.blue()) * t));
}

void drawCaptionUnder(QPainter& p, const TGraphObject& o, int centreX, int top)
{
    if (o.Text().isEmpty()) return;
    p.save();
    p.setFont(o.Font());
    p.setPen(o.FontColor());
    const int h = QFontMetrics(o.Font()).height();
    QTextOption opt(Qt::AlignHCenter | Qt::AlignTop);
    opt.setWrapMode(QTextOption::NoWrap);
    opt.setTextDirection(o.Owner()->layoutDirection());
    // The box is 1000 wide around centreX, so a caption may be wider than its node and still stand
    // centred. Its height is one line, in keeping with NoWrap.
    p.drawText(QRectF(centreX - 500, top, 1000, h), o.Text(), opt);
    p.restore();
}

QPainterPath pathOf(const QPolygon& v)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(v));
    path.closeSubpath();
    return path;
}

} // namespace

// Rectangles.

void TRectangularNode::DrawBody(QPainter& p)
{
    const GraphRect b = BoundsRect();
    if (HasShadow()) paint::shadow(p, [&] { paint::rectangle(p, b); });
    ApplyFill(p, FillRule::Reapply);
    paint::rectangle(p, b);
    // One pixel is left on each side so that the gradient does not cover the outline. It does
    // cover the fill drawn by ApplyFill, which stays visible when DrawGragiant is off.
    const GraphRect in = b.inflated(-1, -1);
    const int bands = std::min(b.height(), 60);
    if (DrawGragiant && bands > 0 && !in.isEmpty()) {
        for (int i = 0; i < bands; ++i) {
            // Each band ends where the next begins, as both edges come from the same integer
            // division, so rounding leaves no gaps. With 98 rows and 60 bands the first covers row
            // 0, the second rows 1 and 2, and the last ends at 98.
            const int y0 = in.Top + in.height() * i / bands,
                      y1 = in.Top + in.height() * (i + 1) / bands;
            // Dividing by bands - 1 makes the last band exactly Color2; a single band would divide
            // by zero and takes Color1.
            const double t = bands > 1 ? double(i) / (bands - 1) : 0;
            p.fillRect(QRect(in.Left, y0, in.width(), y1 - y0), mix(Color1, Color2, t));
        }
    }
    DrawDecorations(p);
}

void TRectangularNode::DrawOutline(QPainter& p, const GraphRect& r) const
{
    paint::rectangle(p, r);
}

void TTextNode::DrawBody(QPainter& p)
{
    // The node takes its size from its text, which wraps at 1000 pixels. The 2 added to each side
    // length leaves the one-pixel inset used when drawing.
    const QRect m =
        QFontMetrics(Font()).boundingRect(QRect(0, 0, 1000, 1000), Qt::TextWordWrap, Text());
    ForceSize(m.width() + 2, m.height() + 2);
    p.setBrush(Qt::NoBrush);
    p.setFont(Font());
    p.setPen(FontColor());
    QTextOption opt(Qt::AlignLeft | Qt::AlignTop);
    opt.setWrapMode(QTextOption::WordWrap);
    opt.setTextDirection(fOwner->layoutDirection());
    p.drawText(QRectF(fLeft + 1, fTop + 1, m.width(), m.height()), Text(), opt);
}

void TRoundRectangularNode::DrawBody(QPainter& p)
{
    const GraphRect b = BoundsRect();
    const int r = geom::roundedCorner(b.width(), b.height());
    if (HasShadow()) paint::shadow(p, [&] { paint::roundRect(p, b, r, r); });
    ApplyFill(p, FillRule::Reapply);
    paint::roundRect(p, b, r, r);
    DrawDecorations(p);
}

void TRoundRectangularNode::DrawOutline(QPainter& p, const GraphRect& rect) const
{
    // Takes the corner from the given rectangle, not from the node, so the outline keeps the
    // proportions that DrawBody would use at that size.
    const int r = geom::roundedCorner(rect.width(), rect.height());
    paint::roundRect(p, rect, r, r);
}

// Ellipses and points.

GraphRect TEllipticNode::TextArea() const
{
    const int w = fWidth, h = fHeight;
    // Keeps the text a sixth away from each side, where the ellipse curves in: 120 by 60 gives 21,
    // 10, 100, 50. fMargin plays no part here.
    return {w / 6 + 1, h / 6, w - w / 6, h - h / 6};
}

QPainterPath TEllipticNode::CreateRegion() const
{
    return geom::ellipseRegion(BoundsRect());
}

QPoint TEllipticNode::OutlinePoint(int side, double angle) const
{
    return geom::ellipseOutlinePoint(BoundsRect(), Center(), side, angle);
}

void TEllipticNode::DrawBody(QPainter& p)
{
    const GraphRect b = BoundsRect();
    if (HasShadow()) paint::shadow(p, [&] { paint::ellipse(p, b); });
    ApplyFill(p, FillRule::Keep);
    paint::ellipse(p, b);
    DrawDecorations(p);
}

void TEllipticNode::DrawOutline(QPainter& p, const GraphRect& r) const
{
    paint::ellipse(p, r);
}

// Paints a ring with a black dot and its caption. Derived points call it first and add their own
// drawing, then the decorations, which are left out here.
void TPointNode::DrawPoint(QPainter& p)
{
    if (HasShadow()) SetHasShadow(false);
    // Must come before BoundsRect and Center, which would otherwise still describe the old size.
    ForceSize(20, 20);
    ApplyFill(p, FillRule::Keep);
    paint::ellipse(p, BoundsRect());
    const QPoint c = Center();
    p.save();
    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    paint::ellipse(p, GraphRect(c.x() - 5, c.y() - 5, c.x() + 5, c.y() + 5));
    p.restore();
    // 23 is the fixed height of 20 plus a gap of 3.
    drawCaptionUnder(p, *this, c.x(), fTop + 23);
}

void TPointNode::DrawBody(QPainter& p)
{
    DrawPoint(p);
    DrawDecorations(p);
}

TStartPointNode::TStartPointNode(TDiagram* owner) : TPointNode(owner)
{
    SetText(QStringLiteral("Start"));
}

void TStartPointNode::DrawBody(QPainter& p)
{
    DrawPoint(p);
    p.save();
    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    // Covers the ring and dot from DrawPoint with a solid disc of the same size; the caption lies
    // below the circle and stays visible.
    paint::ellipse(p, BoundsRect());
    p.restore();
    DrawDecorations(p);
}

TEndPointNode::TEndPointNode(TDiagram* owner) : TPointNode(owner)
{
    SetText(QStringLiteral("End"));
}

// A marker counts as the body, so this node returns no marker number and callers cannot take a hit
// for a resize handle. The markers still widen the small area that can be hit.
int TLinkPointNode::HitTest(int x, int y) const
{
    if (!IsShowing()) return htNothing;
    if (Selected())
        for (int n = 1; n <= 8; ++n)
            if (MarkerRect(n).contains(x, y)) return htNodeBody;
    return ContainsPoint(x, y) ? htNodeBody : htNothing;
}

void TLinkPointNode::DrawBody(QPainter& p)
{
    // Smaller than the 20 by 20 of DrawPoint, which is not called here, so this point gets neither
    // dot nor caption.
    ForceSize(10, 10);
    p.setBrush(Qt::NoBrush);
    paint::ellipse(p, BoundsRect());
    DrawDecorations(p);
}

// In and out, a yellow tag with a round end.

GraphRect TInOutNode::TextArea() const
{
    const int w = fWidth, h = fHeight;
    return {w / 6 + 1, h / 6, w - w / 6, h - h / 6};
}

QPainterPath TInOutNode::CreateRegion() const
{
    // Hits and link ends follow the ellipse inside the bounds, not the drawn tag.
    return geom::ellipseRegion(BoundsRect());
}

QPoint TInOutNode::OutlinePoint(int side, double angle) const
{
    return geom::ellipseOutlinePoint(BoundsRect(), Center(), side, angle);
}

void TInOutNode::DrawOutline(QPainter& p, const GraphRect& r) const
{
    // Just the corner of r is used; the size is fixed at 65 by 20 to match ForceSize in DrawBody.
    const GraphRect b = GraphRect::fromSize(r.Left, r.Top, 65, 20);
    // The straight edges end at 52 and the arc's box runs from 39 to 65. Its middle is also 52, so
    // the lines meet the ends of the half circle.
    const int x80 = b.Left + 65 * 80 / 100, x60 = b.Left + 65 * 60 / 100;
    p.drawLine(b.Left, b.Top, x80, b.Top);
    p.drawLine(b.Left, b.Top, b.Left, b.Bottom - 1);
    p.drawLine(b.Left, b.Bottom - 1, x80, b.Bottom - 1);
    // Qt counts angles in sixteenths of a degree, anticlockwise when positive: this starts at the
    // top and runs clockwise to the bottom.
    p.drawArc(paint::outlineRect(GraphRect(x60, b.Top, b.Right, b.Bottom)), 90 * 16, -180 * 16);
}

void TInOutNode::DrawBody(QPainter& p)
{
    ForceSize(65, 20);
    const GraphRect b = BoundsRect();
    const int x80 = b.Left + b.width() * 80 / 100, x60 = b.Left + b.width() * 60 / 100;
    // Rectangle and ellipse overlap between 60 and 80 percent of the width. They are filled
    // without a pen, so no seam shows, and the outline follows as a separate step.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::yellow);
    p.drawRect(QRect(b.Left, b.Top, x80 - b.Left, b.height()));
    p.drawEllipse(paint::outlineRect(GraphRect(x60, b.Top, b.Right, b.Bottom)));
    p.restore();
    DrawOutline(p, b);
    DrawDecorations(p);
}

// Class box with its title and field rows.

QPainterPath TClassNode::CreateRegion() const
{
    return geom::rectRegion(BoundsRect());
}

QPoint TClassNode::OutlinePoint(int side, double angle) const
{
    return geom::rectOutlinePoint(BoundsRect(), Center(), side, angle);
}

// Draws the title, a line under it and one row per field, while needed collects the widest text
// met. The box can then widen itself, but its height stays as set.
void TClassNode::DrawBody(QPainter& p)
{
    ApplyFill(p, FillRule::Keep);
    paint::rectangle(p, BoundsRect());
    p.save();
    // pointSize is -1 for a font set in pixels, hence the lower limit.
    QFont f = diagramFont(QStringLiteral("Tahoma"), std::max(Font().pointSize(), 1));
    QFontMetrics fm(f);
    int needed = fWidth;
    p.setFont(f);
    p.setPen(FontColor());
    const int tw = fm.horizontalAdvance(Title);
    needed = std::max(needed, tw + 4);
    p.drawText(QRect(fLeft + 1, fTop + 2, tw + 2, fm.height()), Qt::AlignLeft | Qt::AlignTop,
               Title);
    const int lineY = fTop + 2 + fm.height() + 1;
    p.setPen(Pen());
    p.drawLine(fLeft, lineY, fLeft + fWidth - 1, lineY);
    int y = lineY + 3;
    // The type icons stand where a symbol font 3 points larger would put its glyph.
    const int iconSize = std::clamp(
        QFontMetrics(diagramFont(QStringLiteral("Tahoma"), f.pointSize() + 3)).ascent() / 2, 8, 12);
    for (const TGraphField& field : Fields) {
        QFont rowFont = f;
        rowFont.setBold(field.Key);
        const QFontMetrics rm(rowFont);
        // A row that would cross the bottom edge is left out, yet y still moves on, so the rows
        // after it are placed as if it were there. Skipped rows do not count towards the width.
        if (y + rm.height() > fTop + fHeight) {
            y += rm.height() + 3;
            continue;
        }
        p.drawPixmap(fLeft + 15, y + (rm.height() - iconSize) / 2,
                     fieldTypeIcon(field.Type, iconSize));
        p.setFont(rowFont);
        p.setPen(FontColor());
        if (field.Key) p.drawText(QPoint(fLeft + 5, y + rm.ascent()), QStringLiteral("#"));
        p.drawText(QPoint(fLeft + 30, y + rm.ascent()), field.Name);
        // The name starts at 30 and 2 more are kept free at the right, hence 32.
        needed = std::max(needed, rm.horizontalAdvance(field.Name) + 32);
        y += rm.height() + 3;
    }
    p.restore();
    // The widest text is known just now, after the frame was painted, so the new width shows from
    // the next paint on. The box grows here but does not shrink when the texts get shorter.
    if (needed > fWidth) ForceSize(needed, fHeight);
}

void TClassNode::DrawOutline(QPainter& p, const GraphRect& r) const
{
    paint::rectangle(p, r);
}

// Pipe: only its picture and caption.

void TPipeNode::DrawBody(QPainter& p)
{
    // The caption starts near the top and moves below the picture when there is one. The picture
    // is drawn at its own size, so the caption is centred on the picture and not on the node.
    int below = fTop + 2;
    int centre = fLeft + fWidth / 2;
    if (!fBackground.isNull()) {
        p.drawPixmap(fLeft + 2, fTop + 2, fBackground);
        below += fBackground.height();
        centre = fLeft + 2 + fBackground.width() / 2;
    }
    drawCaptionUnder(p, *this, centre, below + 2);
}

void TPipeNode::DrawOutline(QPainter& p, const GraphRect& r) const
{
    paint::rectangle(p, r);
}

// Cylinder.

QPainterPath TCylinderNode::CreateRegion() const
{
    const GraphRect b = BoundsRect();
    // Half the height of the end caps: a node 100 high gives 7, so each cap is 14 high. DrawBody
    // and DrawOutline use the same figure and must change together with this one.
    const int a = roundHalfAway(0.07 * b.height());
    // The straight body runs between the middles of the caps, and the two ellipses add the rounded
    // ends.
    QPainterPath path = geom::rectRegion(GraphRect(b.Left, b.Top + a, b.Right, b.Bottom - a));
    path =
        path.united(geom::ellipseRegion(GraphRect(b.Left, b.Top, b.Right - 1, b.Top + 2 * a - 1)));
    path = path.united(
        geom::ellipseRegion(GraphRect(b.Left, b.Bottom - 2 * a, b.Right - 1, b.Bottom - 1)));
    return path;
}

void TCylinderNode::DrawBody(QPainter& p)
{
    const GraphRect b = BoundsRect();
    const int a = roundHalfAway(0.07 * b.height());
    ApplyFill(p, FillRule::Reapply);
    const QColor fill = brushColor(p, Brush());
    // The sides and the lower arc are drawn as open lines, which fill nothing, so the region is
    // filled first. After a picture there is no brush, and the step is skipped to leave the
    // picture visible.
    if (p.brush().style() != Qt::NoBrush) p.fillPath(fRegion, p.brush());
    // With a picture, the outline, the shadow, the cap and the label are all left out.
    if (fBackground.isNull()) {
        if (HasShadow()) {
            p.save();
            p.setPen(QPen(Qt::black, 3));
            p.drawLine(b.Right + 2, b.Top + a + 2, b.Right + 2, b.Bottom - a + 2);
            // Just the right side and the lower half of the bottom cap cast a shadow; the arc runs
            // from the left end through the bottom to the right.
            p.drawArc(QRect(b.Left + 2, b.Bottom - 2 * a + 2, b.width() - 1, 2 * a - 1), 180 * 16,
                      180 * 16);
            p.restore();
        }
        DrawOutline(p, b);
        p.save();
        p.setBrush(geom::darken(fill, 15));
        // Fills the cap that DrawOutline has just drawn hollow, so it must come after it.
        paint::ellipse(p, GraphRect(b.Left, b.Top, b.Right, b.Top + 2 * a));
        p.setPen(FontColor());
        p.setFont(Font());
        p.drawText(QPoint(b.Left + 4, b.Top + 10 + QFontMetrics(Font()).ascent()),
                   QStringLiteral("OK"));
        p.restore();
    }
    DrawDecorations(p);
}

void TCylinderNode::DrawOutline(QPainter& p, const GraphRect& b) const
{
    const int a = roundHalfAway(0.07 * b.height());
    p.drawLine(b.Left, b.Top + a, b.Left, b.Bottom - a);
    p.drawLine(b.Right - 1, b.Top + a, b.Right - 1, b.Bottom - a);
    p.drawArc(paint::outlineRect(GraphRect(b.Left, b.Bottom - 2 * a, b.Right, b.Bottom)), 180 * 16,
              180 * 16);
    p.save();
    p.setBrush(Qt::NoBrush);
    paint::ellipse(p, GraphRect(b.Left, b.Top, b.Right, b.Top + 2 * a));
    p.restore();
}

// Cube: a front face with its top and right faces.

namespace
{

// The three visible faces, built in one place so that the region, the body and the outline agree.
struct CubeFaces {
    QPolygon front, top, side;
};

CubeFaces cubeFaces(const GraphRect& b)
{
    // d is the depth seen at the top, fw the width of the front face. For 200 by 100 at the origin
    // they are 15 and 170: the front spans 0, 15 to 170, 99, and the right edge of the side face
    // runs from 0 to 84.
    const int d = roundHalfAway(0.15 * b.height()), fw = roundHalfAway(0.85 * b.width());
    const int L = b.Left, T = b.Top, R = b.Right - 1, B = b.Bottom - 1;
    return {QPolygon({{L, T + d}, {L + fw, T + d}, {L + fw, B}, {L, B}}),
            QPolygon({{L, T + d}, {L + b.width() - fw, T}, {R, T}, {L + fw, T + d}}),
            QPolygon({{L + fw, T + d}, {R, T}, {R, B - d}, {L + fw, B}})};
}

} // namespace

GraphRect TCubeNode::TextArea() const
{
    const int d = roundHalfAway(0.15 * fHeight), fw = roundHalfAway(0.85 * fWidth);
    // Text stays on the front face: 200 by 100 with a margin of 2 gives 2, 17, 168, 98.
    return {fMargin, fMargin + d, fw - fMargin, fHeight - fMargin};
}

QPainterPath TCubeNode::CreateRegion() const
{
    const CubeFaces f = cubeFaces(BoundsRect());
    QPainterPath path = geom::polygonRegion(f.front);
    path = path.united(geom::polygonRegion(f.top));
    return path.united(geom::polygonRegion(f.side));
}

void TCubeNode::DrawBody(QPainter& p)
{
    const CubeFaces f = cubeFaces(BoundsRect());
    if (HasShadow())
        paint::shadow(p, [&] {
            p.drawPolygon(f.front);
            p.drawPolygon(f.side);
        });
    ApplyFill(p, FillRule::Keep);
    // Read after ApplyFill, so the top and side faces become darker shades of the progress colour
    // when that is in use.
    const QColor fill = brushColor(p, Brush());
    p.drawPolygon(f.front);
    p.save();
    p.setBrush(geom::darken(fill, 15));
    p.drawPolygon(f.top);
    p.drawPolygon(f.side);
    p.restore();
    DrawDecorations(p);
}

void TCubeNode::DrawOutline(QPainter& p, const GraphRect& r) const
{
    const CubeFaces f = cubeFaces(r);
    p.drawPolygon(f.front);
    p.drawPolygon(f.top);
    p.drawPolygon(f.side);
}

// Group: a dashed frame under everything else.

void TGroupNode::DrawBody(QPainter& p)
{
    // Changes just the style of the current pen, so its colour and width stay. With no brush and
    // no ApplyFill, whatever lies beneath the frame remains visible.
    QPen pen = p.pen();
    pen.setStyle(Qt::DashLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    paint::roundRect(p, BoundsRect(), 15, 15);
}

// Ignores the measured text rectangle and writes one line from the top left corner, at least 1000
// wide, so a long title may run past the frame. The painter must already hold the node's font and
// pen; Font() serves here for the height alone.
void TGroupNode::DrawText(QPainter& p) const
{
    QTextOption opt(Qt::AlignLeft | Qt::AlignTop | Qt::AlignAbsolute);
    opt.setWrapMode(QTextOption::NoWrap);
    opt.setTextDirection(fOwner->layoutDirection());
    p.drawText(QRectF(fLeft + 2, fTop + 1, std::max(fWidth, 1000), QFontMetrics(Font()).height()),
               Text(), opt);
}

void TGroupNode::DrawOutline(QPainter& p, const GraphRect& r) const
{
    QPen pen = p.pen();
    pen.setStyle(Qt::DashLine);
    p.setPen(pen);
    paint::rectangle(p, r);
}

// Actor: a stick figure of fixed size.

QPainterPath TActorNode::CreateRegion() const
{
    const GraphRect b = BoundsRect();
    // One pixel more at the right and bottom, because the feet are drawn down to T + 50 while
    // bounds 50 high end at T + 49.
    return geom::rectRegion(GraphRect(b.Left, b.Top, b.Right + 1, b.Bottom + 1));
}

void TActorNode::DrawBody(QPainter& p)
{
    // The offsets below are fixed numbers that fit 30 by 50, so a change of size means changing
    // them too.
    ForceSize(30, 50);
    p.setBrush(Qt::NoBrush);
    const int L = fLeft, T = fTop;
    p.drawEllipse(QRect(L + 5, T, 19, 19));
    p.drawLine(L + 15, T + 20, L + 15, T + 40);
    p.drawLine(L + 15, T + 25, L + 25, T + 35);
    p.drawLine(L + 15, T + 25, L + 5, T + 35);
    p.drawLine(L + 15, T + 40, L + 25, T + 50);
    p.drawLine(L + 15, T + 40, L + 5, T + 50);
    // Starts one pixel below the feet.
    drawCaptionUnder(p, *this, L + 15, T + 51);
}

void TActorNode::DrawOutline(QPainter& p, const GraphRect& r) const
{
    paint::rectangle(p, r);
}

// Note: a sheet with its top-right corner folded.

namespace
{

QPolygon noteOutline(const GraphRect& b)
{
    // The pen paints the pixel it is given, so the outline stops at the last column and row inside
    // the bounds. The region in CreateRegion runs to the full edges instead.
    const int R = b.Right - 1, B = b.Bottom - 1;
    return QPolygon({{b.Left, b.Top}, {R - 20, b.Top}, {R, b.Top + 20}, {R, B}, {b.Left, B}});
}

} // namespace

QPainterPath TNoteNode::CreateRegion() const
{
    const GraphRect b = BoundsRect();
    return geom::polygonRegion(QPolygon({{b.Left, b.Top},
                                         {b.Right - 20, b.Top},
                                         {b.Right, b.Top + 20},
                                         {b.Right, b.Bottom},
                                         {b.Left, b.Bottom}}));
}

void TNoteNode::DrawBody(QPainter& p)
{
    const GraphRect b = BoundsRect();
    // Starts 23 below the top, the fold's 20 plus the offset of 3, so no black shows in the cut
    // corner.
    if (HasShadow())
        p.fillRect(GraphRect(b.Left + 3, b.Top + 23, b.Right + 3, b.Bottom + 3).toQRect(),
                   Qt::black);
    // The fold needs 20 pixels. At a width of 21 the top edge shrinks to a single point at b.Left;
    // at 20 it would end one pixel to the left of the sheet.
    if (fWidth > 20 && fHeight > 20) {
        ApplyFill(p, FillRule::Reapply);
        const QColor fill = brushColor(p, Brush());
        p.drawPolygon(noteOutline(b));
        const int R = b.Right - 1;
        p.save();
        p.setBrush(geom::darken(fill, 15));
        // The folded corner, in a darker shade of the fill read above.
        p.drawPolygon(QPolygon({{R - 20, b.Top}, {R - 20, b.Top + 20}, {R, b.Top + 20}}));
        p.restore();
    }
    DrawDecorations(p);
}

void TNoteNode::DrawOutline(QPainter& p, const GraphRect& r) const
{
    p.drawPolygon(noteOutline(r));
}

// Document: a sheet whose bottom edge is a wave.

namespace
{

// Goes from the lower left up, across and down, then back along the bottom in two half ellipses.
// The right one arches up and the left one dips down. For a height of 100, a is 7: the sides end
// at row 92 and the wave swings between 85 and 99.
QPainterPath documentOutline(const GraphRect& b)
{
    const int a = roundHalfAway(0.07 * b.height());
    const int R = b.Right - 1, B = b.Bottom - 1, mid = (b.Left + b.Right) / 2;
    QPainterPath path;
    path.moveTo(b.Left, B - a);
    path.lineTo(b.Left, b.Top);
    path.lineTo(R, b.Top);
    path.lineTo(R, B - a);
    // A positive sweep goes anticlockwise over the top, the negative one below clockwise through
    // the bottom. Each arc starts where the path has arrived, so no joining line appears.
    path.arcTo(QRectF(mid, B - 2 * a, R - mid, 2 * a), 0, 180);
    path.arcTo(QRectF(b.Left, B - 2 * a, mid - b.Left, 2 * a), 0, -180);
    return path;
}

} // namespace

QPainterPath TDocumentNode::CreateRegion() const
{
    const GraphRect b = BoundsRect();
    const int a = roundHalfAway(0.07 * b.height());
    const int mid = (b.Left + b.Right) / 2;
    QPainterPath path = geom::rectRegion(GraphRect(b.Left, b.Top, b.Right, b.Bottom - a));
    QPainterPath left, right;
    left.addEllipse(QRectF(b.Left, b.Bottom - 2 * a, mid - b.Left, 2 * a));
    right.addEllipse(QRectF(mid, b.Bottom - 2 * a, b.Right - mid, 2 * a));
    // Follows the wave of the outline: the left ellipse adds its lower half below the body, the
    // right one cuts its upper half out of it.
    return path.united(left).subtracted(right);
}

void TDocumentNode::DrawBody(QPainter& p)
{
    const GraphRect b = BoundsRect();
    // The shadow is a thick outline moved by 2 in each direction, drawn first so that the fill
    // hides its inner part.
    if (HasShadow()) {
        p.save();
        p.setPen(QPen(Qt::black, 3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(documentOutline(b.translated(2, 2)));
        p.restore();
    }
    ApplyFill(p, FillRule::Keep);
    // The fill comes from the region and the wave is then stroked without a brush. With no brush
    // the fill is skipped, which keeps a picture visible.
    if (p.brush().style() != Qt::NoBrush) p.fillPath(fRegion, p.brush());
    p.save();
    p.setBrush(Qt::NoBrush);
    p.drawPath(documentOutline(b));
    p.restore();
    DrawDecorations(p);
}

void TDocumentNode::DrawOutline(QPainter& p, const GraphRect& r) const
{
    p.drawPath(documentOutline(r));
}

// Polygons.

void TPolygonalNode::DefineVertices(const GraphRect& r, QPolygon& vertices) const
{
    vertices = geom::polygonVertices(Shape(), r);
}

void TPolygonalNode::BoundsChanged(int dx, int dy, int dw, int dh)
{
    // The vertices must be current before the base method runs, since it builds the region from
    // them and reroutes links that ask for points on them. A pure move shifts them and saves
    // working out the shape again.
    if (dw != 0 || dh != 0 || fVertices.isEmpty())
        DefineVertices(BoundsRect(), fVertices);
    else
        fVertices.translate(dx, dy);
    TGraphNode::BoundsChanged(dx, dy, dw, dh);
}

GraphRect TPolygonalNode::TextArea() const
{
    QPolygon v = fVertices;
    // The text area may be asked for before the vertices exist; a local copy is then built, as
    // this method is const.
    if (v.isEmpty()) DefineVertices(BoundsRect(), v);
    const GraphRect r = geom::polygonTextArea(Shape(), BoundsRect(), v);
    // For some shapes the result is also cut to the plain area inside the margins; the others use
    // it as it is.
    return geom::polygonTextAreaClipped(Shape()) ? r.intersected(TGraphNode::TextArea()) : r;
}

QPoint TPolygonalNode::Center() const
{
    // Before the vertices exist, the middle of the bounds stands in for the polygon's own centre.
    return fVertices.isEmpty() ? TGraphNode::Center() : geom::polygonCenter(fVertices);
}

QPainterPath TPolygonalNode::CreateRegion() const
{
    QPolygon v = fVertices;
    if (v.isEmpty()) DefineVertices(BoundsRect(), v);
    return geom::polygonRegion(v);
}

QPoint TPolygonalNode::OutlinePoint(int side, double angle) const
{
    // The shape picks one of two rules for the point. Both read fVertices without a fallback, so
    // BoundsChanged must have run first.
    return geom::usesPolygonRuleB(Shape()) ? geom::polygonOutlinePointB(fVertices, side, angle)
                                           : geom::polygonOutlinePointA(fVertices, side, angle);
}

void TPolygonalNode::DrawBody(QPainter& p)
{
    if (HasShadow()) paint::shadow(p, [&] { p.drawPolygon(fVertices); });
    ApplyFill(p, FillRule::Reapply);
    p.drawPolygon(fVertices);
    // The process shape narrows at the right, so its documents mark moves in by a fifth of the
    // width, 20 for a node 100 wide.
    DrawDecorations(p, true, Shape() == geom::PolygonShape::Process ? fWidth / 5 : 0);
}

void TPolygonalNode::DrawOutline(QPainter& p, const GraphRect& r) const
{
    // Works on vertices of its own, so drawing an outline for another rectangle leaves the node's
    // polygon alone.
    QPolygon v;
    DefineVertices(r, v);
    p.drawPolygon(v);
}

QPoint TParallelogramNode::OutlinePoint(int side, double angle) const
{
    // The side is first corrected for the slant, using the bounds and the angle, and rule A then
    // finds the point on that side.
    return geom::polygonOutlinePointA(fVertices, geom::parallelogramSide(BoundsRect(), side, angle),
                                      angle);
}

// A chevron with a gradient of its own, unless the diagram shows progress colours.
void TProcessNode::DrawBody(QPainter& p)
{
    // Both settings need the plain polygon: it takes the progress colour through ApplyFill and
    // draws the progress bar, which the path below does not.
    if (fOwner->UseAlternateBrush() || fOwner->ShowProgress()) {
        TPolygonalNode::DrawBody(p);
        return;
    }
    DrawPicture(p);
    if (HasShadow()) paint::shadow(p, [&] { p.drawPolygon(fVertices); });
    p.setBrush(Brush());
    p.drawPolygon(fVertices);
    const GraphRect b = BoundsRect();
    const int w = b.width(), h = b.height(), cy = (b.Top + b.Bottom) / 2, notch = w / 6;
    if (DrawGragiant && h > 1) {
        p.save();
        // The ends of the rows are rounded and the pen is two wide, so the clip trims whatever
        // would stick out past the slanted edges.
        p.setClipPath(pathOf(fVertices), Qt::IntersectClip);
        for (int row = 1; row < h; ++row) {
            const int y = b.Top + row;
            const double half = h / 2.0;
            // The inset is largest in the middle row and falls to nothing towards the top and
            // bottom. For 120 by 40 the notch is 20: the middle row runs from Left + 20 to Right,
            // and a row 10 away from Left + 10 to Right - 10.
            const double inset = notch * (1 - std::abs(y - cy) / half);
            const int x0 = b.Left + roundHalfAway(inset),
                      x1 = b.Right - notch + roundHalfAway(inset);
            // A pen of two makes neighbouring rows overlap, so no background shows between them.
            p.setPen(QPen(mix(Color1, Color2, double(row) / h), 2));
            p.drawLine(x0, y, x1, y);
        }
        p.restore();
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(Pen());
    // The gradient has covered the inner part of the outline, so it is drawn again, this time
    // without a fill.
    p.drawPolygon(fVertices);
    // Called one by one instead of through DrawDecorations, because the documents mark sits 3 from
    // the edges here and not 10. The bar can be left out, as this point is reached just when
    // ShowProgress is off.
    DrawBulletRow(p);
    DrawTextID(p);
    if (HasDocuments()) {
        const int shift = w / 5;
        DrawDocumentsMark(p, b.Right - 3 - shift, b.Bottom - 3);
    }
}

} // namespace diagram
