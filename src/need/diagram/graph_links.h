/*
 * Declares the link shapes of a diagram. Each derives from TGraphLink, directly or through
 * TgraphAngledLink, and overrides just the routing, hit, text and painting hooks where it differs,
 * leaving the rest to its base. Two of them keep their path as a list of tLinkpoint:
 * TgraphMultiLink, whose bends can be edited point by point, and TgraphNewLink, which can also be
 * handed a finished route through SetRoute.
 */
#pragma once

#include "need/diagram/diagram_geometry.h"
#include "need/diagram/graph_link.h"

namespace diagram
{

// The organisation chart's link: down from the parent, across, into the child.
class TChartLink : public TGraphLink
{
    RZ_GRAPH_CLASS
public:
    using TGraphLink::TGraphLink;
    void Reroute() override;
    QPolygon PaintedLine() const override;
    void DrawBody(QPainter& p) override;
    void DrawOutline(QPainter& p, const GraphRect& r) const override;

protected:
    // Segments grow by the link's own Tolerance(), so a change of that value carries over with no
    // second setting to keep in step.
    int SegmentGrow() const override { return Tolerance(); }
    void DrawArrowHeads(QPainter& p) const override;
};

class TgraphAngledLink : public TGraphLink
{
    RZ_GRAPH_CLASS
public:
    using TGraphLink::TGraphLink;
    void Reroute() override;
    void CreateTextRegion() override;
    QPolygon PaintedLine() const override;
    void DrawBody(QPainter& p) override;
    void DrawOutline(QPainter& p, const GraphRect& r) const override;

protected:
    int SegmentGrow() const override { return Tolerance(); }
    void DrawArrowHeads(QPainter& p) const override;
    virtual QSize PictureSize() const { return {40, 30}; }
    QPoint fAngledTextPos;
};

// Routing, body and text region come from TgraphAngledLink; the painted line, the arrow heads and
// the larger picture, 50 by 50 in place of 40 by 30, are replaced here.
class TGraphClassLink : public TgraphAngledLink
{
    RZ_GRAPH_CLASS
public:
    using TgraphAngledLink::TgraphAngledLink;
    QString Text1, Text2; // kept and streamed, not drawn
    QPolygon PaintedLine() const override;

protected:
    void DrawArrowHeads(QPainter& p) const override;
    QSize PictureSize() const override { return {50, 50}; }
};

class TgraphMultiLink : public TGraphLink
{
    RZ_GRAPH_CLASS
public:
    using TGraphLink::TGraphLink;
    // Entries 1 .. count-2 are the bends; the first and last anchor the ends.
    QVector<tLinkpoint> Points;
    void Reroute() override;
    QPolygon PaintedLine() const override;
    void DrawBody(QPainter& p) override;
    void DrawMarkers(QPainter& p) const override;

    int BendPointAt(int x, int y) const;
    void InsertBendPoint(int x, int y);
    void StraightenAt(int x, int y);

protected:
    int SegmentGrow() const override { return Tolerance(); }
    void DrawArrowHeads(QPainter& p) const override;
};

class TgraphNewLink : public TGraphLink
{
    RZ_GRAPH_CLASS
public:
    // The other links inherit their constructors; this one has its own.
    explicit TgraphNewLink(TDiagram* owner);
    bool IsTunnel = true;
    QVector<tLinkpoint> Route;
    QPoint SourceAttach{2, 2}, TargetAttach{2, 2};
    int SourceSide = 0, TargetSide = 0;

    void Reroute() override;
    // Takes a route as it stands (dragged by a segment, or read from a stream).
    void SetRoute(const QVector<tLinkpoint>& route);
    void CreateTextRegion() override;
    QPolygon PaintedLine() const override;
    int HitTest(int x, int y) const override;
    void DrawBody(QPainter& p) override;
    void DrawText(QPainter& p) const override;
    void DrawMarkers(QPainter& p) const override;

protected:
    int SegmentGrow() const override { return Tolerance(); }
    QPoint MiddleOfMiddleSegment() const;
};

// Overrides painting alone, so the route, the hit test and the arrow heads stay those of
// TGraphLink.
class TPipelink : public TGraphLink
{
    RZ_GRAPH_CLASS
public:
    using TGraphLink::TGraphLink;
    void DrawBody(QPainter& p) override;
    void DrawOutline(QPainter& p, const GraphRect& r) const override;
};

} // namespace diagram
