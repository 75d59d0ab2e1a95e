#pragma once

#include "need/need_chart_layout.h"

#include <QFont>

class DataSet;
class QWidget;

namespace db
{
class Connection;
}
namespace diagram
{
class TDiagram;
class TGraphNode;
class TGraphObject;
} // namespace diagram

namespace need
{

// The parents of the unit's class chart, read once per build: the class of the unit on
// `day`, then its whole chart (the first parent of each child).
ChartParents readChartParents(db::Connection& a, qint64 orgId, const QDate& day);

// The diagram of a chart page: colour 15720401, zoom up to 1000, boxes without shadow.
diagram::TDiagram* makeChartDiagram(QWidget* parent);

// Adds the box of the set's row `row` at `box`, with its text, ids and font.
diagram::TGraphNode* addChartNode(diagram::TDiagram* d, const ChartBox& box, const DataSet& set,
                                  int row, qint64 orgId);

// The boxes of a diagram (TRoundRectangularNode), in object-list order.
QVector<diagram::TGraphNode*> chartNodes(const diagram::TDiagram* d);

// The font of the boxes: Tahoma 9, or the program's Persian font when Tahoma is missing.
QFont chartBoxFont();

} // namespace need
