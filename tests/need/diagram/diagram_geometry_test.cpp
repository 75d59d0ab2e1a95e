#include "need/diagram/diagram_geometry.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace diagram;
using namespace diagram::geom;

namespace
{

constexpr double kEps = 1e-9;

struct VertexCase {
    PolygonShape shape;
    QPolygon vertices;
    QPoint centre;
};

} // namespace

TEST(DiagramGeometry, VerticesAndCentresOfEachPolygonalShape)
{
    // Bounds (10, 20) - (130, 80): w 120, h 60, centre (70, 50).
    const GraphRect b(10, 20, 130, 80);
    const VertexCase cases[] = {
        {PolygonShape::Triangle, QPolygon({{70, 20}, {130, 80}, {10, 80}}), {70, 60}},
        {PolygonShape::Rhombus, QPolygon({{70, 20}, {130, 50}, {70, 80}, {10, 50}}), {70, 50}},
        {PolygonShape::Pentagon,
         QPolygon({{70, 20}, {130, 50}, {100, 80}, {40, 80}, {10, 50}}),
         {70, 56}},
        {PolygonShape::Parallelogram,
         QPolygon({{130, 20}, {118, 80}, {10, 80}, {22, 20}}),
         {70, 50}},
        {PolygonShape::ArrowTop,
         QPolygon({{70, 20}, {130, 30}, {130, 80}, {10, 80}, {10, 30}}),
         {70, 48}},
        {PolygonShape::ArrowBottom,
         QPolygon({{10, 20}, {130, 20}, {130, 70}, {70, 80}, {10, 70}}),
         {70, 52}},
        {PolygonShape::ArrowLeft,
         QPolygon({{10, 20}, {110, 20}, {130, 50}, {110, 80}, {10, 80}}),
         {74, 50}},
        {PolygonShape::ArrowRight,
         QPolygon({{30, 20}, {130, 20}, {130, 80}, {30, 80}, {10, 50}}),
         {66, 50}},
        {PolygonShape::Process,
         QPolygon({{10, 20}, {110, 20}, {130, 50}, {110, 80}, {10, 80}, {30, 50}}),
         {66, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.shape));
        const QPolygon v = polygonVertices(c.shape, b);
        EXPECT_EQ(v, c.vertices);
        EXPECT_EQ(polygonCenter(v), c.centre);
    }
}

TEST(DiagramGeometry, PolygonTextAreas)
{
    const GraphRect b(10, 20, 130, 80);
    struct Case {
        PolygonShape shape;
        GraphRect area;
    } cases[] = {
        {PolygonShape::Triangle, GraphRect(30, 30, 90, 60)}, // mid-left to mid-right, to the bottom
        {PolygonShape::Rhombus, GraphRect(30, 15, 90, 45)},  // between the edge midpoints
        {PolygonShape::Pentagon, GraphRect(30, 15, 90, 60)}, // 4th vertex, halfway top, 3rd vertex
        {PolygonShape::Parallelogram, GraphRect(1, 1, 120, 59)},
        {PolygonShape::ArrowTop, GraphRect(1, 11, 120, 59)},
        {PolygonShape::ArrowBottom, GraphRect(1, 1, 111, 49)},
        {PolygonShape::ArrowLeft, GraphRect(1, 1, 100, 59)},
        {PolygonShape::ArrowRight, GraphRect(21, 1, 140, 59)},
        {PolygonShape::Process, GraphRect(21, 1, 100, 59)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.shape));
        EXPECT_EQ(polygonTextArea(c.shape, b, polygonVertices(c.shape, b)), c.area);
    }
    EXPECT_FALSE(polygonTextAreaClipped(PolygonShape::Process));
    EXPECT_TRUE(polygonTextAreaClipped(PolygonShape::ArrowRight));
}

TEST(DiagramGeometry, RoundedCornersFollowTheLongerSide)
{
    EXPECT_EQ(roundedCorner(360, 90), 90); // short ends are half circles
    EXPECT_EQ(roundedCorner(300, 90), 75);
    EXPECT_EQ(roundedCorner(40, 100), 25);
}

TEST(DiagramGeometry, RectangleRuleExitsBySideOrTopAndBottom)
{
    const GraphRect b(100, 100, 300, 200); // centre (200, 150), diagonal about 26.6 degrees
    const QPoint c(200, 150);
    struct Case {
        double angle;
        int side;
        QPoint expected;
    } cases[] = {
        {0, 0, {300, 150}},       // source exits right
        {0, 1, {100, 150}},       // target faces back: left
        {Pi / 2, 0, {200, 200}},  // straight down: bottom centre
        {-Pi / 2, 1, {200, 200}}, // target below the source: bottom centre
        {Pi, 0, {100, 150}},
        {std::atan2(50.0, 200.0), 0, {300, 175}},  // within the diagonal: the right side
        {std::atan2(100.0, 100.0), 0, {250, 200}}, // steeper: the bottom
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.angle);
        EXPECT_EQ(rectOutlinePoint(b, c, k.side, k.angle), k.expected);
    }
}

TEST(DiagramGeometry, RoundedRuleEndsOnTheCornerCurve)
{
    // A 360 x 90 box has 90 x 90 corner ellipses; aimed 10 degrees above the horizontal the line
    // leaves the bounding rectangle in the cut-off corner, so the point lies on the arc instead.
    const GraphRect b = GraphRect::fromSize(100, 100, 360, 90);
    const QPoint c(280, 145);
    const QPainterPath region = roundedRegion(b);
    const double angle = -10 * Pi / 180;
    const QPoint onRect = rectOutlinePoint(b, c, 0, angle);
    EXPECT_EQ(onRect.x(), 460);
    EXPECT_FALSE(regionTouches(region, onRect));

    const QPoint p = roundedOutlinePoint(b, c, region, 0, angle);
    EXPECT_LT(p.x(), 460);
    EXPECT_NEAR(std::hypot(p.x() - 415.0, p.y() - 145.0), 45.0, 1.0); // on the corner circle
    EXPECT_TRUE(regionTouches(region, p));

    // The target side takes the root facing back along the line.
    const QPoint q = roundedOutlinePoint(b, c, region, 1, angle + Pi);
    EXPECT_EQ(q, p);
    // On a straight edge the rectangle point stays.
    EXPECT_EQ(roundedOutlinePoint(b, c, region, 0, Pi / 2), QPoint(280, 190));
}

TEST(DiagramGeometry, EllipseRuleMeetsTheInscribedEllipse)
{
    const GraphRect b(0, 0, 200, 100);
    const QPoint c(100, 50);
    EXPECT_EQ(ellipseOutlinePoint(b, c, 0, 0), QPoint(200, 50));
    EXPECT_EQ(ellipseOutlinePoint(b, c, 1, 0), QPoint(0, 50));
    EXPECT_EQ(ellipseOutlinePoint(b, c, 0, Pi / 2), QPoint(100, 100));
    const QPoint p = ellipseOutlinePoint(b, c, 0, Pi / 4);
    const double dx = (p.x() - 100) / 100.0, dy = (p.y() - 50) / 50.0;
    EXPECT_NEAR(dx * dx + dy * dy, 1.0, 0.05);
}

TEST(DiagramGeometry, PolygonRulesFindTheFacingEdge)
{
    const GraphRect b(0, 0, 120, 60);
    const QPolygon tri = polygonVertices(PolygonShape::Triangle, b); // centre (60, 40)
    // A horizontal line through the centre: the source exits right, the target faces left.
    const QPoint right = polygonOutlinePointA(tri, 0, 0);
    const QPoint left = polygonOutlinePointA(tri, 1, 0);
    EXPECT_GT(right.x(), 60);
    EXPECT_LT(left.x(), 60);
    EXPECT_EQ(right.y(), 40);
    EXPECT_EQ(left.y(), 40);
    EXPECT_EQ(right.x() + left.x(), 120); // symmetric
    // Straight down from the centre: the bottom edge.
    EXPECT_EQ(polygonOutlinePointA(tri, 0, Pi / 2), QPoint(60, 60));

    const QPolygon top = polygonVertices(PolygonShape::ArrowTop, b); // tag pointing up
    EXPECT_EQ(polygonOutlinePointB(top, 0, -Pi / 2), QPoint(60, 0)); // the tip
    EXPECT_EQ(polygonOutlinePointB(top, 1, -Pi / 2).y(), 60);        // target faces down
    EXPECT_EQ(polygonOutlinePointB(top, 0, 0).x(), 120);
}

TEST(DiagramGeometry, ParallelogramSwapsSidesNearTheVertical)
{
    const GraphRect b(0, 0, 100, 100); // a = 45 degrees
    EXPECT_EQ(parallelogramSide(b, 0, Pi / 2 + 0.3), 1);
    EXPECT_EQ(parallelogramSide(b, 1, -Pi / 2 + 0.3), 0);
    EXPECT_EQ(parallelogramSide(b, 0, 0), 0);
    EXPECT_EQ(parallelogramSide(b, 0, Pi / 2 + 1.0), 0);
}

TEST(DiagramGeometry, ChartElbowCases)
{
    // Parent box: (100, 100) 200 x 90, centre (200, 145), bottom 190, so e = 226.
    const GraphRect s = GraphRect::fromSize(100, 100, 200, 90);
    struct Case {
        const char* what;
        GraphRect t;
        QPoint start, end;
        double endAngle;
        std::optional<double> startAngle;
    } cases[] = {
        {"directly below",
         GraphRect::fromSize(100, 250, 200, 90),
         {200, 190},
         {200, 250},
         Pi / 2,
         -Pi / 2},
        {"right and lower",
         GraphRect::fromSize(400, 250, 100, 90),
         {200, 190},
         {450, 250},
         Pi / 2,
         {}},
        {"right and above",
         GraphRect::fromSize(400, 20, 100, 90),
         {200, 190},
         {450, 110},
         -Pi / 2,
         {}},
        {"right across the elbow line",
         GraphRect::fromSize(400, 210, 100, 90),
         {200, 190},
         {400, 220},
         0,
         {}},
        {"right, top exactly 36 below",
         GraphRect::fromSize(400, 226, 100, 90),
         {200, 190},
         {400, 220},
         0,
         {}},
        {"right, bottom exactly 36 below",
         GraphRect::fromSize(400, 136, 100, 90),
         {200, 190},
         {400, 220},
         0,
         {}},
        {"left across the elbow line",
         GraphRect::fromSize(10, 210, 100, 90),
         {200, 190},
         {110, 226},
         Pi,
         {}},
        {"left and lower",
         GraphRect::fromSize(10, 300, 100, 90),
         {200, 190},
         {60, 300},
         Pi / 2,
         {}},
        {"spanning, above",
         GraphRect::fromSize(150, 10, 100, 50),
         {200, 100},
         {200, 60},
         -Pi / 2,
         Pi / 2},
        {"spanning, below, off centre",
         GraphRect::fromSize(120, 250, 100, 50),
         {200, 190},
         {200, 250},
         Pi / 2,
         -Pi / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Route r = chartElbowRoute(s, c.t);
        EXPECT_EQ(r.start, c.start);
        EXPECT_EQ(r.end, c.end);
        EXPECT_NEAR(r.endAngle, c.endAngle, kEps);
        ASSERT_EQ(r.startAngle.has_value(), c.startAngle.has_value());
        if (c.startAngle) {
            EXPECT_NEAR(*r.startAngle, *c.startAngle, kEps);
        }
    }
    // Painted: down 25 pixels, across, then to the end.
    EXPECT_EQ(chartPath({200, 190}, {400, 220}),
              QPolygon({{200, 190}, {200, 215}, {400, 215}, {400, 220}}));
}

TEST(DiagramGeometry, AngledElbowByOrder)
{
    const GraphRect s = GraphRect::fromSize(0, 0, 100, 60);         // centre (50, 30)
    const GraphRect below = GraphRect::fromSize(200, 200, 100, 60); // centre (250, 230)
    const AngledRoute lt = angledElbowRoute(s, below, alLeftTop);
    EXPECT_EQ(lt.start, QPoint(50, 60)); // leaves the bottom at the source's centre x
    EXPECT_EQ(lt.end, QPoint(200, 230)); // enters the left edge at the target's centre height
    EXPECT_NEAR(lt.endAngle, 0, kEps);
    EXPECT_NEAR(*lt.startAngle, -Pi / 2, kEps);
    EXPECT_EQ(angledPath(lt.start, lt.end, alLeftTop), QPolygon({{50, 60}, {50, 230}, {200, 230}}));
    EXPECT_EQ(lt.textPos, QPoint(125, 230)); // more than 50 apart: the horizontal segment's middle

    const AngledRoute tl = angledElbowRoute(s, below, alTopLeft);
    EXPECT_EQ(tl.start, QPoint(100, 30)); // right edge at the source's centre height
    EXPECT_EQ(tl.end, QPoint(250, 200));  // top edge at the target's centre x
    EXPECT_NEAR(tl.endAngle, Pi / 2, kEps);
    EXPECT_NEAR(*tl.startAngle, Pi, kEps);

    const AngledRoute level = angledElbowRoute(s, GraphRect::fromSize(200, 10, 100, 60), alTopLeft);
    EXPECT_EQ(level.start, QPoint(100, 30));
    EXPECT_EQ(level.end, QPoint(200, 30)); // one horizontal line

    const AngledRoute left =
        angledElbowRoute(GraphRect::fromSize(300, 0, 100, 60), below, alLeftTop);
    EXPECT_EQ(left.end, QPoint(300, 230)); // the target's right edge
    EXPECT_NEAR(left.endAngle, Pi, kEps);

    const AngledRoute under = angledElbowRoute(s, GraphRect::fromSize(20, 200, 100, 60), alLeftTop);
    EXPECT_EQ(under.start, QPoint(50, 60));
    EXPECT_EQ(under.end, QPoint(50, 200));
    EXPECT_EQ(under.textPos, QPoint(50, 130)); // close horizontally: the vertical middle
}

TEST(DiagramGeometry, ArrowheadShapes)
{
    const QPointF p(100, 100);
    // Notched 30 degree head pointing right: tip at p, wings behind, notch 2s/3 back.
    const QPolygonF h = arrowHead(p, 0, 12, Pi / 6);
    ASSERT_EQ(h.size(), 4);
    EXPECT_EQ(h[0], p);
    EXPECT_NEAR(h[1].x(), 100 - 12 * std::cos(Pi / 6), 1e-9);
    EXPECT_NEAR(h[1].y(), 100 - 6, 1e-9);
    EXPECT_NEAR(h[2].x(), 92, 1e-9);
    EXPECT_NEAR(h[3].y(), 106, 1e-9);
    // The wedge of straight links: the broad side lies across the line at p.
    const QPolygonF w = arrowHead(p, 0, 12, Pi / 2);
    EXPECT_NEAR(w[1].x(), 100, 1e-9);
    EXPECT_NEAR(std::abs(w[1].y() - 100), 12, 1e-9);
    EXPECT_NEAR(w[2].x(), 92, 1e-9);
    // A negative size turns the head round: at a start point it points back at the source.
    const QPolygonF back = arrowHead(p, 0, -12, Pi / 6);
    EXPECT_GT(back[2].x(), 100);
    // The class link's diamond: front point s/3 back, rear 4s/3 back.
    const QPolygonF d = diamondHead(p, 0, 12);
    EXPECT_NEAR(d[0].x(), 96, 1e-9);
    EXPECT_NEAR(d[2].x(), 84, 1e-9);
}

TEST(DiagramGeometry, PointBackAndAngles)
{
    EXPECT_EQ(pointBack({10, 10}, 5, 0), QPointF(5, 10));
    EXPECT_EQ(pointBack({10, 10}, -5, 0), QPointF(15, 10));
    EXPECT_DOUBLE_EQ(lineAngle({5, 5}, {5, 9}), Pi / 2);
    EXPECT_DOUBLE_EQ(lineAngle({5, 5}, {5, 1}), -Pi / 2);
    EXPECT_DOUBLE_EQ(lineAngle({5, 5}, {1, 5}), Pi);
    // Text never reads upside down.
    EXPECT_DOUBLE_EQ(readingAngle(Pi), 0);
    EXPECT_DOUBLE_EQ(readingAngle(Pi / 4), Pi / 4);
    EXPECT_DOUBLE_EQ(readingAngle(-3 * Pi / 4), -7 * Pi / 4);
}

TEST(DiagramGeometry, LightenAndDarken)
{
    EXPECT_EQ(darken(QColor(200, 100, 0), 15), QColor(170, 85, 0));
    EXPECT_EQ(lighten(QColor(100, 50, 10), 20), QColor(120, 60, 12));
    EXPECT_EQ(lighten(QColor(250, 250, 250), 80), QColor(255, 255, 255));
}

TEST(DiagramGeometry, SegmentHitTolerance)
{
    // t = 4 (pen 1 + marker 3); a straight link's box grows by t / 2 only, which bounds the
    // distance from a horizontal segment.
    EXPECT_TRUE(nearSegment({50, 102}, {0, 100}, {100, 100}, 4, 2));
    EXPECT_FALSE(nearSegment({50, 103}, {0, 100}, {100, 100}, 4, 2));
    EXPECT_TRUE(nearSegment({50, 104}, {0, 100}, {100, 100}, 4, 4));
    EXPECT_FALSE(nearSegment({50, 105}, {0, 100}, {100, 100}, 4, 4));
    EXPECT_FALSE(nearSegment({103, 100}, {0, 100}, {100, 100}, 4, 2)); // outside the grown box
    EXPECT_TRUE(nearSegment({103, 100}, {0, 100}, {100, 100}, 4, 4));
    EXPECT_TRUE(nearSegment({52, 48}, {0, 0}, {100, 100}, 4, 2)); // diagonal, about 2.8 away
    EXPECT_FALSE(nearSegment({60, 40}, {0, 0}, {100, 100}, 4, 2));
}

TEST(DiagramGeometry, MarkerSquaresSitOnTheShrunkBounds)
{
    const GraphRect b(10, 10, 51, 31); // shrunk: (11, 11) - (50, 30), middle (30, 20)
    EXPECT_EQ(nodeMarkerRect(b, 1, 3), GraphRect(8, 17, 14, 23));
    EXPECT_EQ(nodeMarkerRect(b, 2, 3), GraphRect(47, 17, 53, 23));
    EXPECT_EQ(nodeMarkerRect(b, 3, 3), GraphRect(27, 8, 33, 14));
    EXPECT_EQ(nodeMarkerRect(b, 8, 3), GraphRect(47, 27, 53, 33));
    EXPECT_TRUE(nodeMarkerRect(b, 0, 3).isEmpty());
    EXPECT_TRUE(nodeMarkerRect(b, 9, 3).isEmpty());
}

TEST(DiagramGeometry, OrthogonalRouteKeepsItsStubsAndRightAngles)
{
    const GraphRect s = GraphRect::fromSize(100, 100, 80, 40);
    struct Case {
        const char* what;
        GraphRect t;
        QPoint so, to;
    } cases[] = {
        {"far right, attached at the sides",
         GraphRect::fromSize(300, 100, 80, 40),
         {80, 20},
         {0, 20}},
        {"below", GraphRect::fromSize(120, 250, 80, 40), {40, 40}, {40, 2}},
        {"close right", GraphRect::fromSize(200, 110, 80, 40), {80, 20}, {0, 20}},
        {"left and above", GraphRect::fromSize(0, 0, 60, 40), {80, 20}, {2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const OrthoRoute r = orthogonalRoute(s, c.so, c.t, c.to, false);
        ASSERT_GE(r.points.size(), 2);
        for (int i = 1; i < r.points.size(); ++i) {
            const QPoint a = r.points[i - 1], b = r.points[i];
            EXPECT_TRUE(a.x() == b.x() || a.y() == b.y()) << i;
            EXPECT_NE(a, b);
        }
        // No three points in a line.
        for (int i = 2; i < r.points.size(); ++i) {
            const QPoint a = r.points[i - 2], b = r.points[i - 1], d = r.points[i];
            EXPECT_FALSE((a.x() == b.x() && b.x() == d.x()) || (a.y() == b.y() && b.y() == d.y()));
        }
        // Ends on the node edges.
        const QPoint start = r.points.first(), end = r.points.last();
        EXPECT_TRUE(start.x() == s.Right || start.y() == s.Bottom);
        EXPECT_TRUE(end.x() == c.t.Left || end.y() == c.t.Top || end.y() == c.t.Bottom);
    }
    const OrthoRoute side =
        orthogonalRoute(s, {80, 20}, GraphRect::fromSize(300, 100, 80, 40), {0, 20}, false);
    EXPECT_EQ(side.sourceSide, 1);
    EXPECT_EQ(side.targetSide, 0);
    EXPECT_EQ(side.points, QVector<QPoint>({{180, 120}, {300, 120}}));
    const OrthoRoute down =
        orthogonalRoute(s, {40, 40}, GraphRect::fromSize(120, 250, 80, 40), {40, 2}, false);
    EXPECT_EQ(down.sourceSide, 3);
    EXPECT_EQ(down.targetSide, 2);
    EXPECT_DOUBLE_EQ(down.endAngle, Pi / 2);
}

TEST(DiagramGeometry, MergeCollinearDropsMiddlePointsAndRepeats)
{
    EXPECT_EQ(mergeCollinear({{0, 0}, {5, 0}, {5, 0}, {10, 0}, {10, 10}}),
              QVector<QPoint>({{0, 0}, {10, 0}, {10, 10}}));
}
