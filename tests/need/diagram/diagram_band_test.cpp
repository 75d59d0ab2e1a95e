/*
 * Checks how the horizontal bands of a diagram carry, push and follow its nodes, first through
 * direct calls and then through simulated mouse events. Bands stack downwards from y 1 plus the
 * offset and start 100 high, so the expected positions are sums of band heights. Each test gets a
 * fresh diagram from the fixture and builds its own bands and nodes. Later expectations in a test
 * depend on the shifts made earlier in it.
 */
#include "diagram_test_support.h"
#include "need/diagram/diagram.h"
#include "need/diagram/graph_nodes.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace diagram;

namespace
{

class DiagramBandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        d.resize(600, 500);
        // With snapping on, nodes could land on grid points instead of the exact pixels that the
        // tests compare.
        d.SnapToGrid = false;
        d.OnGraphChange = [this](TDiagram*) { ++changes; };
    }
    // Nodes are 60 wide and by default 40 high, so the centre lies at t + 20 unless a height is
    // given.
    TGraphNode* node(int l, int t, int h = 40)
    {
        return d.AddNode(GraphRect::fromSize(l, t, 60, h), TRectangularNode::staticClass());
    }
    void mouse(QEvent::Type type, QPoint p, Qt::KeyboardModifiers mods = {})
    {
        // Follows Qt's convention: a move names no button of its own but reports the left one as
        // held, and a release names the left button with none held any more.
        const bool down = type != QEvent::MouseButtonRelease;
        test::sendMouse(d, type, p, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                        down ? Qt::LeftButton : Qt::NoButton, mods);
    }
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {})
    {
        mouse(QEvent::MouseButtonPress, from, mods);
        // The halfway move gives the diagram an intermediate position, as a real drag would,
        // before the final one.
        mouse(QEvent::MouseMove, (from + to) / 2, mods);
        mouse(QEvent::MouseMove, to, mods);
        mouse(QEvent::MouseButtonRelease, to, mods);
    }

    TDiagram d;
    int changes = 0;
};

} // namespace

TEST_F(DiagramBandTest, AddingABandMovesOnlyWhatLiesBelowIt)
{
    TGraphNode* inside = node(200, 30); // centre 50
    TGraphNode* below = node(200, 130); // centre 150
    d.AddBand();
    EXPECT_EQ(d.BandTop(0), 1);
    EXPECT_EQ(d.BandBottom(0), 101);
    EXPECT_EQ(inside->Top(), 30);
    EXPECT_EQ(below->Top(), 230);
    // The second band takes 101 to 201. The lower node, now at 230, lies beneath it and is pushed
    // down by another 100.
    d.AddBand();
    EXPECT_EQ(below->Top(), 330);
    d.RemoveBand(d.Band(0));
    EXPECT_EQ(d.BandCount(), 1);
    EXPECT_EQ(below->Top(), 230);
    EXPECT_GE(changes, 1);
    d.ClearBands();
    EXPECT_EQ(below->Top(), 130);
    EXPECT_EQ(d.FindBandAt(50), -1);
}

TEST_F(DiagramBandTest, BandOffsetMovesEverythingBelowTheTop)
{
    TGraphNode* n = node(200, 30);
    d.AddBand();
    d.SetBandOffset(20);
    EXPECT_EQ(n->Top(), 50);
    EXPECT_EQ(d.BandTop(0), 21);
    d.SetBandOffset(-5); // ignored
    EXPECT_EQ(d.BandOffset(), 20);
    EXPECT_EQ(d.FindBandAt(21), 0);
    // The band runs from 21 to 121 and its bottom is exclusive: 21 is inside, 121 is not.
    EXPECT_EQ(d.FindBandAt(121), -1);
    // Edges are hit with some tolerance: 115 is 6 above the bottom and 25 is 4 below the top,
    // while 60 is near neither.
    EXPECT_TRUE(d.BandEdgeAt(115));
    EXPECT_TRUE(d.BandEdgeAt(25));
    EXPECT_FALSE(d.BandEdgeAt(60));
}

TEST_F(DiagramBandTest, ABandCannotBeMadeLowerThanItsLowestNode)
{
    d.AddBand();
    d.AddBand();
    TGraphNode* n = node(200, 30, 50); // bottom 80, 79 below the first band's top
    TGraphNode* next = node(200, 130);
    // A height of 79 would end exactly at the node's bottom. It is refused and the old 100 stays,
    // rather than being raised to the nearest allowed height.
    d.SetBandHeight(d.Band(0), 79);
    EXPECT_EQ(d.Band(0)->Height, 100);
    d.SetBandHeight(d.Band(0), 90);
    EXPECT_EQ(d.Band(0)->Height, 90);
    EXPECT_EQ(next->Top(), 120);
    EXPECT_EQ(n->Top(), 30);
    // The host may change the height; the nodes below follow what is kept.
    d.OnBandResized = [](TDiagram*, int index, int& h) {
        EXPECT_EQ(index, 0);
        h = 150;
    };
    // The callback turns the requested 120 into 150 through its reference. The band grows from 90
    // by 60, so the next node goes from 120 to 180.
    d.SetBandHeight(d.Band(0), 120);
    EXPECT_EQ(d.Band(0)->Height, 150);
    EXPECT_EQ(next->Top(), 180);
}

TEST_F(DiagramBandTest, MovingABandCarriesItsNodes)
{
    for (int i = 0; i < 3; ++i)
        d.AddBand()->Caption = QString::number(i);
    d.SetBandHeight(d.Band(1), 120); // bands 1..101, 101..221, 221..321
    TGraphNode* a = node(200, 30);   // in band 0
    TGraphNode* b = node(200, 140);  // in band 1, centre 160
    TGraphNode* c = node(200, 250);  // in band 2, centre 270
    d.MoveBand(150, 400);            // the second below the third
    EXPECT_EQ(d.Band(1)->Caption, QStringLiteral("2"));
    EXPECT_EQ(d.Band(2)->Caption, QStringLiteral("1"));
    EXPECT_EQ(a->Top(), 30);
    EXPECT_EQ(b->Top(), 240); // down by the third band's height
    EXPECT_EQ(c->Top(), 130); // up by the second band's height
    // Both arguments are heights in the diagram, not indexes: 260 falls in the moved band, now 201
    // to 321, and 5 in the first. Its node rises by the 200 above it, from 240 to 40, and the
    // first band's node drops by 120.
    d.MoveBand(260, 5);       // back up to the top
    EXPECT_EQ(d.Band(0)->Caption, QStringLiteral("1"));
    EXPECT_EQ(b->Top(), 40);
    EXPECT_EQ(a->Top(), 150);
}

TEST_F(DiagramBandTest, BandsByMouse)
{
    d.show();
    d.AddBand();
    d.AddBand();
    TGraphNode* below = node(200, 150); // in the second band
    drag({300, 101}, {300, 131});       // the first band's lower edge
    EXPECT_EQ(d.Band(0)->Height, 130);
    EXPECT_EQ(below->Top(), 180);
    drag({50, 60}, {50, 300}, Qt::ShiftModifier); // the header of the first band below the second
    EXPECT_EQ(d.Band(0)->Height, 100);
    EXPECT_EQ(d.Band(1)->Height, 130);
    // The second band's 130 no longer lies above but below this node's band, so the node moves
    // from 180 to 50.
    EXPECT_EQ(below->Top(), 50);

    // Starts at -1, which is no band index, so a callback that never fires cannot pass the first
    // check.
    int inserted = -1;
    d.OnBandInserting = [&](TDiagram*, int index) { inserted = index; };
    d.SetCommandMode(gmInsertBand);
    mouse(QEvent::MouseButtonPress, {300, 150});
    mouse(QEvent::MouseButtonRelease, {300, 150});
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(d.CommandMode(), gmEdit);
    // The mode falls back to gmEdit after one insertion, so it is set again before each click.
    // Here the release alone is enough.
    d.SetCommandMode(gmInsertBand);
    mouse(QEvent::MouseButtonRelease, {300, 450});
    EXPECT_EQ(inserted, 2);
    d.SetCommandMode(gmInsertBand);
    mouse(QEvent::MouseButtonRelease, {300, 5});
    EXPECT_EQ(inserted, 0);
}

TEST_F(DiagramBandTest, TheBandUnderADraggedNodeIsHighlighted)
{
    d.show();
    d.AddBand();
    d.AddBand();
    node(200, 20);
    mouse(QEvent::MouseButtonPress, {230, 40});
    mouse(QEvent::MouseMove, {230, 140});
    EXPECT_EQ(d.HighlightedBand(), 1);
    const QImage img = d.grab().toImage();
    // x 400 is clear of the dragged node, which spans 200 to 260, so the pixels show the highlight
    // itself.
    EXPECT_EQ(QColor(img.pixel(400, 103)), QColor(128, 128, 0)); // 2 inside the band's top 101
    EXPECT_EQ(QColor(img.pixel(400, 104)), QColor(0, 255, 0));
    mouse(QEvent::MouseButtonRelease, {230, 140});
    EXPECT_EQ(d.HighlightedBand(), -1);
}
