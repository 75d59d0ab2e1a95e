/*
 * Declares the concrete node shapes of a diagram, each a thin subclass that overrides the hooks of
 * TGraphNode where its form differs. TGraphObject::Draw drives them: it sets brush and pen, calls
 * DrawBody, and then calls DrawText for a non-empty caption unless DrawsTextInBody returns true.
 * Shapes with straight edges share TPolygonalNode, which keeps a vertex polygon and asks the
 * subclass only for a geom::PolygonShape. Each class carries RZ_GRAPH_CLASS, so that it can be
 * told apart at run time by its TGraphClass descriptor.
 */
#pragma once

#include "need/diagram/diagram_geometry.h"
#include "need/diagram/graph_node.h"

namespace diagram
{

class TRectangularNode : public TGraphNode
{
    // A subclass without this macro would inherit its parent's staticClass, and is<C>() on it
    // would then match every object of the parent class. The macro also leaves the access level at
    // public.
    RZ_GRAPH_CLASS
public:
    using TGraphNode::TGraphNode;
    void DrawBody(QPainter& p) override;
    void DrawOutline(QPainter& p, const GraphRect& r) const override;
};

// Draws exactly as its base does; what sets it apart is its own graphClass, which ConvertTo and
// InheritsFrom compare by address.
class TActivityNode : public TRectangularNode
{
    RZ_GRAPH_CLASS
public:
    using TRectangularNode::TRectangularNode;
};

class TTextNode : public TRectangularNode
{
    RZ_GRAPH_CLASS
public:
    using TRectangularNode::TRectangularNode;
    void DrawBody(QPainter& p) override;

protected:
    // Draw skips its whole text pass when this is true, including the calls that set the font, the
    // font colour and the empty brush. DrawBody therefore has to set these itself before it writes
    // the caption.
    bool DrawsTextInBody() const override { return true; }
};

class TRoundRectangularNode : public TGraphNode
{
    RZ_GRAPH_CLASS
public:
    using TGraphNode::TGraphNode;
    void DrawBody(QPainter& p) override;
    void DrawOutline(QPainter& p, const GraphRect& r) const override;
};

class TEllipticNode : public TGraphNode
{
    RZ_GRAPH_CLASS
public:
    using TGraphNode::TGraphNode;
    GraphRect TextArea() const override;
    QPainterPath CreateRegion() const override;
    QPoint OutlinePoint(int side, double angle) const override;
    void DrawBody(QPainter& p) override;
    void DrawOutline(QPainter& p, const GraphRect& r) const override;
};

// A small round point; its caption is drawn under it by the body.
class TPointNode : public TEllipticNode
{
    RZ_GRAPH_CLASS
public:
    using TEllipticNode::TEllipticNode;
    void DrawBody(QPainter& p) override;

protected:
    // Start, end and link points inherit this, so a DrawBody override among them that leaves out
    // the caption leaves it undrawn.
    bool DrawsTextInBody() const override { return true; }
    void DrawPoint(QPainter& p);
};

class TStartPointNode : public TPointNode
{
    RZ_GRAPH_CLASS
public:
    // The object is still in stCreating while this runs, so SetText works here and stops working
    // once the state moves on.
    explicit TStartPointNode(TDiagram* owner);
    void DrawBody(QPainter& p) override;

protected:
    // After creation SetText and SetTextID return without storing anything or reporting a change.
    // This includes stLoading, and also the SetText call inside Assign.
    bool TextFixed() const override { return State() != stCreating; }
};

class TEndPointNode : public TPointNode
{
    RZ_GRAPH_CLASS
public:
    explicit TEndPointNode(TDiagram* owner);

protected:
    // Same rule as for the start point: the caption can be set in stCreating and is frozen in any
    // later state.
    bool TextFixed() const override { return State() != stCreating; }
};

class TLinkPointNode : public TPointNode
{
    RZ_GRAPH_CLASS
public:
    using TPointNode::TPointNode;
    int HitTest(int x, int y) const override;
    // A selected link point shows no markers, though its selected state is kept as for other
    // nodes.
    void DrawMarkers(QPainter&) const override {}
    void DrawBody(QPainter& p) override;
};

class TInOutNode : public TGraphNode
{
    RZ_GRAPH_CLASS
public:
    using TGraphNode::TGraphNode;
    GraphRect TextArea() const override;
    QPainterPath CreateRegion() const override;
    QPoint OutlinePoint(int side, double angle) const override;
    void DrawBody(QPainter& p) override;
    void DrawOutline(QPainter& p, const GraphRect& r) const override;
};

struct TGraphField {
    QString Name;
    int Type = 0; // 0..4
    bool Key = false;
};
using TGraphFieldList = QVector<TGraphField>;

class TClassNode : public TGraphNode
{
    RZ_GRAPH_CLASS
public:
    using TGraphNode::TGraphNode;
    // These are plain fields with no setter, so writing to them does not call Changed; a caller
    // that edits them on a live node has to report the change itself.
    QString FirstText;
    QString Title;
    TGraphFieldList Fields;
    QPainterPath CreateRegion() const override;
    QPoint OutlinePoint(int side, double angle) const override;
    void DrawBody(QPainter& p) override;
    // DrawsTextInBody stays false here, so Draw still calls this for a non-empty caption. The
    // empty body keeps that pass from painting text over what DrawBody has drawn.
    void DrawText(QPainter&) const override {}
    void DrawOutline(QPainter& p, const GraphRect& r) const override;
};

class TPipeNode : public TGraphNode
{
    RZ_GRAPH_CLASS
public:
    using TGraphNode::TGraphNode;
    void DrawBody(QPainter& p) override;
    // Empties the separate text pass, so any caption of a pipe has to come from DrawBody.
    void DrawText(QPainter&) const override {}
    void DrawOutline(QPainter& p, const GraphRect& r) const override;
};

class TCylinderNode : public TGraphNode
{
    RZ_GRAPH_CLASS
public:
    using TGraphNode::TGraphNode;
    QPainterPath CreateRegion() const override;
    void DrawBody(QPainter& p) override;
    void DrawOutline(QPainter& p, const GraphRect& r) const override;
};

class TCubeNode : public TGraphNode
{
    RZ_GRAPH_CLASS
public:
    using TGraphNode::TGraphNode;
    GraphRect TextArea() const override;
    QPainterPath CreateRegion() const override;
    void DrawBody(QPainter& p) override;
    void DrawOutline(QPainter& p, const GraphRect& r) const override;
};

// Always unfilled; drawn under links and other nodes.
class TGroupNode : public TGraphNode
{
    RZ_GRAPH_CLASS
public:
    using TGraphNode::TGraphNode;
    void DrawBody(QPainter& p) override;
    void DrawText(QPainter& p) const override;
    void DrawOutline(QPainter& p, const GraphRect& r) const override;
    // A const member cannot be switched off for a single group, and it also removes the implicit
    // assignment operator of the class.
    const bool Transparent = true;
};

class TActorNode : public TGraphNode
{
    RZ_GRAPH_CLASS
public:
    using TGraphNode::TGraphNode;
    QPainterPath CreateRegion() const override;
    void DrawBody(QPainter& p) override;
    // The text pass paints nothing, which leaves DrawBody as the place for an actor's caption.
    void DrawText(QPainter&) const override {}
    void DrawOutline(QPainter& p, const GraphRect& r) const override;
};

class TNoteNode : public TGraphNode
{
    RZ_GRAPH_CLASS
public:
    using TGraphNode::TGraphNode;
    QPainterPath CreateRegion() const override;
    void DrawBody(QPainter& p) override;
    void DrawOutline(QPainter& p, const GraphRect& r) const override;
};

class TDocumentNode : public TGraphNode
{
    RZ_GRAPH_CLASS
public:
    using TGraphNode::TGraphNode;
    QPainterPath CreateRegion() const override;
    void DrawBody(QPainter& p) override;
    void DrawOutline(QPainter& p, const GraphRect& r) const override;
};

// Nodes whose outline is a polygon of vertices kept in diagram coordinates.
class TPolygonalNode : public TGraphNode
{
    RZ_GRAPH_CLASS
public:
    using TGraphNode::TGraphNode;
    const QPolygon& Vertices() const { return fVertices; }
    // The vertices are absolute, so they go stale as soon as the node moves or is resized; the
    // deltas passed here are what they must be brought into line with.
    void BoundsChanged(int dx, int dy, int dw, int dh) override;
    GraphRect TextArea() const override;
    QPoint Center() const override;
    QPainterPath CreateRegion() const override;
    QPoint OutlinePoint(int side, double angle) const override;
    void DrawBody(QPainter& p) override;
    void DrawOutline(QPainter& p, const GraphRect& r) const override;
    // Writes to the polygon it is given and, being const, cannot reach fVertices for writing by
    // itself. That lets it work out the shape for a trial rectangle without disturbing the node.
    virtual void DefineVertices(const GraphRect& r, QPolygon& vertices) const;

protected:
    // Must not be called from a TPolygonalNode constructor, because the subclass override is not
    // in place yet and the call would be to a pure virtual function.
    virtual geom::PolygonShape Shape() const = 0;
    // Empty right after construction, so code that reads it must not assume that there are points.
    QPolygon fVertices;
};

// The second argument is pasted in as an enumerator: (TRhomboidalNode, Rhombus) yields a class
// whose Shape returns geom::PolygonShape::Rhombus. The closing semicolon is part of the macro, so
// uses need none. A new use also needs definitions of staticClass and graphClass, which
// RZ_GRAPH_CLASS only declares.
#define RZ_POLYGON_NODE(Cls, shape)                                                                \
    class Cls : public TPolygonalNode                                                              \
    {                                                                                              \
        RZ_GRAPH_CLASS                                                                             \
    public:                                                                                        \
        using TPolygonalNode::TPolygonalNode;                                                      \
                                                                                                   \
    protected:                                                                                     \
        geom::PolygonShape Shape() const override { return geom::PolygonShape::shape; }            \
    };

RZ_POLYGON_NODE(TTriangularNode, Triangle)
RZ_POLYGON_NODE(TRhomboidalNode, Rhombus)
RZ_POLYGON_NODE(TPentagonalNode, Pentagon)
RZ_POLYGON_NODE(TArrowTopNode, ArrowTop)
RZ_POLYGON_NODE(TArrowBottomNode, ArrowBottom)
RZ_POLYGON_NODE(TArrowLeftNode, ArrowLeft)
RZ_POLYGON_NODE(TArrowRightNode, ArrowRight)
#undef RZ_POLYGON_NODE

class TParallelogramNode : public TPolygonalNode
{
    RZ_GRAPH_CLASS
public:
    using TPolygonalNode::TPolygonalNode;
    QPoint OutlinePoint(int side, double angle) const override;

protected:
    geom::PolygonShape Shape() const override { return geom::PolygonShape::Parallelogram; }
};

class TProcessNode : public TPolygonalNode
{
    RZ_GRAPH_CLASS
public:
    using TPolygonalNode::TPolygonalNode;
    // Replaces only the painting of the body; region, text area and outline points still come from
    // the polygon code of the base.
    void DrawBody(QPainter& p) override;

protected:
    geom::PolygonShape Shape() const override { return geom::PolygonShape::Process; }
};

} // namespace diagram
