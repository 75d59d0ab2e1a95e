#pragma once

#include "need/classify_rules.h"

#include <QHash>
#include <QWidget>
#include <functional>

namespace diagram
{
class TDiagram;
class TGraphNode;
} // namespace diagram

namespace need
{

// The teaching-group chart drawn on the diagram component: white boxes of 200 x 60 laid out as
// a tree from the root down, 22 pixels apart both ways, fully expanded. Dropping a box on
// another asks to move it there.
class TrainGroupChartView : public QWidget
{
    Q_OBJECT

public:
    explicit TrainGroupChartView(QWidget* parent = nullptr);

    static constexpr int kBoxWidth = 200;
    static constexpr int kBoxHeight = 60;
    static constexpr int kIndent = 22;

    void showNodes(const QList<ChartNode>& nodes);
    // The current node: the selected box, else the root.
    int currentNode() const;
    void setCurrentNode(int id);
    diagram::TDiagram* diagram() const { return m_diagram; }
    // The box of a node, in diagram coordinates (a test drags by it).
    QRect boxOf(int id) const;

    std::function<void(int node, int parent)> onDrop;

private:
    void movesEnded();

    diagram::TDiagram* m_diagram;
    QList<ChartNode> m_nodes;
    QHash<int, diagram::TGraphNode*> m_boxes;
    QHash<int, QRect> m_places;
    bool m_building = false;
};

} // namespace need
