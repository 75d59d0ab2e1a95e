/*
 * Implements the life cycle, property setters and drawing gate shared by diagram objects, along
 * with the ordered object list and the progress colour bands. An object starts in stCreating,
 * enters the diagram's ObjectList when SetState first leaves that state, and is taken out on
 * stDestroying. Setters store the value first and then call Changed, which passes the report to
 * the diagram only in stReady. List order doubles as drawing order, so the z-order methods are
 * moves within ObjectList.
 */
#include "need/diagram/graph_object.h"

#include "need/diagram/diagram.h"

#include <QPainter>

namespace diagram
{

bool TGraphClass::inheritsFrom(const TGraphClass* cls) const
{
    // Descriptors are compared by address, so each class must have a single TGraphClass instance.
    // A null cls gives false.
    for (const TGraphClass* c = this; c; c = c->parent)
        if (c == cls) return true;
    return false;
}

int TGraphObjectList::IndexOf(const TGraphObject* o) const
{
    return int(fItems.indexOf(const_cast<TGraphObject*>(o)));
}

void TGraphObjectList::Add(TGraphObject* o)
{
    // Null and duplicates are dropped without a callback, so an object gets one Added per stay in
    // the list.
    if (!o || Contains(o)) return;
    fItems.append(o);
    notify(o, Added);
}

void TGraphObjectList::Remove(TGraphObject* o)
{
    const int i = IndexOf(o);
    if (i < 0) return;
    fItems.remove(i);
    // The object has already left the list when the callback runs, so IndexOf returns -1 for it
    // there. The list does not delete it.
    notify(o, Removed);
}

void TGraphObjectList::Move(int from, int to)
{
    if (from < 0 || from >= Count()) return;
    to = std::clamp(to, 0, Count() - 1);
    if (from == to) return;
    // The target is the final position, counted after the removal: moving 0 to 2 in A, B, C, D
    // gives B, C, A, D.
    TGraphObject* o = fItems.takeAt(from);
    fItems.insert(to, o);
    notify(o, Moved);
}

void TGraphObjectList::Clear()
{
    // Emptiness is tested again after each callback, so a callback that itself removes objects
    // does not upset the loop.
    while (!fItems.isEmpty()) {
        TGraphObject* o = fItems.takeLast();
        notify(o, Removed);
    }
}

int bulletBandIndex(const tGraphBulletList& bullets, double pos)
{
    // A band runs from just above the previous value up to and including its own, and the first
    // has no lower limit. With values 30, 60 and 100, position 30 gives 0, 31 gives 1 and 101
    // gives -1. The values are expected in ascending order.
    for (int i = 0; i < bullets.size(); ++i)
        if (pos <= bullets[i].Value && (i == 0 || pos > bullets[i - 1].Value)) return i;
    return -1;
}

QColor progressColor(const tGraphBulletList& bullets, double pos)
{
    const QColor silver = colorFromBGR(12632256);
    // Must come before the lookup, because the first band has no lower limit and would claim -1.
    if (pos == -1) return silver;
    const int i = bulletBandIndex(bullets, pos);
    return i >= 0 ? bullets[i].Color : silver;
}

double progressMaximum(const tGraphBulletList& bullets, double pos, double maximum)
{
    double max = std::max(pos, maximum);
    const int n = int(bullets.size());
    // Below the last but one value the given maximum is ignored. With values 30, 60 and 100 and
    // position 40, the result is 60 * 4 / 3 = 80.
    if (n > 1 && pos < bullets[n - 2].Value) max = bullets[n - 2].Value * (n + 1) / n;
    return max;
}

const TGraphClass& TGraphObject::staticClass()
{
    static const TGraphClass c{"TGraphObject", nullptr, false, nullptr};
    return c;
}

TGraphObject::TGraphObject(TDiagram* owner, bool isLink)
    : fOwner(owner), fIsLink(isLink), fFont(owner->font())
{
    ID = owner->NextFreeID(1);
}

TGraphObject::~TGraphObject() = default;

void TGraphObject::Free()
{
    // An object that never left creation was never announced, so it leaves without a trace.
    if (fState != stDestroying && fState != stCreating) SetState(stDestroying);
    // Covers an object still in creation, for which SetState was skipped, so destructors see
    // stDestroying either way.
    fState = stDestroying;
    // The object must have been made with new, and no pointer to it may be used after this call.
    delete this;
}

void TGraphObject::SetState(TGraphObjectState s)
{
    if (s == fState) return;
    const TGraphObjectState previous = fState;
    const bool leavingCreation = previous == stCreating;
    // Added while the state is still stCreating, so a Changed call made from the list callback is
    // dropped.
    if (leavingCreation) fOwner->ObjectList.Add(this);
    // Set before Initialize, so that changes made there are reported once the object is ready.
    fState = s;
    if (s == stDestroying)
        fOwner->ObjectList.Remove(this);
    else if (s == stReady && (previous == stCreating || previous == stLoading))
        Initialize();
    // Comes last, so the handler sees an object that is listed and, if it went straight to
    // stReady, initialized.
    if (leavingCreation) fOwner->FireObjectEvent(fOwner->OnObjectInsert, this);
}

void TGraphObject::SetSelected(bool v)
{
    // fSelected is not written here; Selected() relies on the diagram, a friend of this class, to
    // keep it in step with the list.
    if (v)
        fOwner->SelectedObjects.Add(this);
    else
        fOwner->SelectedObjects.Remove(this);
}

bool TGraphObject::IsShowing() const
{
    return (fState == stReady || fState == stSaving) && (fVisible || fOwner->ShowHiddenObjects());
}

void TGraphObject::Changed(int flag)
{
    // Values set while creating or loading are stored but not reported.
    if (fState != stReady) return;
    fOwner->ObjectChanged(this, flag);
}

void TGraphObject::SetHOwner(int v)
{
    SetReported(fHOwner, v);
}

void TGraphObject::SetHasShadow(bool v)
{
    SetReported(fHasShadow, v);
}

void TGraphObject::SetHasDocuments(bool v)
{
    SetReported(fHasDocuments, v);
}

void TGraphObject::SetText(const QString& v)
{
    if (v == fText || TextFixed()) return;
    fText = v;
    UpdateTextPlacement(true, 0, 0);
    Changed(1);
}

void TGraphObject::SetTextID(const QString& v)
{
    if (v == fTextID || TextFixed()) return;
    fTextID = v;
    Changed(1);
}

void TGraphObject::SetBrush(const QBrush& v)
{
    SetReported(fBrush, v);
}

void TGraphObject::SetAlternateBrush(const QBrush& v)
{
    SetReported(fAlternateBrush, v);
}

void TGraphObject::SetPen(const QPen& v)
{
    if (v == fPen) return;
    fPen = v;
    UpdateTextPlacement(true, 0, 0); // the pen width sets the room for a link's text
    Changed(1);
}

void TGraphObject::SetFont(const QFont& v)
{
    // An equal font still goes through while the parent font is followed, because the call must
    // also detach the object from it.
    if (v == fFont && !fParentFont) return;
    fFont = v;
    fParentFont = false;
    UpdateTextPlacement(true, 0, 0);
    Changed(1);
}

void TGraphObject::SetFontColor(const QColor& v)
{
    SetReported(fFontColor, v);
}

void TGraphObject::SetParentFont(bool v)
{
    if (v == fParentFont) return;
    fParentFont = v;
    // Switching the flag off keeps the current font; only switching it on fetches the diagram's.
    if (v) fFont = fOwner->font();
    UpdateTextPlacement(true, 0, 0);
    Changed(1);
}

void TGraphObject::ParentFontChanged(const QFont& diagramFont)
{
    if (!fParentFont || diagramFont == fFont) return;
    fFont = diagramFont;
    UpdateTextPlacement(true, 0, 0);
    Changed(1);
}

void TGraphObject::SetVisible(bool v)
{
    SetReported(fVisible, v, 0);
}

void TGraphObject::SetOriginalColor(bool v)
{
    SetReported(fOriginalColor, v);
}

void TGraphObject::SetProgressPosition(double v)
{
    SetReported(fProgressPosition, v);
}

void TGraphObject::SetProgressMax(double v)
{
    SetReported(fProgressMax, v);
}

bool TGraphObject::UsesAlternateFill() const
{
    return fOwner->UseAlternateBrush() && fOriginalColor && ShowBulletAndProgress;
}

void TGraphObject::Draw(QPainter& p, int penWidth)
{
    if (!IsShowing() || (fIsLink && Dragging)) return;
    if (fOwner->PaintingScreen()) {
        // Bounds leave out the pen and the markers, so the test area grows by both: pen 3 and
        // marker size 6 give 9 on each side of a selected object. A pen of width 0 counts as 1.
        const int grow = std::max(fPen.width(), 1) + (fSelected ? fOwner->MarkerSize() : 0);
        if (!BoundsRect().inflated(grow, grow).intersects(fOwner->VisibleArea())) return;
    }
    p.setBrush(UsesAlternateFill() ? fAlternateBrush : fBrush);
    QPen pen = fPen;
    // A penWidth of 1 means the object's own pen, so a pen of width 3 stays at 3.
    if (penWidth != 1) pen.setWidth(penWidth);
    p.setPen(pen);
    DrawBody(p);
    if (!fText.isEmpty() && !DrawsTextInBody()) {
        p.setBrush(Qt::NoBrush);
        p.setFont(fFont);
        p.setPen(fFontColor);
        DrawText(p);
    }
}

int TGraphObject::ZOrder() const
{
    return fOwner->ObjectList.IndexOf(this);
}

void TGraphObject::SetZOrder(int index)
{
    const int from = ZOrder();
    // An object not in the list, such as one still being created, has no position to move from.
    if (from < 0) return;
    fOwner->ObjectList.Move(from, std::min(index, fOwner->ObjectList.Count() - 1));
}

void TGraphObject::BringToFront()
{
    SetZOrder(fOwner->ObjectList.Count() - 1);
}
void TGraphObject::SendToBack()
{
    SetZOrder(0);
}

TGraphObject* TGraphObject::ConvertTo(const TGraphClass& cls)
{
    // Otherwise the result may be another object, so callers must go on with the returned pointer.
    if (&cls == &graphClass()) return this;
    return fOwner->ReplaceObjectClass(this, cls);
}

void TGraphObject::Assign(const TGraphObject& s)
{
    fOwner->BeginUpdate();
    SetText(s.fText);
    SetBrush(s.fBrush);
    SetAlternateBrush(s.fAlternateBrush);
    SetPen(s.fPen);
    // SetFont clears fParentFont, so the flag has to be copied afterwards. A source that follows
    // its diagram passes on only the flag, and this object then uses its own diagram's font.
    if (!s.fParentFont) SetFont(s.fFont);
    SetFontColor(s.fFontColor);
    SetParentFont(s.fParentFont);
    SetVisible(s.fVisible);
    Tag = s.Tag;
    Tag2 = s.Tag2;
    SetHasShadow(s.fHasShadow);
    fOwner->EndUpdate();
}

} // namespace diagram
