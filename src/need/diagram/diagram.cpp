/*
 * Holds the objects of a diagram, nodes and links, and keeps list membership, selection, scroll
 * range and repainting in step. Changes to ObjectList and SelectedObjects come back through their
 * OnChange callbacks, which keep the object's state right, fire the events and end in
 * ObjectChanged. There the flags are gathered, and while BeginUpdate is in force nothing is
 * recalculated until the matching EndUpdate. List order is also stacking order: searches by point
 * run from the end, so later objects win. Removing an object can free others, since a link must
 * not outlive its nodes.
 */
#include "need/diagram/diagram.h"

#include "need/diagram/diagram_fonts.h"
#include "need/diagram/graph_links.h"
#include "need/diagram/graph_nodes.h"

#include <QEvent>
#include <QPainter>
#include <limits>

namespace diagram
{

// The defaults are the first entries of the class lists, so both lists must be filled before a
// diagram is built. WA_OpaquePaintEvent tells Qt not to clear the background, so painting has to
// cover the whole widget.
TDiagram::TDiagram(QWidget* parent)
    : QWidget(parent), DefaultNodeClass(NodeClasses().first()),
      DefaultLinkClass(LinkClasses().first())
{
    fHorz = new TGraphScrollBar(this, Qt::Horizontal);
    fVert = new TGraphScrollBar(this, Qt::Vertical);
    setMouseTracking(true);
    installDiagramFontSubstitutes();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    ObjectList.OnChange = [this](TGraphObjectList*, TGraphObject* o, int action) {
        ObjectListChanged(o, action);
    };
    SelectedObjects.OnChange = [this](TGraphObjectList*, TGraphObject* o, int action) {
        SelectionChanged(o, action);
    };
}

// The flag is set before any object is freed, so the list handlers return at once instead of
// firing events or resolving links in a half-destroyed diagram. The loop relies on Free taking the
// object out of ObjectList.
TDiagram::~TDiagram()
{
    OnGraphChange = nullptr;
    fDestroying = true;
    while (ObjectList.Count() > 0)
        ObjectList.at(ObjectList.Count() - 1)->Free();
    SelectedObjects.OnChange = nullptr;
    SelectedObjects.Clear();
    qDeleteAll(fBands);
    delete fHorz;
    delete fVert;
}

// A size outside 4 to 128 is ignored and the old one kept, unlike the marker size, which is pulled
// to the nearest limit.
void TDiagram::SetGridSize(int v)
{
    if (v < 4 || v > 128 || v == fGridSize) return;
    fGridSize = v;
    update();
}

void TDiagram::SetGridColor(const QColor& v)
{
    SetAndRepaint(fGridColor, v);
}

void TDiagram::SetShowGrid(bool v)
{
    SetAndRepaint(fShowGrid, v);
}

void TDiagram::SetLockNodes(bool v)
{
    if (v == fLockNodes) return;
    fLockNodes = v;
    update();
}

void TDiagram::SetMarkerColor(const QColor& v)
{
    SetAndRepaint(fMarkerColor, v);
}

// Out-of-range values are clamped, so 12 becomes 9 and 1 becomes 3.
void TDiagram::SetMarkerSize(int v)
{
    fMarkerSize = std::clamp(v, 3, 9);
    update();
}

void TDiagram::SetMinNodeSize(int v)
{
    fMinNodeSize = std::clamp(v, 0, 65535);
}

void TDiagram::SetHideSelection(bool v)
{
    SetAndRepaint(fHideSelection, v);
}

void TDiagram::SetShowHiddenObjects(bool v)
{
    SetAndRepaint(fShowHiddenObjects, v);
}

void TDiagram::SetZoom(int v)
{
    // The lower limit is applied last and wins when the limits cross, which can happen because
    // they are set separately. With a minimum of 200, a maximum of 100 and a zoom of 100, the
    // result is 200. std::clamp is undefined for crossed limits.
    v = std::max(fZoomMin, std::min(v, fZoomMax));
    if (v == fZoom) return;
    fZoom = v;
    CalcScrollRange();
    update();
}

// Setting the current zoom again pulls it inside the new limit, and recalculates and repaints only
// if it moved.
void TDiagram::SetZoomMin(int v)
{
    fZoomMin = std::clamp(v, 10, 1000);
    SetZoom(fZoom);
}

void TDiagram::SetZoomMax(int v)
{
    fZoomMax = std::clamp(v, 10, 1000);
    SetZoom(fZoom);
}

void TDiagram::SetUseAlternateBrush(bool v)
{
    SetAndRepaint(fUseAlternateBrush, v);
}

void TDiagram::SetShowProgress(bool v)
{
    SetAndRepaint(fShowProgress, v);
}

void TDiagram::SetShowBullets(bool v)
{
    SetAndRepaint(fShowBullets, v);
}

void TDiagram::SetColor(const QColor& v)
{
    SetAndRepaint(fColor, v);
}

// Leaving insert or link mode drops the unfinished rubber shape, and the source's Dragging mark is
// cleared while the pointer to it is still held. The cursor test depends on the enum order: modes
// before gmInsertNode get the default cursor back.
void TDiagram::SetCommandMode(TGraphCommandMode v)
{
    if (v == fCommandMode) return;
    if (fCommandMode == gmInsertNode || fCommandMode == gmLinkNodes) {
        fRubberRect = {};
        fRubberLine = false;
        if (fLinkSource) fLinkSource->Dragging = false;
        fLinkSource = fLinkTarget = nullptr;
    }
    fCommandMode = v;
    if (v == gmView) ClearSelection();
    CalcScrollRange();
    if (v < gmInsertNode) unsetCursor();
    if (!fDestroying && OnCommandModeChange) OnCommandModeChange(this);
}

// fSuppressEvents is a counter, so nested suppressions work and events resume only when the last
// one ends.
void TDiagram::FireObjectEvent(const TGraphNotifyEvent& event, TGraphObject* object)
{
    if (fSuppressEvents == 0 && event) event(this, object);
}

void TDiagram::ObjectListChanged(TGraphObject* o, int action)
{
    if (fDestroying) return;
    switch (action) {
    case TGraphObjectList::Added:
        // An object owned by another diagram is taken out again. That fires Removed, where the
        // owner test skips the deselecting and freeing.
        if (o->Owner() != this)
            ObjectList.Remove(o);
        else
            ObjectChanged(o, 1);
        break;
    case TGraphObjectList::Removed:
        // Pointers kept for mouse work are dropped first, so none is left pointing at an object
        // about to be freed.
        if (o == fHitObject) fHitObject = nullptr;
        if (o == fLinkSource) fLinkSource = nullptr;
        if (o == fLinkTarget) fLinkTarget = nullptr;
        if (o == fDraggedLink) fDraggedLink = nullptr;
        if (o->Owner() == this) {
            o->SetSelected(false);
            FireObjectEvent(OnObjectRemove, o);
            ObjectChanged(o, 1);
            // When Free itself caused the removal the state is already stDestroying, and this test
            // prevents a second Free.
            if (o->State() != stDestroying) o->Free();
        }
        ResolveAll();
        break;
    case TGraphObjectList::Moved:
        ObjectChanged(o, 1);
        break;
    }
}

// After a removal every remaining object must still stand: a link whose node went is freed,
// and freeing it starts the check again.
void TDiagram::ResolveAll()
{
    bool again = true;
    while (again) {
        again = false;
        for (int i = ObjectList.Count() - 1; i >= 0; --i) {
            TGraphObject* o = ObjectList.at(i);
            if (o->State() != stDestroying && !o->Resolve()) {
                // The scan starts over after a free, because that may have taken further objects
                // out and the index no longer fits the list.
                o->Free();
                again = true;
                break;
            }
        }
    }
}

// fSelected is written here to mirror membership of SelectedObjects. Flag 0 asks for a repaint
// without marking the graph as modified.
void TDiagram::SelectionChanged(TGraphObject* o, int action)
{
    if (fDestroying) return;
    if (o->Owner() != this) {
        if (action == TGraphObjectList::Added) SelectedObjects.Remove(o);
        return;
    }
    if (action == TGraphObjectList::Moved) return;
    o->fSelected = action == TGraphObjectList::Added;
    ObjectChanged(o, 0);
    FireObjectEvent(OnObjectSelect, o);
}

void TDiagram::ObjectChanged(TGraphObject*, int flag)
{
    // Flag 1 means the graph itself changed. Three such changes inside one BeginUpdate and
    // EndUpdate pair lead to a single OnGraphChange. The flags are reset before the handler runs,
    // so a change made by the handler is counted afresh.
    fPendingFlags |= flag;
    if (fUpdateCount > 0 || fDestroying) return;
    if (fPendingFlags != 0) {
        fPendingFlags = 0;
        Modified = true;
        CalcScrollRange();
        if (OnGraphChange) OnGraphChange(this);
    }
    update();
}

void TDiagram::BeginUpdate()
{
    ++fUpdateCount;
}

// An extra call cannot push the counter below 0. The null object is fine because ObjectChanged
// does not use that argument.
void TDiagram::EndUpdate()
{
    if (fUpdateCount > 0) --fUpdateCount;
    if (fUpdateCount == 0) ObjectChanged(nullptr, 0);
}

// Returns null for a link class or one without a create function. The bounds are set before the
// node becomes ready, and the new node becomes the only selection.
TGraphNode* TDiagram::AddNode(const GraphRect* bounds, const TGraphClass* cls)
{
    if (!cls) cls = DefaultNodeClass;
    if (!cls || cls->isLink || !cls->create) return nullptr;
    BeginUpdate();
    ClearSelection();
    auto* node = static_cast<TGraphNode*>(cls->create(this));
    if (bounds) node->SetBoundsRect(*bounds);
    node->SetState(stReady);
    if (node->State() != stDestroying) node->SetSelected(true);
    EndUpdate();
    return node;
}

TGraphLink* TDiagram::AddLink(TGraphNode* from, TGraphNode* to, bool attach, const TGraphClass* cls)
{
    if (!IsLinkAllowed(from, to)) return nullptr;
    if (!cls) cls = DefaultLinkClass;
    if (!cls || !cls->isLink || !cls->create) return nullptr;
    BeginUpdate();
    ClearSelection();
    auto* link = static_cast<TGraphLink*>(cls->create(this));
    if (auto* n = dynamic_cast<TgraphNewLink*>(link); n && attach) {
        // The link leaves at the middle of the source's right side and arrives at the middle of
        // the target's left side. A source of 100 by 40 gives (100, 20), and a target 60 high
        // gives (0, 30).
        n->SourceAttach = QPoint(from->Width(), from->Height() / 2);
        n->TargetAttach = QPoint(0, to->Height() / 2);
    }
    if (auto* m = dynamic_cast<TgraphMultiLink*>(link)) {
        // The points collected beforehand are used up here, so the next link starts without them.
        // Other link classes leave them waiting.
        for (const QPoint& p : PendingLinkPoints)
            m->Points.append({p.x(), p.y()});
        PendingLinkPoints.clear();
    }
    link->SetFromNode(from);
    link->SetToNode(to);
    link->SetState(stReady);
    link->SetSelected(true);
    EndUpdate();
    return link;
}

int TDiagram::ObjectCount(const TGraphClass* cls) const
{
    if (!cls) return ObjectList.Count();
    int n = 0;
    for (TGraphObject* o : ObjectList.items())
        if (o->InheritsFrom(*cls)) ++n;
    return n;
}

void TDiagram::ClearGraph()
{
    ++fSuppressEvents;
    ClearBands();
    --fSuppressEvents;
    if (ObjectList.Count() > 0) {
        BeginUpdate();
        ++fSuppressEvents;
        ObjectList.Clear();
        SelectedObjects.Clear();
        SetDragState(0);
        SetCommandMode(gmEdit);
        --fSuppressEvents;
        EndUpdate();
    }
    // Reset after EndUpdate, which sets Modified when changes are pending. Suppression covers the
    // object events only, so OnGraphChange still reports the cleared graph.
    Modified = false;
    if (OnGraphChange) OnGraphChange(this);
}

TGraphObject* TDiagram::ObjectByID(int id, const TGraphClass* cls) const
{
    for (int i = ObjectList.Count() - 1; i >= 0; --i) {
        TGraphObject* o = ObjectList.at(i);
        if (o->ID == id && (!cls || o->InheritsFrom(*cls))) return o;
    }
    return nullptr;
}

// Looks only at objects from firstIndex on, so an equal OldID earlier in the list is not matched.
// A negative index counts as 0.
TGraphObject* TDiagram::ObjectByOldID(int firstIndex, int oldId, const TGraphClass* cls) const
{
    for (int i = ObjectList.Count() - 1; i >= std::max(firstIndex, 0); --i) {
        TGraphObject* o = ObjectList.at(i);
        if (o->OldID == oldId && (!cls || o->InheritsFrom(*cls))) return o;
    }
    return nullptr;
}

// The list is not sorted by id, so each hit restarts the scan. With ids 5, 6 and 8 and a start of
// 5, the result is 7.
int TDiagram::NextFreeID(int start) const
{
    int v = start;
    for (bool found = true; found;) {
        found = false;
        for (TGraphObject* o : ObjectList.items())
            if (o->ID == v) {
                // Past the largest id the search goes on from 1: fewer objects than ids exist.
                v = v == std::numeric_limits<int>::max() ? 1 : v + 1;
                found = true;
                break;
            }
    }
    return v;
}

TGraphObject* TDiagram::ObjectAtPoint(int x, int y, const TGraphClass* cls) const
{
    for (int i = ObjectList.Count() - 1; i >= 0; --i) {
        TGraphObject* o = ObjectList.at(i);
        if ((!cls || o->InheritsFrom(*cls)) && o->ContainsPoint(x, y)) return o;
    }
    return nullptr;
}

// Objects that are not showing do not count; when none is, the result is a default GraphRect.
GraphRect TDiagram::ContentBounds(bool selectedOnly) const
{
    GraphRect r;
    for (TGraphObject* o : (selectedOnly ? SelectedObjects : ObjectList).items())
        if (o->IsShowing()) r = r.united(o->BoundsRect());
    return r;
}

// Swaps the object for one of another class in the same list positions, keeping stacking order and
// selection. On success the old object is freed, so the caller must go on with the returned
// pointer. A node cannot become a link or the reverse; the original is then returned.
TGraphObject* TDiagram::ReplaceObjectClass(TGraphObject* object, const TGraphClass& cls)
{
    if (!object || !cls.create) return object;
    BeginUpdate();
    TGraphObject* result = object;
    TGraphObject* n = cls.create(this);
    if (n->IsLink() != object->IsLink()) {
        n->Free();
    } else {
        n->fState = stReady;
        n->Initialize();
        n->Assign(*object);
        const int zi = ObjectList.IndexOf(object), si = SelectedObjects.IndexOf(object);
        if (zi >= 0) ObjectList.ReplaceSilently(zi, n);
        if (si >= 0) {
            SelectedObjects.ReplaceSilently(si, n);
            n->fSelected = true;
        }
        // Every other object is told of the swap, so links attached to the old node can follow to
        // the new one before Resolve is asked.
        for (TGraphObject* o : ObjectList.items())
            if (o != n) o->NodeReplaced(object, n);
        if (n->Resolve()) {
            object->fSelected = false;
            object->Free();
            n->Changed(1);
            result = n;
        } else {
            // The old object goes back where it was, so nothing is lost.
            if (zi >= 0) ObjectList.ReplaceSilently(zi, object);
            if (si >= 0) SelectedObjects.ReplaceSilently(si, object);
            for (TGraphObject* o : ObjectList.items())
                if (o != object) o->NodeReplaced(n, object);
            n->fState = stDestroying;
            delete n;
        }
    }
    EndUpdate();
    return result;
}

// Refuses a link from a node to itself, out of an end point or into a start point.
bool TDiagram::IsLinkAllowed(const TGraphNode* from, const TGraphNode* to) const
{
    return from && to && from != to && !from->is<TEndPointNode>() && !to->is<TStartPointNode>();
}

void TDiagram::SelectNeighbour(bool forward, const TGraphClass& cls)
{
    const int n = ObjectList.Count();
    int start = -1;
    for (TGraphObject* o : SelectedObjects.items())
        if (o->InheritsFrom(cls)) {
            start = ObjectList.IndexOf(o);
            break;
        }
    TGraphObject* target = nullptr;
    if (start < 0) {
        for (int k = 0; k < n && !target; ++k) {
            TGraphObject* o = ObjectList.at(forward ? k : n - 1 - k);
            if (o->InheritsFrom(cls)) target = o;
        }
    } else {
        for (int k = 1; k < n && !target; ++k) {
            // Adding n before the second remainder is needed because % keeps the sign in C++.
            // Stepping back from index 0 among 5 objects gives -1, then 4, so the walk wraps to
            // the last object.
            TGraphObject* o = ObjectList.at(((start + (forward ? k : -k)) % n + n) % n);
            if (o->InheritsFrom(cls)) target = o;
        }
        // No other object of the class exists, so the current one is selected again and scrolled
        // into view.
        if (!target) target = ObjectList.at(start);
    }
    if (!target) return;
    ClearSelection();
    target->SetSelected(true);
    ScrollObjectIntoView(target);
}

// Touching the rectangle is enough, and links are skipped. With add, nodes already selected are
// deselected; without it the selection is empty first, so toggling only selects.
void TDiagram::ToggleSelectionInRect(const GraphRect& r, bool add)
{
    if (!add) ClearSelection();
    const QVector<TGraphObject*> all = ObjectList.items();
    for (TGraphObject* o : all)
        if (!o->IsLink() && o->BoundsRect().intersects(r)) o->SetSelected(!o->Selected());
}

// Finds links in both directions by scanning the whole list, so the cost grows with the diagram
// and not with the node's links.
QVector<TGraphLink*> TDiagram::LinksOf(const TGraphNode* node) const
{
    QVector<TGraphLink*> links;
    for (TGraphObject* o : ObjectList.items())
        if (auto* l = dynamic_cast<TGraphLink*>(o);
            l && (l->FromNode() == node || l->ToNode() == node))
            links.append(l);
    return links;
}

void TDiagram::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        // The bracket gathers the changes of all objects into one recalculation and repaint.
        BeginUpdate();
        for (TGraphObject* o : ObjectList.items())
            o->ParentFontChanged(font());
        EndUpdate();
    } else if (event->type() == QEvent::LayoutDirectionChange) {
        for (TGraphObject* o : ObjectList.items())
            o->UpdateTextPlacement(true, 0, 0);
        update();
    }
    QWidget::changeEvent(event);
}

} // namespace diagram
