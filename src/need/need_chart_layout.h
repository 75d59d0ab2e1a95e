#pragma once

#include <QHash>
#include <QRect>
#include <QString>
#include <QVector>
#include <optional>

namespace need
{

// Where a box of a need chart stands and what it stands for, without any widget.
struct ChartBox {
    int groupId = 0;
    int row = 0;
    int col = 0;
    int colMax = 0;
    QRect bounds; // left, top, width, height
};

// The parents of the teaching groups in the unit's class chart: child -> parent (-1 a root).
// A group missing here has no chart row.
using ChartParents = QHash<int, int>;

// A box's bounds change as the diagram's nodes do: bounds whose left or top would be 0 or
// less are refused and the old ones kept.
QRect boundsAfter(const QRect& old, int left, int top, int width, int height);

// The boxes of the non-teaching chart for the slots' teaching groups, in the rows' order:
// levels from the parent boxes added before each one, the column counter restarting when the
// level changes.
QVector<ChartBox> createOrgChart(const QVector<int>& groups, const ChartParents& parents);

// Counts the boxes of each level into `colMax` and spreads the levels around the widest.
void arrangeOrgChart(QVector<ChartBox>& boxes);

// The links of the chart as (parent box, child box) indexes: each box to the first box of its
// parent group.
QVector<QPair<int, int>> orgChartLinks(const QVector<ChartBox>& boxes, const ChartParents& parents);

// The first box of a group, or -1.
int findBoxOfGroup(const QVector<ChartBox>& boxes, int groupId);

// The boxes of the teaching chart: `count` rows in two columns.
QVector<ChartBox> teachingChart(int count);

// The three lines of a box.
QString chartBoxText(const QString& post, const QString& person, const QString& hours);

// The hours of a teaching group that the pies show.
struct GroupHours {
    double required = 0; // ReqHrsCount
    double bound = 0, unbound = 0, boundNotConfirmed = 0, unboundNotConfirmed = 0;
    double rejectEmptyRem = 0;
};

// The five pie values in percent, two decimals; none for a group that needs no hours.
std::optional<QVector<double>> pieValues(const GroupHours& hours);

// The label under a pie.
QString pieLabel(double value);

} // namespace need
