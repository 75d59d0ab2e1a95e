/*
 * Turns Qt mouse, wheel, keyboard, context menu and focus events into selection changes and edits
 * of the diagram. fCommandMode decides what the mouse does, and in gmEdit fDragState names the
 * drag in progress. A press hit-tests the point, records the start values and picks a state. Moves
 * then work from fStartPt or the rubber fields, and the release commits what is left and returns
 * to state 0. Positions go through ClientToGraph before they meet object coordinates, so
 * fPressWindowPt, which stays in window pixels, must not be mixed with them.
 */
#include "need/diagram/diagram.h"
#include "need/diagram/diagram_geometry.h"
#include "need/diagram/graph_cursors.h"
#include "need/diagram/graph_links.h"
#include "need/diagram/graph_nodes.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

namespace diagram
{

namespace
{

// Codes 1 to 8 are resize markers: 1, 5 and 7 move the left edge, 2, 6 and 8 the right, 3, 5 and 6
// the top, 4, 7 and 8 the bottom. So 5 is the top left corner and 8 the bottom right.
bool movesLeftEdge(int code)
{
    return code == 1 || code == 5 || code == 7;
}
bool movesTopEdge(int code)
{
    return code == 3 || code == 5 || code == 6;
}

} // namespace

// States: 0 none, 1 move or resize nodes, 2 rubber rectangle, 3 reattach a link end, 4 band edge,
// 5 move a band, 6 bend point, 7 route segment. The old state is undone before the new one is set
// up. Callers entering state 3 must set fDraggedLink first, and setting the current state again
// does nothing.
void TDiagram::SetDragState(int v)
{
    if (v == fDragState) return;
    const int old = fDragState;
    if (old == 1 || old == 3)
        for (TGraphObject* o : ObjectList.items())
            o->Dragging = false;
    if (old == 3) {
        fRubberLine = false;
        fDraggedLink = nullptr;
    }
    fDragState = v;
    if (v == 1)
        for (TGraphObject* o : SelectedObjects.items())
            if (!o->IsLink()) o->Dragging = true;
    if (v == 3 && fDraggedLink) {
        fDraggedLink->Dragging = true;
        // Work on a copy of the list, so that deselecting inside the loop cannot disturb the
        // iteration.
        const QVector<TGraphObject*> selected = SelectedObjects.items();
        for (TGraphObject* o : selected)
            if (o != fDraggedLink) o->SetSelected(false);
    }
    // Cleared on every change of state, so a release has to use the rectangle before it sets state
    // 0.
    fRubberRect = {};
    CalcScrollRange();
    if (old == 2 || old == 3) update();
}

// Searches from the last object to the first. A marker of a selected object wins at once, even
// when the body of a later object covers it; otherwise the first hit found is returned. With no
// hit, object stays null, and callers test that. Links are skipped while nodes are locked.
TDiagram::HitResult TDiagram::HitTestAt(int x, int y) const
{
    HitResult body;
    for (int i = ObjectList.Count() - 1; i >= 0; --i) {
        TGraphObject* o = ObjectList.at(i);
        if (fLockNodes && o->IsLink()) continue;
        const int code = o->HitTest(x, y);
        if (code == htNothing) continue;
        if (code != htNodeBody && code != htLinkBody && o->Selected()) return {code, o};
        if (!body.object) body = {code, o};
    }
    return body;
}

// Rounds each coordinate to the nearest grid line, halves away from zero. With a grid of 10, 14
// gives 10, 15 gives 20 and -15 gives -20. The negative branch mirrors the positive one because
// integer division truncates towards zero. Ctrl suspends snapping; fGridSize must not be 0 while
// SnapToGrid is on.
QPoint TDiagram::Snapped(QPoint gp, Qt::KeyboardModifiers mods) const
{
    if (!SnapToGrid || (mods & Qt::ControlModifier)) return gp;
    auto snap = [g = fGridSize](int v) {
        return (v >= 0 ? (v + g / 2) / g : -((-v + g / 2) / g)) * g;
    };
    return QPoint(snap(gp.x()), snap(gp.y()));
}

// The cast relies on the class argument limiting the search to nodes. A null result stays null,
// and callers test for it.
TGraphNode* TDiagram::NodeAt(QPoint gp) const
{
    return static_cast<TGraphNode*>(ObjectAtPoint(gp.x(), gp.y(), &TGraphNode::staticClass()));
}

// Linking is allowed unless the handler clears the flag. `to` is null when only the source is
// being judged, so a handler must accept that; it also runs on mouse moves, not just once per
// link.
bool TDiagram::CanLink(TGraphNode* from, TGraphNode* to)
{
    bool can = true;
    if (OnCanLinkNodes) OnCanLinkNodes(this, from, to, can);
    return can;
}

// dx and dy are the step since the last move, not since the press. The size is set first with the
// old top left, then read back, because the node may end up with another size than asked for.
void TDiagram::ResizeByHandle(TGraphNode* node, int code, int dx, int dy)
{
    const int l = node->Left(), t = node->Top(), w = node->Width(), h = node->Height();
    if (code == htNodeBody) {
        node->SetBounds(l + dx, t + dy, w, h);
        return;
    }
    int nw = w, nh = h;
    if (movesLeftEdge(code)) nw -= dx;
    if (code == 2 || code == 6 || code == 8) nw += dx;
    if (movesTopEdge(code)) nh -= dy;
    if (code == 4 || code == 7 || code == 8) nh += dy;
    node->SetBounds(l, t, nw, nh);
    // The edge opposite the marker stays: shift by the size actually gained.
    const int left = movesLeftEdge(code) ? l - (node->Width() - w) : node->Left();
    // Example for the left edge: left 100, width 50 and dx 60 ask for width -10. If the node
    // settles at 20, left becomes 100 - (20 - 50) = 130 and the right edge stays at 150. The top
    // works the same way.
    const int top = movesTopEdge(code) ? t - (node->Height() - h) : node->Top();
    if (left != node->Left() || top != node->Top())
        node->SetBounds(left, top, node->Width(), node->Height());
}

// Mouse.

void TDiagram::mousePressEvent(QMouseEvent* e)
{
    Press(e, true);
}

// The press runs first so that the selection is up to date when the handler gets its first object.
// Passing false keeps node, link-end and rubber rectangle drags from starting on the second click.
void TDiagram::mouseDoubleClickEvent(QMouseEvent* e)
{
    Press(e, false);
    if (!SelectedObjects.items().isEmpty() && OnObjectDblClick)
        OnObjectDblClick(this, SelectedObjects.at(0));
}

void TDiagram::Press(QMouseEvent* e, bool single)
{
    setFocus(Qt::MouseFocusReason);
    // Ends a drag whose release never arrived, so that its flags do not leak into the new one.
    SetDragState(0);
    const QPoint gp = ClientToGraph(e->position().toPoint().x(), e->position().toPoint().y());
    fPressWindowPt = e->position().toPoint();
    fMoved = false;
    switch (fCommandMode) {
    case gmEdit:
        PressEdit(e, gp, single);
        break;
    case gmInsertNode:
        // A left press only notes the corner; the node is added on release. Another button or a
        // double click leaves insert mode.
        if (e->button() != Qt::LeftButton || !single)
            SetCommandMode(gmEdit);
        else
            fStartPt = Snapped(gp, e->modifiers());
        break;
    case gmLinkNodes:
        PressLinkNodes(e, gp, single);
        break;
    default:
        QWidget::mousePressEvent(e);
        break;
    }
}

// Settles the selection first, then picks a drag by what was hit: empty space or a band, a bend
// point, a route segment, a link end, or a node. fHitObject and fHitCode are kept for the moves
// and the release.
void TDiagram::PressEdit(QMouseEvent* e, QPoint gp, bool single)
{
    const bool left = e->button() == Qt::LeftButton;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const HitResult hit = HitTestAt(gp.x(), gp.y());
    fHitObject = hit.object;
    fHitCode = hit.code;
    if (!hit.object) {
        // Shift in the leftmost 100 units grabs a whole band. If no band lies there, nothing
        // starts and the selection is kept.
        if (shift && gp.x() < 100) {
            if (FindBandAt(gp.y()) >= 0) {
                fStartPt = gp;
                SetDragState(5);
                setCursor(Qt::DragMoveCursor);
            }
        } else if (BandEdgeAt(gp.y())) {
            // Empty modifiers mean that Ctrl does not suspend the grid for band edges; MoveDrag
            // snaps band heights the same way.
            fStartPt = Snapped(gp, {});
            SetDragState(4);
        } else {
            // Shift with the left button keeps the selection, so the rubber rectangle can work on
            // top of it.
            if (!(left && shift)) ClearSelection();
            if (left && single) {
                fStartPt = gp;
                SetDragState(2);
            }
        }
        return;
    }
    // Shift with the left button toggles the object. A plain press on an object already selected
    // leaves the selection alone, so that a group can be dragged by one of its members.
    if (left && shift)
        hit.object->SetSelected(!hit.object->Selected());
    else if (!shift && !hit.object->Selected()) {
        ClearSelection();
        hit.object->SetSelected(true);
    }
    // On a bend point, Shift removes it and a plain press drags it. Elsewhere on the link, Ctrl
    // with the left button straightens, and Shift with the left button inserts a bend that is
    // dragged at once. This branch and the next return early, so the link-end code further down
    // serves other links.
    if (auto* m = dynamic_cast<TgraphMultiLink*>(hit.object)) {
        int bend = m->BendPointAt(gp.x(), gp.y());
        if (bend < 0) {
            if (left && ctrl) {
                m->StraightenAt(gp.x(), gp.y());
                return;
            }
            if (!(left && shift)) return;
            m->InsertBendPoint(gp.x(), gp.y());
            // Look the new bend up again, as the drag needs its index in Points.
            bend = m->BendPointAt(gp.x(), gp.y());
            if (bend < 0) return;
        } else if (shift) {
            m->Points.remove(bend);
            m->Reroute();
            // The Shift press above may just have toggled the link off; select it again.
            m->SetSelected(true);
            update();
            return;
        }
        fDragIndex = bend;
        fStartPt = gp;
        SetDragState(6);
        return;
    }
    if (auto* n = dynamic_cast<TgraphNewLink*>(hit.object)) {
        // Takes the first segment near the pointer; a hit between points 2 and 3 gives index 2.
        // DragRouteSegment uses this index on Route, so the painted line and the route must number
        // their points alike.
        const QPolygon line = n->PaintedLine();
        fDragIndex = -1;
        for (int i = 1; i < line.size() && fDragIndex < 0; ++i)
            if (geom::nearSegment(gp, line[i - 1], line[i], n->Tolerance(), n->Tolerance()))
                fDragIndex = i - 1;
        if (fDragIndex < 0) return;
        fStartPt = gp;
        SetDragState(7);
        return;
    }
    if (auto* link = dynamic_cast<TGraphLink*>(hit.object)) {
        if (!left || !single || (hit.code != htLinkStart && hit.code != htLinkEnd)) return;
        // The end that stays put anchors the rubber line; a link with no node there cannot be
        // dragged.
        TGraphNode* fixed = hit.code == htLinkStart ? link->ToNode() : link->FromNode();
        if (!fixed) return;
        fRubberFrom = fixed->Center();
        fRubberTo = gp;
        fRubberLine = true;
        // ReleaseLinkNodes and Ctrl+Insert pass DefaultLinkClass to AddLink too, so this choice
        // outlasts the drag.
        DefaultLinkClass = link->is<TgraphAngledLink>() ? &TgraphAngledLink::staticClass()
                                                        : &TGraphLink::staticClass();
        // Must be set before SetDragState(3), which marks this link as dragged and deselects the
        // others.
        fDraggedLink = link;
        fLinkTarget = nullptr;
        SetDragState(3);
        return;
    }
    if (!left || !single) return;
    fStartPt = Snapped(gp, e->modifiers());
    // Locked nodes can still be selected, but no move or resize begins.
    if (fLockNodes) return;
    SetDragState(1);
    if (hit.code == htNodeBody) setCursor(graphCursor(crHandGrab));
}

// Starts a link at the node under the pointer. For a multi link, presses on empty space collect
// bend points and the mode stays on; for other classes a press that cannot start a link returns to
// gmEdit.
void TDiagram::PressLinkNodes(QMouseEvent* e, QPoint gp, bool single)
{
    const bool multi = DefaultLinkClass->inheritsFrom(&TgraphMultiLink::staticClass());
    TGraphNode* node = NodeAt(gp);
    if (!node) {
        if (multi)
            PendingLinkPoints.append(gp);
        else if (!fLinkSource && CreateLinkPoints)
            node = AddNode(GraphRect(gp.x() - 9, gp.y() - 5, gp.x(), gp.y()),
                           TLinkPointNode::staticClass());
    }
    if (e->button() != Qt::LeftButton || !single || fLinkSource || !node ||
        !CanLink(node, nullptr)) {
        if (!multi) SetCommandMode(gmEdit);
        return;
    }
    fLinkSource = node;
    node->Dragging = true;
    fRubberFrom = node->Center();
    fRubberTo = gp;
    fRubberLine = true;
    // Two entries: the first stays at the press point, the last follows the mouse in MoveNoDrag. A
    // later press on empty space appends a new last entry and so fixes the one before.
    if (multi) PendingLinkPoints << gp << gp;
    update();
}

void TDiagram::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint gp = ClientToGraph(e->position().toPoint().x(), e->position().toPoint().y());
    if (fDragState != 0) {
        // Skips moves that stay on the same graph point. State 3 is exempt because its press does
        // not set fStartPt, which may hold an old value.
        if (gp == fStartPt && fDragState != 3) return;
        MoveDrag(e, gp);
    } else {
        MoveNoDrag(e, gp);
    }
}

void TDiagram::MoveDrag(QMouseEvent* e, QPoint gp)
{
    switch (fDragState) {
    case 1: {
        // Compared in window pixels, so a plain click does not count as a move and the release
        // does not report one.
        if (e->position().toPoint() != fPressWindowPt) fMoved = true;
        const QPoint cur = Snapped(gp, e->modifiers());
        int dx = cur.x() - fStartPt.x(), dy = cur.y() - fStartPt.y();
        fStartPt = cur;
        // Limits the step so that the selected nodes, taken together, do not cross 0 at the left
        // or top. With the leftmost node at 4, a dx of -10 becomes -4. Codes that leave the edge
        // in place need no limit.
        if (FreezeTopLeft) {
            GraphRect sel;
            for (TGraphObject* o : SelectedObjects.items())
                if (!o->IsLink()) sel = sel.united(o->BoundsRect());
            const int c = fHitCode;
            if ((c == 1 || c == 5 || c == 7 || c == 9) && sel.Left + dx < 0) dx = -sel.Left;
            if ((c == 3 || c == 5 || c == 6 || c == 9) && sel.Top + dy < 0) dy = -sel.Top;
        }
        // Returns before BeginUpdate, so that each BeginUpdate keeps its EndUpdate.
        if (dx == 0 && dy == 0) return;
        BeginUpdate();
        const QVector<TGraphObject*> selected = SelectedObjects.items();
        for (TGraphObject* o : selected)
            if (auto* n = dynamic_cast<TGraphNode*>(o)) ResizeByHandle(n, fHitCode, dx, dy);
        if (auto* n = dynamic_cast<TGraphNode*>(fHitObject))
            fHighlightBand = FindBandAt(n->Center().y());
        EndUpdate();
        break;
    }
    case 2:
        fCurrentPt = gp;
        fRubberRect = geom::normalized(fStartPt, fCurrentPt);
        ScrollPointIntoView(fCurrentPt);
        update();
        break;
    case 3: {
        auto* link = fDraggedLink;
        // Found anew on each move, so that leaving a node also drops it as target. Here it drives
        // the cursor; ReleaseEdit does its own check.
        fLinkTarget = nullptr;
        if (TGraphNode* n = NodeAt(gp); n && link) {
            const bool atStart = fHitCode == htLinkStart;
            TGraphNode* from = atStart ? n : link->FromNode();
            TGraphNode* to = atStart ? link->ToNode() : n;
            if (IsLinkAllowed(from, to) && CanLink(from, to)) fLinkTarget = n;
        }
        fRubberTo = gp;
        setCursor(fLinkTarget ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
        update();
        break;
    }
    case 4: {
        // -1 shifts the offset of the bands as a whole, and a valid index changes the height of
        // that band. Other values, such as the -2 set on release, do nothing.
        if (fEdgeBand == -1) {
            SetBandOffset(fBandOffset + gp.y() - fStartPt.y());
            fStartPt = gp;
        } else if (fEdgeBand >= 0 && fEdgeBand < BandCount()) {
            const QPoint cur = Snapped(gp, {});
            const int d = cur.y() - fStartPt.y();
            if (std::abs(d) >= 1) {
                TGraphBand* band = fBands[fEdgeBand];
                SetBandHeight(band, band->Height + d);
                fStartPt = cur;
            }
        }
        break;
    }
    // Nothing changes during the drag; ReleaseEdit passes the start and end heights to MoveBand.
    case 5:
        break;
    case 6:
        // Point 0 is refused, as is an index past the end, in case Points has shrunk since the
        // press.
        if (auto* m = dynamic_cast<TgraphMultiLink*>(fHitObject);
            m && fDragIndex > 0 && fDragIndex < m->Points.size()) {
            m->Points[fDragIndex] = {gp.x(), gp.y()};
            m->Reroute();
            fStartPt = gp;
            update();
        }
        break;
    case 7:
        DragRouteSegment(gp);
        break;
    }
}

// A segment of an orthogonal route follows the mouse across its own direction.
void TDiagram::DragRouteSegment(QPoint gp)
{
    auto* n = dynamic_cast<TgraphNewLink*>(fHitObject);
    // The route may have changed since the press; if the index no longer names a segment, the drag
    // is dropped.
    if (!n || fDragIndex < 0 || fDragIndex + 1 >= n->Route.size()) {
        SetDragState(0);
        return;
    }
    auto& r = n->Route;
    // Segments are taken as parallel to an axis: equal X means vertical, anything else is treated
    // as horizontal.
    const bool vertical = r[fDragIndex].X == r[fDragIndex + 1].X;
    // The stubs at the ends stay: an end segment first gets two points of its own.
    if (fDragIndex == 0 || fDragIndex + 2 == r.size()) {
        const bool first = fDragIndex == 0;
        // Copies, not references, because the inserts below may move the vector's storage.
        const tLinkpoint a = r[fDragIndex], b = r[fDragIndex + 1];
        // One of the two differences is 0 on such a segment, so the sum is its length. The stub
        // takes 15 units, or half of a short segment: length 40 gives 15, length 10 gives 5.
        const int len = std::abs(b.X - a.X) + std::abs(b.Y - a.Y);
        const int stub = std::min(15, len / 2);
        const tLinkpoint end = first ? a : b, other = first ? b : a;
        const int sx = other.X == end.X ? 0 : (other.X > end.X ? 1 : -1);
        const int sy = other.Y == end.Y ? 0 : (other.Y > end.Y ? 1 : -1);
        const tLinkpoint s{end.X + sx * stub, end.Y + sy * stub};
        if (first) {
            // The point goes in twice to make a zero-length segment that stretches as the drag
            // proceeds. (0,0)-(40,0) becomes (0,0), (15,0), (15,0), (40,0). Index 2 is then
            // dragged, and moving it to y 30 gives (0,0), (15,0), (15,30), (40,30).
            r.insert(1, s);
            r.insert(1, s);
            fDragIndex = 2;
        } else {
            // At the far end both points go before the last one, so fDragIndex still names the
            // segment being dragged.
            r.insert(r.size() - 1, s);
            r.insert(r.size() - 1, s);
        }
    }
    // Both ends get the same coordinate and the other one is untouched, so the segment keeps its
    // direction and its neighbours change only in length.
    if (vertical) {
        r[fDragIndex].X = gp.x();
        r[fDragIndex + 1].X = gp.x();
    } else {
        r[fDragIndex].Y = gp.y();
        r[fDragIndex + 1].Y = gp.y();
    }
    n->SetRoute(r);
    fStartPt = gp;
    update();
}

// Handles moves with no drag state, which includes drawing a new node or link: those modes run on
// the button and fLinkSource instead of fDragState.
void TDiagram::MoveNoDrag(QMouseEvent* e, QPoint gp)
{
    const Qt::MouseButtons buttons = e->buttons();
    switch (fCommandMode) {
    case gmInsertNode:
        setCursor(graphCursor(crXHair1));
        if (buttons & Qt::LeftButton) {
            const QPoint cur = Snapped(gp, e->modifiers());
            // Marks the band at the vertical middle of the new rectangle.
            fHighlightBand = FindBandAt((fStartPt.y() + cur.y()) / 2);
            fCurrentPt = cur;
            fRubberRect = geom::normalized(fStartPt, fCurrentPt);
            update();
        }
        return;
    case gmLinkNodes: {
        const bool multi = DefaultLinkClass->inheritsFrom(&TgraphMultiLink::staticClass());
        if (multi && !PendingLinkPoints.isEmpty()) PendingLinkPoints.last() = gp;
        TGraphNode* node = NodeAt(gp);
        fLinkTarget = nullptr;
        if (node) {
            // With no button down, the node is judged as a possible source. With the left button
            // down, it is judged as the target of fLinkSource.
            if (!(buttons & Qt::LeftButton))
                fLinkTarget = CanLink(node, nullptr) ? node : nullptr;
            else if (IsLinkAllowed(fLinkSource, node) && CanLink(fLinkSource, node))
                fLinkTarget = node;
        }
        if (fLinkSource) {
            fRubberTo = gp;
            // Over the source itself the link cursor stays. With CreateLinkPoints, empty space is
            // a valid end, so a cross replaces the forbidden sign.
            if (!fLinkTarget && node != fLinkSource && !multi)
                setCursor(CreateLinkPoints ? Qt::CrossCursor : Qt::ForbiddenCursor);
            else
                setCursor(Qt::DragLinkCursor);
            update();
        } else if (!node) {
            setCursor(Qt::CrossCursor);
        } else if (fLinkTarget) {
            setCursor(Qt::DragLinkCursor);
        }
        return;
    }
    case gmInsertBand:
        setCursor(Qt::DragMoveCursor);
        fStartPt = gp;
        update();
        return;
    default:
        break;
    }
    // With a button held, the cursor stays as the press left it.
    if (buttons != Qt::NoButton) return;
    if (fCommandMode == gmEdit && BandEdgeAt(gp.y())) {
        setCursor(Qt::SizeVerCursor);
    } else {
        const HitResult hit = HitTestAt(gp.x(), gp.y());
        setCursor(fCommandMode == gmView || fLockNodes ? QCursor(Qt::ArrowCursor)
                                                       : cursorOfHitCode(hit.code));
    }
    QWidget::mouseMoveEvent(e);
}

void TDiagram::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint gp = ClientToGraph(e->position().toPoint().x(), e->position().toPoint().y());
    fHighlightBand = -1;
    // Neither -1 nor a band index, so no band edge is active until one is found again.
    fEdgeBand = -2;
    switch (fCommandMode) {
    case gmEdit:
        ReleaseEdit(e, gp);
        break;
    case gmInsertNode: {
        // Copied and cleared before AddNode runs. A click without a move leaves it empty and adds
        // nothing; Shift keeps the mode on for more nodes.
        const GraphRect r = fRubberRect;
        fRubberRect = {};
        if (e->button() == Qt::LeftButton && !r.isEmpty()) AddNode(&r, DefaultNodeClass);
        if (!(e->modifiers() & Qt::ShiftModifier)) SetCommandMode(gmEdit);
        update();
        break;
    }
    case gmLinkNodes:
        ReleaseLinkNodes(e, gp);
        break;
    case gmInsertBand: {
        // Up to 10 units below the band offset means index 0. Otherwise it is the first band whose
        // bottom lies below the pointer, or the end of the list. With offset 0 and bottoms at 100
        // and 200, y 150 gives 1 and y 250 gives 2. The index only goes to the handler; no band is
        // added here.
        int index = 0;
        if (gp.y() > fBandOffset + 10) {
            index = BandCount();
            for (int i = 0; i < BandCount(); ++i)
                if (BandBottom(i) > gp.y()) {
                    index = i;
                    break;
                }
        }
        if (OnBandInserting && fSuppressEvents == 0) OnBandInserting(this, index);
        SetCommandMode(gmEdit);
        break;
    }
    default:
        QWidget::mouseReleaseEvent(e);
        break;
    }
}

// Commits the drag while its data still exists: SetDragState(0) comes after the switch because it
// clears fRubberRect and fDraggedLink.
void TDiagram::ReleaseEdit(QMouseEvent* e, QPoint gp)
{
    switch (fDragState) {
    case 5:
        MoveBand(fStartPt.y(), gp.y());
        break;
    case 2:
        if (e->modifiers() & Qt::AltModifier)
            ZoomToRect(fRubberRect);
        else
            ToggleSelectionInRect(fRubberRect, e->modifiers() & Qt::ShiftModifier);
        break;
    case 1:
        if (fHitCode == htNodeBody) setCursor(graphCursor(crHandFlat));
        if (fMoved && OnGraphObjectsMovesResized) OnGraphObjectsMovesResized(this);
        break;
    case 3:
        if (TGraphLink* link = fDraggedLink) {
            TGraphNode* n = NodeAt(gp);
            const bool atStart = fHitCode == htLinkStart;
            TGraphNode* from = atStart ? n : link->FromNode();
            TGraphNode* to = atStart ? link->ToNode() : n;
            // The node under the release point is looked up afresh, so both link rules are asked
            // again before the end moves.
            if (n && IsLinkAllowed(from, to) && CanLink(from, to)) {
                if (atStart)
                    link->SetFromNode(n);
                else
                    link->SetToNode(n);
                if (auto* nl = dynamic_cast<TgraphNewLink*>(link)) {
                    (atStart ? nl->SourceAttach : nl->TargetAttach) =
                        QPoint(gp.x() - n->Left(), gp.y() - n->Top());
                    nl->Reroute();
                }
                link->Changed(1);
            }
        }
        break;
    case 7:
        // DragRouteSegment does not call Changed itself, so the link reports once, when the drag
        // ends.
        if (auto* n = dynamic_cast<TgraphNewLink*>(fHitObject)) n->Changed(0);
        break;
    }
    SetDragState(0);
    // Tested after the edit, so the cursor fits what now lies under the pointer.
    const HitResult hit = HitTestAt(gp.x(), gp.y());
    setCursor(fLockNodes ? QCursor(Qt::ArrowCursor) : cursorOfHitCode(hit.code));
    update();
}

void TDiagram::ReleaseLinkNodes(QMouseEvent* e, QPoint gp)
{
    const bool multi = DefaultLinkClass->inheritsFrom(&TgraphMultiLink::staticClass());
    TGraphNode* node = NodeAt(gp);
    // A multi link goes on until the button is released over a node other than its source; until
    // then the rubber line and pending points stay.
    if (multi && (!node || node == fLinkSource)) return;
    fRubberLine = false;
    TGraphNode* source = fLinkSource;
    // Dropping on empty space creates a small end node whose bottom right corner is at the
    // pointer.
    if (!node && CreateLinkPoints && source)
        node = AddNode(GraphRect(gp.x() - 9, gp.y() - 5, gp.x(), gp.y()),
                       TLinkPointNode::staticClass());
    if (source) source->Dragging = false;
    if (source && node && node->State() != stDestroying && CanLink(source, node))
        AddLink(source, node, false, DefaultLinkClass);
    // Reset after AddLink, which therefore runs with the pending points and NextLinkType still in
    // place.
    PendingLinkPoints.clear();
    NextLinkType = ltNone;
    fLinkSource = nullptr;
    fLinkTarget = nullptr;
    if (!(e->modifiers() & Qt::ShiftModifier)) SetCommandMode(gmEdit);
    update();
}

// One wheel notch is 120 units. Finer devices send less per event, so the remainder is carried
// over: three events of 50 give one step and leave 30. Division truncates towards zero, so
// scrolling back works alike.
void TDiagram::wheelEvent(QWheelEvent* e)
{
    fWheelDelta += e->angleDelta().y();
    const int steps = fWheelDelta / 120;
    fWheelDelta -= steps * 120;
    if (steps != 0) ChangeZoomBySteps(steps);
    e->accept();
}

// Goes step by step through SetZoom. When a step down would reach zero or less, fZoomMin is used
// instead: zoom 10 with a step of 10 goes to the minimum.
void TDiagram::ChangeZoomBySteps(int steps)
{
    for (; steps > 0; --steps)
        SetZoom(fZoom + ZoomStep);
    for (; steps < 0; ++steps)
        SetZoom(ZoomStep < fZoom ? fZoom - ZoomStep : fZoomMin);
}

// With a selection, the handler is asked first, and ObjectPopupMenu opens only if it leaves the
// flag false. Without a selection, or if neither takes it, the event goes to the base class.
void TDiagram::contextMenuEvent(QContextMenuEvent* e)
{
    if (!SelectedObjects.items().isEmpty()) {
        bool handled = false;
        if (OnObjectContextPopup)
            OnObjectContextPopup(this, SelectedObjects.at(0), e->pos(), handled);
        if (!handled && ObjectPopupMenu) {
            ObjectPopupMenu->popup(e->globalPos());
            handled = true;
        }
        if (handled) {
            e->accept();
            return;
        }
    }
    QWidget::contextMenuEvent(e);
}

void TDiagram::focusInEvent(QFocusEvent* e)
{
    if (fHideSelection) update();
    QWidget::focusInEvent(e);
}

void TDiagram::focusOutEvent(QFocusEvent* e)
{
    if (fHideSelection) update();
    QWidget::focusOutEvent(e);
}

void TDiagram::leaveEvent(QEvent* e)
{
    // During a drag the cursor still shows the drag, even outside the widget.
    if (fDragState == 0) unsetCursor();
    QWidget::leaveEvent(e);
}

// Keyboard.

bool TDiagram::HandleArrowKey(int key, Qt::KeyboardModifiers mods)
{
    // False lets keyPressEvent hand the key to the base class.
    if (fLockNodes) return false;
    const bool ctrl = mods & Qt::ControlModifier, shift = mods & Qt::ShiftModifier;
    const bool back = key == Qt::Key_Left || key == Qt::Key_Up;
    const bool horizontal = key == Qt::Key_Left || key == Qt::Key_Right;
    if (!ctrl && !shift) {
        SelectNeighbour(!back, TGraphNode::staticClass());
        return true;
    }
    const QVector<TGraphObject*> selected = SelectedObjects.items();
    if (ctrl && !shift && selected.size() == 1) {
        if (auto* n = dynamic_cast<TgraphNewLink*>(selected.first())) {
            // The key still counts as handled, so a link missing a node is not sent on to the node
            // code below.
            if (!n->FromNode() || !n->ToNode()) return true;
            const int step = back ? -5 : 5;
            // Left and right act on ends on the top or bottom side, up and down on the others.
            auto shiftAttach = [&](QPoint& attach, int side, const TGraphNode* node) {
                // Only the arrows along a side move an end on it. On the top side (2), Left
                // changes x by -5; on the left side (0), Up changes y by -5. The end stays 5 units
                // from the corners, and the inner std::max keeps the upper bound from dropping
                // below 5 on tiny nodes, as std::clamp requires.
                const bool topOrBottom = side == 2 || side == 3;
                if (topOrBottom == horizontal) {
                    if (horizontal)
                        attach.setX(
                            std::clamp(attach.x() + step, 5, std::max(5, node->Width() - 5)));
                    else
                        attach.setY(
                            std::clamp(attach.y() + step, 5, std::max(5, node->Height() - 5)));
                }
            };
            shiftAttach(n->SourceAttach, n->SourceSide, n->FromNode());
            shiftAttach(n->TargetAttach, n->TargetSide, n->ToNode());
            n->Reroute();
            n->Changed(1);
            return true;
        }
    }
    // Ctrl moves the selected nodes and Shift resizes them; with both held, Shift decides.
    const int step = SnapToGrid ? fGridSize : 1;
    const int dx = horizontal ? (back ? -step : step) : 0;
    const int dy = horizontal ? 0 : (back ? -step : step);
    BeginUpdate();
    for (TGraphObject* o : selected)
        if (auto* n = dynamic_cast<TGraphNode*>(o)) {
            if (shift)
                n->SetBounds(n->Left(), n->Top(), n->Width() + dx, n->Height() + dy);
            else
                n->SetBounds(n->Left() + dx, n->Top() + dy, n->Width(), n->Height());
        }
    EndUpdate();
    return true;
}

// The order of the tests matters: keys above the `editing` test also work in gmView, those below
// it do not. Whatever is left unhandled goes to QWidget.
void TDiagram::keyPressEvent(QKeyEvent* e)
{
    if (!DefaultKeyMap) {
        QWidget::keyPressEvent(e);
        return;
    }
    const int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool keypad = mods & Qt::KeypadModifier;
    const bool editing = fCommandMode != gmView;
    const bool hasSelection = !SelectedObjects.items().isEmpty();
    bool handled = true;
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        const bool forward = key == Qt::Key_Tab && !(mods & Qt::ShiftModifier);
        SelectNeighbour(forward, ctrl ? TGraphLink::staticClass() : TGraphNode::staticClass());
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (hasSelection && OnObjectDblClick) OnObjectDblClick(this, SelectedObjects.at(0));
    } else if (key == Qt::Key_Escape) {
        // Ends the drag but does not undo it: nodes already moved stay where they are.
        SetDragState(0);
        SetCommandMode(gmEdit);
        ClearSelection();
    } else if (keypad && key == Qt::Key_Plus) {
        ChangeZoomBySteps(1);
    } else if (keypad && key == Qt::Key_Minus) {
        ChangeZoomBySteps(-1);
    } else if (!editing) {
        handled = false;
    } else if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up ||
               key == Qt::Key_Down) {
        handled = HandleArrowKey(key, mods & ~Qt::KeypadModifier);
    } else if (key == Qt::Key_Insert && ctrl) {
        // Links the selected nodes in a chain, in selection list order: A, B, C gives A-B and B-C.
        // The nodes are gathered first, so adding links cannot disturb the loop.
        QVector<TGraphNode*> nodes;
        for (TGraphObject* o : SelectedObjects.items())
            if (auto* n = dynamic_cast<TGraphNode*>(o)) nodes << n;
        for (int i = 1; i < nodes.size(); ++i)
            AddLink(nodes[i - 1], nodes[i], false, DefaultLinkClass);
    } else if (key == Qt::Key_Insert) {
        AddNode(nullptr, DefaultNodeClass);
    } else if (ctrl && key == Qt::Key_C && hasSelection) {
        CopyToClipboard(true);
    } else if (ctrl && key == Qt::Key_X && hasSelection) {
        CopyToClipboard(true);
        BeginUpdate();
        // The list is read again on each pass, since freeing one object may take others with it.
        // The loop ends only because a freed object leaves SelectedObjects.
        while (!SelectedObjects.items().isEmpty())
            SelectedObjects.at(SelectedObjects.Count() - 1)->Free();
        EndUpdate();
    } else {
        handled = false;
    }
    if (!handled) QWidget::keyPressEvent(e);
}

// Qt asks this before it delivers Tab as a key press; false lets the key reach keyPressEvent.
bool TDiagram::focusNextPrevChild(bool next)
{
    if (DefaultKeyMap) return false; // Tab moves the selection, not the focus
    return QWidget::focusNextPrevChild(next);
}

} // namespace diagram
