/*
 * Lays a list of chart nodes out as a tree, draws it as linked boxes on a diagram and turns a
 * dragged box into a request for a new parent. showNodes does the drawing and records the place it
 * gave to each box. After a drag, movesEnded compares the boxes with those places and either calls
 * onDrop or draws the same nodes again. The tree is not changed here: a new parent shows once
 * showNodes is given a new list.
 */
#include "need/train_group_chart_view.h"

#include "need/diagram/diagram.h"
#include "need/diagram/graph_link.h"
#include "need/diagram/graph_node.h"
#include "need/diagram/graph_nodes.h"

#include <QVBoxLayout>
#include <functional>

namespace need
{

using namespace diagram;

TrainGroupChartView::TrainGroupChartView(QWidget* parent)
    : QWidget(parent), m_diagram(new TDiagram(this))
{
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_diagram);
    m_diagram->setObjectName(QStringLiteral("chartTrainGroups"));
    m_diagram->SetColor(Qt::white);
    m_diagram->SetShowGrid(false);
    // After the diagram has finished with the mouse: the boxes are then rebuilt.
    m_diagram->OnGraphObjectsMovesResized = [this](TDiagram*) {
        // Reports that come while showNodes rebuilds the graph are ignored, or a rebuild would ask
        // for another. With this as context, the queued call is dropped if the view is destroyed
        // first.
        if (!m_building)
            QMetaObject::invokeMethod(
                this, [this] { movesEnded(); }, Qt::QueuedConnection);
    };
}

void TrainGroupChartView::showNodes(const QList<ChartNode>& nodes)
{
    m_nodes = nodes;
    m_places.clear();
    // Children in their order under each parent; a leaf takes one box width, a parent spans
    // its children and sits centred over them.
    QHash<int, QList<int>> children;
    QList<int> roots;
    QSet<int> ids;
    for (const ChartNode& n : nodes)
        ids.insert(n.id);
    for (const ChartNode& n : nodes) {
        // Node -1 is a root whatever its parent says, and a node whose parent is not in the list
        // becomes a root too, so it still gets a place.
        if (n.id != -1 && ids.contains(n.parent))
            children[n.parent] << n.id;
        else
            roots << n.id;
    }
    int nextLeft = kIndent;
    // Returns the left edge given to the node. Children are placed first because the parent needs
    // their edges: two leaves get 22 and 244 at top 104, so their parent sits at (22 + 244) / 2 =
    // 133, top 22.
    std::function<int(int, int)> place = [&](int id, int depth) -> int {
        const int top = kIndent + depth * (kBoxHeight + kIndent);
        const QList<int> kids = children.value(id);
        int left;
        if (kids.isEmpty()) {
            left = nextLeft;
            nextLeft += kBoxWidth + kIndent;
        } else {
            int first = 0, last = 0;
            for (int i = 0; i < kids.size(); ++i) {
                const int x = place(kids[i], depth + 1);
                if (i == 0) first = x;
                last = x;
            }
            left = (first + last) / 2;
        }
        m_places.insert(id, QRect(left, top, kBoxWidth, kBoxHeight));
        return left;
    };
    for (int r : roots)
        place(r, 0);

    m_building = true;
    m_diagram->BeginUpdate();
    m_diagram->ClearGraph();
    m_boxes.clear();
    for (const ChartNode& n : nodes) {
        const QRect r = m_places.value(n.id);
        TGraphNode* box =
            m_diagram->AddNode(GraphRect::fromSize(r.x(), r.y(), r.width(), r.height()),
                               TRectangularNode::staticClass());
        box->SetText(n.text);
        box->SetBrush(QBrush(Qt::white));
        box->SetAlternateBrush(QBrush(Qt::white));
        box->DrawGragiant = false;
        box->Tag = n.id;
        m_boxes.insert(n.id, box);
    }
    // Links wait until all boxes exist, since a child may stand before its parent in the list.
    for (const ChartNode& n : nodes)
        if (n.id != -1 && m_boxes.contains(n.parent))
            m_diagram->AddLink(m_boxes.value(n.parent), m_boxes.value(n.id));
    m_diagram->EndUpdate();
    m_building = false;
}

int TrainGroupChartView::currentNode() const
{
    for (TGraphObject* o : m_diagram->SelectedObjects.items())
        if (!o->IsLink()) return o->Tag;
    return -1;
}

void TrainGroupChartView::setCurrentNode(int id)
{
    m_diagram->ClearSelection();
    // An unknown id leaves nothing selected, and currentNode then answers -1.
    if (TGraphNode* box = m_boxes.value(id)) box->SetSelected(true);
}

QRect TrainGroupChartView::boxOf(int id) const
{
    return m_places.value(id);
}

void TrainGroupChartView::movesEnded()
{
    if (m_building) return;
    // The moved box goes under the box it was dropped on; otherwise everything goes back.
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it) {
        const GraphRect b = it.value()->BoundsRect();
        const QRect now(b.Left, b.Top, b.width(), b.height());
        // The place from the last layout is the yardstick; the first box found away from it is
        // taken as the dragged one.
        if (now == m_places.value(it.key())) continue;
        const QPoint centre = now.center();
        for (auto target = m_boxes.cbegin(); target != m_boxes.cend(); ++target) {
            if (target.key() == it.key()) continue;
            if (m_places.value(target.key()).contains(centre)) {
                // The return skips the redraw below, so showing the chart again is up to the
                // handler.
                if (onDrop) onDrop(it.key(), target.key());
                return;
            }
        }
        break;
    }
    showNodes(m_nodes);
}

} // namespace need
