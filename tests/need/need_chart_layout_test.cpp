/*
 * Checks the arithmetic behind the need charts without a database or a window. Group numbers and a
 * child-to-parent map go through createOrgChart, which gives rows and columns, and then through
 * arrangeOrgChart, which spreads each level sideways; the resulting boxes are compared with worked
 * numbers. Further tests cover the links between boxes, moved bounds, the two-column teaching
 * chart, the pie percentages and the box text.
 */
#include "need/need_chart_layout.h"

#include <gtest/gtest.h>

using need::ChartBox;
using need::ChartParents;

namespace
{
QVector<int> lefts(const QVector<ChartBox>& boxes)
{
    QVector<int> out;
    for (const ChartBox& b : boxes)
        out << b.bounds.left();
    return out;
}

QVector<ChartBox> arranged(const QVector<int>& groups, const ChartParents& parents)
{
    QVector<ChartBox> boxes = need::createOrgChart(groups, parents);
    need::arrangeOrgChart(boxes);
    return boxes;
}
} // namespace

TEST(NeedChartLayout, LevelsAreSpreadAroundTheWidest)
{
    // Root 1; its children 2 (under 1), 3 (under 2), 4 (under 3).
    const ChartParents parents{{1, -1}, {2, 1}, {3, 2}, {4, 3}, {5, 1}};
    struct Case {
        const char* name;
        QVector<int> groups;
        QVector<int> lefts;
        QVector<int> rows;
    };
    // Boxes are 360 wide. With three on the widest level the total is 1120, so a level of two
    // starts at 1120 / 3 - 180 = 193.3, taken as 193, and a lone box at 1120 / 2 - 180 = 380.
    const Case cases[] = {
        // Level 1: one box; level 2: three; level 3: two.
        {"three widest", {1, 2, 2, 2, 3, 3}, {380, 10, 380, 750, 193, 557}, {1, 2, 2, 2, 3, 3}},
        // Four widest and a level of three: (1120 + 370) / 4 - 180 = 192.5, halves to even.
        {"four widest",
         {1, 1, 1, 1, 2, 2, 2},
         {9, 379, 749, 1119, 192, 555, 918},
         {1, 1, 1, 1, 2, 2, 2}},
        {"one box", {1}, {10}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QVector<ChartBox> boxes = arranged(c.groups, parents);
        EXPECT_EQ(lefts(boxes), c.lefts);
        for (int i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(boxes[i].row, c.rows[i]);
            // Rows are 150 apart, starting from 46: row 3 has its top at 46 + 150 * 2 = 346.
            EXPECT_EQ(boxes[i].bounds.top(), 46 + 150 * (c.rows[i] - 1));
            EXPECT_EQ(boxes[i].bounds.width(), 360);
            EXPECT_EQ(boxes[i].bounds.height(), 90);
        }
    }
}

TEST(NeedChartLayout, RootsAndOrphansStandOnTheFirstLevel)
{
    // 7 has -1, 8 has no chart row, 9's parent 20 has no box.
    const ChartParents parents{{1, -1}, {2, 1}, {7, -1}, {9, 20}};
    const QVector<ChartBox> boxes = need::createOrgChart({1, 2, 2, 7, 8, 9}, parents);
    ASSERT_EQ(boxes.size(), 6);
    struct Expect {
        int row, col, top;
    };
    // After level 2 the counter stays at 2: level-1 boxes take it as it stands.
    const Expect expect[] = {{1, 1, 46}, {2, 1, 196}, {2, 2, 196},
                             {1, 2, 46}, {1, 2, 46},  {1, 2, 46}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(boxes[i].row, expect[i].row);
        EXPECT_EQ(boxes[i].col, expect[i].col);
        EXPECT_EQ(boxes[i].bounds.top(), expect[i].top);
        // Before the arrangement every box stands at 30.
        EXPECT_EQ(boxes[i].bounds.left(), 30);
    }
}

TEST(NeedChartLayout, EveryLevelIsCountedHoweverDeep)
{
    ChartParents parents{{1000, -1}};
    QVector<int> groups{1000};
    // One root box, then 149 groups of two boxes, each group under the one before it. The last
    // group therefore stands on row 150, and its second box is the right-hand one at 379.
    for (int g = 1001; g < 1150; ++g) {
        parents.insert(g, g - 1);
        groups << g << g;
    }
    QVector<ChartBox> boxes = arranged(groups, parents);
    const ChartBox& deepest = boxes.last();
    EXPECT_EQ(deepest.row, 150);
    EXPECT_EQ(deepest.colMax, 2);
    EXPECT_EQ(deepest.bounds.left(), 379);
}

TEST(NeedChartLayout, ChildrenAreLinkedToTheFirstBoxOfTheirParentGroup)
{
    const ChartParents parents{{1, -1}, {2, 1}, {3, 2}, {4, 99}};
    // Indexes 0 and 1 are group 1, indexes 2 and 3 are group 2. Group 3 is linked from index 2,
    // the first box of its parent group; group 4 gets no link because its parent 99 has no box.
    const QVector<ChartBox> boxes = need::createOrgChart({1, 1, 2, 2, 3, 4}, parents);
    const QVector<QPair<int, int>> links = need::orgChartLinks(boxes, parents);
    const QVector<QPair<int, int>> expect{{0, 2}, {0, 3}, {2, 4}};
    EXPECT_EQ(links, expect);
    EXPECT_EQ(need::findBoxOfGroup(boxes, 2), 2);
    EXPECT_EQ(need::findBoxOfGroup(boxes, 99), -1);
}

TEST(NeedChartLayout, BoundsAtZeroOrLessAreKept)
{
    const QRect old(30, 46, 360, 90);
    struct Case {
        int left, top;
        QRect expect;
    };
    // One bad coordinate rejects the whole move: (-5, 10) leaves the top at 46 as well. At (1, 1)
    // both are above zero, so the new rectangle is taken.
    const Case cases[] = {{0, 10, old}, {-5, 10, old}, {10, 0, old}, {1, 1, QRect(1, 1, 360, 90)}};
    for (const Case& c : cases)
        EXPECT_EQ(need::boundsAfter(old, c.left, c.top, 360, 90), c.expect);
}

TEST(NeedChartLayout, TeachingRowsStandInTwoColumns)
{
    const QVector<ChartBox> boxes = need::teachingChart(5);
    ASSERT_EQ(boxes.size(), 5);
    const int tops[] = {10, 10, 120, 120, 230};
    const int boxLefts[] = {10, 350, 10, 350, 10};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(boxes[i].bounds.top(), tops[i]);
        EXPECT_EQ(boxes[i].bounds.left(), boxLefts[i]);
        EXPECT_EQ(boxes[i].col, i % 2 + 1);
        EXPECT_EQ(boxes[i].row, i / 2 + 1);
        EXPECT_EQ(boxes[i].bounds.size(), QSize(300, 90));
    }
}

TEST(NeedChartLayout, PieValues)
{
    need::GroupHours h;
    h.required = 40;
    h.bound = 10;
    h.unbound = 4;
    h.boundNotConfirmed = 1;
    h.unboundNotConfirmed = 3;
    // This one counts down: the last pie shows (40 - 30) / 40 = 25 percent, while the others
    // divide their own hours by the need, such as 4 / 40 = 10.
    h.rejectEmptyRem = 30;
    const auto v = need::pieValues(h);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, (QVector<double>{25, 10, 2.5, 7.5, 25}));
    EXPECT_EQ(need::pieLabel(25), QStringLiteral("25 درصد "));
    h.required = 3;
    h.bound = 1;
    // 1 / 3 is rounded to two decimals.
    EXPECT_DOUBLE_EQ(need::pieValues(h)->first(), 33.33);
    // A group that needs no hours has no pies.
    h.required = 0;
    EXPECT_FALSE(need::pieValues(h).has_value());
}

TEST(NeedChartLayout, BoxTextHasThreeLines)
{
    const QString t =
        need::chartBoxText(QStringLiteral("مدير"), QStringLiteral("علي"), QStringLiteral("36"));
    EXPECT_EQ(t, QStringLiteral(" پست :  مدير\r\r پرسنل :  علي\r\r ساعت :  36"));
}
