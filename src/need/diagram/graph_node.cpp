/*
 * Implements what the nodes have in common: bounds, outline region, text layout, hit testing,
 * markers and the decorations around the shape. A change of bounds enters through SetBounds or
 * ForceSize and, once the node is ready, runs BoundsChanged, which rebuilds the region, reroutes
 * the attached links and then places the text. Painting reads the stored region and text rectangle
 * instead of working them out again, so these must be refreshed whenever the bounds change.
 * Derived shapes replace the region, outline and body steps and call ApplyFill and DrawDecorations
 * around their own drawing.
 */
#include "need/diagram/graph_node.h"

#include "need/diagram/diagram.h"
#include "need/diagram/diagram_fonts.h"
#include "need/diagram/diagram_geometry.h"
#include "need/diagram/graph_class_macros.h"
#include "need/diagram/graph_link.h"
#include "need/diagram/graph_paint.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <QTextOption>
#include <cmath>

namespace diagram
{

RZ_DEFINE_BASE_GRAPH_CLASS(TGraphNode, TGraphObject, false)

TGraphNode::TGraphNode(TDiagram* owner) : TGraphObject(owner, false) {}

// Asks for a repaint without calling Changed, as neither the bounds nor the text layout depends on
// this value.
void TGraphNode::SetBulletValue(int v)
{
    fBulletValue = v;
    fOwner->update();
}

// While loading, the field is stored directly because the other bounds may still be unset. With
// fTop still 0, SetBounds(50, 0, ...) would return at its first test and the loaded left would be
// lost. Top, width and height follow the same pattern.
void TGraphNode::SetLeft(int v)
{
    if (State() == stLoading)
        fLeft = v;
    else if (v != fLeft)
        SetBounds(v, fTop, fWidth, fHeight);
}

void TGraphNode::SetTop(int v)
{
    if (State() == stLoading)
        fTop = v;
    else if (v != fTop)
        SetBounds(fLeft, v, fWidth, fHeight);
}

// A width stored while loading is not raised to MinNodeSize; a later call goes through SetBounds
// and is.
void TGraphNode::SetWidth(int v)
{
    if (State() == stLoading)
        fWidth = v;
    else if (v != fWidth)
        SetBounds(fLeft, fTop, v, fHeight);
}

void TGraphNode::SetHeight(int v)
{
    if (State() == stLoading)
        fHeight = v;
    else if (v != fHeight)
        SetBounds(fLeft, fTop, fWidth, v);
}

// The text rectangle is measured again before Changed, so whoever reacts to the change finds the
// new placement.
void TGraphNode::SetAlignment(TNodeAlignment v)
{
    if (v == fAlignment) return;
    fAlignment = v;
    UpdateTextPlacement(true, 0, 0);
    Changed(1);
}

void TGraphNode::SetMargin(int v)
{
    if (v == fMargin) return;
    fMargin = v;
    UpdateTextPlacement(true, 0, 0);
    Changed(1);
}

void TGraphNode::SetBackground(const QPixmap& v)
{
    fBackground = v;
    Changed(1);
}

void TGraphNode::SetBounds(int left, int top, int width, int height)
{
    // A non-positive left or top rejects the whole call, including a change of size that came with
    // it.
    if (left <= 0 || top <= 0) return;
    width = std::max(width, fOwner->MinNodeSize());
    height = std::max(height, fOwner->MinNodeSize());
    bool canMove = true, canResize = true;
    // The handler can refuse the move and the resize separately, so a node may keep its position
    // and still take the new size.
    if (fOwner->OnCanMoveResizeNode)
        fOwner->OnCanMoveResizeNode(fOwner, this, left, top, width, height, canMove, canResize);
    // The differences passed on are taken from the fields after the handler has answered. A move
    // from 10 to 30 gives 20 when allowed and 0 when refused, so the text and the vertices shift
    // only by what really happened.
    const int ol = fLeft, ot = fTop, ow = fWidth, oh = fHeight;
    if (canMove) {
        fLeft = left;
        fTop = top;
    }
    if (canResize) {
        fWidth = width;
        fHeight = height;
    }
    // Before stReady the new bounds are just stored; Initialize derives the region and the rest
    // from them.
    if (State() != stReady) return;
    BoundsChanged(fLeft - ol, fTop - ot, fWidth - ow, fHeight - oh);
    Changed(1);
}

// Sets a size without the MinNodeSize limit and without asking OnCanMoveResizeNode. Shapes call it
// while painting, so the early return matters: once the size fits, further paints raise no Changed
// and reroute no links.
void TGraphNode::ForceSize(int width, int height)
{
    if (fWidth == width && fHeight == height) return;
    const int ow = fWidth, oh = fHeight;
    fWidth = width;
    fHeight = height;
    if (State() != stReady) return;
    BoundsChanged(0, 0, fWidth - ow, fHeight - oh);
    Changed(1);
}

// The region goes first: the links aim at the outline as it now is.
void TGraphNode::BoundsChanged(int dx, int dy, int dw, int dh)
{
    fRegion = CreateRegion();
    for (TGraphLink* link : fOwner->LinksOf(this))
        link->Reroute();
    // A new size can change how the text wraps, so it is measured again; a pure move just shifts
    // the rectangle.
    if (dw != 0 || dh != 0)
        UpdateTextPlacement(true, 0, 0);
    else
        UpdateTextPlacement(false, dx, dy);
}

void TGraphNode::Initialize()
{
    // Passes the full bounds as if the node had grown from nothing. A non-zero size therefore
    // takes the resize path, which in TPolygonalNode also builds the vertices.
    BoundsChanged(fLeft, fTop, fWidth, fHeight);
}

void TGraphNode::UpdateTextPlacement(bool recalc, int dx, int dy)
{
    // Does nothing until the node is ready. An empty rectangle is kept as it is on a move, since
    // DrawText takes empty to mean that there is nothing to draw.
    if (State() != stReady) return;
    fTextRect =
        recalc ? CalcTextRect() : (fTextRect.isEmpty() ? fTextRect : fTextRect.translated(dx, dy));
}

// Relative to the node's own corner, not to the diagram: 100 by 40 with a margin of 2 gives 2, 2,
// 98, 38. Callers add fLeft and fTop, and overrides must keep to this.
GraphRect TGraphNode::TextArea() const
{
    return {fMargin, fMargin, fWidth - fMargin, fHeight - fMargin};
}

int TGraphNode::TextFlags() const
{
    // AlignAbsolute keeps left and right as they are in a right-to-left layout, where Qt would
    // otherwise swap them.
    int h = Qt::AlignHCenter;
    if (fAlignment == taLeftJustify) h = Qt::AlignLeft | Qt::AlignAbsolute;
    if (fAlignment == taRightJustify) h = Qt::AlignRight | Qt::AlignAbsolute;
    return Qt::TextWordWrap | h;
}

namespace
{
// Carriage returns break the line, a run of them once.
QString shownText(const QString& text)
{
    // The pattern takes at most one line feed after a run, so "\r\r\n" becomes one break while
    // "\r\n\r\n" stays two.
    if (!text.contains(QLatin1Char('\r'))) return text;
    static const QRegularExpression returns(QStringLiteral("\r+\n?"));
    QString t = text;
    t.replace(returns, QStringLiteral("\n"));
    return t;
}
} // namespace

// Measures the wrapped text, cuts it to the text area and places it there, centred vertically.
// With an area of 2, 2, 98, 38 and text of 50 by 16, the top is 2 + (36 - 16) / 2 = 12 and the
// centred left is 2 + (96 - 50) / 2 = 25, both before fLeft and fTop are added.
GraphRect TGraphNode::CalcTextRect() const
{
    if (Text().isEmpty()) return {};
    const GraphRect area = TextArea();
    if (area.width() <= 0) return {};
    // The height is practically unlimited, so the width alone decides the wrapping. Just the size
    // of the result is used, since its position depends on the alignment flags.
    const QRect m = QFontMetrics(Font()).boundingRect(QRect(0, 0, area.width(), 1 << 20),
                                                      TextFlags(), shownText(Text()));
    const GraphRect measured =
        GraphRect(area.Left, area.Top, area.Left + m.width(), area.Top + m.height())
            .intersected(area);
    if (measured.isEmpty()) return {};
    const int w = measured.width(), h = measured.height();
    const int top = area.Top + (area.height() - h) / 2;
    int left = area.Left + (area.width() - w) / 2;
    if (fAlignment == taLeftJustify) left = area.Left;
    if (fAlignment == taRightJustify) left = fWidth - 2 * fMargin - w;
    return GraphRect::fromSize(left, top, w, h).translated(fLeft, fTop);
}

void TGraphNode::DrawText(QPainter& p) const
{
    if (fTextRect.isEmpty()) return;
    // The wrap flag is not an alignment, so it is taken out here and set as the wrap mode instead.
    // The text must go through shownText as in CalcTextRect, or its lines would not match the
    // measured rectangle.
    QTextOption opt(Qt::Alignment(TextFlags() & ~Qt::TextWordWrap) | Qt::AlignVCenter);
    opt.setWrapMode(QTextOption::WordWrap);
    opt.setTextDirection(fOwner->layoutDirection());
    p.drawText(QRectF(fTextRect.toQRect()), shownText(Text()), opt);
}

QPoint TGraphNode::Center() const
{
    return QPoint(fLeft + fWidth / 2, fTop + fHeight / 2);
}

QPainterPath TGraphNode::CreateRegion() const
{
    return geom::roundedRegion(BoundsRect());
}

QPoint TGraphNode::RoundedOutlinePoint(int side, double angle) const
{
    return geom::roundedOutlinePoint(BoundsRect(), Center(), fRegion, side, angle);
}

QPoint TGraphNode::OutlinePoint(int side, double angle) const
{
    return RoundedOutlinePoint(side, angle);
}

GraphRect TGraphNode::MarkerRect(int n) const
{
    return geom::nodeMarkerRect(BoundsRect(), n, fOwner->MarkerSize());
}

int TGraphNode::HitTest(int x, int y) const
{
    if (!IsShowing()) return htNothing;
    // The markers of a selected node are tried before its body, so a point on both returns the
    // marker number, 1 to 8. Where markers overlap, the lowest number wins.
    if (Selected())
        for (int n = 1; n <= 8; ++n)
            if (MarkerRect(n).contains(x, y)) return n;
    return ContainsPoint(x, y) ? htNodeBody : htNothing;
}

bool TGraphNode::ContainsPoint(int x, int y) const
{
    // Tests the centre of the pixel, (10.5, 10.5) for (10, 10), so the answer does not hang on how
    // the path treats its exact border.
    return IsShowing() && fRegion.contains(QPointF(x + 0.5, y + 0.5));
}

void TGraphNode::DrawMarkers(QPainter& p) const
{
    if (Dragging) return;
    p.save();
    // Locked nodes show hollow markers in place of filled ones.
    if (fOwner->LockNodes()) {
        p.setPen(QPen(fOwner->MarkerColor(), 1));
        p.setBrush(Qt::NoBrush);
        for (int n = 1; n <= 8; ++n)
            paint::rectangle(p, MarkerRect(n));
    } else {
        for (int n = 1; n <= 8; ++n)
            p.fillRect(MarkerRect(n).toQRect(), fOwner->MarkerColor());
    }
    p.restore();
}

void TGraphNode::SetBoundsRect(const GraphRect& r)
{
    SetBounds(r.Left, r.Top, r.width(), r.height());
}

GraphRect TGraphNode::BoundsRect() const
{
    return GraphRect::fromSize(fLeft, fTop, fWidth, fHeight);
}

void TGraphNode::DrawPicture(QPainter& p) const
{
    if (fBackground.isNull()) return;
    p.save();
    p.setClipPath(fRegion, Qt::IntersectClip);
    p.drawPixmap(BoundsRect().toQRect(), fBackground);
    p.restore();
    // Set after restore so that it outlasts this method: the shape drawn next then adds its
    // outline without filling over the picture.
    p.setBrush(Qt::NoBrush);
}

void TGraphNode::ApplyFill(QPainter& p, FillRule rule) const
{
    if (rule == FillRule::Hollow || rule == FillRule::None) {
        p.setBrush(Qt::NoBrush);
        return;
    }
    if (rule == FillRule::Reapply) p.setBrush(Brush());
    // The progress colour takes the place of the picture. With no picture, DrawPicture returns
    // early and the brush chosen so far stays.
    if (fOwner->UseAlternateBrush() && ShowBulletAndProgress)
        p.setBrush(ProgressColor());
    else
        DrawPicture(p);
}

int TGraphNode::BulletBandIndex() const
{
    return bulletBandIndex(Bullets, ProgressPosition());
}

QColor TGraphNode::ProgressColor() const
{
    return progressColor(Bullets, ProgressPosition());
}

void TGraphNode::DrawDocumentsMark(QPainter& p, int right, int bottom) const
{
    const GraphRect sq(right - 10, bottom - 10, right, bottom);
    p.save();
    p.setPen(Qt::NoPen);
    // The black square is one pixel wider and taller than the yellow one, which leaves a dark edge
    // at the right and bottom.
    p.fillRect(GraphRect(sq.Left, sq.Top, sq.Right + 1, sq.Bottom + 1).toQRect(), Qt::black);
    p.fillRect(sq.toQRect(), Qt::yellow);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::yellow);
    paint::ellipse(p, sq.inflated(-2, -2));
    p.restore();
}

// Draws the bar under the node; a negative position means that there is none. The maximum is
// worked out on each paint and stored back through the const_cast, even when it turns out to be
// zero and nothing is drawn.
void TGraphNode::DrawProgressBar(QPainter& p) const
{
    if (ProgressPosition() < 0 || !fOwner->ShowProgress() || !ShowBulletAndProgress) return;
    const double pos = ProgressPosition();
    const double max = progressMaximum(Bullets, pos, ProgressMax());
    const_cast<TGraphNode*>(this)->StoreProgressMax(max);
    // Also keeps the division by max below from a zero.
    if (max <= 0) return;
    const GraphRect ta = TextArea().translated(fLeft, fTop);
    const GraphRect bar(ta.Left, fTop + fHeight + 4, ta.Right, fTop + fHeight + 19);
    p.save();
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    paint::rectangle(p, bar);
    // The share is capped at 1, so a position past the maximum fills the bar and no more. In a bar
    // 96 wide, 30 of 40 gives 72; the 2 taken off leaves room for the frame.
    const int filled = int(std::lround(bar.width() * std::min(pos / max, 1.0)));
    p.fillRect(QRect(bar.Left + 1, bar.Top + 1, std::max(filled - 2, 0), bar.height() - 2),
               ProgressColor());
    QFont f = Font();
    f.setPixelSize(std::max(1, bar.height() * 7 / 10));
    p.setFont(f);
    // Shows at most three decimals, so 12.34567 appears as 12.346.
    p.drawText(bar.toQRect(), Qt::AlignCenter, QString::number(std::round(pos * 1000) / 1000));
    p.restore();
}

void TGraphNode::DrawBulletRow(QPainter& p) const
{
    if (!fOwner->ShowBullets() || !ShowBulletAndProgress) return;
    const int n = int(Bullets.size());
    const int band = BulletBandIndex();
    p.save();
    p.setPen(QPen(Qt::black, 1));
    for (int i = 0; i < n; ++i) {
        // The width is split into n + 1 equal steps, with the bullets on the inner marks: 100 wide
        // with three bullets puts them at 25, 50 and 75. The bullet at the current band shows its
        // own colour and the rest the diagram's; a band of -1 matches none.
        const int cx = fLeft + int(std::lround(double(fWidth) / (n + 1))) * (i + 1);
        p.setBrush(i == band ? Bullets[i].Color : fOwner->Color());
        paint::ellipse(p, GraphRect(cx - 8, fTop + fHeight + 5, cx + 8, fTop + fHeight + 21));
    }
    p.restore();
}

void TGraphNode::DrawTextID(QPainter& p) const
{
    if (TextID().isEmpty()) return;
    p.save();
    p.setFont(diagramFont(QStringLiteral("Tahoma"), 8, true));
    p.setPen(FontColor());
    const QRect r(fLeft, fTop, fWidth, fHeight - 3);
    QTextOption opt(Qt::AlignHCenter | Qt::AlignBottom);
    opt.setTextDirection(fOwner->layoutDirection());
    p.drawText(QRectF(r), TextID(), opt);
    p.restore();
}

void TGraphNode::DrawDecorations(QPainter& p, bool progressBar, int documentsShift) const
{
    // The shift moves the mark to the left, for shapes whose right edge leaves the corner empty.
    if (HasDocuments())
        DrawDocumentsMark(p, fLeft + fWidth - 10 - documentsShift, fTop + fHeight - 10);
    if (progressBar) DrawProgressBar(p);
    DrawBulletRow(p);
    DrawTextID(p);
}

void TGraphNode::DrawBody(QPainter& p)
{
    DrawDecorations(p);
}

// Answers from this node's side: 1 undirected, 2 directed towards this node, 3 directed away from
// it, 4 both ways, 0 for no link or another kind. The first link in ObjectList that joins the two
// nodes decides, and later ones are not looked at.
int TGraphNode::LinkKindTo(const TGraphNode* other) const
{
    for (TGraphObject* o : fOwner->ObjectList.items()) {
        auto* l = dynamic_cast<TGraphLink*>(o);
        if (!l) continue;
        if (l->FromNode() == this && l->ToNode() == other) {
            switch (l->Kind()) {
            case lkUndirected:
                return 1;
            case lkDirected:
                return 3;
            case lkBidirected:
                return 4;
            default:
                return 0;
            }
        }
        if (l->ToNode() == this && l->FromNode() == other) {
            switch (l->Kind()) {
            case lkUndirected:
                return 1;
            case lkDirected:
                return 2;
            case lkBidirected:
                return 4;
            default:
                return 0;
            }
        }
    }
    return 0;
}

void TGraphNode::Assign(const TGraphObject& source)
{
    fOwner->BeginUpdate();
    if (auto* n = dynamic_cast<const TGraphNode*>(&source)) {
        // Goes through SetBounds, so the minimum size, the rule on positive coordinates and the
        // handler apply to a copy too. The surrounding update pair brackets the several Changed
        // calls made here.
        SetBounds(n->fLeft, n->fTop, n->fWidth, n->fHeight);
        SetBackground(n->fBackground);
        SetAlignment(n->fAlignment);
        SetMargin(n->fMargin);
        strategy = n->strategy;
        Description = n->Description;
        dmu_id = n->dmu_id;
        unit_id = n->unit_id;
        element_type_id = n->element_type_id;
        period_level = n->period_level;
        periodicfunc = n->periodicfunc;
        bullet_id = n->bullet_id;
        Calculate = n->Calculate;
        Bullets = n->Bullets;
    }
    // Runs for any source; one that is not a node passes on just the base part.
    TGraphObject::Assign(source);
    fOwner->EndUpdate();
}

} // namespace diagram
