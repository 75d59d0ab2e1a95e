#pragma once

#include "need/diagram/graph_object.h"

#include <QPixmap>
#include <QPolygon>
#include <QPolygonF>

namespace diagram
{

class TGraphNode;

struct tLinkpoint {
    int X = 0, Y = 0;
    QPoint toPoint() const { return {X, Y}; }
    bool operator==(const tLinkpoint&) const = default;
};

// A straight link between the outlines of two nodes, and the base of the other link classes.
class TGraphLink : public TGraphObject
{
    RZ_GRAPH_CLASS
public:
    explicit TGraphLink(TDiagram* owner);

    int GroupID = 0; // the link's own, in place of the inherited one
    int InfoLinkType = 0;
    const QPixmap& Picture() const { return fPicture; }
    void SetPicture(const QPixmap& v);
    TLinkKind Kind() const { return fKind; }
    void SetKind(TLinkKind v);
    int ArrowSize() const { return fArrowSize; }
    void SetArrowSize(int v);
    TLingAngleType LingAngleType() const { return fLingAngleType; }
    void SetLingAngleType(TLingAngleType v);

    TGraphNode* FromNode() const { return fFromNode; }
    TGraphNode* ToNode() const { return fToNode; }
    void SetFromNode(TGraphNode* n);
    void SetToNode(TGraphNode* n);
    int FromNodeID = 0;
    int ToNodeID = 0;

    QPoint StartPoint() const { return fStartPt; }
    QPoint EndPoint() const { return fEndPt; }
    double EndAngle() const { return fEndAngle; }
    double StartAngle() const { return fStartAngle; }
    QString TextToShow() const { return fTextToShow; }
    QPointF TextPosition() const { return fTextPos; }
    const QPolygonF& TextRegion() const { return fTextRegion; }

    // Object operations.
    void Initialize() override;
    void RemapNodeIDs(int firstNewIndex) override;
    bool Resolve() override;
    void NodeReplaced(TGraphObject* oldNode, TGraphObject* newNode) override;
    void Changed(int flag) override;
    void UpdateTextPlacement(bool recalc, int dx, int dy) override;
    GraphRect MarkerRect(int n) const override;
    int HitTest(int x, int y) const override;
    void DrawMarkers(QPainter& p) const override;
    void DrawText(QPainter& p) const override;
    void DrawBody(QPainter& p) override;
    void SetBoundsRect(const GraphRect&) override {}
    GraphRect BoundsRect() const override;
    void DrawOutline(QPainter& p, const GraphRect& r) const override;
    bool ContainsPoint(int x, int y) const override;
    void Assign(const TGraphObject& source) override;

    // Link operations.
    virtual void Reroute();
    virtual void CreateTextRegion();
    virtual void Reverse();

    // The line as painted, start to end; hit testing follows it.
    virtual QPolygon PaintedLine() const;
    // Tolerance of hit testing and the arrowhead size.
    int Tolerance() const;
    double HeadSize() const;
    bool HasBothNodes() const { return fFromNode && fToNode; }

protected:
    bool RouteReady() const;
    // How far a segment's box grows for hit testing (half the tolerance for a straight link).
    virtual int SegmentGrow() const { return Tolerance() / 2; }
    virtual void DrawArrowHeads(QPainter& p) const;
    void DrawHeadsByKind(QPainter& p, double width, double startAngle, double startSize) const;
    void DrawHead(QPainter& p, QPointF at, double angle, double size, double width) const;
    // Text position and angle used by the text drawing.
    virtual double TextAngle() const;
    bool SegmentsContain(int x, int y, const QPolygon& line) const;

    QPixmap fPicture;
    TLinkKind fKind = lkDirected;
    int fArrowSize = 4;
    TLingAngleType fLingAngleType = alLeftTop;
    TGraphNode* fFromNode = nullptr;
    TGraphNode* fToNode = nullptr;
    QPoint fStartPt, fEndPt;
    double fEndAngle = 0;
    double fStartAngle = 0;
    QString fTextToShow;
    QPointF fTextPos;
    QPolygonF fTextRegion;
    QSize fTextSize;
};

} // namespace diagram
