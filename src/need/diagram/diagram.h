#pragma once

#include "need/diagram/graph_band.h"
#include "need/diagram/graph_object.h"
#include "need/diagram/graph_scrollbar.h"

#include <QPicture>
#include <QWidget>

class QMenu;

namespace diagram
{

class TGraphNode;
class TGraphLink;

using TGraphNotifyEvent = std::function<void(class TDiagram* graph, TGraphObject* object)>;
using TGraphContextPopupEvent =
    std::function<void(TDiagram* graph, TGraphObject* object, QPoint mousePos, bool& handled)>;
using TCanMoveResizeNodeEvent =
    std::function<void(TDiagram* graph, TGraphNode* node, int& newLeft, int& newTop, int& newWidth,
                       int& newHeight, bool& canMove, bool& canResize)>;
using TCanLinkNodesEvent =
    std::function<void(TDiagram* graph, TGraphNode* fromNode, TGraphNode* toNode, bool& canLink)>;
using TNotifyEvent = std::function<void(TDiagram* graph)>;
using TGraphBandInsertNotifyEvent = std::function<void(TDiagram* graph, int index)>;
using TGraphBandResizedNotifyEvent =
    std::function<void(TDiagram* graph, int index, int& newHeight)>;

// A scrollable, zoomable diagram of nodes joined by links.
class TDiagram : public QWidget
{
    Q_OBJECT
public:
    explicit TDiagram(QWidget* parent = nullptr);
    ~TDiagram() override;

    // Properties with their ranges.
    int GridSize() const { return fGridSize; }
    void SetGridSize(int v);
    QColor GridColor() const { return fGridColor; }
    void SetGridColor(const QColor& v);
    bool ShowGrid() const { return fShowGrid; }
    void SetShowGrid(bool v);
    bool SnapToGrid = true;
    bool LockNodes() const { return fLockNodes; }
    void SetLockNodes(bool v);
    QColor MarkerColor() const { return fMarkerColor; }
    void SetMarkerColor(const QColor& v);
    int MarkerSize() const { return fMarkerSize; }
    void SetMarkerSize(int v);
    int MinNodeSize() const { return fMinNodeSize; }
    void SetMinNodeSize(int v);
    bool HideSelection() const { return fHideSelection; }
    void SetHideSelection(bool v);
    bool ShowHiddenObjects() const { return fShowHiddenObjects; }
    void SetShowHiddenObjects(bool v);
    bool FreezeTopLeft = false;
    int Zoom() const { return fZoom; }
    void SetZoom(int v);
    int ZoomMin() const { return fZoomMin; }
    void SetZoomMin(int v);
    int ZoomMax() const { return fZoomMax; }
    void SetZoomMax(int v);
    int ZoomStep = 25;
    bool DefaultKeyMap = true;
    QMenu* ObjectPopupMenu = nullptr;
    bool UseAlternateBrush() const { return fUseAlternateBrush; }
    void SetUseAlternateBrush(bool v);
    bool ShowProgress() const { return fShowProgress; }
    void SetShowProgress(bool v);
    bool ShowBullets() const { return fShowBullets; }
    void SetShowBullets(bool v);
    int BandOffset() const { return fBandOffset; }
    void SetBandOffset(int v);
    QColor Color() const { return fColor; }
    void SetColor(const QColor& v);

    // State.
    TGraphObjectList ObjectList;
    TGraphObjectList SelectedObjects;
    const TGraphClass* DefaultNodeClass;
    const TGraphClass* DefaultLinkClass;
    TGraphCommandMode CommandMode() const { return fCommandMode; }
    void SetCommandMode(TGraphCommandMode v);
    int DragState() const { return fDragState; }
    void SetDragState(int v);
    bool Modified = false;
    TGraphLinkClassType NextLinkType = ltNone;
    bool CreateLinkPoints = false;
    // Bend points of a link being made by the mouse; AddLink hands them to a multi-point link.
    QVector<QPoint> PendingLinkPoints;
    bool SuppressingEvents() const { return fSuppressEvents > 0; }
    bool IsDestroying() const { return fDestroying; }

    // Operations.
    TGraphNode* AddNode(const GraphRect* bounds = nullptr, const TGraphClass* cls = nullptr);
    TGraphNode* AddNode(const GraphRect& bounds, const TGraphClass& cls)
    {
        return AddNode(&bounds, &cls);
    }
    TGraphLink* AddLink(TGraphNode* from, TGraphNode* to, bool attach = false,
                        const TGraphClass* cls = nullptr);
    TGraphLink* AddLink(TGraphNode* from, TGraphNode* to, const TGraphClass& cls)
    {
        return AddLink(from, to, false, &cls);
    }
    int ObjectCount(const TGraphClass* cls = nullptr) const;
    void ClearGraph();
    void BeginUpdate();
    void EndUpdate();
    TGraphObject* ObjectByID(int id, const TGraphClass* cls = nullptr) const;
    TGraphObject* ObjectByOldID(int firstIndex, int oldId, const TGraphClass* cls = nullptr) const;
    int NextFreeID(int start) const;
    TGraphObject* ObjectAtPoint(int x, int y, const TGraphClass* cls = nullptr) const;
    GraphRect ContentBounds(bool selectedOnly) const;
    TGraphObject* ReplaceObjectClass(TGraphObject* object, const TGraphClass& cls);
    void ObjectChanged(TGraphObject* object, int flag);
    bool IsLinkAllowed(const TGraphNode* from, const TGraphNode* to) const;
    void SelectNeighbour(bool forward, const TGraphClass& cls);
    void ToggleSelectionInRect(const GraphRect& r, bool add);
    void ClearSelection() { SelectedObjects.Clear(); }
    // Links whose ends are the node, in z-order.
    QVector<TGraphLink*> LinksOf(const TGraphNode* node) const;

    // Class registries, filled once at start-up in a fixed order.
    static void RegisterNodeClass(const TGraphClass& cls);
    static void RegisterLinkClass(const TGraphClass& cls);
    static const QVector<const TGraphClass*>& NodeClasses();
    static const QVector<const TGraphClass*>& LinkClasses();
    static const TGraphClass* FindClass(const QString& name);
    TGraphObject* CreateObject(const QString& className);

    // Painting in diagram coordinates (zoom and scrolling are the caller's).
    void DrawBackground(QPainter& p, const QRect& area) const;
    void DrawObjects(QPainter& p);
    void DrawBands(QPainter& p, const QRect& area) const;
    QImage Background; // stretched behind the content when not empty
    // Whether the screen is being painted (objects outside the visible area are skipped).
    bool PaintingScreen() const { return fPaintingScreen; }
    // The client area in diagram coordinates.
    GraphRect VisibleArea() const;
    // The content as a vector picture: sized to the content or to the scroll ranges (1500 where
    // a range is 0), with the title on top when one is given.
    QPicture ExportMetafile(const QString& title, bool contentSized) const;
    // The same picture on one page of a PDF file, a diagram pixel being a pixel of the screen.
    bool ExportPdf(const QString& fileName, const QString& title, bool contentSized) const;

    // Interaction.
    struct HitResult {
        int code = 0;
        TGraphObject* object = nullptr;
    };
    HitResult HitTestAt(int x, int y) const; // diagram coordinates
    QPoint ClientToGraph(int x, int y) const;
    QPoint GraphToClient(int x, int y) const;
    void ScrollPointIntoView(QPoint p);
    void ScrollRectIntoView(const GraphRect& r);
    void ScrollObjectIntoView(const TGraphObject* o);
    void ZoomToRect(const GraphRect& r);
    TGraphScrollBar* HorzScrollBar() const { return fHorz; }
    TGraphScrollBar* VertScrollBar() const { return fVert; }
    // Client area without the scroll bars that show.
    QRect ClientRect() const;
    void CalcScrollRange();
    void UpdateScrollBars();
    // Moves or resizes a node by a marker (1..8) or the body (9); the opposite edge stays.
    void ResizeByHandle(TGraphNode* node, int code, int dx, int dy);
    void CopyToClipboard(bool selectedOnly);
    // The rubber rectangle of a selection drag or a node being inserted, in diagram coordinates.
    GraphRect RubberRect() const { return fRubberRect; }
    TGraphNode* LinkSource() const { return fLinkSource; }

    // Bands, top first.
    int BandCount() const { return int(fBands.size()); }
    TGraphBand* Band(int i) const { return fBands.at(i); }
    int BandIndex(const TGraphBand* b) const
    {
        return int(fBands.indexOf(const_cast<TGraphBand*>(b)));
    }
    int BandTop(int i) const;
    int BandBottom(int i) const { return BandTop(i) + fBands.at(i)->Height; }
    TGraphBand* AddBand();
    void RemoveBand(TGraphBand* band);
    void ClearBands();
    void SetBandHeight(TGraphBand* band, int height);
    void MoveBand(int fromY, int toY);
    int FindBandAt(int y) const; // index or -1
    bool BandEdgeAt(int y);
    void ShiftNodesBelow(const TGraphBand* band, int distance, bool above);
    int HighlightedBand() const { return fHighlightBand; }

    // The diagram stream: objects, bands and a few settings.
    void WriteObjects(QIODevice& stream, bool selectedOnly, bool withBands);
    QByteArray WriteObjects(bool selectedOnly, bool withBands);
    // Adds the content of a stream; on a malformed stream nothing is added and false returned.
    bool ReadObjects(QIODevice& stream);
    bool ReadObjects(const QByteArray& data);
    // Clipboard format of the stream.
    static QString ClipboardFormat();
    static QString ClipboardMimeType();

    // Events.
    TGraphNotifyEvent OnObjectInsert;
    TGraphNotifyEvent OnObjectRemove;
    TGraphNotifyEvent OnObjectSelect;
    TGraphNotifyEvent OnObjectDblClick;
    TGraphContextPopupEvent OnObjectContextPopup;
    TCanMoveResizeNodeEvent OnCanMoveResizeNode;
    TCanLinkNodesEvent OnCanLinkNodes;
    TNotifyEvent OnGraphChange;
    TNotifyEvent OnGraphObjectsMovesResized;
    TNotifyEvent OnCommandModeChange;
    TGraphBandInsertNotifyEvent OnBandInserting;
    TGraphBandResizedNotifyEvent OnBandResized;

    // Fires an object event unless events are suppressed (clearing or reading).
    void FireObjectEvent(const TGraphNotifyEvent& event, TGraphObject* object);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class TGraphScrollBar;
    void Press(QMouseEvent* e, bool single);
    void PressEdit(QMouseEvent* e, QPoint gp, bool single);
    void PressLinkNodes(QMouseEvent* e, QPoint gp, bool single);
    void MoveDrag(QMouseEvent* e, QPoint gp);
    void MoveNoDrag(QMouseEvent* e, QPoint gp);
    void ReleaseEdit(QMouseEvent* e, QPoint gp);
    void ReleaseLinkNodes(QMouseEvent* e, QPoint gp);
    void DragRouteSegment(QPoint gp);
    bool HandleArrowKey(int key, Qt::KeyboardModifiers mods);
    QPoint Snapped(QPoint gp, Qt::KeyboardModifiers mods) const;
    bool CanLink(TGraphNode* from, TGraphNode* to);
    TGraphNode* NodeAt(QPoint gp) const;
    void DrawRubberShapes(QPainter& p, bool links) const;
    void DrawBand(QPainter& p, int index, int right) const;
    void ScrollPositionChanged();
    void ChangeZoomBySteps(int steps);
    bool ReadStream(const QByteArray& data, qsizetype& consumed);
    template <class T> void SetAndRepaint(T& field, const T& value)
    {
        field = value;
        update();
    }
    void ObjectListChanged(TGraphObject* object, int action);
    void SelectionChanged(TGraphObject* object, int action);
    void ResolveAll();

    int fGridSize = 8;
    QColor fGridColor = colorFromBGR(8421504);
    bool fShowGrid = true;
    bool fLockNodes = false;
    QColor fMarkerColor = Qt::black;
    int fMarkerSize = 3;
    int fMinNodeSize = 16;
    bool fHideSelection = false;
    bool fShowHiddenObjects = false;
    int fZoom = 100, fZoomMin = 10, fZoomMax = 1000;
    bool fUseAlternateBrush = false;
    bool fShowProgress = false;
    bool fShowBullets = false;
    int fBandOffset = 0;
    QColor fColor = Qt::white;
    TGraphCommandMode fCommandMode = gmEdit;
    int fUpdateCount = 0;
    int fPendingFlags = 0;
    int fSuppressEvents = 0;
    bool fDestroying = false;
    int fDragState = 0;
    QList<TGraphBand*> fBands;
    TGraphScrollBar* fHorz = nullptr;
    TGraphScrollBar* fVert = nullptr;
    bool fPaintingScreen = false;
    bool fUpdatingBars = false;
    // The gesture under way.
    TGraphObject* fHitObject = nullptr;
    int fHitCode = 0;
    QPoint fStartPt, fCurrentPt, fPressWindowPt;
    bool fMoved = false;
    GraphRect fRubberRect;
    TGraphNode* fLinkSource = nullptr;
    TGraphNode* fLinkTarget = nullptr;
    TGraphLink* fDraggedLink = nullptr;
    QPoint fRubberFrom, fRubberTo;
    bool fRubberLine = false;
    int fDragIndex = -1;
    int fHighlightBand = -1;
    int fEdgeBand = -2; // -1 the line above the first band
    int fWheelDelta = 0;
};

} // namespace diagram
