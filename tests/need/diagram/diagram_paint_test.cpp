/*
 * Pixel tests for the diagram's painting. Each test places nodes or links in the fixture's diagram
 * d, sets their state, calls render() for a QImage and probes single pixels at positions worked
 * out from the node rectangles. Some also compare the geometry that adding or painting leaves
 * behind. Most tests call ClearSelection() just before rendering, because a node is selected once
 * added and its markers would otherwise be painted too. The last test draws every node and link
 * class together and saves the pictures to disk.
 */
#include "diagram_test_support.h"
#include "need/diagram/diagram.h"
#include "need/diagram/graph_links.h"
#include "need/diagram/graph_nodes.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

using namespace diagram;

namespace
{

class DiagramPaintTest : public test::PaintedDiagram
{
protected:
    // Takes left, top, width and height, so the right and bottom edges used in the probes are l +
    // w and t + h. The new node is left selected, which HiddenNodesAndMarkers relies on.
    TGraphNode* add(const TGraphClass& cls, int l, int t, int w, int h)
    {
        return d.AddNode(GraphRect::fromSize(l, t, w, h), cls);
    }

    // A threshold rather than exact black, so blended edge pixels still count. qGray weighs the
    // channels: pure red gives 87 and counts as dark, pure green gives 127 and does not.
    static bool dark(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 100; }
    // Exact match: the slightest tint from a neighbouring edge makes this false.
    static bool white(const QImage& img, int x, int y)
    {
        return img.pixel(x, y) == qRgb(255, 255, 255);
    }
};

} // namespace

TEST_F(DiagramPaintTest, ANodeCoversItsPlace)
{
    TGraphNode* n = add(TRoundRectangularNode::staticClass(), 20, 20, 100, 60);
    n->SetBrush(QBrush(Qt::red));
    d.ClearSelection();
    const QImage img = render();
    EXPECT_EQ(img.pixel(70, 50), qRgb(255, 0, 0));
    // Halfway down the left edge, well clear of the rounded corners.
    EXPECT_EQ(img.pixel(20, 50), qRgb(0, 0, 0)); // the outline
    EXPECT_TRUE(white(img, 200, 200));
    EXPECT_TRUE(white(img, 21, 21)); // the corner is rounded off
}

TEST_F(DiagramPaintTest, ShadowSitsThreePixelsOff)
{
    TGraphNode* n = add(TRectangularNode::staticClass(), 20, 20, 100, 50); // (20, 20) - (120, 70)
    n->DrawGragiant = false;
    n->SetHasShadow(true);
    d.ClearSelection();
    const QImage img = render();
    // The right edge is at 120, so an offset of 3 fills columns 120 to 122 and leaves 123 clear.
    // Likewise the bottom edge at 70 makes row 72 the last dark one and 73 white.
    for (int x : {120, 121, 122})
        EXPECT_TRUE(dark(img, x, 45)) << x;
    EXPECT_TRUE(white(img, 123, 45));
    EXPECT_TRUE(white(img, 121, 22)); // the shadow begins 3 pixels down
    EXPECT_TRUE(dark(img, 121, 23));
    EXPECT_TRUE(dark(img, 60, 72));
    EXPECT_TRUE(white(img, 60, 73));
    EXPECT_TRUE(white(img, 60, 45)); // the node's own white fill covers the shadow
}

TEST_F(DiagramPaintTest, GradientRunsFromTopToBottomColour)
{
    TGraphNode* n = add(TActivityNode::staticClass(), 20, 20, 100, 80);
    n->Color1 = QColor(255, 255, 255);
    n->Color2 = QColor(0, 0, 255);
    d.ClearSelection();
    const QImage img = render();
    // The rows sit just inside the edges at 20 and 100. On an even run red is about 255 * 78 / 80
    // = 249 at row 22 and about 255 * 3 / 80 = 10 at row 97, which the limits allow for. Blue is
    // full in both colours, so only red and green show the change.
    const QColor top(img.pixel(70, 22)), bottom(img.pixel(70, 97));
    EXPECT_GT(top.red(), 230);
    EXPECT_LT(bottom.red(), 25);
    EXPECT_GT(bottom.blue(), 230);
}

TEST_F(DiagramPaintTest, ZoomScalesTheDrawing)
{
    TGraphNode* n = add(TRoundRectangularNode::staticClass(), 100, 100, 50, 50);
    n->SetBrush(QBrush(Qt::green));
    d.ClearSelection();
    // Position and size both double: the node at 100 to 150 is painted at 200 to 300, with its
    // centre at 250. The probes at 190 and 305 lie just outside either edge.
    d.SetZoom(200);
    const QImage img = render();
    EXPECT_EQ(img.pixel(250, 250), qRgb(0, 255, 0));
    EXPECT_TRUE(white(img, 190, 250));
    EXPECT_TRUE(white(img, 305, 250));
}

TEST_F(DiagramPaintTest, FixedSizeShapesTakeTheirSizeWhenPainted)
{
    struct Case {
        const TGraphClass* cls;
        int w, h;
    } cases[] = {{&TPointNode::staticClass(), 20, 20},    {&TStartPointNode::staticClass(), 20, 20},
                 {&TEndPointNode::staticClass(), 20, 20}, {&TLinkPointNode::staticClass(), 10, 10},
                 {&TActorNode::staticClass(), 30, 50},    {&TInOutNode::staticClass(), 65, 20}};
    // Lefts advance by 90 for nodes 80 wide, so the nodes don't overlap even before they shrink.
    int x = 10;
    QVector<TGraphNode*> nodes;
    for (const auto& c : cases) {
        TGraphNode* n = add(*c.cls, x, 10, 80, 80);
        n->SetHasShadow(true);
        nodes << n;
        x += 90;
    }
    // Adding keeps the requested size; the class's own size comes in only with painting.
    for (TGraphNode* n : nodes)
        EXPECT_EQ(n->Width(), 80);
    // The image is dropped: this call is made for its effect on the nodes' sizes.
    render();
    for (int i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(cases[i].cls->name);
        EXPECT_EQ(nodes[i]->Width(), cases[i].w);
        EXPECT_EQ(nodes[i]->Height(), cases[i].h);
        // The left edge stays put, so the shrinking happens from the right.
        EXPECT_EQ(nodes[i]->Left(), 10 + 90 * i);
    }
    EXPECT_FALSE(nodes[0]->HasShadow()); // points never cast a shadow
}

TEST_F(DiagramPaintTest, GroupsAreDrawnUnderOtherNodes)
{
    TGraphNode* box = add(TRoundRectangularNode::staticClass(), 50, 50, 100, 60);
    box->SetBrush(QBrush(Qt::red));
    add(TGroupNode::staticClass(), 20, 20, 200, 150); // on top in z-order
    d.ClearSelection();
    const QImage img = render();
    EXPECT_EQ(img.pixel(100, 80), qRgb(255, 0, 0));
    // This point is inside the group but left of the box, which starts at 50.
    EXPECT_TRUE(white(img, 30, 100)); // the group itself is never filled
}

TEST_F(DiagramPaintTest, ArrowheadsByKind)
{
    TGraphNode* a = add(TRectangularNode::staticClass(), 50, 100, 40, 40);
    TGraphNode* b = add(TRectangularNode::staticClass(), 300, 100, 40, 40);
    a->DrawGragiant = b->DrawGragiant = false;
    TGraphLink* l = d.AddLink(a, b, TGraphLink::staticClass());
    // The link runs between the facing edges at mid-height: x = 50 + 40 = 90 to x = 300, y = 100 +
    // 20 = 120. The pixel probes below depend on these ends.
    ASSERT_EQ(l->StartPoint(), QPoint(90, 120));
    ASSERT_EQ(l->EndPoint(), QPoint(300, 120));
    struct Case {
        TLinkKind kind;
        bool atStart, atEnd;
    } cases[] = {{lkUndirected, false, false},
                 {lkDirected, false, true},
                 {lkBidirected, true, true},
                 {lkReversed, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        l->SetKind(c.kind);
        d.ClearSelection();
        const QImage img = render();
        // The wedge's broad side lies on the outline, 12 pixels to either side of the line.
        EXPECT_EQ(dark(img, 297, 114), c.atEnd);
        // Both head probes are 3 pixels out from the node's edge and 6 above the line, where the
        // wedge is still wide enough to cover them but the bare line is not.
        EXPECT_EQ(dark(img, 93, 114), c.atStart);
        EXPECT_TRUE(dark(img, 200, 120)); // the line itself
    }
    // The chart link draws its one head at the end whatever the kind.
    TGraphNode* p = add(TRoundRectangularNode::staticClass(), 400, 20, 100, 60);
    TGraphNode* q = add(TRoundRectangularNode::staticClass(), 400, 200, 100, 60);
    TGraphLink* chart = d.AddLink(p, q, TChartLink::staticClass());
    ASSERT_EQ(chart->EndPoint(), QPoint(450, 200));
    // These are the two kinds that gave no head at the end in the loop above.
    for (TLinkKind k : {lkUndirected, lkReversed}) {
        chart->SetKind(k);
        d.ClearSelection();
        const QImage img = render();
        // Two pixels to either side of the line at x = 450 and 8 above its end: dark only if the
        // head is there.
        EXPECT_TRUE(dark(img, 448, 192));
        EXPECT_TRUE(dark(img, 452, 192));
        EXPECT_TRUE(white(img, 452, 150)); // plain line higher up
    }
}

TEST_F(DiagramPaintTest, MultiLinkWithoutPointsDrawsOnlyItsHeads)
{
    TGraphNode* a = add(TRectangularNode::staticClass(), 50, 100, 40, 40);
    TGraphNode* b = add(TRectangularNode::staticClass(), 300, 100, 40, 40);
    a->DrawGragiant = b->DrawGragiant = false;
    TGraphLink* m = d.AddLink(a, b, TgraphMultiLink::staticClass());
    // The end is where an ordinary link would have it, so the head probe at x = 297 is 3 pixels
    // short of the node.
    ASSERT_EQ(m->EndPoint(), QPoint(300, 120));
    d.ClearSelection();
    const QImage img = render();
    EXPECT_TRUE(white(img, 200, 120));
    EXPECT_TRUE(dark(img, 297, 120));
}

TEST_F(DiagramPaintTest, SmallNoteShowsOnlyItsShadow)
{
    TGraphNode* n = add(TNoteNode::staticClass(), 50, 50, 20, 60);
    n->SetBrush(QBrush(Qt::red));
    d.ClearSelection();
    QImage img = render();
    EXPECT_TRUE(white(img, 60, 80));
    // The same point is probed before and after widening, so only the width accounts for the red.
    // The right edge moves to 110, putting (108, 52) in the folded corner.
    n->SetWidth(60);
    img = render();
    EXPECT_EQ(img.pixel(60, 80), qRgb(255, 0, 0));
    EXPECT_TRUE(white(img, 108, 52)); // the folded corner is cut off
}

TEST_F(DiagramPaintTest, HiddenNodesAndMarkers)
{
    TGraphNode* n = add(TRoundRectangularNode::staticClass(), 50, 50, 100, 60);
    n->SetBrush(QBrush(Qt::red));
    n->SetVisible(false);
    QImage img = render();
    EXPECT_TRUE(white(img, 100, 80));
    d.SetShowHiddenObjects(true);
    img = render();
    EXPECT_EQ(img.pixel(100, 80), qRgb(255, 0, 0));
    // Selected: filled marker squares; with LockNodes hollow ones.
    ASSERT_TRUE(n->Selected());
    // The selection is deliberately not cleared in this test, since markers are painted for
    // selected nodes. The probes take a point 3 pixels inside the square and one on its left edge;
    // when hollow, only the edge stays dark.
    const GraphRect m = n->MarkerRect(5);
    EXPECT_TRUE(dark(img, m.Left + 3, m.Top + 3));
    d.SetLockNodes(true);
    img = render();
    EXPECT_TRUE(dark(img, m.Left, m.Top + 3));
    EXPECT_FALSE(dark(img, m.Left + 3, m.Top + 3));
}

TEST_F(DiagramPaintTest, DocumentsMarkAndTextId)
{
    TGraphNode* n =
        add(TRoundRectangularNode::staticClass(), 50, 50, 200, 100); // (50,50)-(250,150)
    n->SetHasDocuments(true);
    n->SetTextID(QStringLiteral("۱۲"));
    d.ClearSelection();
    // With the node ending at (250, 150) the mark ends at (240, 140), so (231, 131) is 9 pixels
    // inside it both ways.
    const QImage img = render();
    // The mark: a yellow square whose right edge is 10 pixels in and bottom 10 pixels up.
    const QColor c(img.pixel(231, 131));
    EXPECT_GT(c.red(), 200);
    EXPECT_GT(c.green(), 200);
    EXPECT_LT(c.blue(), 60);
    // Glyph shapes depend on the font, so dark pixels are counted over an area around the centre,
    // x = 150. It stops at row 146 to stay off the outline at the bottom.
    int darkInFoot = 0;
    for (int y = 125; y < 147; ++y)
        for (int x = 130; x < 170; ++x)
            darkInFoot += dark(img, x, y);
    EXPECT_GT(darkInFoot, 5); // the TextID at the foot
}

TEST_F(DiagramPaintTest, BulletsAndProgress)
{
    TGraphNode* n = add(TRoundRectangularNode::staticClass(), 50, 50, 200, 60); // bottom 110
    n->Bullets = {{Qt::red, 10, 0}, {Qt::green, 20, 0}, {Qt::blue, 30, 0}};
    // A bullet's position is the inclusive upper end of its band: 10 is still red, 15 falls in the
    // green band ending at 20. Below zero or past the last bullet the colour is grey.
    struct Case {
        double position;
        QColor colour;
    } cases[] = {
        {-1, QColor(192, 192, 192)}, {5, Qt::red}, {10, Qt::red}, {15, Qt::green}, {30, Qt::blue},
        {31, QColor(192, 192, 192)}};
    for (const auto& c : cases) {
        n->SetProgressPosition(c.position);
        EXPECT_EQ(n->ProgressColor(), c.colour) << c.position;
    }
    // Bullet i sits at Left + round(Width / (n + 1)) * (i + 1), 5 to 21 pixels below the node;
    // only the bullet whose band holds the position takes its colour.
    n->SetProgressPosition(15);
    d.SetShowBullets(true);
    d.ClearSelection();
    QImage img = render();
    // round(200 / 4) = 50 puts the bullets at x = 100, 150 and 200. Position 15 belongs to the
    // second, so only that one is green.
    EXPECT_EQ(img.pixel(50 + 50, 118), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(50 + 100, 118), qRgb(0, 255, 0));
    EXPECT_EQ(img.pixel(50 + 150, 118), qRgb(255, 255, 255));
    // The bar's maximum follows the bullets while the position lies below the second-to-last.
    d.SetShowBullets(false);
    d.SetShowProgress(true);
    img = render();
    // Position 15 is below 20, the second-to-last bullet, so the maximum comes from 20 and is
    // about 26.67, not 30.
    EXPECT_NEAR(n->ProgressMax(), 20.0 * 4 / 3, 1e-9);
    EXPECT_EQ(img.pixel(54, 60 + 50 + 10), qRgb(0, 255, 0)); // the filled part of the bar
    d.SetUseAlternateBrush(true);
    d.SetShowProgress(false);
    img = render();
    EXPECT_EQ(img.pixel(150, 80), qRgb(0, 255, 0)); // the body in the progress colour
}

// One node of each class and one link of each class, saved for a look.
TEST_F(DiagramPaintTest, EveryClassOnOnePicture)
{
    d.resize(900, 640);
    d.SetShowGrid(true);
    d.SetColor(colorFromBGR(15720401));
    const auto& nodes = TDiagram::NodeClasses();
    QVector<TGraphNode*> made;
    for (int i = 0; i < nodes.size(); ++i) {
        // Six columns, filled row by row: node 7 goes to column 1, row 1, at (165, 140). The
        // 120-pixel row pitch leaves room for the class node, which is made 100 high below.
        const int col = i % 6, row = i / 6;
        TGraphNode* n = add(*nodes[i], 20 + col * 145, 20 + row * 120, 110, 60);
        n->SetText(QStringLiteral("گره ") + QString::number(i + 1));
        if (nodes[i] == &TRoundRectangularNode::staticClass()) {
            n->SetHasShadow(true);
            n->SetTextID(QStringLiteral("مدیر"));
            n->SetHasDocuments(true);
        }
        if (auto* cls = dynamic_cast<TClassNode*>(n)) {
            cls->Title = QStringLiteral("کلاس");
            for (int t = 0; t < 5; ++t)
                cls->Fields.append({QStringLiteral("فیلد ") + QString::number(t), t, t == 0});
            n->SetHeight(100);
        }
        made << n;
    }
    const auto& links = TDiagram::LinkClasses();
    // Row i holds the indexes in made of the two nodes joined by link class i. A new link class
    // needs a row here, and the indexes need at least 24 node classes.
    const int pairs[][2] = {{0, 7}, {1, 8}, {2, 9}, {3, 15}, {16, 23}, {12, 18}, {20, 21}};
    for (int i = 0; i < links.size(); ++i) {
        TGraphLink* l = d.AddLink(made[pairs[i][0]], made[pairs[i][1]], *links[i]);
        ASSERT_NE(l, nullptr) << links[i]->name;
        l->SetText(QStringLiteral("پیوند ") + QString::number(i + 1));
        if (auto* m = dynamic_cast<TgraphMultiLink*>(l)) {
            m->Points = {{0, 0}, {420, 200}, {560, 260}, {0, 0}};
            m->Reroute();
        }
        if (i == 2) l->SetKind(lkBidirected);
    }
    d.ClearSelection();
    // One node is selected again so that the picture shows markers too.
    made[14]->SetSelected(true);
    const QImage img = render();
    // The default applies only when the variable is unset. The process id in it keeps parallel
    // runs from overwriting each other's pictures.
    const QString dir = qEnvironmentVariable(
        "REZ_SCREENSHOT_DIR",
        QDir::tempPath() + QStringLiteral("/rz-shots-%1").arg(QCoreApplication::applicationPid()));
    QDir().mkpath(dir);
    EXPECT_TRUE(img.save(dir + QStringLiteral("/diagram_every_class.png")));
    d.SetZoom(200);
    EXPECT_TRUE(render().save(dir + QStringLiteral("/diagram_every_class_200.png")));
    d.SetZoom(100);
    // Every node left a mark inside its bounds.
    const QRgb background = img.pixel(3, 3);
    // img was rendered at zoom 100, so node bounds serve directly as pixel positions. Points where
    // x and y are both multiples of 8 are skipped, so that the grid isn't counted as part of a
    // node.
    for (TGraphNode* n : made) {
        int marked = 0;
        const GraphRect b = n->BoundsRect();
        for (int y = b.Top; y < b.Bottom; ++y)
            for (int x = b.Left; x < b.Right; ++x)
                if (img.pixel(x, y) != background && (x % 8 || y % 8)) ++marked;
        EXPECT_GT(marked, 10) << n->ClassName().toStdString();
    }
}
