#pragma once

#include "need/diagram/graph_types.h"

#include <QPainterPath>
#include <QPolygon>
#include <QPolygonF>
#include <QSize>
#include <QVector>
#include <optional>

// Geometry of the diagram as pure functions over rectangles and points: no widget, no object.
// Angles are radians from the positive x axis with y growing downwards.
namespace diagram::geom
{

constexpr double Pi = 3.14159265358979323846;

GraphRect normalized(QPoint a, QPoint b);
int roundHalfAway(double v);
QPoint roundPoint(QPointF p);

// The angle of the line from `from` to `to`; an exactly vertical line gives +-pi/2.
double lineAngle(QPoint from, QPoint to);
bool isVertical(double angle);
// The point d back from p along angle a (a negative d points forwards).
QPointF pointBack(QPointF p, double d, double a);

// Arrowheads: tip at p pointing along a. `arrowHead` is notched (P, back s at a+w, back 2s/3,
// back s at a-w); `plainArrowHead` the triangle without the notch; `diamondHead` the diamond of
// class links.
QPolygonF arrowHead(QPointF p, double a, double s, double w);
QPolygonF plainArrowHead(QPointF p, double a, double s, double w);
QPolygonF diamondHead(QPointF p, double a, double s);

QColor darken(const QColor& c, int percent);
QColor lighten(const QColor& c, int percent);

// Corner ellipse of rounded nodes: r x r with r = the larger side div 4.
int roundedCorner(int w, int h);
QPainterPath roundedRegion(const GraphRect& b);
QPainterPath ellipseRegion(const GraphRect& b);
QPainterPath rectRegion(const GraphRect& b);
QPainterPath polygonRegion(const QPolygon& v);
bool regionTouches(const QPainterPath& region, QPoint p); // the 3 x 3 square around p

// Marker squares 1..8 of a node's bounds; any other number gives an empty rectangle.
GraphRect nodeMarkerRect(const GraphRect& bounds, int n, int markerSize);
GraphRect pointMarkerRect(QPoint p, int markerSize);

// Outline points (side 0: on the source, facing along the angle; side 1: on the target,
// facing back).
QPoint rectOutlinePoint(const GraphRect& b, QPoint centre, int side, double angle);
QPoint roundedOutlinePoint(const GraphRect& b, QPoint centre, const QPainterPath& region, int side,
                           double angle);
QPoint ellipseOutlinePoint(const GraphRect& b, QPoint centre, int side, double angle);
QPoint polygonOutlinePointA(const QPolygon& v, int side, double angle);
QPoint polygonOutlinePointB(const QPolygon& v, int side, double angle);
QPoint polygonCenter(const QPolygon& v);

enum class PolygonShape {
    Triangle,
    Rhombus,
    Pentagon,
    Parallelogram,
    ArrowTop,
    ArrowBottom,
    ArrowLeft,
    ArrowRight,
    Process
};
QPolygon polygonVertices(PolygonShape shape, const GraphRect& b);
// Text area relative to the node's top left, before clipping to the node's TextArea.
GraphRect polygonTextArea(PolygonShape shape, const GraphRect& b, const QPolygon& v);
bool polygonTextAreaClipped(PolygonShape shape);
bool usesPolygonRuleB(PolygonShape shape);
// The parallelogram answers for the other side near the vertical.
int parallelogramSide(const GraphRect& b, int side, double angle);

// Link routes.
struct Route {
    QPoint start, end;
    double endAngle = 0;
    std::optional<double> startAngle;
};
Route chartElbowRoute(const GraphRect& s, const GraphRect& t);
QPolygon chartPath(QPoint start, QPoint end);
struct AngledRoute : Route {
    QPoint textPos;
};
AngledRoute angledElbowRoute(const GraphRect& s, const GraphRect& t, TLingAngleType order);
QPolygon angledPath(QPoint start, QPoint end, TLingAngleType order);

struct OrthoRoute {
    QVector<QPoint> points;
    int sourceSide = 0, targetSide = 0; // 0 left, 1 right, 2 top, 3 bottom
    double endAngle = 0;
};
constexpr int StubLength = 15;
OrthoRoute orthogonalRoute(const GraphRect& s, QPoint sourceOffset, const GraphRect& t,
                           QPoint targetOffset, bool sameNode);
QVector<QPoint> mergeCollinear(QVector<QPoint> points);

// Hit testing of one segment: within t of the infinite line through a and b (whole pixels; a
// vertical or horizontal segment uses the plain difference) and inside the segment's bounding
// box grown by `grow`.
bool nearSegment(QPoint p, QPoint a, QPoint b, int t, int grow);

// Text along a link: the box of a fitted text centred on pos with its bottom on it, turned by
// the reading angle.
double readingAngle(double angle);
QPolygonF textBox(QPointF pos, QSize size, double angle);

} // namespace diagram::geom
