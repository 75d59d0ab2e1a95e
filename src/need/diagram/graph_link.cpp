/*
 * Keeps a straight link tied to its two nodes and works out its end points, its label and its
 * painting. Changes to the ends pass through Changed(1) to Reroute, which takes both points from
 * the node outlines and then rebuilds the text from them. Drawing and hit testing read only these
 * stored results, so stale geometry shows until the next reroute. The ends are held twice, as ids
 * and as pointers, and Resolve turns the ids into pointers. Derived links replace Reroute,
 * PaintedLine and the head drawing and reuse the rest.
 */
#include "need/diagram/graph_link.h"

#include "need/diagram/diagram.h"
#include "need/diagram/diagram_geometry.h"
#include "need/diagram/graph_class_macros.h"
#include "need/diagram/graph_node.h"
#include "need/diagram/graph_paint.h"

#include <QFontMetrics>
#include <QTextOption>
#include <cmath>

namespace diagram
{

RZ_DEFINE_GRAPH_CLASS(TGraphLink, TGraphObject, true)

TGraphLink::TGraphLink(TDiagram* owner) : TGraphObject(owner, true) {}

void TGraphLink::SetPicture(const QPixmap& v)
{
    // Flag 0 leaves the route alone, since only flag 1 makes Changed reroute.
    fPicture = v;
    Changed(0);
}

void TGraphLink::SetKind(TLinkKind v)
{
    SetReported(fKind, v);
}

void TGraphLink::SetArrowSize(int v)
{
    // Values outside 2 to 10 are pulled to the nearer limit, so 15 is stored as 10.
    SetReported(fArrowSize, std::clamp(v, 2, 10));
}

void TGraphLink::SetLingAngleType(TLingAngleType v)
{
    SetReported(fLingAngleType, v);
}

void TGraphLink::SetFromNode(TGraphNode* n)
{
    // Null and the node at the other end are ignored, so the setters can neither detach an end nor
    // tie both ends to one node. Swapping the ends of a link from A to B therefore needs Reverse:
    // SetFromNode(B) does nothing while B is the target.
    if (!n || n == fFromNode || n == fToNode) return;
    fFromNode = n;
    FromNodeID = n->ID;
    Changed(1);
}

void TGraphLink::SetToNode(TGraphNode* n)
{
    if (!n || n == fToNode || n == fFromNode) return;
    fToNode = n;
    ToNodeID = n->ID;
    Changed(1);
}

void TGraphLink::Reverse()
{
    // Pointers and ids are swapped together; otherwise a later Resolve would bring back the old
    // direction.
    std::swap(fFromNode, fToNode);
    std::swap(FromNodeID, ToNodeID);
    Changed(1);
}

bool TGraphLink::RouteReady() const
{
    return HasBothNodes() && State() == stReady;
}

int TGraphLink::Tolerance() const
{
    // A pen width of 0 counts as 1. With pen width 1 and marker size 3 the tolerance is 4.
    return std::max(Pen().width(), 1) + fOwner->MarkerSize();
}

double TGraphLink::HeadSize() const
{
    // Scales with the larger of pen width and marker size: arrow size 4, pen 1 and marker 3 give
    // 12.
    return double(fArrowSize) * std::max(std::max(Pen().width(), 1), fOwner->MarkerSize());
}

void TGraphLink::Initialize()
{
    Reroute();
}

void TGraphLink::Changed(int flag)
{
    // Rerouting comes before the base call, so whatever the base does with the change already
    // finds the new geometry.
    if (flag == 1 && State() == stReady) Reroute();
    TGraphObject::Changed(flag);
}

void TGraphLink::Reroute()
{
    if (!RouteReady()) return;
    const QPoint a = fFromNode->Center(), b = fToNode->Center();
    // One angle, from centre to centre, serves both outlines. It has to be set before
    // CreateTextRegion, which turns the text box by it.
    fEndAngle = geom::lineAngle(a, b);
    fStartPt = fFromNode->OutlinePoint(0, fEndAngle);
    fEndPt = fToNode->OutlinePoint(1, fEndAngle);
    CreateTextRegion();
}

void TGraphLink::CreateTextRegion()
{
    // Cleared first, so that each early return below leaves the link without a label rather than
    // with an old one.
    fTextToShow.clear();
    fTextRegion.clear();
    fTextSize = QSize();
    if (Text().isEmpty() || !HasBothNodes()) return;
    const int w = 4 * std::max(std::max(Pen().width(), 1), fOwner->MarkerSize());
    const int length =
        geom::roundHalfAway(std::hypot(fEndPt.x() - fStartPt.x(), fEndPt.y() - fStartPt.y()));
    // Three times w is kept free of text along the line. With pen 1 and marker 3, w is 12: a line
    // of 100 leaves 64 for the text, and one of 36 or less shows none.
    if (3 * w >= length) return;
    const QFontMetrics fm(Font());
    fTextToShow = fm.elidedText(Text(), Qt::ElideRight, length - 3 * w);
    fTextPos = QPointF((fStartPt.x() + fEndPt.x()) / 2.0, (fStartPt.y() + fEndPt.y()) / 2.0);
    fTextSize = QSize(fm.horizontalAdvance(fTextToShow), fm.height());
    fTextRegion = geom::textBox(fTextPos, fTextSize, fEndAngle);
}

void TGraphLink::UpdateTextPlacement(bool recalc, int dx, int dy)
{
    if (State() != stReady) return;
    if (recalc) {
        CreateTextRegion();
        return;
    }
    // A plain move shifts the box and its anchor by the same amount; size, angle and elided text
    // stay valid.
    fTextRegion.translate(dx, dy);
    fTextPos += QPointF(dx, dy);
}

double TGraphLink::TextAngle() const
{
    return fLingAngleType == alTopLeft ? fStartAngle : fEndAngle;
}

void TGraphLink::DrawText(QPainter& p) const
{
    if (fTextToShow.isEmpty()) return;
    const double a = geom::readingAngle(TextAngle());
    p.save();
    // The painter is moved to the text position and turned there, so the box below is in local
    // coordinates. It ends at y = 0, which puts the text on top of the line instead of across it.
    p.translate(fTextPos);
    p.rotate(a * 180 / geom::Pi);
    QTextOption opt(Qt::AlignHCenter | Qt::AlignBottom);
    opt.setWrapMode(QTextOption::NoWrap);
    opt.setTextDirection(fOwner->layoutDirection());
    const double w = fTextSize.width() + 2;
    p.drawText(QRectF(-w / 2, -fTextSize.height(), w, fTextSize.height()), fTextToShow, opt);
    p.restore();
}

GraphRect TGraphLink::MarkerRect(int n) const
{
    if (n == htLinkStart && fFromNode) return geom::pointMarkerRect(fStartPt, fOwner->MarkerSize());
    if (n == htLinkEnd && fToNode) return geom::pointMarkerRect(fEndPt, fOwner->MarkerSize());
    return {};
}

int TGraphLink::HitTest(int x, int y) const
{
    if (!IsShowing()) return htNothing;
    // Markers count only while the link is selected, and they go before the body because they lie
    // on it. Where both overlap, the start wins.
    if (Selected()) {
        if (MarkerRect(htLinkStart).contains(x, y)) return htLinkStart;
        if (MarkerRect(htLinkEnd).contains(x, y)) return htLinkEnd;
    }
    return ContainsPoint(x, y) ? htLinkBody : htNothing;
}

bool TGraphLink::SegmentsContain(int x, int y, const QPolygon& line) const
{
    const int t = Tolerance(), grow = SegmentGrow();
    for (int i = 1; i < line.size(); ++i)
        if (geom::nearSegment(QPoint(x, y), line[i - 1], line[i], t, grow)) return true;
    return false;
}

bool TGraphLink::ContainsPoint(int x, int y) const
{
    if (!IsShowing() || !HasBothNodes()) return false;
    // A hit on the label counts as a hit on the link, even away from the line.
    if (!fTextRegion.isEmpty() && fTextRegion.containsPoint(QPointF(x, y), Qt::OddEvenFill))
        return true;
    return SegmentsContain(x, y, PaintedLine());
}

QPolygon TGraphLink::PaintedLine() const
{
    return QPolygon({fStartPt, fEndPt});
}

GraphRect TGraphLink::BoundsRect() const
{
    const QRect r = PaintedLine().boundingRect();
    if (r.isNull() && !HasBothNodes()) return {};
    // QRect::right() is the last column inside, so one is added: points at x = 10 and x = 50 give
    // Left 10 and Right 51.
    return GraphRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
}

void TGraphLink::DrawMarkers(QPainter& p) const
{
    if (Dragging) return;
    for (int n : {int(htLinkStart), int(htLinkEnd)}) {
        const GraphRect r = MarkerRect(n);
        if (!r.isEmpty()) p.fillRect(r.toQRect(), fOwner->MarkerColor());
    }
}

void TGraphLink::DrawHead(QPainter& p, QPointF at, double angle, double size, double width) const
{
    p.save();
    p.setBrush(p.pen().color());
    p.drawPolygon(geom::arrowHead(at, angle, size, width));
    p.restore();
}

void TGraphLink::DrawHeadsByKind(QPainter& p, double width, double startAngle,
                                 double startSize) const
{
    const double s = HeadSize();
    // Undirected links get no head, reversed ones only the start head, bidirected ones both, and
    // other kinds only the end head. The caller supplies the start head's angle and size, because
    // link classes differ in how they express its direction.
    if (fKind != lkUndirected && fKind != lkReversed) DrawHead(p, fEndPt, fEndAngle, s, width);
    if (fKind == lkBidirected || fKind == lkReversed)
        DrawHead(p, fStartPt, startAngle, startSize, width);
}

void TGraphLink::DrawArrowHeads(QPainter& p) const
{
    // The start head reuses the end angle with a negative size, as a straight link has one
    // direction for both ends.
    DrawHeadsByKind(p, geom::Pi / 2, fEndAngle, -HeadSize());
}

void TGraphLink::DrawBody(QPainter& p)
{
    if (!HasBothNodes()) return;
    p.drawLine(fStartPt, fEndPt);
    if (!fPicture.isNull()) {
        const QPoint mid((fStartPt.x() + fEndPt.x()) / 2, (fStartPt.y() + fEndPt.y()) / 2);
        // The picture is scaled to 50 by 50 and centred on the line. It is painted before the
        // heads, so they stay visible over it.
        p.drawPixmap(QRect(mid.x() - 25, mid.y() - 25, 50, 50), fPicture);
    }
    DrawArrowHeads(p);
}

void TGraphLink::DrawOutline(QPainter& p, const GraphRect& r) const
{
    p.drawLine(r.Left, r.Top, r.Right, r.Bottom);
}

bool TGraphLink::Resolve()
{
    auto* from =
        static_cast<TGraphNode*>(fOwner->ObjectByID(FromNodeID, &TGraphNode::staticClass()));
    auto* to = static_cast<TGraphNode*>(fOwner->ObjectByID(ToNodeID, &TGraphNode::staticClass()));
    // When the diagram refuses the pair, the pointers keep their former values. Reroute does
    // nothing until the link is ready, so this can run during loading.
    if (!fOwner->IsLinkAllowed(from, to)) return false;
    fFromNode = from;
    fToNode = to;
    Reroute();
    return true;
}

void TGraphLink::RemapNodeIDs(int firstNewIndex)
{
    const TGraphClass* node = &TGraphNode::staticClass();
    // Only ids change here; the node pointers follow at the next Resolve. An id without a match
    // keeps its value.
    if (TGraphObject* o = fOwner->ObjectByOldID(firstNewIndex, FromNodeID, node))
        FromNodeID = o->ID;
    if (TGraphObject* o = fOwner->ObjectByOldID(firstNewIndex, ToNodeID, node)) ToNodeID = o->ID;
}

void TGraphLink::NodeReplaced(TGraphObject* oldNode, TGraphObject* newNode)
{
    bool pointed = false;
    if (FromNodeID == oldNode->ID) {
        FromNodeID = newNode->ID;
        pointed = true;
    }
    if (ToNodeID == oldNode->ID) {
        ToNodeID = newNode->ID;
        pointed = true;
    }
    // Resolved once, after both ids are updated, so that the check sees the final pair even if
    // both ends named the old node.
    if (pointed) Resolve();
}

void TGraphLink::Assign(const TGraphObject& source)
{
    if (auto* l = dynamic_cast<const TGraphLink*>(&source)) {
        // Ids are copied but not node pointers, which stay as they are until Resolve looks the ids
        // up in this link's own diagram.
        FromNodeID = l->FromNodeID;
        ToNodeID = l->ToNodeID;
    }
    TGraphObject::Assign(source);
}

} // namespace diagram
