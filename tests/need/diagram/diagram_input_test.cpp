/*
 * Plays mouse, wheel, key and context menu events into a shown diagram and checks their effect on
 * nodes, links, selection, cursor, zoom and scroll position. Each test gets a fresh diagram from
 * the fixture, places nodes at fixed coordinates, makes a gesture through the helpers and reads
 * the diagram back. Zoom starts at 100 with no scrolling, so client pixels equal graph coordinates
 * until a test changes that. Adding an object selects it and deselects the others, so tests set or
 * clear the selection wherever a gesture depends on it.
 */
#include "diagram_test_support.h"
#include "need/diagram/diagram.h"
#include "need/diagram/graph_cursors.h"
#include "need/diagram/graph_links.h"
#include "need/diagram/graph_nodes.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace diagram;

namespace
{

// Drives the diagram with synthetic events on the offscreen platform.
class DiagramInputTest : public ::testing::Test
{
protected:
    // The size is fixed first because the zoom and scroll tests measure against the client area.
    // With snapping off, a drag of 30 pixels moves a node by exactly 30; tests that need the grid
    // turn it back on. The key tests rely on the focus set here.
    void SetUp() override
    {
        d.resize(600, 400);
        d.SnapToGrid = false;
        d.show();
        d.setFocus();
        d.OnGraphObjectsMovesResized = [this](TDiagram*) { ++movesResized; };
        d.OnObjectDblClick = [this](TDiagram*, TGraphObject* o) { doubleClicked = o; };
    }

    TGraphNode* node(int l, int t, int w = 100, int h = 50)
    {
        return d.AddNode(GraphRect::fromSize(l, t, w, h), TRectangularNode::staticClass());
    }

    // The argument button is the one whose state changes, while buttons holds those still down
    // after the event. So a press passes the left button in both, a move passes NoButton with the
    // held set, and a release has it only in button.
    void send(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers mods)
    {
        test::sendMouse(d, type, p, button, buttons, mods);
    }
    void press(QPoint p, Qt::KeyboardModifiers mods = {})
    {
        send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, mods);
    }
    void moveTo(QPoint p, Qt::KeyboardModifiers mods = {},
                Qt::MouseButtons buttons = Qt::LeftButton)
    {
        send(QEvent::MouseMove, p, Qt::NoButton, buttons, mods);
    }
    void release(QPoint p, Qt::KeyboardModifiers mods = {})
    {
        send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, mods);
    }
    // Two move events, through the midpoint, also exercise code that works from one step to the
    // next. From (60, 60) to (10, 60) the mouse passes (35, 60), so each step is 25 pixels.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {})
    {
        press(from, mods);
        const QPoint mid = (from + to) / 2;
        moveTo(mid, mods);
        moveTo(to, mods);
        release(to, mods);
    }
    void click(QPoint p, Qt::KeyboardModifiers mods = {})
    {
        press(p, mods);
        release(p, mods);
    }
    // Qt counts wheel angles in eighths of a degree, and a usual notch is 15 degrees, hence 120.
    // All notches arrive in a single event; a positive count zooms in.
    void wheel(int notches)
    {
        const QPoint p(100, 100);
        QWheelEvent e(QPointF(p), QPointF(d.mapToGlobal(p)), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&d, &e);
    }
    static QPoint centre(const GraphRect& r)
    {
        return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }

    TDiagram d;
    // Counts completed gestures, not nodes or mouse steps: dragging two nodes in two steps adds
    // one.
    int movesResized = 0;
    TGraphObject* doubleClicked = nullptr;
};

} // namespace

TEST_F(DiagramInputTest, ClientToGraphFollowsZoomAndScroll)
{
    EXPECT_EQ(d.ClientToGraph(150, 75), QPoint(150, 75));
    d.SetZoom(200);
    EXPECT_EQ(d.ClientToGraph(150, 75), QPoint(75, 38)); // 37.5 rounds away from zero
    d.VertScrollBar()->SetPosition(100);
    EXPECT_EQ(d.VertScrollBar()->Position(), 100);
    // The scroll position is in client pixels. At zoom 200 a position of 100 is worth 50 graph
    // units, which takes 38 to 88.
    EXPECT_EQ(d.ClientToGraph(150, 75), QPoint(75, 88));
    // The way back is 88 * 2 - 100 = 76, not the 75 we began with: rounding to whole graph units
    // can cost a pixel at zooms above 100.
    EXPECT_EQ(d.GraphToClient(75, 88), QPoint(150, 76));
}

TEST_F(DiagramInputTest, DraggingTheBodyMovesTheSelection)
{
    TGraphNode* a = node(100, 100);
    TGraphNode* b = node(300, 100);
    TGraphLink* l = d.AddLink(a, b);
    a->SetSelected(true);
    b->SetSelected(true); // AddLink selected only the link; now a and b
    l->SetSelected(false);
    // Grabbing one selected node moves all selected nodes by the same (30, 40). The link is
    // deselected, so its new start, 125 + 40 = 165, can only come from following its node.
    drag({150, 125}, {180, 165});
    EXPECT_EQ(a->BoundsRect(), GraphRect::fromSize(130, 140, 100, 50));
    EXPECT_EQ(b->BoundsRect(), GraphRect::fromSize(330, 140, 100, 50));
    EXPECT_EQ(l->StartPoint().y(), 165); // the link followed
    EXPECT_EQ(movesResized, 1);
    EXPECT_EQ(d.DragState(), 0);
    // A click without moving moves nothing and reports nothing.
    click({180, 165});
    EXPECT_EQ(movesResized, 1);
    // Clicking an object that is already selected keeps the whole selection, otherwise a group
    // could not be grabbed for dragging.
    EXPECT_EQ(d.SelectedObjects.Count(), 2);
}

TEST_F(DiagramInputTest, SnappingAndFreezeTopLeft)
{
    d.SnapToGrid = true;
    TGraphNode* a = node(16, 16);
    drag({40, 40}, {51, 45}); // start snaps to (40, 40), end to (48, 48)
    // The snapped start and end differ by 8 in both directions, so the node goes from 16 to 24
    // although the mouse moved (11, 5).
    EXPECT_EQ(a->Left(), 24);
    EXPECT_EQ(a->Top(), 24);
    drag({50, 50}, {53, 51}, Qt::ControlModifier); // Ctrl: no snapping
    EXPECT_EQ(a->Left(), 27);
    d.SnapToGrid = false;
    d.FreezeTopLeft = true;
    // The first step of -25 takes the left edge from 27 to 2. The second would reach -23 and is
    // shortened to -2.
    drag({60, 60}, {10, 60}); // through (35, 60): the second step is cut to reach 0
    EXPECT_EQ(a->Left(), 2);  // which SetBounds refuses, so the node stops short of it
}

TEST_F(DiagramInputTest, LeftMarkerPastTheMinimumKeepsTheRightEdge)
{
    TGraphNode* a = node(100, 100, 100, 50);
    ASSERT_TRUE(a->Selected());
    const QPoint marker = centre(a->MarkerRect(1));
    ASSERT_EQ(d.HitTestAt(marker.x(), marker.y()).code, 1);
    // The target x of 260 lies beyond the right edge at 200. The width stops at the minimum of 16
    // and the left edge at 184, so the node neither flips over nor gets pushed along.
    drag(marker, {260, marker.y()});
    EXPECT_EQ(a->Width(), d.MinNodeSize());
    EXPECT_EQ(a->Left() + a->Width(), 200);
    EXPECT_EQ(a->Top(), 100);
    EXPECT_EQ(a->Height(), 50);
    // The bottom-right corner resizes both ways.
    const QPoint corner = centre(a->MarkerRect(8));
    drag(corner, corner + QPoint(40, 30));
    EXPECT_EQ(a->Width(), d.MinNodeSize() + 40);
    EXPECT_EQ(a->Height(), 80);
    EXPECT_EQ(a->Left(), 200 - d.MinNodeSize());
}

TEST_F(DiagramInputTest, LockedNodesOnlySelect)
{
    TGraphNode* a = node(100, 100);
    TGraphNode* b = node(300, 100);
    TGraphLink* l = d.AddLink(a, b);
    d.ClearSelection();
    d.SetLockNodes(true);
    click({150, 125});
    EXPECT_TRUE(a->Selected());
    // With nodes locked a link cannot be picked by mouse. The click counts as one on empty ground,
    // so it also drops the selection of the node.
    click({250, 125}); // on the link's line
    EXPECT_FALSE(l->Selected());
    EXPECT_EQ(d.SelectedObjects.Count(), 0);
    click({150, 125});
    drag({150, 125}, {190, 170});
    EXPECT_EQ(a->Left(), 100);
    EXPECT_EQ(a->Top(), 100);
    EXPECT_EQ(movesResized, 0);
    // Without the lock this key would move the node by one pixel.
    QTest::keyClick(&d, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(a->Left(), 100);
    QTest::keyClick(&d, Qt::Key_Right);
    EXPECT_TRUE(a->Selected()); // arrows do not even change the selection
    QTest::keyClick(&d, Qt::Key_Tab);
    EXPECT_TRUE(b->Selected());
    EXPECT_FALSE(a->Selected());
    moveTo({350, 125}, {}, Qt::NoButton);
    EXPECT_EQ(d.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(DiagramInputTest, CursorsFollowTheHitCode)
{
    TGraphNode* a = node(100, 100);
    d.ClearSelection();
    moveTo({150, 125}, {}, Qt::NoButton);
    // Cursors made from pixmaps share one shape value in Qt, so shape() cannot tell them apart.
    // The pixmap's cache key can, provided graphCursor hands out the same pixmap each time.
    EXPECT_EQ(d.cursor().pixmap().cacheKey(), graphCursor(crHandFlat).pixmap().cacheKey());
    moveTo({400, 300}, {}, Qt::NoButton);
    EXPECT_EQ(d.cursor().shape(), Qt::ArrowCursor);
    a->SetSelected(true);
    // Marker 5 is the top-left corner, not the middle of the top edge, hence the diagonal cursor
    // expected below.
    const QPoint right = centre(a->MarkerRect(2)), top = centre(a->MarkerRect(5));
    moveTo(right, {}, Qt::NoButton);
    EXPECT_EQ(d.cursor().shape(), Qt::SizeHorCursor);
    moveTo(top, {}, Qt::NoButton);
    EXPECT_EQ(d.cursor().shape(), Qt::SizeFDiagCursor);
    press({150, 125});
    EXPECT_EQ(d.cursor().pixmap().cacheKey(), graphCursor(crHandGrab).pixmap().cacheKey());
    release({150, 125});
    EXPECT_EQ(d.cursor().pixmap().cacheKey(), graphCursor(crHandFlat).pixmap().cacheKey());
    d.SetCommandMode(gmInsertNode);
    moveTo({400, 300}, {}, Qt::NoButton);
    EXPECT_EQ(d.cursor().pixmap().cacheKey(), graphCursor(crXHair1).pixmap().cacheKey());
}

TEST_F(DiagramInputTest, RubberBandSelectsZoomsAndFlips)
{
    TGraphNode* a = node(100, 100);
    TGraphNode* b = node(300, 100);
    TGraphNode* c = node(100, 300);
    TGraphLink* l = d.AddLink(a, b);
    // The band must start on empty ground, or the drag would move a node instead. AddLink had left
    // the link selected, so this also shows that a plain band replaces the old selection.
    drag({80, 80}, {450, 200});
    EXPECT_TRUE(a->Selected());
    EXPECT_TRUE(b->Selected());
    EXPECT_FALSE(c->Selected());
    EXPECT_FALSE(l->Selected());                    // links never
    // Drawn from right to left, the band covers x 105 to 250 and y 80 to 400. Nodes a and c begin
    // at x 100, so overlapping is enough and full enclosure is not needed; b begins at 300 and
    // keeps its state.
    drag({250, 80}, {105, 400}, Qt::ShiftModifier); // flips a, adds c
    EXPECT_FALSE(a->Selected());
    EXPECT_TRUE(b->Selected());
    EXPECT_TRUE(c->Selected());
    drag({90, 90}, {210, 160}, Qt::AltModifier);
    // The band is 120 by 70 in a window of 600 by 400, which leaves room for almost five times the
    // size. The loose bound avoids depending on the exact client area.
    EXPECT_GT(d.Zoom(), 300);
    EXPECT_TRUE(d.RubberRect().isEmpty());
}

TEST_F(DiagramInputTest, ANewLinkNeedsANodeAtTheRelease)
{
    TGraphNode* a = node(100, 100);
    TGraphNode* b = node(300, 100);
    d.SetCommandMode(gmLinkNodes);
    press({150, 125});
    EXPECT_EQ(d.LinkSource(), a);
    moveTo({250, 300});
    release({250, 300});
    // A release over empty ground creates nothing, yet it still ends link mode and clears the
    // source's Dragging flag.
    EXPECT_EQ(d.ObjectCount(&TGraphLink::staticClass()), 0);
    EXPECT_EQ(d.CommandMode(), gmEdit);
    EXPECT_FALSE(a->Dragging);

    d.SetCommandMode(gmLinkNodes);
    d.DefaultLinkClass = &TgraphAngledLink::staticClass();
    drag({150, 125}, {350, 125});
    ASSERT_EQ(d.ObjectCount(&TGraphLink::staticClass()), 1);
    auto* l = dynamic_cast<TgraphAngledLink*>(d.ObjectList.at(2));
    ASSERT_TRUE(l);
    EXPECT_EQ(l->FromNode(), a);
    EXPECT_EQ(l->ToNode(), b);
    // A host that refuses the pair gets no link; with Shift the mode stays.
    d.OnCanLinkNodes = [](TDiagram*, TGraphNode*, TGraphNode* to, bool& can) {
        // Accepts a null target and refuses every real one, so the pair is turned down because of
        // its target.
        can = to == nullptr;
    };
    d.SetCommandMode(gmLinkNodes);
    drag({350, 125}, {150, 125}, Qt::ShiftModifier);
    EXPECT_EQ(d.ObjectCount(&TGraphLink::staticClass()), 1);
    EXPECT_EQ(d.CommandMode(), gmLinkNodes);
}

TEST_F(DiagramInputTest, LinkPointsAreMadeWhereNoNodeIs)
{
    TGraphNode* a = node(100, 100);
    d.CreateLinkPoints = true;
    d.SetCommandMode(gmLinkNodes);
    drag({150, 125}, {400, 300});
    ASSERT_EQ(d.ObjectCount(&TLinkPointNode::staticClass()), 1);
    ASSERT_EQ(d.ObjectCount(&TGraphLink::staticClass()), 1);
    // The new point node is added before the link that needs it, so the list reads source node,
    // point, link.
    auto* l = static_cast<TGraphLink*>(d.ObjectList.at(2));
    EXPECT_EQ(l->FromNode(), a);
    EXPECT_TRUE(l->ToNode()->is<TLinkPointNode>());
}

TEST_F(DiagramInputTest, DraggingALinkEndReattachesIt)
{
    TGraphNode* a = node(100, 100);
    TGraphNode* b = node(300, 100);
    TGraphNode* c = node(300, 300);
    TGraphLink* l = d.AddLink(a, b);
    ASSERT_TRUE(l->Selected());
    const QPoint end = centre(l->MarkerRect(htLinkEnd));
    ASSERT_EQ(d.HitTestAt(end.x(), end.y()).code, htLinkEnd);
    press(end);
    EXPECT_EQ(d.DragState(), 3);
    EXPECT_TRUE(l->Dragging);
    moveTo({350, 320});
    EXPECT_EQ(d.cursor().shape(), Qt::DragMoveCursor);
    // This point is outside every node. The cursor shows whether a release here would be accepted,
    // and going back over c must make it valid again.
    moveTo({500, 350});
    EXPECT_EQ(d.cursor().shape(), Qt::ForbiddenCursor);
    moveTo({350, 320});
    release({350, 320});
    EXPECT_EQ(l->ToNode(), c);
    EXPECT_EQ(l->FromNode(), a);
    EXPECT_FALSE(l->Dragging);
    // Dropped on the node at the other end, nothing changes.
    const QPoint start = centre(l->MarkerRect(htLinkStart));
    // The link now ends at c, so moving its start there would join c to itself. The start marker
    // is read after the first drag because the line leaves a in a new direction.
    drag(start, {350, 320});
    EXPECT_EQ(l->FromNode(), a);
}

TEST_F(DiagramInputTest, InsertNodeByRectangle)
{
    d.SetCommandMode(gmInsertNode);
    drag({50, 60}, {170, 140});
    ASSERT_EQ(d.ObjectCount(), 1);
    auto* n = static_cast<TGraphNode*>(d.ObjectList.at(0));
    EXPECT_TRUE(n->is<TActivityNode>());
    EXPECT_EQ(n->BoundsRect(), GraphRect(50, 60, 170, 140));
    EXPECT_EQ(d.CommandMode(), gmEdit);
    d.SetCommandMode(gmInsertNode);
    // Shift keeps insert mode on for further nodes, where the first drag fell back to edit mode. A
    // right press then leaves the mode.
    drag({250, 60}, {300, 140}, Qt::ShiftModifier);
    EXPECT_EQ(d.ObjectCount(), 2);
    EXPECT_EQ(d.CommandMode(), gmInsertNode);
    send(QEvent::MouseButtonPress, {10, 10}, Qt::RightButton, Qt::RightButton, {});
    EXPECT_EQ(d.CommandMode(), gmEdit);
}

TEST_F(DiagramInputTest, WheelAndKeypadZoom)
{
    wheel(1);
    wheel(1);
    wheel(1);
    EXPECT_EQ(d.Zoom(), 175);
    d.SetZoomMax(200);
    EXPECT_EQ(d.Zoom(), 175);
    // One event with three notches asks for 175 + 75 = 250 and is held at the maximum of 200.
    wheel(3);
    EXPECT_EQ(d.Zoom(), 200);
    // Half notches add up.
    QWheelEvent half(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -60), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    // An angle of -60 is half a notch and is only stored. The second one completes -120 and takes
    // a single step of 25 down.
    QApplication::sendEvent(&d, &half);
    EXPECT_EQ(d.Zoom(), 200);
    QApplication::sendEvent(&d, &half);
    EXPECT_EQ(d.Zoom(), 175);
    d.SetZoom(20);
    // A step of 25 down from 20 would give -5, so the zoom stops at its minimum of 10. The step up
    // then gives 35, which shows that zoom values are not rounded to multiples of 25.
    QTest::keyClick(&d, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(d.Zoom(), d.ZoomMin());
    QTest::keyClick(&d, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(d.Zoom(), 35);
}

TEST_F(DiagramInputTest, ScrollRanges)
{
    node(100, 100);
    node(1200, 1300);
    // The content ends at (1300, 1350), and 100 more gives 1400 and 1450. Both are below the 1500
    // that an unlocked diagram offers at least; the locked one further down gets the bare sums.
    EXPECT_EQ(d.HorzScrollBar()->Range(), 1500);
    EXPECT_EQ(d.VertScrollBar()->Range(), 1500);
    EXPECT_TRUE(d.HorzScrollBar()->Showing());
    d.SetZoom(50);
    EXPECT_EQ(d.HorzScrollBar()->Range(), 750);
    d.SetZoom(100);
    d.SetLockNodes(true);
    d.CalcScrollRange();
    EXPECT_EQ(d.HorzScrollBar()->Range(), 1300 + 100);
    EXPECT_EQ(d.VertScrollBar()->Range(), 1350 + 100);
    d.SetLockNodes(false);
    node(1700, 50);
    d.HorzScrollBar()->Margin = 20;
    // Margin is assigned directly, so the range has to be recalculated by hand. The last node ends
    // at 1800, which is past the floor of 1500.
    d.CalcScrollRange();
    EXPECT_EQ(d.HorzScrollBar()->Range(), 1800 + 20 + 100);
    // The largest position shows the last pixel at the right edge of the client area.
    const int visible = d.ClientRect().width();
    d.HorzScrollBar()->SetPosition(100000);
    EXPECT_EQ(d.HorzScrollBar()->Position(), 1920 - visible);
    EXPECT_EQ(d.HorzScrollBar()->Widget()->value(), 1920 - visible);
    // A small diagram in a large window needs no bars.
    TDiagram big;
    big.resize(2000, 2000);
    big.show();
    EXPECT_FALSE(big.HorzScrollBar()->Showing());
    EXPECT_FALSE(big.VertScrollBar()->Showing());
}

TEST_F(DiagramInputTest, KeyboardMap)
{
    QTest::keyClick(&d, Qt::Key_Insert);
    ASSERT_EQ(d.ObjectCount(), 1);
    TGraphNode* a = node(100, 100);
    TGraphNode* b = node(300, 100);
    d.ClearSelection();
    a->SetSelected(true);
    b->SetSelected(true);
    QTest::keyClick(&d, Qt::Key_Insert, Qt::ControlModifier);
    ASSERT_EQ(d.ObjectCount(&TGraphLink::staticClass()), 1);
    d.ClearSelection();
    a->SetSelected(true);
    QTest::keyClick(&d, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(a->Left(), 101);
    d.SnapToGrid = true;
    QTest::keyClick(&d, Qt::Key_Down, Qt::ControlModifier);
    // Ctrl with an arrow moves by one pixel, or by a grid step of 8 when snapping is on. The step
    // is added as it is: 108 is not itself a multiple of 8.
    EXPECT_EQ(a->Top(), 108);
    QTest::keyClick(&d, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(a->Width(), 92);
    QTest::keyClick(&d, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(a->Height(), 58);
    QTest::keyClick(&d, Qt::Key_Return);
    // Return goes through the same callback as a double click.
    EXPECT_EQ(doubleClicked, a);
    QTest::keyClick(&d, Qt::Key_Right); // the next node in z-order
    EXPECT_TRUE(b->Selected());
    QTest::keyClick(&d, Qt::Key_Tab, Qt::ControlModifier); // the next link
    EXPECT_TRUE(d.SelectedObjects.at(0)->IsLink());
    d.SetCommandMode(gmLinkNodes);
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_EQ(d.CommandMode(), gmEdit);
    EXPECT_EQ(d.SelectedObjects.Count(), 0);
    // In view mode the editing keys do nothing.
    d.SetCommandMode(gmView);
    QTest::keyClick(&d, Qt::Key_Insert);
    // The three are the node made by the first Insert, a and b.
    EXPECT_EQ(d.ObjectCount(&TGraphNode::staticClass()), 3);
}

TEST_F(DiagramInputTest, DoubleClickReportsTheObjectUnderTheMouse)
{
    node(100, 100);
    TGraphNode* b = node(300, 100);
    d.ClearSelection();
    send(QEvent::MouseButtonDblClick, {350, 125}, Qt::LeftButton, Qt::LeftButton, {});
    EXPECT_EQ(doubleClicked, b);
}

TEST_F(DiagramInputTest, MultiLinkBendPointsByMouse)
{
    TGraphNode* a = node(100, 100);
    TGraphNode* b = node(400, 100);
    auto* m = static_cast<TgraphMultiLink*>(d.AddLink(a, b, TgraphMultiLink::staticClass()));
    // The first and last entries stand for the link's two ends and only need to exist here, as
    // Reroute works out the line from the nodes. Real bends lie between them, so the first one
    // becomes index 1.
    m->Points = {{0, 0}, {0, 0}};
    m->Reroute();
    click({300, 125}, Qt::ShiftModifier); // inserts a bend on the line
    ASSERT_EQ(m->Points.size(), 3);
    drag({300, 125}, {300, 250});
    EXPECT_EQ(m->Points[1], (tLinkpoint{300, 250}));
    click({300, 250}, Qt::ShiftModifier); // Shift on a bend removes it
    EXPECT_EQ(m->Points.size(), 2);
}

TEST_F(DiagramInputTest, ContextMenuGoesToTheHostThenToTheObjectMenu)
{
    TGraphNode* a = node(100, 100);
    TGraphObject* asked = nullptr;
    QPoint where;
    bool handle = true;
    // Captures by reference, so changing handle later changes the answer given to the same event.
    d.OnObjectContextPopup = [&](TDiagram*, TGraphObject* o, QPoint pos, bool& handled) {
        asked = o;
        where = pos;
        handled = handle;
    };
    QMenu menu;
    menu.addAction(QStringLiteral("حذف"));
    d.ObjectPopupMenu = &menu;
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(150, 120),
                        d.mapToGlobal(QPoint(150, 120)));
    QApplication::sendEvent(&d, &e);
    EXPECT_EQ(asked, a);
    EXPECT_EQ(where, QPoint(150, 120));
    EXPECT_FALSE(menu.isVisible());
    handle = false;
    QApplication::sendEvent(&d, &e);
    // The menu has to open without waiting for a choice, or sendEvent would not return before this
    // check.
    EXPECT_TRUE(menu.isVisible());
    menu.close();
    // Without a selection the host is not asked.
    asked = nullptr;
    d.ClearSelection();
    QApplication::sendEvent(&d, &e);
    EXPECT_EQ(asked, nullptr);
}

TEST_F(DiagramInputTest, OrthogonalLinksBySegmentAndByKeys)
{
    TGraphNode* a = node(100, 100);
    TGraphNode* b = node(400, 300);
    auto* l = static_cast<TgraphNewLink*>(d.AddLink(a, b, true, &TgraphNewLink::staticClass()));
    ASSERT_TRUE(l->Selected());
    EXPECT_EQ(l->SourceAttach, QPoint(100, 25));
    // Both ends slide down by 5. Attach points are relative to their node, so (100, 30) on the
    // node at (100, 100) puts the start at (200, 130).
    QTest::keyClick(&d, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(l->SourceAttach, QPoint(100, 30)); // an end on a side moves along it
    EXPECT_EQ(l->TargetAttach, QPoint(0, 30));
    EXPECT_EQ(l->StartPoint(), QPoint(200, 130));
    // A vertical segment follows the mouse across.
    const QVector<tLinkpoint> route = l->Route;
    int k = -1;
    // Takes the first pair of neighbouring points with equal x, which is a vertical segment.
    for (int i = 0; i + 1 < route.size() && k < 0; ++i)
        if (route[i].X == route[i + 1].X) k = i;
    ASSERT_GE(k, 0);
    const QPoint mid((route[k].X + route[k + 1].X) / 2, (route[k].Y + route[k + 1].Y) / 2);
    ASSERT_EQ(d.HitTestAt(mid.x(), mid.y()).code, 1);
    drag(mid, mid + QPoint(40, 0));
    // Looks for the segment by its new x instead of by index k, so extra points in the new route
    // do not matter.
    bool moved = false;
    for (int i = 0; i + 1 < l->Route.size(); ++i)
        if (l->Route[i].X == mid.x() + 40 && l->Route[i + 1].X == mid.x() + 40) moved = true;
    EXPECT_TRUE(moved);
    EXPECT_EQ(l->Route.first(), route.first()); // the ends stay on their nodes
    EXPECT_EQ(l->Route.last(), route.last());
}

TEST_F(DiagramInputTest, ScrollBarsMoveTheView)
{
    node(1200, 1300);
    int changes = 0;
    d.OnGraphChange = [&](TDiagram*) { ++changes; };
    d.VertScrollBar()->Widget()->setValue(50);
    EXPECT_EQ(d.VertScrollBar()->Position(), 50);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(d.ClientToGraph(0, 0), QPoint(0, 50));
    d.ScrollPointIntoView({1250, 1340});
    // The view scrolls just far enough to make row 1340 the last visible one: position plus height
    // is 1341.
    EXPECT_EQ(d.VertScrollBar()->Position(), 1341 - d.ClientRect().height());
    EXPECT_EQ(d.HorzScrollBar()->Position(), 1251 - d.ClientRect().width());
    d.ScrollPointIntoView({10, 10}); // now the point's pixel is the first one shown
    EXPECT_EQ(d.VertScrollBar()->Position(), 10);
    EXPECT_EQ(d.HorzScrollBar()->Position(), 10);
}

TEST_F(DiagramInputTest, TheLineAboveTheBandsMovesByMouse)
{
    d.AddBand();
    TGraphNode* a = node(200, 30);
    d.ClearSelection();
    // The line starts at offset 0 and can be grabbed 3 pixels away. Nodes move down with it, from
    // 30 to 50.
    drag({300, 3}, {300, 23});
    EXPECT_EQ(d.BandOffset(), 20);
    EXPECT_EQ(a->Top(), 50);
    moveTo({300, 121}, {}, Qt::NoButton);
    EXPECT_EQ(d.cursor().shape(), Qt::SizeVerCursor);
}

TEST_F(DiagramInputTest, AMarkerUnderAnotherObjectStillWins)
{
    TGraphNode* low = node(100, 100);
    TGraphNode* high = node(190, 110); // covers low's right marker
    d.ClearSelection();
    low->SetSelected(true);
    const QPoint marker = centre(low->MarkerRect(2));
    ASSERT_TRUE(high->ContainsPoint(marker.x(), marker.y()));
    // Markers of selected objects are tried before any body, whatever the z-order. Otherwise a
    // covered node could not be resized.
    const TDiagram::HitResult hit = d.HitTestAt(marker.x(), marker.y());
    EXPECT_EQ(hit.object, low);
    EXPECT_EQ(hit.code, 2);
    d.ClearSelection();
    EXPECT_EQ(d.HitTestAt(marker.x(), marker.y()).object, high); // the topmost body
}

TEST_F(DiagramInputTest, SmoothScrollingTakesItsSteps)
{
    node(1200, 1300);
    QList<int> positions;
    d.OnGraphChange = [&](TDiagram* g) { positions << g->VertScrollBar()->Position(); };
    d.VertScrollBar()->Widget()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(positions.size(), 1); // at once without Smooth
    const int page = positions.last();
    EXPECT_EQ(page, d.ClientRect().height());
    // Going back to the top reports a change too, so the list is cleared only afterwards.
    d.VertScrollBar()->SetPosition(0);
    d.VertScrollBar()->Smooth = true;
    positions.clear();
    d.VertScrollBar()->Widget()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // The steps all run inside triggerAction, since no event loop turns before this check. A page
    // takes 12 reports and a single step 4, and the page ends where the unsmoothed jump did.
    EXPECT_EQ(positions.size(), 12);
    EXPECT_EQ(positions.last(), page);
    EXPECT_EQ(positions.first(), page / 12);
    positions.clear();
    d.VertScrollBar()->Widget()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(positions.size(), 4);
}
