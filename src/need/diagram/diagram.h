#pragma once

#include "need/diagram/graph_object.h"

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
    int DragState = 0;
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

private:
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
};

} // namespace diagram
