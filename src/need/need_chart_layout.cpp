/*
 * Computes box rectangles, links, texts and pie percentages for the need charts as plain values,
 * with no widget involved. The non-teaching chart takes two passes in a fixed order:
 * createOrgChart gives each box its row, column and a provisional place, then arrangeOrgChart uses
 * those rows and columns to count the levels and set the final left edges. Changes of one side go
 * through boundsAfter, so a refused value leaves the rectangle as it stood.
 */
#include "need/need_chart_layout.h"

#include "core/text_utils.h"

#include <algorithm>

namespace need
{

namespace
{
constexpr int kBoxHeight = 90;
constexpr int kOrgBoxWidth = 360;
constexpr int kTeachingBoxWidth = 300;

// The bounds a box is added with: left 10, top 1, right 230, bottom 20.
QRect firstBounds()
{
    return QRect(10, 1, 220, 19);
}

QRect withLeft(const QRect& r, int v)
{
    return boundsAfter(r, v, r.top(), r.width(), r.height());
}
QRect withTop(const QRect& r, int v)
{
    return boundsAfter(r, r.left(), v, r.width(), r.height());
}
QRect withWidth(const QRect& r, int v)
{
    return boundsAfter(r, r.left(), r.top(), v, r.height());
}
QRect withHeight(const QRect& r, int v)
{
    return boundsAfter(r, r.left(), r.top(), r.width(), v);
}
} // namespace

QRect boundsAfter(const QRect& old, int left, int top, int width, int height)
{
    if (left <= 0 || top <= 0) return old;
    return QRect(left, top, width, height);
}

QVector<ChartBox> createOrgChart(const QVector<int>& groups, const ChartParents& parents)
{
    QVector<ChartBox> boxes;
    boxes.reserve(groups.size());
    int counter = 0;
    int level = 1;
    for (const int group : groups) {
        ChartBox box;
        box.bounds = firstBounds();
        const auto parent = parents.constFind(group);
        if (parent == parents.cend() || *parent == -1) {
            box.row = 1;
        } else {
            // The new box takes part with no group of its own yet.
            boxes.append(box);
            // The scan does not stop at a match, so with several boxes of the parent group the
            // last one added gives the row.
            for (const ChartBox& other : std::as_const(boxes)) {
                if (other.groupId != *parent) continue;
                box.row = other.row + 1;
                if (box.row != level) {
                    counter = 0;
                    level = box.row;
                }
            }
            boxes.removeLast();
        }
        if (box.row == level) ++counter;
        // Row 0 is left when no box of the parent group came earlier; such a box goes to row 1 and
        // takes the counter as it stands.
        if (box.row == 0) box.row = 1;
        box.col = counter;
        box.bounds = withHeight(box.bounds, kBoxHeight);
        // Left is worked out from the first width of 220, 10 + 220 - 200 = 30, so this comes
        // before the width becomes 360.
        box.bounds = withLeft(box.bounds, box.bounds.left() + box.bounds.width() - 200);
        box.bounds = withTop(box.bounds, 46 + 150 * (box.row - 1));
        box.bounds = withWidth(box.bounds, kOrgBoxWidth);
        box.groupId = group;
        boxes.append(box);
    }
    return boxes;
}

void arrangeOrgChart(QVector<ChartBox>& boxes)
{
    int highest = 0;
    for (const ChartBox& b : std::as_const(boxes))
        highest = std::max(highest, b.row);
    QVector<int> counts(highest + 1, 0);
    for (const ChartBox& b : std::as_const(boxes))
        if (b.row >= 1) ++counts[b.row];
    int widest = 0;
    for (ChartBox& b : boxes) {
        b.colMax = b.row >= 1 ? counts[b.row] : 0;
        widest = std::max(widest, b.colMax);
    }
    const double w = 370.0 * widest - 360.0;
    for (ChartBox& b : boxes) {
        const int c = b.col, m = b.colMax;
        qint64 left;
        // The widest levels are packed and the others spread against them. With widest 2, w is
        // 380: the two boxes land at 1 + 10 - 2 = 9 and 361 + 20 - 2 = 379, and a lone box of
        // another level at 750 / 2 - 180 = 195.
        if (m != widest)
            left = roundHalfEven((w + 360.0 + 10.0 * c) / (m + 1) - 180.0 + 360.0 * (c - 1));
        else
            left = roundHalfEven(w / 360.0 + 360.0 * (c - 1)) + 10 * c - 2 * (m / 2);
        b.bounds = withLeft(b.bounds, int(left));
    }
}

int findBoxOfGroup(const QVector<ChartBox>& boxes, int groupId)
{
    for (int i = 0; i < boxes.size(); ++i)
        if (boxes[i].groupId == groupId) return i;
    return -1;
}

QVector<QPair<int, int>> orgChartLinks(const QVector<ChartBox>& boxes, const ChartParents& parents)
{
    QVector<QPair<int, int>> links;
    for (int i = 0; i < boxes.size(); ++i) {
        const auto parent = parents.constFind(boxes[i].groupId);
        if (parent == parents.cend() || *parent == -1) continue;
        const int from = findBoxOfGroup(boxes, *parent);
        if (from >= 0 && from != i) links.append({from, i});
    }
    return links;
}

QVector<ChartBox> teachingChart(int count)
{
    QVector<ChartBox> boxes;
    boxes.reserve(count);
    int line = 0;
    // Odd i opens a new line on the left, even i fills its right side: i = 5 gives row 3, column
    // 1, top 110 * 2 + 10 = 230.
    for (int i = 1; i <= count; ++i) {
        ChartBox box;
        box.bounds = firstBounds();
        if (i % 2 == 1) {
            box.col = 1;
            box.bounds = withLeft(box.bounds, 10);
            ++line;
        } else {
            box.col = 2;
            box.bounds = withLeft(box.bounds, 350);
        }
        box.row = line;
        box.bounds = withHeight(box.bounds, kBoxHeight);
        box.bounds = withTop(box.bounds, 110 * (line - 1) + 10);
        box.bounds = withWidth(box.bounds, kTeachingBoxWidth);
        boxes.append(box);
    }
    return boxes;
}

QString chartBoxText(const QString& post, const QString& person, const QString& hours)
{
    return QStringLiteral(" پست :  ") + post + QStringLiteral("\r\r") +
           QStringLiteral(" پرسنل :  ") + person + QStringLiteral("\r\r") +
           QStringLiteral(" ساعت :  ") + hours;
}

std::optional<QVector<double>> pieValues(const GroupHours& h)
{
    if (h.required == 0) return std::nullopt;
    const auto percent = [&](double v) {
        // The second factor of 100 carries two decimals through the rounding: 10 of 30 hours gives
        // 3333.33, then 3333, then 33.33.
        return double(roundHalfEven(v * 100.0 / h.required * 100.0)) / 100.0;
    };
    return QVector<double>{percent(h.bound), percent(h.unbound), percent(h.boundNotConfirmed),
                           percent(h.unboundNotConfirmed), percent(h.required - h.rejectEmptyRem)};
}

QString pieLabel(double value)
{
    // The g format drops trailing zeros, so 50 is shown as 50 and 33.33 with both decimals.
    return QString::number(value, 'g', 15) + QStringLiteral(" درصد ");
}

} // namespace need
