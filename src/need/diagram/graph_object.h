#pragma once

#include "need/diagram/graph_types.h"

#include <QBrush>
#include <QFont>
#include <QPen>
#include <QString>
#include <QVector>
#include <functional>

class QIODevice;
class QPainter;

namespace diagram
{

class TDiagram;
class TGraphObject;

// A class of diagram object: its name, its base, and how to make one. The registries of the
// diagram keep these, and objects are created by class name through them.
struct TGraphClass {
    const char* name;
    const TGraphClass* parent;
    bool isLink;
    TGraphObject* (*create)(TDiagram* owner); // null for a base that is never made
    bool inheritsFrom(const TGraphClass* cls) const;
    QString className() const { return QString::fromLatin1(name); }
};

#define RZ_GRAPH_CLASS                                                                             \
public:                                                                                            \
    static const TGraphClass& staticClass();                                                       \
    const TGraphClass& graphClass() const override;

// An ordered list of objects that calls back with (list, object, action) on every addition (0),
// removal (1) and move (2).
class TGraphObjectList
{
public:
    enum Action { Added = 0, Removed = 1, Moved = 2 };
    using Callback = std::function<void(TGraphObjectList*, TGraphObject*, int action)>;

    int Count() const { return int(fItems.size()); }
    TGraphObject* operator[](int i) const { return fItems.at(i); }
    TGraphObject* at(int i) const { return fItems.at(i); }
    int IndexOf(const TGraphObject* o) const;
    bool Contains(const TGraphObject* o) const { return IndexOf(o) >= 0; }
    const QVector<TGraphObject*>& items() const { return fItems; }

    void Add(TGraphObject* o);
    void Remove(TGraphObject* o);
    void Move(int from, int to);
    void Clear();
    // Without callbacks: used when one object takes another's place.
    void ReplaceSilently(int index, TGraphObject* o) { fItems[index] = o; }
    void InsertSilently(int index, TGraphObject* o) { fItems.insert(index, o); }

    Callback OnChange;

private:
    void notify(TGraphObject* o, int action)
    {
        if (OnChange) OnChange(this, o, action);
    }
    QVector<TGraphObject*> fItems;
};

struct tGraphBullet {
    QColor Color;
    double Value = 0;
    int Extra = 0; // kept and copied only
    bool operator==(const tGraphBullet&) const = default;
};
using tGraphBulletList = QVector<tGraphBullet>;

// Index of the bullet whose band holds a progress position, or -1.
int bulletBandIndex(const tGraphBulletList& bullets, double position);
// The colour of a progress position: its bullet's colour, silver for none or for -1.
QColor progressColor(const tGraphBulletList& bullets, double position);
// The maximum a progress bar is drawn against.
double progressMaximum(const tGraphBulletList& bullets, double position, double maximum);

// The base of every diagram object. Objects belong to one diagram and are freed through Free(),
// which runs the removal rules of the diagram before the object goes.
class TGraphObject
{
public:
    virtual ~TGraphObject();
    virtual const TGraphClass& graphClass() const = 0;
    static const TGraphClass& staticClass();
    bool InheritsFrom(const TGraphClass& cls) const { return graphClass().inheritsFrom(&cls); }
    template <class C> bool is() const { return InheritsFrom(C::staticClass()); }
    QString ClassName() const { return graphClass().className(); }

    void Free();
    TDiagram* Owner() const { return fOwner; }

    // Identity and state.
    int ID = 0;
    int OldID = 0;
    bool Dragging = false;
    bool IsLink() const { return fIsLink; }
    TGraphObjectState State() const { return fState; }
    void SetState(TGraphObjectState s);
    bool Selected() const { return fSelected; }
    void SetSelected(bool v);
    bool IsShowing() const;

    // Published values that report a change.
    bool ShowBulletAndProgress = true;
    int HOwner() const { return fHOwner; }
    void SetHOwner(int v);
    bool HasShadow() const { return fHasShadow; }
    void SetHasShadow(bool v);
    TGraphLinkClassType LinkType = ltNone;
    bool HasDocuments() const { return fHasDocuments; }
    void SetHasDocuments(bool v);
    QString Text() const { return fText; }
    void SetText(const QString& v);
    QString TextID() const { return fTextID; }
    void SetTextID(const QString& v);
    const QBrush& Brush() const { return fBrush; }
    void SetBrush(const QBrush& v);
    const QBrush& AlternateBrush() const { return fAlternateBrush; }
    void SetAlternateBrush(const QBrush& v);
    const QPen& Pen() const { return fPen; }
    void SetPen(const QPen& v);
    const QFont& Font() const { return fFont; }
    void SetFont(const QFont& v);
    QColor FontColor() const { return fFontColor; }
    void SetFontColor(const QColor& v);
    bool ParentFont() const { return fParentFont; }
    void SetParentFont(bool v);
    bool Visible() const { return fVisible; }
    void SetVisible(bool v);
    bool OriginalColor() const { return fOriginalColor; }
    void SetOriginalColor(bool v);
    double ProgressPosition() const { return fProgressPosition; }
    void SetProgressPosition(double v);
    double ProgressMax() const { return fProgressMax; }
    void SetProgressMax(double v);

    // Plain values: only kept (and streamed).
    int Tag = 0;
    int Tag2 = 0;
    QString B_OrgsName;
    qint64 B_OrgsId = 0;
    bool IsSubOrgs = false;
    QString F_Name;
    int Level = 0;
    bool HasPer = false;
    QIODevice* PerImage = nullptr; // never owned
    QString SchoolName;
    QString OrgUnitName;
    QString NumPost;
    QString NumNotPer;
    QString NumPer;
    int OrgID = 0;
    int GroupID = 0;
    int PostID = 0;
    int PersonnelID = 0;
    int ParentID = 0;
    int Col = 0;
    int Row = 0;
    int ColMax = 0;

    // Operations.
    virtual void Initialize() {}
    virtual void RemapNodeIDs(int /*firstNewIndex*/) {}
    virtual bool Resolve() { return true; }
    virtual void NodeReplaced(TGraphObject* /*oldNode*/, TGraphObject* /*newNode*/) {}
    virtual void Changed(int flag);
    virtual void UpdateTextPlacement(bool /*recalc*/, int /*dx*/, int /*dy*/) {}
    virtual GraphRect MarkerRect(int n) const = 0;
    virtual int HitTest(int x, int y) const = 0;
    virtual void DrawMarkers(QPainter& p) const = 0;
    virtual void DrawText(QPainter& p) const = 0;
    virtual void DrawBody(QPainter& p) = 0;
    virtual void Draw(QPainter& p, int penWidth);
    virtual void SetBoundsRect(const GraphRect& r) = 0;
    virtual GraphRect BoundsRect() const = 0;
    virtual void DrawOutline(QPainter& p, const GraphRect& r) const = 0;
    virtual bool ContainsPoint(int x, int y) const = 0;
    virtual void BringToFront();
    virtual void SendToBack();
    virtual TGraphObject* ConvertTo(const TGraphClass& cls);
    virtual void Assign(const TGraphObject& source);
    // The object's holder component alone, in the binary and in the text form.
    void SaveToStream(QIODevice& stream) const;
    void SaveAsText(QIODevice& stream) const;

    int ZOrder() const;
    void SetZOrder(int index);
    // The font follows the diagram's while ParentFont is set.
    void ParentFontChanged(const QFont& diagramFont);

protected:
    TGraphObject(TDiagram* owner, bool isLink);
    // Whether the caption may change now (start and end points fix theirs at creation).
    virtual bool TextFixed() const { return false; }
    // Point and text nodes draw their caption as part of the body.
    virtual bool DrawsTextInBody() const { return false; }
    // The fill of the last `Draw`: AlternateBrush or Brush.
    bool UsesAlternateFill() const;
    // Stores a published value and reports the change when it differs.
    template <class T> void SetReported(T& field, const T& value, int flag = 1)
    {
        if (field == value) return;
        field = value;
        Changed(flag);
    }
    // Recomputed while drawing, without a change report.
    void StoreProgressMax(double v) { fProgressMax = v; }

    TDiagram* fOwner;

private:
    friend class TDiagram;
    TGraphObjectState fState = stCreating;
    bool fIsLink;
    bool fSelected = false;
    int fHOwner = 0;
    bool fHasShadow = false;
    bool fHasDocuments = false;
    QString fText, fTextID;
    QBrush fBrush{Qt::white, Qt::SolidPattern};
    QBrush fAlternateBrush{Qt::white, Qt::SolidPattern};
    QPen fPen{QBrush(Qt::black), 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin};
    QFont fFont;
    QColor fFontColor = Qt::black;
    bool fParentFont = true;
    bool fVisible = true;
    bool fOriginalColor = false;
    double fProgressPosition = 0;
    double fProgressMax = 100;
};

} // namespace diagram
