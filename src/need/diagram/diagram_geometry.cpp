/*
 * Does the diagram's geometry: node regions and vertices, the points where links meet an outline,
 * link routes, arrow heads and hit tests. It keeps no state; each function works from its
 * arguments alone. Y grows downwards, so an angle of Pi/2 points down. The outline functions cast
 * a line through a centre point, where side 0 means the hit along the angle and the other side the
 * opposite one. The route functions choose the end points and give angles that point into the node
 * at that end, the direction the arrow heads take.
 */
#include "need/diagram/diagram_geometry.h"

#include <QTransform>
#include <algorithm>
#include <cmath>

namespace diagram
{

GraphRect GraphRect::intersected(const GraphRect& o) const
{
    GraphRect r(std::max(Left, o.Left), std::max(Top, o.Top), std::min(Right, o.Right),
                std::min(Bottom, o.Bottom));
    // Rectangles that do not meet would give crossed edges, so the default rectangle is returned
    // instead.
    return r.isEmpty() ? GraphRect() : r;
}

GraphRect GraphRect::united(const GraphRect& o) const
{
    // An empty operand is ignored, so a union can be built up from an empty rectangle without
    // drawing in that rectangle's own position.
    if (isEmpty()) return o;
    if (o.isEmpty()) return *this;
    return {std::min(Left, o.Left), std::min(Top, o.Top), std::max(Right, o.Right),
            std::max(Bottom, o.Bottom)};
}

namespace geom
{

namespace
{

// Brings a finite angle into the range above -Pi up to and including Pi: 3 * Pi / 2 becomes -Pi /
// 2, and -Pi becomes Pi.
double normalizeAngle(double a)
{
    while (a > Pi)
        a -= 2 * Pi;
    while (a <= -Pi)
        a += 2 * Pi;
    return a;
}

// Intersection of the line through c along u with the segment a-b, when it lies within the
// segment's bounding box.
std::optional<QPointF> lineHitsEdge(QPointF c, QPointF u, QPointF a, QPointF b)
{
    // Solves c + t * u = a + s * e with cross products. For c = (0, 0), u = (1, 0) and the edge
    // (10, -5) to (10, 5), den is 10 and t is 10, which gives (10, 0). T may be negative, so hits
    // behind c count too.
    const QPointF e = b - a;
    const double den = u.x() * e.y() - u.y() * e.x();
    // Parallel lines and edges of zero length have no single meeting point.
    if (std::abs(den) < 1e-12) return std::nullopt;
    const QPointF ac = a - c;
    const double t = (ac.x() * e.y() - ac.y() * e.x()) / den;
    const QPointF p = c + t * u;
    constexpr double eps = 1e-6;
    // The point is already on the edge's line, so the box test is enough to place it between the
    // ends. The tolerance matters for horizontal and vertical edges, whose box has no thickness.
    if (p.x() < std::min(a.x(), b.x()) - eps || p.x() > std::max(a.x(), b.x()) + eps ||
        p.y() < std::min(a.y(), b.y()) - eps || p.y() > std::max(a.y(), b.y()) + eps)
        return std::nullopt;
    return p;
}

// Roots t of the line c + t*u meeting the ellipse centred at e with radii rx, ry.
std::optional<std::pair<double, double>> lineEllipse(QPointF c, QPointF u, QPointF e, double rx,
                                                     double ry)
{
    if (rx <= 0 || ry <= 0) return std::nullopt;
    const double dx = c.x() - e.x(), dy = c.y() - e.y();
    // Putting the line into the ellipse equation gives A * t * t + B * t + C = 0. A is positive
    // for any real direction, so the first root is the smaller one, which roundedOutlinePoint
    // relies on.
    const double A = u.x() * u.x() / (rx * rx) + u.y() * u.y() / (ry * ry);
    const double B = 2 * (dx * u.x() / (rx * rx) + dy * u.y() / (ry * ry));
    const double C = dx * dx / (rx * rx) + dy * dy / (ry * ry) - 1;
    const double disc = B * B - 4 * A * C;
    if (disc < 0 || A == 0) return std::nullopt;
    const double sq = std::sqrt(disc);
    return std::make_pair((-B - sq) / (2 * A), (-B + sq) / (2 * A));
}

} // namespace

GraphRect normalized(QPoint a, QPoint b)
{
    return {std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.x(), b.x()),
            std::max(a.y(), b.y())};
}

// Rounds 2.5 to 3 and -2.5 to -3, so shapes mirrored about the origin stay symmetrical.
int roundHalfAway(double v)
{
    return int(std::lround(v));
}
QPoint roundPoint(QPointF p)
{
    return QPoint(roundHalfAway(p.x()), roundHalfAway(p.y()));
}

// Coinciding points count as pointing up and give -Pi / 2.
double lineAngle(QPoint from, QPoint to)
{
    if (from.x() == to.x()) return from.y() < to.y() ? Pi / 2 : -Pi / 2;
    return std::atan2(double(to.y() - from.y()), double(to.x() - from.x()));
}

// Tests with a tolerance because the cosine of Pi / 2 is not exactly 0 in floating point. Both up
// and down count as vertical.
bool isVertical(double angle)
{
    return std::abs(std::cos(angle)) < 1e-9;
}

// The point that a line travelling in direction a passes d before it reaches p: from (100, 50)
// with d = 9 and a = 0 it is (91, 50).
QPointF pointBack(QPointF p, double d, double a)
{
    return QPointF(p.x() - d * std::cos(a), p.y() - d * std::sin(a));
}

// The barbs lie s from the tip, turned by w to either side, and the third point notches the back:
// with s = 9 it is 6 behind the tip.
QPolygonF arrowHead(QPointF p, double a, double s, double w)
{
    return QPolygonF(
        {p, pointBack(p, s, a + w), pointBack(p, 2 * s / 3, a), pointBack(p, s, a - w)});
}

QPolygonF plainArrowHead(QPointF p, double a, double s, double w)
{
    return QPolygonF({p, pointBack(p, s, a + w), pointBack(p, s, a - w)});
}

QPolygonF diamondHead(QPointF p, double a, double s)
{
    constexpr double side = 1.4451326;
    return QPolygonF({pointBack(p, s / 3, a), pointBack(p, s, a + side), pointBack(p, 4 * s / 3, a),
                      pointBack(p, s, a - side)});
}

// Takes a percentage of each channel's own value, so 200 darkened by 25 is 150. The result is
// opaque, as alpha is not carried over.
QColor darken(const QColor& c, int percent)
{
    auto f = [percent](int v) {
        return std::clamp(v - roundHalfAway(v * percent / 100.0), 0, 255);
    };
    return QColor(f(c.red()), f(c.green()), f(c.blue()));
}

// Being relative, this leaves black black; 200 raised by 50 percent would be 300 and is held at
// 255.
QColor lighten(const QColor& c, int percent)
{
    auto f = [percent](int v) {
        return std::clamp(v + roundHalfAway(v * percent / 100.0), 0, 255);
    };
    return QColor(f(c.red()), f(c.green()), f(c.blue()));
}

// The result is the corner's diameter, not its radius: roundedRegion halves it, so a 100 by 40
// node has corners of radius 12.5.
int roundedCorner(int w, int h)
{
    return std::max(w, h) / 4;
}

QPainterPath roundedRegion(const GraphRect& b)
{
    QPainterPath p;
    const double r = roundedCorner(b.width(), b.height()) / 2.0;
    p.addRoundedRect(QRectF(b.Left, b.Top, b.width() + 1, b.height() + 1), r, r);
    return p;
}

QPainterPath ellipseRegion(const GraphRect& b)
{
    QPainterPath p;
    p.addEllipse(QRectF(b.Left, b.Top, b.width() + 1, b.height() + 1));
    return p;
}

QPainterPath rectRegion(const GraphRect& b)
{
    QPainterPath p;
    p.addRect(QRectF(b.Left, b.Top, b.width(), b.height()));
    return p;
}

QPainterPath polygonRegion(const QPolygon& v)
{
    QPainterPath p;
    // With winding fill, parts where the outline overlaps itself in the same direction stay
    // filled.
    p.setFillRule(Qt::WindingFill);
    p.addPolygon(QPolygonF(v));
    p.closeSubpath();
    return p;
}

// Tests a 3 by 3 square around the point, so one that rounding has put a pixel outside the outline
// still counts.
bool regionTouches(const QPainterPath& region, QPoint p)
{
    return region.intersects(QRectF(p.x() - 1, p.y() - 1, 3, 3));
}

GraphRect pointMarkerRect(QPoint p, int m)
{
    return {p.x() - m, p.y() - m, p.x() + m, p.y() + m};
}

// Markers 1 to 4 are the left, right, top and bottom middles, 5 to 8 the corners. They are centred
// one pixel inside the bounds; any other number gives the default rectangle.
GraphRect nodeMarkerRect(const GraphRect& bounds, int n, int m)
{
    const GraphRect b = bounds.inflated(-1, -1);
    const int cx = (b.Left + b.Right) / 2, cy = (b.Top + b.Bottom) / 2;
    switch (n) {
    case 1:
        return pointMarkerRect({b.Left, cy}, m);
    case 2:
        return pointMarkerRect({b.Right, cy}, m);
    case 3:
        return pointMarkerRect({cx, b.Top}, m);
    case 4:
        return pointMarkerRect({cx, b.Bottom}, m);
    case 5:
        return pointMarkerRect({b.Left, b.Top}, m);
    case 6:
        return pointMarkerRect({b.Right, b.Top}, m);
    case 7:
        return pointMarkerRect({b.Left, b.Bottom}, m);
    case 8:
        return pointMarkerRect({b.Right, b.Bottom}, m);
    default:
        return {};
    }
}

// Expects c to be the centre of b, since the side that is hit is chosen by comparing with the
// diagonal. For 100 by 40 with centre (50, 20) and 45 degrees, the line is steeper than the
// diagonal's 22 and leaves at the bottom, at (70, 40); the other side gives (30, 0).
QPoint rectOutlinePoint(const GraphRect& b, QPoint c, int side, double angle)
{
    const double dir = side == 0 ? angle : angle + Pi;
    const double co = std::cos(dir), si = std::sin(dir);
    // Handled first, because with zero width the branch below would divide by a cosine close to 0.
    if (isVertical(angle)) return QPoint(c.x(), si > 0 ? b.Bottom : b.Top);
    const double a = std::abs(normalizeAngle(angle));
    // Folds the angle to its slope from the horizontal, so 135 degrees counts as 45 and one
    // comparison serves all four quadrants.
    const double fromHorizontal = std::min(a, Pi - a);
    const double diagonal = std::atan2(double(b.height()), double(b.width()));
    if (fromHorizontal <= diagonal) {
        const int x = co > 0 ? b.Right : b.Left;
        return QPoint(x, roundHalfAway(c.y() + (x - c.x()) * si / co));
    }
    const int y = si > 0 ? b.Bottom : b.Top;
    return QPoint(roundHalfAway(c.x() + (y - c.y()) * co / si), y);
}

QPoint roundedOutlinePoint(const GraphRect& b, QPoint c, const QPainterPath& region, int side,
                           double angle)
{
    const QPoint p = rectOutlinePoint(b, c, side, angle);
    // Along the straight sides the rectangle's point is already right; only a point cut off by a
    // rounded corner needs the ellipse.
    if (regionTouches(region, p) || isVertical(angle)) return p;
    const int w = b.width(), h = b.height();
    int cw, ch;
    if (h < w) {
        cw = w / 4;
        ch = std::min(h, w / 4);
    } else {
        ch = h / 4;
        cw = std::min(w, h / 4);
    }
    // The quadrant of the rectangle's point picks the corner, whose ellipse centre lies half a
    // corner in from both edges.
    const bool right = p.x() >= c.x(), bottom = p.y() >= c.y();
    const double ex = right ? b.Right - cw / 2.0 : b.Left + cw / 2.0;
    const double ey = bottom ? b.Bottom - ch / 2.0 : b.Top + ch / 2.0;
    const QPointF u(std::cos(angle), std::sin(angle));
    const auto roots = lineEllipse(QPointF(c), u, QPointF(ex, ey), cw / 2.0, ch / 2.0);
    if (!roots) return p;
    // U follows the angle for both sides, so side 0 takes the hit further along it and the other
    // side the earlier one.
    const double t = side == 0 ? roots->second : roots->first;
    return roundPoint(QPointF(c) + t * u);
}

// For radii 50 and 20 at 45 degrees the distance t is about 26.3, which puts the point 19 right of
// and 19 below the centre. Without a positive radius both ways the centre itself is returned,
// unless the angle is vertical.
QPoint ellipseOutlinePoint(const GraphRect& b, QPoint c, int side, double angle)
{
    const double dir = side == 0 ? angle : angle + Pi;
    if (isVertical(angle)) return QPoint(c.x(), std::sin(dir) > 0 ? b.Bottom : b.Top);
    const double rx = b.width() / 2.0, ry = b.height() / 2.0;
    const double co = std::cos(dir), si = std::sin(dir);
    if (rx <= 0 || ry <= 0) return c;
    const double t = 1.0 / std::sqrt(co * co / (rx * rx) + si * si / (ry * ry));
    return roundPoint(QPointF(c.x() + t * co, c.y() + t * si));
}

// The mean of the vertices, not the middle of the bounds: a triangle from y = 0 to 60 gets 40. The
// polygon outline functions cast their line from here.
QPoint polygonCenter(const QPolygon& v)
{
    if (v.isEmpty()) return {};
    int sx = 0, sy = 0;
    for (const QPoint& p : v) {
        sx += p.x();
        sy += p.y();
    }
    return QPoint(sx / int(v.size()), sy / int(v.size()));
}

// The line meets the outline on both sides of the centre and lineHitsEdge does not tell them
// apart. The two sides therefore walk the edges in opposite orders and each takes its first hit,
// which makes the result depend on the vertex order of polygonVertices.
QPoint polygonOutlinePointA(const QPolygon& v, int side, double angle)
{
    const QPoint c = polygonCenter(v);
    const int n = int(v.size());
    if (n < 2) return c;
    const QPointF u(std::cos(angle), std::sin(angle));
    auto edge = [&](int i, int j) {
        return lineHitsEdge(QPointF(c), u, QPointF(v[i]), QPointF(v[j]));
    };
    const double a = normalizeAngle(angle);
    const int f = (a >= -Pi / 2 && a < Pi / 2) ? 1 : 0;
    if (side == f) {
        // A vertical line through a triangle's top vertex meets the closing edge at v[0]. That
        // point is the other side's answer, so it is skipped here and the walk goes on to the
        // bottom edge.
        if (auto p = edge(n - 1, 0); p && roundPoint(*p) != v[0]) return roundPoint(*p);
        for (int i = n - 1; i > 0; --i)
            if (auto p = edge(i, i - 1)) return roundPoint(*p);
    } else {
        for (int i = 0; i + 1 < n; ++i)
            if (auto p = edge(i, i + 1)) return roundPoint(*p);
        if (auto p = edge(n - 1, 0)) return roundPoint(*p);
    }
    return c;
}

// Finds the edge by the wedge of vertex angles that encloses the wanted direction, instead of by
// walking order. Only the first five vertices take part, and a polygon with fewer goes to rule A.
QPoint polygonOutlinePointB(const QPolygon& v, int side, double angle)
{
    const QPoint c = polygonCenter(v);
    if (v.size() < 5) return polygonOutlinePointA(v, side, angle);
    const QPointF u(std::cos(angle), std::sin(angle));
    double va[5];
    for (int i = 0; i < 5; ++i)
        va[i] = lineAngle(c, v[i]);
    const double s = normalizeAngle(side == 0 ? angle : angle + Pi);
    for (int i = 0; i < 4; ++i) {
        // Normalising the difference keeps a wedge across the Pi border whole: from 170 to -170
        // degrees is a span of 20, not -340. The signed span allows either winding.
        const double span = normalizeAngle(va[i + 1] - va[i]);
        const double at = normalizeAngle(s - va[i]);
        const bool enclosed = span >= 0 ? (at >= 0 && at <= span) : (at <= 0 && at >= span);
        if (!enclosed) continue;
        if (auto p = lineHitsEdge(QPointF(c), u, QPointF(v[i]), QPointF(v[i + 1])))
            return roundPoint(*p);
    }
    // No wedge among the first four edges matched, which leaves the edge between the fifth vertex
    // and the first.
    if (auto p = lineHitsEdge(QPointF(c), u, QPointF(v[0]), QPointF(v[4]))) return roundPoint(*p);
    return c;
}

// The order of the vertices is part of the result: polygonTextArea reads them by index and the
// outline functions walk them in turn. The divisions are on integers, so an ArrowTop 60 high has
// its shoulders 10 below the top.
QPolygon polygonVertices(PolygonShape shape, const GraphRect& b)
{
    const int L = b.Left, T = b.Top, R = b.Right, B = b.Bottom;
    const int w = b.width(), h = b.height(), cx = (L + R) / 2, cy = (T + B) / 2;
    switch (shape) {
    case PolygonShape::Triangle:
        return QPolygon({{cx, T}, {R, B}, {L, B}});
    case PolygonShape::Rhombus:
        return QPolygon({{cx, T}, {R, cy}, {cx, B}, {L, cy}});
    case PolygonShape::Pentagon:
        return QPolygon({{cx, T}, {R, cy}, {R - w / 4, B}, {L + w / 4, B}, {L, cy}});
    case PolygonShape::Parallelogram: {
        const int d = roundHalfAway(w / 10.0);
        return QPolygon({{R, T}, {R - d, B}, {L, B}, {L + d, T}});
    }
    case PolygonShape::ArrowTop:
        return QPolygon({{cx, T}, {R, T + h / 6}, {R, B}, {L, B}, {L, T + h / 6}});
    case PolygonShape::ArrowBottom:
        return QPolygon({{L, T}, {R, T}, {R, B - h / 6}, {cx, B}, {L, B - h / 6}});
    case PolygonShape::ArrowLeft:
        return QPolygon({{L, T}, {R - w / 6, T}, {R, cy}, {R - w / 6, B}, {L, B}});
    case PolygonShape::ArrowRight:
        return QPolygon({{L + w / 6, T}, {R, T}, {R, B}, {L + w / 6, B}, {L, cy}});
    case PolygonShape::Process:
        return QPolygon({{L, T}, {R - w / 6, T}, {R, cy}, {R - w / 6, B}, {L, B}, {L + w / 6, cy}});
    }
    return {};
}

// The area is relative to the top left of the bounds, and v must be the vertices of the same shape
// and bounds. A triangle 100 by 60 gets 25 to 75 across and 30 to 60 down, starting halfway along
// its slopes.
GraphRect polygonTextArea(PolygonShape shape, const GraphRect& b, const QPolygon& v)
{
    const int w = b.width(), h = b.height();
    auto rel = [&](int l, int t, int r, int bo) {
        return GraphRect(l - b.Left, t - b.Top, r - b.Left, bo - b.Top);
    };
    switch (shape) {
    case PolygonShape::Triangle:
        return rel((v[2].x() + v[0].x()) / 2, (v[0].y() + v[2].y()) / 2, (v[0].x() + v[1].x()) / 2,
                   b.Bottom);
    case PolygonShape::Rhombus:
        return rel((v[3].x() + v[0].x()) / 2, (v[0].y() + v[3].y()) / 2, (v[0].x() + v[1].x()) / 2,
                   (v[1].y() + v[2].y()) / 2);
    case PolygonShape::Pentagon:
        return rel(v[3].x(), (v[0].y() + v[4].y()) / 2, v[2].x(), v[2].y());
    case PolygonShape::Parallelogram:
        return {1, 1, w, h - 1};
    case PolygonShape::ArrowTop:
        return {1, h / 6 + 1, w, h - 1};
    case PolygonShape::ArrowBottom:
        return {1, 1, w - h / 6 + 1, h - h / 6 - 1};
    case PolygonShape::ArrowLeft:
        return {1, 1, w - w / 6, h - 1};
    case PolygonShape::ArrowRight:
        return {w / 6 + 1, 1, w + w / 6, h - 1};
    case PolygonShape::Process:
        return {w / 6 + 1, 1, w - w / 6, h - 1};
    }
    return {};
}

bool polygonTextAreaClipped(PolygonShape shape)
{
    return shape != PolygonShape::Process;
}

// Pentagon answers false although it has five vertices.
bool usesPolygonRuleB(PolygonShape shape)
{
    switch (shape) {
    case PolygonShape::ArrowTop:
    case PolygonShape::ArrowBottom:
    case PolygonShape::ArrowLeft:
    case PolygonShape::ArrowRight:
    case PolygonShape::Process:
        return true;
    default:
        return false;
    }
}

// Rule A reverses its walk at the vertical, but a parallelogram's first vertex is its top right
// corner. Between the vertical and the diagonal to that corner rule A would return the opposite
// hit, so the side is swapped there: in a square box, 120 degrees lies in the range 90 to 135 and
// turns side 0 into 1.
int parallelogramSide(const GraphRect& b, int side, double angle)
{
    if (b.height() == 0) return side;
    const double a = std::atan(double(b.width()) / b.height());
    const double x = normalizeAngle(angle);
    const bool near = (x > Pi / 2 && x < Pi / 2 + a) || (x > -Pi / 2 && x < -Pi / 2 + a);
    return near ? 1 - side : side;
}

// Elbow of the chart link: the 30 and 36 below the source's bottom are kept as they are.
Route chartElbowRoute(const GraphRect& s, const GraphRect& t)
{
    Route r;
    r.start = QPoint(s.Left + s.width() / 2, s.Top + s.height() / 2);
    r.end = QPoint(t.Left + t.width() / 2, t.Top + t.height() / 2);
    // This level decides how the target is entered. With the source's bottom at 100 it is 136: a
    // target ending above that is entered from below, one starting under it from the top, and one
    // spanning it from the side.
    const int e = s.Bottom + 36;
    auto enterVertically = [&](double sideAngle, int sideX, int sideY) {
        r.start.setY(s.Bottom);
        if (t.Bottom < e) {
            r.end.setY(t.Bottom);
            r.endAngle = -Pi / 2;
        } else if (e < t.Top) {
            r.end.setY(t.Top);
            r.endAngle = Pi / 2;
        } else {
            r.endAngle = sideAngle;
            r.end = QPoint(sideX, sideY);
        }
    };
    if (r.start.x() < r.end.x()) {
        enterVertically(0, t.Left, s.Bottom + 30);
    } else if (t.Right < r.start.x()) {
        enterVertically(Pi, t.Right, s.Bottom + 36);
    } else {
        // The target's centre is not right of the source's, yet it reaches the source's centre
        // line, so a straight vertical link will do; its end takes the start's x.
        if (r.start.y() < r.end.y()) {
            r.start.setY(s.Bottom);
            r.end.setY(t.Top);
            r.endAngle = Pi / 2;
            r.startAngle = -Pi / 2;
        } else {
            r.start.setY(s.Top);
            r.end.setY(t.Bottom);
            r.endAngle = -Pi / 2;
            r.startAngle = Pi / 2;
        }
        r.end.setX(r.start.x());
    }
    return r;
}

// The turn is 25 below the start wherever the end lies: (50, 100) to (200, 180) runs through (50,
// 125) and (200, 125).
QPolygon chartPath(QPoint start, QPoint end)
{
    const int turn = start.y() + 25;
    return QPolygon({start, {start.x(), turn}, {end.x(), turn}, end});
}

AngledRoute angledElbowRoute(const GraphRect& s, const GraphRect& t, TLingAngleType order)
{
    AngledRoute r;
    const QPoint sc(s.Left + s.width() / 2, s.Top + s.height() / 2);
    const QPoint tc(t.Left + t.width() / 2, t.Top + t.height() / 2);
    auto sideways = [&](int sx, int tx, double inward) {
        // inward: the direction of travel from the source's side towards the target.
        const double back = inward == 0 ? Pi : 0.0;
        // The target's centre is level with the source, so both ends take the source's centre
        // height and the link is straight.
        if (tc.y() >= s.Top && tc.y() <= s.Bottom) {
            r.start = QPoint(sx, sc.y());
            r.end = QPoint(tx, sc.y());
            r.endAngle = inward;
            r.startAngle = back;
            return;
        }
        const bool above = tc.y() < s.Top;
        // The sides must suit the elbow that angledPath makes: this order leaves sideways and
        // arrives from above or below, the other leaves vertically and arrives sideways.
        if (order == alTopLeft) {
            r.start = QPoint(sx, sc.y());
            r.end = QPoint(tc.x(), above ? t.Bottom : t.Top);
            r.endAngle = above ? -Pi / 2 : Pi / 2;
            r.startAngle = back;
        } else {
            r.start = QPoint(sc.x(), above ? s.Top : s.Bottom);
            r.end = QPoint(tx, tc.y());
            r.endAngle = inward;
            r.startAngle = above ? Pi / 2 : -Pi / 2;
        }
    };
    if (t.Left > sc.x()) {
        sideways(s.Right, t.Left, 0);
    } else if (t.Right < sc.x()) {
        sideways(s.Left, t.Right, Pi);
    } else if (tc.y() > sc.y()) {
        r.start = QPoint(sc.x(), s.Bottom);
        r.end = QPoint(sc.x(), t.Top);
        r.endAngle = Pi / 2;
        r.startAngle = -Pi / 2;
    } else {
        r.start = QPoint(sc.x(), s.Top);
        r.end = QPoint(sc.x(), t.Bottom);
        r.endAngle = -Pi / 2;
        r.startAngle = Pi / 2;
    }
    const QPolygon path = angledPath(r.start, r.end, order);
    // path: start, elbow, end; one of its two segments is horizontal.
    const bool firstHorizontal = path[0].y() == path[1].y();
    const QPoint h0 = firstHorizontal ? path[0] : path[1], h1 = firstHorizontal ? path[1] : path[2];
    const QPoint v0 = firstHorizontal ? path[1] : path[0], v1 = firstHorizontal ? path[2] : path[1];
    // The text goes to the middle of the horizontal part, unless the ends are 50 or less apart
    // across; with x from 100 to 140 it goes to the vertical part.
    if (std::abs(r.end.x() - r.start.x()) > 50)
        r.textPos = QPoint((h0.x() + h1.x()) / 2, h0.y());
    else
        r.textPos = QPoint(v0.x(), (v0.y() + v1.y()) / 2);
    return r;
}

// alLeftTop goes vertically first, any other order horizontally first. When the ends are in line,
// the elbow coincides with one of them or the path is simply straight.
QPolygon angledPath(QPoint start, QPoint end, TLingAngleType order)
{
    if (order == alLeftTop) return QPolygon({start, {start.x(), end.y()}, end});
    return QPolygon({start, {end.x(), start.y()}, end});
}

// Keeps the first and last positions, and starts again after each removal because the neighbours
// have changed. (0, 0), (0, 10), (0, 30), (20, 30) loses (0, 10).
QVector<QPoint> mergeCollinear(QVector<QPoint> pts)
{
    bool changed = true;
    while (changed) {
        changed = false;
        for (int i = 1; i < pts.size(); ++i)
            if (pts[i] == pts[i - 1]) {
                pts.remove(i);
                changed = true;
                break;
            }
        if (changed) continue;
        for (int i = 1; i + 1 < pts.size(); ++i) {
            const QPoint a = pts[i - 1], b = pts[i], c = pts[i + 1];
            // Only horizontal and vertical runs are merged. The middle point goes even when it
            // lies beyond its neighbours, which also removes a stretch that doubles back.
            if ((a.x() == b.x() && b.x() == c.x()) || (a.y() == b.y() && b.y() == c.y())) {
                pts.remove(i);
                changed = true;
                break;
            }
        }
    }
    return pts;
}

namespace
{

// Exact only for horizontal and vertical segments, whose box is the segment itself. Running along
// the edge of the margin counts as clear, so a detour exactly StubLength from a node passes.
bool segmentClear(QPoint a, QPoint b, const GraphRect& r, int margin)
{
    const GraphRect g = r.inflated(margin, margin);
    const int x0 = std::min(a.x(), b.x()), x1 = std::max(a.x(), b.x());
    const int y0 = std::min(a.y(), b.y()), y1 = std::max(a.y(), b.y());
    return !(x0 < g.Right && x1 > g.Left && y0 < g.Bottom && y1 > g.Top);
}

int pathLength(const QVector<QPoint>& p)
{
    int n = 0;
    for (int i = 1; i < p.size(); ++i)
        n += (p[i] - p[i - 1]).manhattanLength();
    return n;
}

} // namespace

// The offsets so and to count from each node's top left corner. The link leaves by the source's
// bottom or right, enters by the target's top, bottom or left, and goes straight out for
// StubLength at both ends before it may turn.
OrthoRoute orthogonalRoute(const GraphRect& s, QPoint so, const GraphRect& t, QPoint to,
                           bool sameNode)
{
    OrthoRoute r;
    QPoint start(s.Left + so.x(), s.Top + so.y());
    // Compares shares of the node's size rather than pixels, and the + 1 avoids a division by 0.
    // In a 100 by 40 node the offset (90, 10) gives 30/41 to the bottom and 10/101 to the right,
    // so the link leaves on the right.
    const double toBottom = double(s.Bottom - start.y()) / (s.height() + 1);
    const double toRight = double(s.Right - start.x()) / (s.width() + 1);
    QPoint sStub;
    if (toBottom <= toRight) {
        start.setY(s.Bottom);
        sStub = QPoint(start.x(), s.Bottom + StubLength);
        r.sourceSide = 3;
    } else {
        start.setX(s.Right);
        sStub = QPoint(s.Right + StubLength, start.y());
        r.sourceSide = 1;
    }
    QPoint end(std::clamp(t.Left + to.x(), t.Left, t.Right),
               std::clamp(t.Top + to.y(), t.Top, t.Bottom));
    QPoint tStub;
    const int q = t.height() / 4;
    // The top and bottom quarters of the target lead to those edges, the half between to the left
    // side. A link back to its own node always enters on the left.
    if (!sameNode && end.y() - t.Top <= q) {
        end.setY(t.Top);
        tStub = QPoint(end.x(), t.Top - StubLength);
        r.endAngle = Pi / 2;
        r.targetSide = 2;
    } else if (!sameNode && t.Bottom - end.y() <= q) {
        end.setY(t.Bottom);
        tStub = QPoint(end.x(), t.Bottom + StubLength);
        r.endAngle = -Pi / 2;
        r.targetSide = 3;
    } else {
        end.setX(t.Left);
        tStub = QPoint(t.Left - StubLength, end.y());
        r.endAngle = 0;
        r.targetSide = 0;
    }
    // Candidate middles between the stubs: the plain corner first, then around the nodes.
    QVector<QVector<QPoint>> candidates;
    candidates.append({sStub, {sStub.x(), tStub.y()}, tStub});
    candidates.append({sStub, {tStub.x(), sStub.y()}, tStub});
    const int g = StubLength;
    for (int x : {s.Left - g, s.Right + g, t.Left - g, t.Right + g})
        candidates.append({sStub, {x, sStub.y()}, {x, tStub.y()}, tStub});
    for (int y : {s.Top - g, s.Bottom + g, t.Top - g, t.Bottom + g})
        candidates.append({sStub, {sStub.x(), y}, {tStub.x(), y}, tStub});
    auto clear = [&](const QVector<QPoint>& m, int margin) {
        for (int i = 1; i < m.size(); ++i)
            if (!segmentClear(m[i - 1], m[i], s, margin) ||
                (!sameNode && !segmentClear(m[i - 1], m[i], t, margin)))
                return false;
        return true;
    };
    // Keep 15 pixels from both nodes where the gap allows it, else at least stay off them.
    const QVector<QPoint>* best = nullptr;
    // The plain corner wins whenever it is clear, even if another path is shorter. Otherwise the
    // shortest clear one is taken, the earlier on a tie, and the smaller margin is tried only if
    // nothing fits the larger.
    for (int margin : {StubLength, 1}) {
        if (clear(candidates[0], margin)) {
            best = &candidates[0];
            break;
        }
        for (const auto& c : candidates)
            if (clear(c, margin) && (!best || pathLength(c) < pathLength(*best))) best = &c;
        if (best) break;
    }
    // With every path blocked the plain corner is used, even though it crosses a node.
    if (!best) best = &candidates[0];
    QVector<QPoint> pts{start};
    pts += *best;
    pts.append(end);
    // The stubs often lie in line with the next stretch, so they would leave needless bend points.
    r.points = mergeCollinear(pts);
    return r;
}

// The grown box limits how far past the ends a point may lie, and the distance to the line must be
// within t as well. For (0, 0) to (30, 40) the point (10, 20) is 200 / 50 = 4 away.
bool nearSegment(QPoint p, QPoint a, QPoint b, int t, int grow)
{
    const GraphRect box = normalized(a, b).inflated(grow, grow);
    if (p.x() < box.Left || p.x() > box.Right || p.y() < box.Top || p.y() > box.Bottom)
        return false;
    int d;
    if (a.x() == b.x())
        d = std::abs(p.x() - a.x());
    else if (a.y() == b.y())
        d = std::abs(p.y() - a.y());
    else {
        const double dx = b.x() - a.x(), dy = b.y() - a.y();
        d = roundHalfAway(std::abs(dx * (p.y() - a.y()) - dy * (p.x() - a.x())) /
                          std::sqrt(dx * dx + dy * dy));
    }
    return d <= t;
}

// Turns directions that point left by half a circle so that text is not upside down: 135 degrees
// becomes -45. Exactly vertical angles stay as they are.
double readingAngle(double angle)
{
    return std::abs(angle) > Pi / 2 ? angle - Pi : angle;
}

// The middle of the box's bottom edge sits on pos, so text lies above its line: 40 by 12 at (100,
// 50) and angle 0 covers (80, 38) to (120, 50).
QPolygonF textBox(QPointF pos, QSize size, double angle)
{
    const double w = size.width() / 2.0;
    QTransform tr;
    // QTransform applies the later call to the points first, so the box turns about pos and not
    // about the origin.
    tr.translate(pos.x(), pos.y());
    tr.rotateRadians(readingAngle(angle));
    return tr.map(
        QPolygonF({{-w, double(-size.height())}, {w, double(-size.height())}, {w, 0}, {-w, 0}}));
}

} // namespace geom
} // namespace diagram
