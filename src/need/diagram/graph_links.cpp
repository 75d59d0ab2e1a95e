/*
 * Gives the bent, multi-point, orthogonal and pipe links their own routes and painting on top of
 * the straight link. Each Reroute here waits for RouteReady, stores the end points and angles, and
 * calls CreateTextRegion last because the label depends on them. The elbow links keep only their
 * ends and rebuild the path in PaintedLine, while the multi-point and orthogonal links store their
 * points. The inherited bounds and point tests follow PaintedLine, so painting and clicking agree
 * only while both use the same path.
 */
#include "need/diagram/graph_links.h"

#include "need/diagram/diagram.h"
#include "need/diagram/graph_class_macros.h"
#include "need/diagram/graph_nodes.h"
#include "need/diagram/graph_paint.h"

#include <QFontMetrics>
#include <QPainterPath>
#include <QTextOption>
#include <cmath>

namespace diagram
{

using geom::Pi;

RZ_DEFINE_GRAPH_CLASS(TChartLink, TGraphLink, true)
RZ_DEFINE_GRAPH_CLASS(TgraphAngledLink, TGraphLink, true)
RZ_DEFINE_GRAPH_CLASS(TGraphClassLink, TgraphAngledLink, true)
RZ_DEFINE_GRAPH_CLASS(TgraphMultiLink, TGraphLink, true)
RZ_DEFINE_GRAPH_CLASS(TgraphNewLink, TGraphLink, true)
RZ_DEFINE_GRAPH_CLASS(TPipelink, TGraphLink, true)

// Chart link.

void TChartLink::Reroute()
{
    if (!RouteReady()) return;
    const geom::Route r = geom::chartElbowRoute(fFromNode->BoundsRect(), fToNode->BoundsRect());
    fStartPt = r.start;
    fEndPt = r.end;
    fEndAngle = r.endAngle;
    // The route may come without a start angle; the previous one is then kept.
    if (r.startAngle) fStartAngle = *r.startAngle;
    CreateTextRegion();
}

QPolygon TChartLink::PaintedLine() const
{
    // The elbow is not stored but derived from the two ends on each call.
    return geom::chartPath(fStartPt, fEndPt);
}

void TChartLink::DrawBody(QPainter& p)
{
    if (!HasBothNodes()) return;
    p.drawPolyline(PaintedLine());
    DrawArrowHeads(p);
}

void TChartLink::DrawArrowHeads(QPainter& p) const
{
    // Draws the end head whatever the link kind is.
    DrawHead(p, fEndPt, fEndAngle, HeadSize(), Pi / 6);
}

void TChartLink::DrawOutline(QPainter& p, const GraphRect& r) const
{
    // While dragging, the elbow is suggested by the left and bottom edges of the rectangle.
    p.drawPolyline(QPolygon({{r.Left, r.Top}, {r.Left, r.Bottom}, {r.Right, r.Bottom}}));
}

// Angled link: one elbow between facing sides.

void TgraphAngledLink::Reroute()
{
    if (!RouteReady()) return;
    const geom::AngledRoute r =
        geom::angledElbowRoute(fFromNode->BoundsRect(), fToNode->BoundsRect(), LingAngleType());
    fStartPt = r.start;
    fEndPt = r.end;
    fEndAngle = r.endAngle;
    // Falls back to 0, so no angle of an earlier route survives.
    fStartAngle = r.startAngle.value_or(0);
    // Must be set before CreateTextRegion, whose override here places the label at this point.
    fAngledTextPos = r.textPos;
    CreateTextRegion();
}

void TgraphAngledLink::CreateTextRegion()
{
    // The base elides the text and decides whether it fits, measuring the straight distance
    // between the ends. Only the position is then replaced, so the box has to be built again
    // around the new point.
    TGraphLink::CreateTextRegion();
    if (fTextToShow.isEmpty()) return;
    fTextPos = QPointF(fAngledTextPos);
    fTextRegion = geom::textBox(fTextPos, fTextSize, fEndAngle);
}

QPolygon TgraphAngledLink::PaintedLine() const
{
    return geom::angledPath(fStartPt, fEndPt, LingAngleType());
}

void TgraphAngledLink::DrawBody(QPainter& p)
{
    if (!HasBothNodes()) return;
    p.drawPolyline(PaintedLine());
    if (!Picture().isNull()) {
        // Picture and label share the same anchor, the text position of the route.
        const QSize s = PictureSize();
        p.drawPixmap(QRect(fAngledTextPos.x() - s.width() / 2, fAngledTextPos.y() - s.height() / 2,
                           s.width(), s.height()),
                     Picture());
    }
    DrawArrowHeads(p);
}

void TgraphAngledLink::DrawArrowHeads(QPainter& p) const
{
    // Past an elbow the two ends point in different directions, so the start head has its own
    // angle and a positive size.
    DrawHeadsByKind(p, Pi / 6, fStartAngle, HeadSize());
}

void TgraphAngledLink::DrawOutline(QPainter& p, const GraphRect& r) const
{
    p.drawPolyline(QPolygon({{r.Left, r.Top}, {r.Left, r.Bottom}, {r.Right, r.Bottom}}));
}

QPolygon TGraphClassLink::PaintedLine() const
{
    return geom::angledPath(fStartPt, fEndPt, alLeftTop);
}

void TGraphClassLink::DrawArrowHeads(QPainter& p) const
{
    p.save();
    p.setBrush(p.pen().color());
    // A diamond at the end point replaces the arrowheads, and the link kind is not consulted.
    p.drawPolygon(geom::diamondHead(fEndPt, fEndAngle, HeadSize()));
    p.restore();
}

// Multi-point link.

void TgraphMultiLink::Reroute()
{
    if (!RouteReady()) return;
    const int n = int(Points.size());
    // Without a bend the link is routed as a straight one. Exactly two stored points are refreshed
    // from the result; fewer are left untouched.
    if (n < 3) {
        TGraphLink::Reroute();
        if (n == 2) {
            Points[0] = {fStartPt.x(), fStartPt.y()};
            Points[1] = {fEndPt.x(), fEndPt.y()};
        }
        return;
    }
    // The start is aimed at the first bend and the end is reached from the last one, instead of
    // from centre to centre. With three points, Points[1] plays both parts.
    fStartPt =
        fFromNode->OutlinePoint(0, geom::lineAngle(fFromNode->Center(), Points[1].toPoint()));
    const QPoint last = Points[n - 2].toPoint();
    fEndPt = fToNode->OutlinePoint(1, geom::lineAngle(last, fToNode->Center()));
    // Measured again to the outline point, because that point need not lie on the line to the
    // node's centre. The head then follows the segment as painted.
    fEndAngle = geom::lineAngle(last, fEndPt);
    // Only the first and last entries are overwritten; the bends stay where the user put them.
    Points[0] = {fStartPt.x(), fStartPt.y()};
    Points[n - 1] = {fEndPt.x(), fEndPt.y()};
    CreateTextRegion();
}

QPolygon TgraphMultiLink::PaintedLine() const
{
    QPolygon line;
    for (const tLinkpoint& pt : Points)
        line.append(pt.toPoint());
    return line;
}

void TgraphMultiLink::DrawBody(QPainter& p)
{
    if (!HasBothNodes()) return;
    p.drawPolyline(PaintedLine());
    DrawArrowHeads(p);
}

void TgraphMultiLink::DrawArrowHeads(QPainter& p) const
{
    const double startAngle =
        Points.size() >= 2 ? geom::lineAngle(Points[0].toPoint(), Points[1].toPoint()) : fEndAngle;
    DrawHeadsByKind(p, Pi / 6, startAngle, -HeadSize());
}

void TgraphMultiLink::DrawMarkers(QPainter& p) const
{
    if (Dragging) return;
    TGraphLink::DrawMarkers(p);
    // The base has drawn the two ends, so only the bends between them remain.
    for (int i = 1; i + 1 < Points.size(); ++i)
        p.fillRect(geom::pointMarkerRect(Points[i].toPoint(), fOwner->MarkerSize()).toQRect(),
                   fOwner->MarkerColor());
}

int TgraphMultiLink::BendPointAt(int x, int y) const
{
    const int t = Tolerance();
    // End points are left out, as they belong to the nodes. The first bend within the tolerance is
    // returned, not the nearest, and -1 means none.
    for (int i = 1; i + 1 < Points.size(); ++i)
        if (std::hypot(Points[i].X - x, Points[i].Y - y) <= t) return i;
    return -1;
}

void TgraphMultiLink::InsertBendPoint(int x, int y)
{
    const int n = int(Points.size());
    const int t = Tolerance();
    QVector<int> order; // segment i runs from point i to point i + 1
    if (n >= 2) {
        // The two end segments are tried before the inner ones, so they win where segments lie
        // close together. Five points give the order 0, 3, 1, 2.
        order.append(0);
        if (n - 2 > 0) order.append(n - 2);
        for (int i = 1; i < n - 2; ++i)
            order.append(i);
    }
    int at = 0;
    for (int i : order)
        if (geom::nearSegment(QPoint(x, y), Points[i].toPoint(), Points[i + 1].toPoint(), t,
                              t / 2)) {
            // The new point goes between the ends of the segment that was hit: a hit on segment 2
            // of four points inserts at index 3, just before the last point.
            at = i + 1;
            break;
        }
    Points.insert(at, {x, y});
    // A new bend next to an end changes the direction in which the link leaves or reaches its
    // node, so the ends are computed again.
    Reroute();
    SetSelected(true);
    fOwner->update();
}

void TgraphMultiLink::StraightenAt(int x, int y)
{
    const int n = int(Points.size());
    if (n < 3) return;
    const int t = Tolerance();
    auto on = [&](int i) {
        return geom::nearSegment(QPoint(x, y), Points[i].toPoint(), Points[i + 1].toPoint(), t,
                                 t / 2);
    };
    // Drops the smaller of the two differences, so the segment becomes exactly horizontal or
    // vertical. With the fixed point at (10, 10), a point at (40, 13) moves to (40, 10). Equal
    // differences make it vertical.
    auto lineUp = [](tLinkpoint& moved, const tLinkpoint& fixed) {
        if (std::abs(moved.X - fixed.X) > std::abs(moved.Y - fixed.Y))
            moved.Y = fixed.Y;
        else
            moved.X = fixed.X;
    };
    // The point that moves is always a bend. On the first and last segments the end point stays
    // fixed, because rerouting would overwrite a change made to it.
    if (on(0))
        lineUp(Points[1], Points[0]);
    else if (on(n - 2))
        lineUp(Points[n - 2], Points[n - 1]);
    else
        for (int i = 1; i < n - 2; ++i)
            if (on(i)) {
                lineUp(Points[i + 1], Points[i]);
                break;
            }
    // Reroutes a ready link, so its ends follow the moved bend and may shift along the outlines.
    Changed(1);
}

// Orthogonal link between attach points.

TgraphNewLink::TgraphNewLink(TDiagram* owner) : TGraphLink(owner)
{
    // The diagram can preset the type of the next link; without a preset it is a control link.
    LinkType = owner->NextLinkType != ltNone ? owner->NextLinkType : ltControl;
}

void TgraphNewLink::Reroute()
{
    if (!RouteReady()) return;
    // The last argument tells the router that both ends are on one node. The node setters refuse
    // such a pair, but Resolve accepts it if the diagram allows it.
    const geom::OrthoRoute r =
        geom::orthogonalRoute(fFromNode->BoundsRect(), SourceAttach, fToNode->BoundsRect(),
                              TargetAttach, fFromNode == fToNode);
    // The old route is dropped completely, including one given through SetRoute.
    Route.clear();
    for (const QPoint& pt : r.points)
        Route.append({pt.x(), pt.y()});
    SourceSide = r.sourceSide;
    TargetSide = r.targetSide;
    fEndAngle = r.endAngle;
    fStartPt = r.points.first();
    fEndPt = r.points.last();
    CreateTextRegion();
}

void TgraphNewLink::SetRoute(const QVector<tLinkpoint>& route)
{
    // A route needs at least one segment, since the end angle comes from its last two points.
    // Shorter ones are ignored and the present route stays.
    if (route.size() < 2) return;
    Route = route;
    const int n = int(Route.size());
    fStartPt = Route.first().toPoint();
    fEndPt = Route.last().toPoint();
    // Takes the points as given, without consulting the nodes or changing the recorded sides. The
    // next Reroute replaces them.
    fEndAngle = geom::lineAngle(Route[n - 2].toPoint(), fEndPt);
    CreateTextRegion();
}

QPoint TgraphNewLink::MiddleOfMiddleSegment() const
{
    if (Route.size() < 2) return fStartPt;
    // Index of the segment's first point. Four points have three segments and give k = 1, the
    // middle one; five points also give 1, the earlier of the two middle segments.
    const int k = (int(Route.size()) - 2) / 2;
    return QPoint((Route[k].X + Route[k + 1].X) / 2, (Route[k].Y + Route[k + 1].Y) / 2);
}

void TgraphNewLink::CreateTextRegion()
{
    TGraphLink::CreateTextRegion();
    if (fTextToShow.isEmpty()) return;
    // The label sits at the middle segment and is lowered by 21 when a picture is centred there.
    // The box below uses angle 0 because DrawText does not turn this label.
    fTextPos = QPointF(MiddleOfMiddleSegment()) + QPointF(0, Picture().isNull() ? 0 : 21);
    fTextRegion = geom::textBox(fTextPos, fTextSize, 0);
}

QPolygon TgraphNewLink::PaintedLine() const
{
    QPolygon line;
    for (const tLinkpoint& pt : Route)
        line.append(pt.toPoint());
    return line;
}

int TgraphNewLink::HitTest(int x, int y) const
{
    if (!IsShowing() || !HasBothNodes()) return htNothing;
    const QPolygon line = PaintedLine();
    const int t = Tolerance();
    // The result tells the direction of the first segment hit, 1 for vertical and 3 for the
    // others, instead of naming a link part. Label and markers are not tested, and the boxes grow
    // by the full tolerance.
    for (int i = 1; i < line.size(); ++i)
        if (geom::nearSegment(QPoint(x, y), line[i - 1], line[i], t, t))
            return line[i - 1].x() == line[i].x() ? 1 : 3;
    return htNothing;
}

void TgraphNewLink::DrawBody(QPainter& p)
{
    if (!HasBothNodes() || Route.size() < 2) return;
    // The link type decides the line colour, overriding that of the current pen; width and style
    // are kept.
    const QColor color = LinkType == ltControl ? QColor(Qt::black) : colorFromBGR(12632256);
    QPen pen = p.pen();
    pen.setColor(color);
    p.setPen(pen);
    const QPolygon line = PaintedLine();
    QPainterPath path(line[0]);
    constexpr double radius = 5;
    for (int i = 1; i + 1 < line.size(); ++i) {
        const QPointF a = line[i - 1], b = line[i], c = line[i + 1];
        const double lin = std::hypot(b.x() - a.x(), b.y() - a.y());
        const double lout = std::hypot(c.x() - b.x(), c.y() - b.y());
        // The corner radius is at most half of each adjoining segment, so the curves at both ends
        // of a short segment cannot overlap. For (0, 0), (20, 0), (20, 6) it is min(5, 10, 3) = 3,
        // and the curve runs from (17, 0) to (20, 3).
        const double r = std::min({radius, lin / 2, lout / 2});
        // The lower bound avoids a division by zero when two route points coincide; r is then 0
        // and the corner stays sharp.
        const QPointF before = b + (a - b) * (r / std::max(lin, 1e-9));
        const QPointF after = b + (c - b) * (r / std::max(lout, 1e-9));
        path.lineTo(before);
        path.quadTo(b, after);
    }
    // A route of two points skips the loop and is just this one line.
    path.lineTo(line.last());
    p.save();
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
    // The head has a fixed factor of 3 and does not use the link's arrow size.
    const double s = 3 * std::max(std::max(Pen().width(), 1), fOwner->MarkerSize());
    p.save();
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::black);
    p.drawPolygon(LinkType == ltInfo ? geom::plainArrowHead(fEndPt, fEndAngle, s, Pi / 6)
                                     : geom::arrowHead(fEndPt, fEndAngle, s, Pi / 6));
    if (IsTunnel) {
        p.setPen(QPen(Qt::black, 2));
        if (fToNode->is<TLinkPointNode>()) {
            // An end angle of plus or minus a quarter turn means the link arrives vertically, so
            // the bar is drawn horizontally across it. The small margin absorbs rounding in the
            // angle.
            const bool across = std::abs(std::abs(fEndAngle) - Pi / 2) < 1e-9;
            if (across)
                p.drawLine(fEndPt.x() - 7, fEndPt.y(), fEndPt.x() + 7, fEndPt.y());
            else
                p.drawLine(fEndPt.x(), fEndPt.y() - 7, fEndPt.x(), fEndPt.y() + 7);
        }
        if (fFromNode->is<TLinkPointNode>() && line.size() >= 2) {
            // This route sets no start angle, so the direction is read from the first segment.
            if (line[0].x() == line[1].x())
                p.drawLine(fStartPt.x() - 7, fStartPt.y(), fStartPt.x() + 7, fStartPt.y());
            else
                p.drawLine(fStartPt.x(), fStartPt.y() - 7, fStartPt.x(), fStartPt.y() + 7);
        }
    }
    p.restore();
    if (!Picture().isNull()) {
        const QPoint m = MiddleOfMiddleSegment();
        p.drawPixmap(QRect(m.x() - 10, m.y() - 10, 20, 20), Picture());
    }
}

void TgraphNewLink::DrawText(QPainter& p) const
{
    if (fTextToShow.isEmpty()) return;
    QTextOption opt(Qt::AlignHCenter | Qt::AlignBottom);
    opt.setWrapMode(QTextOption::NoWrap);
    opt.setTextDirection(fOwner->layoutDirection());
    const double w = fTextSize.width() + 2;
    // Drawn without rotation, with the bottom of the box at the text position, whatever way the
    // segment runs.
    p.drawText(
        QRectF(fTextPos.x() - w / 2, fTextPos.y() - fTextSize.height(), w, fTextSize.height()),
        fTextToShow, opt);
}

void TgraphNewLink::DrawMarkers(QPainter& p) const
{
    if (Dragging) return;
    TGraphLink::DrawMarkers(p);
    for (const tLinkpoint& pt : Route)
        p.fillRect(geom::pointMarkerRect(pt.toPoint(), fOwner->MarkerSize()).toQRect(),
                   fOwner->MarkerColor());
}

// Pipe: a shaded band with a head at its middle.

void TPipelink::DrawBody(QPainter& p)
{
    if (!HasBothNodes()) return;
    const QPointF s = fStartPt, e = fEndPt;
    const double a = fEndAngle;
    const QColor base = Brush().color();
    p.save();
    p.setPen(Qt::NoPen);
    // Bands are painted from the widest to the narrowest, each over the one before. The lightening
    // amount rises from 8 at n = 10 to 80 at n = 1, which shades the pipe from its edge to its
    // middle.
    for (int n = 10; n >= 1; --n) {
        p.setBrush(geom::lighten(base, 88 - 8 * n));
        p.drawPolygon(
            QPolygonF({geom::pointBack(s, n, a + 5 * Pi / 6), geom::pointBack(e, n, a + Pi / 6),
                       geom::pointBack(e, n, a - Pi / 6), geom::pointBack(s, n, a - 5 * Pi / 6)}));
    }
    p.restore();
    // With no brush the two end circles are rings and the shaded band shows through.
    p.setBrush(Qt::NoBrush);
    const QPointF c1 = geom::pointBack(s, -7, a), c2 = geom::pointBack(e, 8, a);
    p.drawEllipse(c1, 5, 5);
    p.drawEllipse(c2, 6, 6);
    const QPointF mid = (s + e) / 2;
    // Two is taken off the arrow size, so the smallest setting of 2 gives size 0. Arrow size 4
    // with pen 1 and marker 3 gives 6.
    const double size =
        double(ArrowSize() - 2) * std::max(std::max(Pen().width(), 1), fOwner->MarkerSize());
    DrawHead(p, mid, a, size, Pi / 6);
    p.drawLine(mid, geom::pointBack(mid, 15, a));
}

void TPipelink::DrawOutline(QPainter& p, const GraphRect& r) const
{
    const QPointF s(r.Left, r.Top), e(r.Right, r.Bottom);
    // The angle comes from the dragged rectangle, since the stored end angle still belongs to the
    // old position.
    const double a = geom::lineAngle(s.toPoint(), e.toPoint());
    p.drawLine(geom::pointBack(s, 8, a + 5 * Pi / 6), geom::pointBack(e, 8, a + Pi / 6));
    p.drawLine(geom::pointBack(s, 8, a - 5 * Pi / 6), geom::pointBack(e, 8, a - Pi / 6));
}

} // namespace diagram
