/*
 * Exercises the diagram's object model through direct calls, without mouse or keyboard: property
 * ranges, adding, converting and removing objects, selection, z-order, ids, hit codes and the
 * geometry of text and links. The fixture turns the diagram's callbacks into a list of short lines
 * and a change counter, so tests can check which events came and in what order. The diagram's
 * object list is the shared state behind most of this, as its order is also the z-order. Tests
 * clear the recorded events after their preparations, because creating and selecting objects is
 * announced too.
 */
#include "need/diagram/diagram.h"
#include "need/diagram/graph_links.h"
#include "need/diagram/graph_nodes.h"

#include <gtest/gtest.h>

using namespace diagram;

namespace
{

// Records the diagram's events as short lines.
class DiagramModelTest : public ::testing::Test
{
protected:
    // An object appears under its text, or under its ID while it has none. The select callback
    // runs after the state has changed, so Selected() tells which way it went: "select 1-" means
    // object 1 was just deselected. Changes of the graph are only counted.
    void SetUp() override
    {
        auto name = [](TGraphObject* o) {
            return o->Text().isEmpty() ? QString::number(o->ID) : o->Text();
        };
        d.OnObjectInsert = [=, this](TDiagram*, TGraphObject* o) {
            events << QStringLiteral("insert ") + name(o);
        };
        d.OnObjectRemove = [=, this](TDiagram*, TGraphObject* o) {
            events << QStringLiteral("remove ") + name(o);
        };
        d.OnObjectSelect = [=, this](TDiagram*, TGraphObject* o) {
            events << QStringLiteral("select ") + name(o) +
                          (o->Selected() ? QStringLiteral("+") : QStringLiteral("-"));
        };
        d.OnGraphChange = [this](TDiagram*) { ++graphChanges; };
    }

    // The text is set after the node is added, so its insert line carries the ID and only later
    // lines show the text.
    TGraphNode* node(int l, int t, int w = 80, int h = 40,
                     const TGraphClass& cls = TRoundRectangularNode::staticClass(),
                     const QString& text = {})
    {
        const GraphRect r = GraphRect::fromSize(l, t, w, h);
        TGraphNode* n = d.AddNode(r, cls);
        if (!text.isEmpty()) n->SetText(text);
        return n;
    }

    TDiagram d;
    QStringList events;
    int graphChanges = 0;
};

} // namespace

TEST_F(DiagramModelTest, InitialPropertiesAndRanges)
{
    EXPECT_EQ(d.GridSize(), 8);
    // An invalid grid size is ignored and the old value stays: 3 and 129 both leave 8, while 128
    // is accepted. Marker size, zoom and band offset are clamped to the nearest limit instead.
    d.SetGridSize(3);
    EXPECT_EQ(d.GridSize(), 8);
    d.SetGridSize(129);
    EXPECT_EQ(d.GridSize(), 8);
    d.SetGridSize(128);
    EXPECT_EQ(d.GridSize(), 128);
    EXPECT_EQ(d.GridColor(), QColor(128, 128, 128));
    EXPECT_EQ(d.MarkerSize(), 3);
    d.SetMarkerSize(20);
    EXPECT_EQ(d.MarkerSize(), 9);
    EXPECT_EQ(d.MinNodeSize(), 16);
    EXPECT_EQ(d.Zoom(), 100);
    d.SetZoom(5);
    EXPECT_EQ(d.Zoom(), 10);
    // Lowering the maximum to 50 does not touch a zoom of 10, but it limits the next request: 2000
    // becomes 50.
    d.SetZoomMax(50);
    EXPECT_EQ(d.Zoom(), 10);
    d.SetZoom(2000);
    EXPECT_EQ(d.Zoom(), 50);
    d.SetZoomMin(5000);
    EXPECT_EQ(d.ZoomMin(), 1000);
    d.SetBandOffset(-1);
    EXPECT_EQ(d.BandOffset(), 0);
    // Comparing addresses works because each class has one static descriptor.
    EXPECT_EQ(d.DefaultNodeClass, &TActivityNode::staticClass());
    EXPECT_EQ(d.DefaultLinkClass, &TGraphLink::staticClass());
}

TEST_F(DiagramModelTest, NewObjectsTakeTheirDefaults)
{
    TGraphNode* n = node(10, 10);
    EXPECT_TRUE(n->ShowBulletAndProgress);
    EXPECT_EQ(n->Brush().color(), QColor(Qt::white));
    EXPECT_EQ(n->Pen().width(), 1);
    EXPECT_TRUE(n->ParentFont());
    EXPECT_TRUE(n->Visible());
    EXPECT_EQ(n->ProgressMax(), 100);
    EXPECT_TRUE(n->DrawGragiant);
    EXPECT_EQ(n->Color2, QColor(0xA6, 0xCA, 0xF0));
    EXPECT_EQ(n->Margin(), 2);
    EXPECT_EQ(n->Alignment(), taCenter);
    TGraphLink* l = d.AddLink(n, node(200, 10), TGraphLink::staticClass());
    EXPECT_EQ(l->Kind(), lkDirected);
    EXPECT_EQ(l->ArrowSize(), 4);
    EXPECT_EQ(l->LingAngleType(), alLeftTop);
    EXPECT_EQ(l->GroupID, 0);
    // AddLink returns the base type. The cast is valid because the class passed in is the one
    // created.
    auto* nl = static_cast<TgraphNewLink*>(d.AddLink(
        n, d.AddNode(GraphRect::fromSize(10, 200, 40, 40), TRectangularNode::staticClass()),
        TgraphNewLink::staticClass()));
    EXPECT_TRUE(nl->IsTunnel);
    EXPECT_EQ(nl->LinkType, ltControl);
}

TEST_F(DiagramModelTest, AddNodeSelectsOnlyTheNewNodeAndFiresEvents)
{
    struct Step {
        QString text;
        QStringList expected;
    };
    TGraphNode* a = d.AddNode(GraphRect::fromSize(10, 10, 50, 50), TRectangularNode::staticClass());
    EXPECT_EQ(events, QStringList({QStringLiteral("insert 1"), QStringLiteral("select 1+")}));
    events.clear();
    TGraphNode* b =
        d.AddNode(GraphRect::fromSize(100, 10, 50, 50), TRectangularNode::staticClass());
    // The old selection is dropped before the insert is announced, and the new node is selected
    // after it.
    EXPECT_EQ(events, QStringList({QStringLiteral("select 1-"), QStringLiteral("insert 2"),
                                   QStringLiteral("select 2+")}));
    EXPECT_FALSE(a->Selected());
    EXPECT_TRUE(b->Selected());
    ASSERT_EQ(d.SelectedObjects.Count(), 1);
    EXPECT_EQ(d.SelectedObjects[0], b);
    EXPECT_EQ(d.ObjectList.Count(), 2);
    EXPECT_EQ(graphChanges, 2); // once per AddNode, at the end of its update
}

TEST_F(DiagramModelTest, AddNodeWithoutBoundsLeavesThemZero)
{
    TGraphNode* n = d.AddNode();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->graphClass().className(), QStringLiteral("TActivityNode"));
    // The minimum size of 16 is not applied to a node added without a rectangle, so all four edges
    // stay 0.
    EXPECT_EQ(n->BoundsRect(), GraphRect(0, 0, 0, 0));
    EXPECT_EQ(n->State(), stReady);
}

TEST_F(DiagramModelTest, SetBoundsRules)
{
    // Each case starts from (30, 40) with size 80 by 40. A left or top of 0 or less rejects the
    // whole call, size included. A size that is too small is raised instead: 5 by 2 at (60, 70)
    // becomes 16 by 16 and ends at (76, 86).
    struct Case {
        const char* what;
        int l, t, w, h;
        GraphRect expected;
    } cases[] = {
        {"left 0 changes nothing, not even the size", 0, 50, 300, 300, GraphRect(30, 40, 110, 80)},
        {"top 0", 50, 0, 300, 300, GraphRect(30, 40, 110, 80)},
        {"negative left", -5, 50, 300, 300, GraphRect(30, 40, 110, 80)},
        {"a plain move", 60, 70, 80, 40, GraphRect(60, 70, 140, 110)},
        {"below the minimum size", 60, 70, 5, 2, GraphRect(60, 70, 76, 86)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TGraphNode* n = node(30, 40);
        n->SetBounds(c.l, c.t, c.w, c.h);
        EXPECT_EQ(n->BoundsRect(), c.expected);
        n->Free();
    }
    TGraphNode* n = node(30, 40);
    // The single setters follow the same rule, so both calls leave the node where it was.
    n->SetLeft(0);
    n->SetTop(-3);
    EXPECT_EQ(n->BoundsRect(), GraphRect(30, 40, 110, 80));
    n->SetWidth(200);
    EXPECT_EQ(n->Width(), 200);
}

TEST_F(DiagramModelTest, MoveResizeEventMayLimitTheChange)
{
    TGraphNode* n = node(30, 40);
    d.OnCanMoveResizeNode = [](TDiagram*, TGraphNode*, int&, int& top, int&, int&, bool&,
                               bool& canResize) {
        // The handler edits the request in place. The requested top of 50 becomes 55, and refusing
        // the resize keeps the old 80 by 40 while the move still goes through.
        top += 5;
        canResize = false;
    };
    n->SetBounds(50, 50, 200, 200);
    EXPECT_EQ(n->BoundsRect(), GraphRect::fromSize(50, 55, 80, 40));
}

TEST_F(DiagramModelTest, RemovingANodeFreesEveryLinkOnIt)
{
    TGraphNode* a = node(10, 10, 80, 40, TRoundRectangularNode::staticClass(), QStringLiteral("A"));
    TGraphNode* b =
        node(200, 10, 80, 40, TRoundRectangularNode::staticClass(), QStringLiteral("B"));
    TGraphNode* c =
        node(10, 200, 80, 40, TRoundRectangularNode::staticClass(), QStringLiteral("C"));
    d.AddLink(a, b, TChartLink::staticClass())->SetText(QStringLiteral("ab"));
    d.AddLink(b, c, TGraphLink::staticClass())->SetText(QStringLiteral("bc"));
    TGraphLink* ac = d.AddLink(a, c, TgraphAngledLink::staticClass());
    ac->SetText(QStringLiteral("ac"));
    events.clear();
    // Links cannot outlive an end node, so both links on b go with it. Node a, node c and the link
    // between them are left, which puts ac at index 2.
    b->Free();
    EXPECT_TRUE(events.contains(QStringLiteral("remove B")));
    EXPECT_TRUE(events.contains(QStringLiteral("remove ab")));
    EXPECT_TRUE(events.contains(QStringLiteral("remove bc")));
    EXPECT_FALSE(events.contains(QStringLiteral("remove ac")));
    EXPECT_EQ(d.ObjectCount(), 3);
    EXPECT_EQ(d.ObjectCount(&TGraphLink::staticClass()), 1);
    EXPECT_EQ(d.ObjectList.IndexOf(ac), 2);

    // Taking a node out of the list is the same as freeing it.
    events.clear();
    d.ObjectList.Remove(a);
    // Drops the select lines, since deselecting is announced as well. What is left shows that the
    // node is reported before its link.
    events = events.filter(QStringLiteral("remove"));
    EXPECT_EQ(events, QStringList({QStringLiteral("remove A"), QStringLiteral("remove ac")}));
    EXPECT_EQ(d.ObjectCount(), 1);
}

TEST_F(DiagramModelTest, ObjectCountCountsSubclasses)
{
    TGraphNode* a = node(10, 10, 80, 40, TRoundRectangularNode::staticClass());
    node(10, 100, 80, 40, TRoundRectangularNode::staticClass());
    node(10, 200, 80, 40, TRectangularNode::staticClass());
    TGraphNode* act = node(10, 300, 80, 40, TActivityNode::staticClass());
    node(10, 400, 80, 40, TTextNode::staticClass());
    d.AddLink(a, act, TChartLink::staticClass());
    // A count includes derived classes. TRectangularNode gives 3 for one node of its own class,
    // one activity node and one text node, while a null class counts all 6 objects.
    struct Case {
        const TGraphClass* cls;
        int count;
    } cases[] = {
        {&TRoundRectangularNode::staticClass(), 2},
        {&TRectangularNode::staticClass(), 3}, // with the activity and text nodes
        {&TActivityNode::staticClass(), 1},
        {&TGraphNode::staticClass(), 5},
        {&TGraphLink::staticClass(), 1}, // the chart link derives from it
        {&TChartLink::staticClass(), 1},
        {nullptr, 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(d.ObjectCount(c.cls), c.count) << (c.cls ? c.cls->name : "all");
}

TEST_F(DiagramModelTest, ClearGraphEvents)
{
    d.ClearGraph();
    EXPECT_EQ(graphChanges, 1); // an empty diagram still reports
    EXPECT_FALSE(d.Modified);

    TGraphNode* a = node(10, 10);
    d.AddLink(a, node(200, 10));
    ASSERT_TRUE(d.Modified);
    events.clear();
    graphChanges = 0;
    d.ClearGraph();
    // Only the per-object events are silent; the change of the graph as a whole is still reported,
    // as the counter below shows.
    EXPECT_TRUE(events.isEmpty()); // removals and deselection are not announced
    EXPECT_EQ(d.ObjectCount(), 0);
    EXPECT_EQ(d.SelectedObjects.Count(), 0);
    EXPECT_FALSE(d.Modified);
    EXPECT_GE(graphChanges, 1);
    EXPECT_EQ(d.CommandMode(), gmEdit);
    // Events are back after clearing.
    node(10, 10);
    // Getting ID 1 again shows that numbering starts over once the diagram is empty.
    EXPECT_TRUE(events.contains(QStringLiteral("insert 1")));
}

TEST_F(DiagramModelTest, UpdatesReportOnceAtTheEnd)
{
    TGraphNode* n = node(10, 10);
    graphChanges = 0;
    d.Modified = false;
    d.BeginUpdate();
    d.EndUpdate();
    EXPECT_EQ(graphChanges, 0); // nothing changed
    EXPECT_FALSE(d.Modified);

    // Updates nest. The inner EndUpdate reports nothing, and the outer one reports both edits as a
    // single change.
    d.BeginUpdate();
    d.BeginUpdate();
    n->SetText(QStringLiteral("یک"));
    n->SetLeft(50);
    d.EndUpdate();
    EXPECT_EQ(graphChanges, 0);
    d.EndUpdate();
    EXPECT_EQ(graphChanges, 1);
    EXPECT_TRUE(d.Modified);

    // Appearance alone (flag 0) does not count as a change of the graph.
    graphChanges = 0;
    // AddNode had selected the node, so the second call is a real change of state and still does
    // not count.
    n->SetVisible(false);
    n->SetSelected(false);
    EXPECT_EQ(graphChanges, 0);
    n->SetHasShadow(true);
    EXPECT_EQ(graphChanges, 1);
}

TEST_F(DiagramModelTest, ReplaceObjectClass)
{
    TGraphNode* a = node(10, 10, 80, 40, TRoundRectangularNode::staticClass(), QStringLiteral("A"));
    TGraphNode* b =
        node(200, 10, 80, 40, TRoundRectangularNode::staticClass(), QStringLiteral("B"));
    TGraphLink* l = d.AddLink(a, b, TGraphLink::staticClass());
    a->Tag = 77;
    a->OrgID = 5;

    // Into a link class: refused, the old node stays as it was.
    EXPECT_EQ(d.ReplaceObjectClass(a, TChartLink::staticClass()), a);
    // A refused conversion returns the object passed in, so callers detect it by comparing
    // pointers.
    EXPECT_EQ(d.ObjectList.IndexOf(a), 0);
    EXPECT_EQ(d.ObjectCount(), 3);
    EXPECT_EQ(l->FromNode(), a);

    // Into another node class: same place, same bounds and text, links follow.
    TGraphObject* e = a->ConvertTo(TEllipticNode::staticClass());
    // The new object takes over index 0 and the total stays 3, so the old one has left the
    // diagram. From here on use e in place of a.
    ASSERT_NE(e, nullptr);
    auto* en = static_cast<TGraphNode*>(e);
    EXPECT_EQ(e->ClassName(), QStringLiteral("TEllipticNode"));
    EXPECT_EQ(d.ObjectList.IndexOf(e), 0);
    EXPECT_EQ(en->BoundsRect(), GraphRect::fromSize(10, 10, 80, 40));
    EXPECT_EQ(e->Text(), QStringLiteral("A"));
    EXPECT_EQ(e->Tag, 77);
    EXPECT_EQ(e->OrgID, 0); // organisational ids are not copied
    EXPECT_EQ(l->FromNode(), en);
    // The link keeps the node's pointer and its ID, and both have to be updated together.
    EXPECT_EQ(l->FromNodeID, e->ID);
    EXPECT_EQ(d.ObjectCount(), 3);

    // A link into another link class keeps its ends.
    TGraphObject* chart = l->ConvertTo(TChartLink::staticClass());
    EXPECT_EQ(chart->ClassName(), QStringLiteral("TChartLink"));
    EXPECT_EQ(static_cast<TGraphLink*>(chart)->ToNode(), b);
    EXPECT_EQ(d.ObjectCount(&TGraphLink::staticClass()), 1);
}

TEST_F(DiagramModelTest, IdsAreTheSmallestFree)
{
    TGraphNode* a = node(10, 10);
    TGraphNode* b = node(10, 100);
    TGraphNode* c = node(10, 200);
    EXPECT_EQ(a->ID, 1);
    EXPECT_EQ(b->ID, 2);
    EXPECT_EQ(c->ID, 3);
    b->Free();
    // Freeing b leaves a gap at 2. A search from 1 finds it, while a search from 3 passes the ID
    // in use and gives 4.
    EXPECT_EQ(d.NextFreeID(1), 2);
    EXPECT_EQ(d.NextFreeID(3), 4);
    EXPECT_EQ(node(10, 300)->ID, 2);
    EXPECT_EQ(d.ObjectByID(3), c);
    EXPECT_EQ(d.ObjectByID(3, &TGraphLink::staticClass()), nullptr);

    // The identity rule of reading: the provisional id is seen by its own search.
    TDiagram r;
    QVector<int> ids;
    // Each object gets a temporary ID when created, and that ID counts as taken in the search that
    // follows. The first object holds 1, so asking for 1 yields 2. The second asks for 2, now used
    // by the first, and gets 3; the third likewise gets 4. Stream ids and final ids therefore
    // differ, and OldID is needed to find an object by its number in the stream.
    for (int streamId : {1, 2, 3}) {
        TGraphObject* o = r.CreateObject(QStringLiteral("TRectangularNode"));
        o->SetState(stLoading);
        o->OldID = streamId;
        o->ID = r.NextFreeID(streamId);
        o->SetState(stReady);
        ids << o->ID;
    }
    EXPECT_EQ(ids, QVector<int>({2, 3, 4}));
    // The first argument is the lowest list index to look at. Stream id 2 sits at index 1, so a
    // search down to 0 finds it and a search down to 2 does not.
    EXPECT_EQ(r.ObjectByOldID(0, 2)->ID, 3);
    EXPECT_EQ(r.ObjectByOldID(2, 2), nullptr); // searched only down to the first index
}

TEST_F(DiagramModelTest, RegistriesInOrderAndCreationByName)
{
    const QStringList nodes = {"TActivityNode",   "TCylinderNode",      "TCubeNode",
                               "TGroupNode",      "TTextNode",          "TStartPointNode",
                               "TEndPointNode",   "TActorNode",         "TNoteNode",
                               "TDocumentNode",   "TParallelogramNode", "TProcessNode",
                               "TClassNode",      "TRectangularNode",   "TRoundRectangularNode",
                               "TEllipticNode",   "TTriangularNode",    "TRhomboidalNode",
                               "TPentagonalNode", "TArrowTopNode",      "TArrowLeftNode",
                               "TArrowRightNode", "TArrowBottomNode",   "TPipeNode",
                               "TInOutNode",      "TLinkPointNode"};
    const QStringList links = {"TGraphLink", "TgraphAngledLink", "TGraphClassLink",
                               "TChartLink", "TgraphMultiLink",  "TgraphNewLink",
                               "TPipelink"};
    // The registries are static and shared by all diagrams. The lists are compared in order, so a
    // class registered at another position fails the test too.
    QStringList gotNodes, gotLinks;
    for (const TGraphClass* c : TDiagram::NodeClasses())
        gotNodes << c->className();
    for (const TGraphClass* c : TDiagram::LinkClasses())
        gotLinks << c->className();
    EXPECT_EQ(gotNodes, nodes);
    EXPECT_EQ(gotLinks, links);

    TDiagram::RegisterNodeClass(TRectangularNode::staticClass()); // twice: nothing
    EXPECT_EQ(TDiagram::NodeClasses().size(), 26);

    for (const QString& name : nodes + links) {
        SCOPED_TRACE(name.toStdString());
        TGraphObject* o = d.CreateObject(name);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->ClassName(), name);
        EXPECT_EQ(o->IsLink(), links.contains(name));
        // Unlike AddNode, creation by name leaves the object in stCreating, and the caller has to
        // move it to stReady. Freeing it each time is what allows the count of 0 at the end.
        EXPECT_EQ(o->State(), stCreating);
        o->Free();
    }
    EXPECT_EQ(d.CreateObject(QStringLiteral("TNoSuchNode")), nullptr);
    EXPECT_EQ(d.ObjectCount(), 0);
}

TEST_F(DiagramModelTest, StartAndEndPointsKeepTheirCaption)
{
    TGraphNode* s = node(10, 10, 20, 20, TStartPointNode::staticClass());
    TGraphNode* e = node(100, 10, 20, 20, TEndPointNode::staticClass());
    EXPECT_EQ(s->Text(), QStringLiteral("Start"));
    EXPECT_EQ(e->Text(), QStringLiteral("End"));
    // Both setters are ignored without an error, for the text as well as for the text ID.
    s->SetText(QStringLiteral("x"));
    e->SetTextID(QStringLiteral("y"));
    EXPECT_EQ(s->Text(), QStringLiteral("Start"));
    EXPECT_TRUE(e->TextID().isEmpty());
}

TEST_F(DiagramModelTest, LinksOnlyWhereAllowed)
{
    TGraphNode* n = node(10, 10);
    TGraphNode* m = node(200, 10);
    TGraphNode* start = node(10, 200, 20, 20, TStartPointNode::staticClass());
    TGraphNode* end = node(200, 200, 20, 20, TEndPointNode::staticClass());
    // A link needs two different nodes, may not leave an end point and may not enter a start
    // point. IsLinkAllowed and AddLink must agree: a refused pair gives a null link and adds
    // nothing to the diagram.
    struct Case {
        TGraphNode *from, *to;
        bool allowed;
    } cases[] = {
        {n, m, true},      {n, n, false},      {n, nullptr, false}, {end, n, false},
        {n, start, false}, {start, end, true}, {n, end, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(d.IsLinkAllowed(c.from, c.to), c.allowed);
        const int before = d.ObjectCount();
        TGraphLink* l = d.AddLink(c.from, c.to);
        EXPECT_EQ(l != nullptr, c.allowed);
        EXPECT_EQ(d.ObjectCount(), before + (c.allowed ? 1 : 0));
    }
    // End setters refuse the other end and none.
    TGraphLink* l = d.AddLink(n, m);
    // The table has already joined n and m once, so the link made just above also shows that a
    // pair may be linked twice. Here m is already the target, and accepting it as source would tie
    // the link to one node.
    l->SetFromNode(m);
    l->SetToNode(nullptr);
    EXPECT_EQ(l->FromNode(), n);
    EXPECT_EQ(l->ToNode(), m);
    l->Reverse();
    EXPECT_EQ(l->FromNode(), m);
    EXPECT_EQ(l->ToNodeID, n->ID);
}

TEST_F(DiagramModelTest, RubberBandSelectsNodesOnly)
{
    TGraphNode* a = node(10, 10);
    TGraphNode* b = node(200, 10);
    TGraphLink* l = d.AddLink(a, b);
    // With false the band replaces the selection, which drops the link that AddLink had selected.
    // With true it flips whatever it touches and leaves the rest alone, so b at x 200 stays
    // selected.
    d.ToggleSelectionInRect(GraphRect(0, 0, 400, 100), false);
    EXPECT_TRUE(a->Selected());
    EXPECT_TRUE(b->Selected());
    EXPECT_FALSE(l->Selected());
    d.ToggleSelectionInRect(GraphRect(0, 0, 100, 100), true); // flips a
    EXPECT_FALSE(a->Selected());
    EXPECT_TRUE(b->Selected());
}

TEST_F(DiagramModelTest, LinkKindToReportsTheFirstLink)
{
    TGraphNode* a = node(10, 10);
    TGraphNode* b = node(200, 10);
    TGraphNode* c = node(10, 200);
    EXPECT_EQ(a->LinkKindTo(b), 0);
    // The result depends on the side that asks: a directed link gives 3 at its source and 2 at its
    // target. Undirected gives 1 and bidirected 4 on both sides. A reversed link gives 0, just
    // like no link at all.
    struct Case {
        TLinkKind kind;
        int fromSide, toSide;
    } cases[] = {
        {lkUndirected, 1, 1}, {lkDirected, 3, 2}, {lkBidirected, 4, 4}, {lkReversed, 0, 0}};
    for (const auto& k : cases) {
        TGraphLink* l = d.AddLink(a, c);
        l->SetKind(k.kind);
        EXPECT_EQ(a->LinkKindTo(c), k.fromSide);
        EXPECT_EQ(c->LinkKindTo(a), k.toSide);
        // Has to go before the next round, since only the first link between two nodes is looked
        // at.
        l->Free();
    }
    d.AddLink(a, b)->SetKind(lkUndirected);
    d.AddLink(b, a)->SetKind(lkDirected);
    EXPECT_EQ(a->LinkKindTo(b), 1); // only the first found counts
}

TEST_F(DiagramModelTest, ZOrderMoves)
{
    TGraphNode* a = node(10, 10);
    TGraphNode* b = node(10, 100);
    TGraphNode* c = node(10, 200);
    // The end of the list is the front. From a, b, c this gives b, c, a, and sending a back
    // restores the first order. An index past the end is cut to the last, here 2.
    a->BringToFront();
    EXPECT_EQ(d.ObjectList.items(), QVector<TGraphObject*>({b, c, a}));
    a->SendToBack();
    EXPECT_EQ(d.ObjectList.items(), QVector<TGraphObject*>({a, b, c}));
    a->SetZOrder(99);
    EXPECT_EQ(a->ZOrder(), 2);
}

TEST_F(DiagramModelTest, SelectNeighbourWrapsAround)
{
    TGraphNode* a = node(10, 10);
    TGraphNode* b = node(10, 100);
    TGraphLink* l = d.AddLink(a, b);
    TGraphNode* c = node(10, 200);
    d.ClearSelection();
    // The list holds a, b, the link and c. With nothing selected the search starts at the first
    // match, and after c it wraps round to a.
    d.SelectNeighbour(true, TGraphNode::staticClass());
    EXPECT_TRUE(a->Selected());
    d.SelectNeighbour(true, TGraphNode::staticClass());
    EXPECT_TRUE(b->Selected());
    d.SelectNeighbour(true, TGraphNode::staticClass());
    EXPECT_TRUE(c->Selected()); // the link between is skipped
    d.SelectNeighbour(true, TGraphNode::staticClass());
    EXPECT_TRUE(a->Selected());
    // Going backwards from a wraps to the end, passes c because it is no link, and stops at the
    // link.
    d.SelectNeighbour(false, TGraphLink::staticClass());
    EXPECT_TRUE(l->Selected());
    EXPECT_EQ(d.SelectedObjects.Count(), 1);
}

TEST_F(DiagramModelTest, ObjectAtPointAndContentBounds)
{
    TGraphNode* a = node(10, 10, 100, 50);
    TGraphNode* b = node(50, 30, 100, 50);
    EXPECT_EQ(d.ObjectAtPoint(60, 40), b); // the topmost
    EXPECT_EQ(d.ObjectAtPoint(20, 20), a);
    EXPECT_EQ(d.ObjectAtPoint(500, 500), nullptr);
    // The nodes cover (10, 10) to (110, 60) and (50, 30) to (150, 80), and false joins both. With
    // true only selected objects count, and b was added last.
    EXPECT_EQ(d.ContentBounds(false), GraphRect(10, 10, 150, 80));
    EXPECT_EQ(d.ContentBounds(true), b->BoundsRect());
    b->SetVisible(false);
    // A hidden object lets the point fall through to the one below, unless hidden objects are
    // shown.
    EXPECT_EQ(d.ObjectAtPoint(60, 40), a);
    d.SetShowHiddenObjects(true);
    EXPECT_EQ(d.ObjectAtPoint(60, 40), b);
}

TEST_F(DiagramModelTest, NodeHitCodes)
{
    TGraphNode* n = node(10, 10, 100, 50, TRectangularNode::staticClass());
    d.ClearSelection();
    EXPECT_EQ(n->HitTest(11, 11), 0); // corner marker, but not selected; the corner is rounded off
    EXPECT_EQ(n->HitTest(60, 35), 9);
    n->SetSelected(true);
    // Codes 1 to 4 are the left, right, top and bottom markers, 5 and 8 are the top-left and
    // bottom-right corners, and 9 is the body. Markers take part only while the node is selected.
    EXPECT_EQ(n->HitTest(11, 35), 1);
    EXPECT_EQ(n->HitTest(108, 35), 2);
    EXPECT_EQ(n->HitTest(60, 11), 3);
    EXPECT_EQ(n->HitTest(60, 58), 4);
    EXPECT_EQ(n->HitTest(11, 11), 5);
    EXPECT_EQ(n->HitTest(108, 58), 8);
    EXPECT_EQ(n->HitTest(60, 35), 9);
    EXPECT_EQ(n->HitTest(300, 300), 0);

    TGraphNode* p = node(200, 200, 10, 10, TLinkPointNode::staticClass());
    // The point is x 198, two pixels left of the node's edge at 200. It still gives the body code,
    // so such a small node can be dragged but not resized.
    EXPECT_EQ(p->HitTest(200 + 1 - 3, 205), 9); // a marker counts as the body
}

TEST_F(DiagramModelTest, TextLayoutByAlignment)
{
    TGraphNode* n = node(100, 100, 300, 90, TRoundRectangularNode::staticClass());
    EXPECT_TRUE(n->TextRect().isEmpty());
    n->SetText(QStringLiteral("ردیف"));
    const GraphRect centred = n->TextRect();
    ASSERT_FALSE(centred.isEmpty());
    // The node spans 300 by 90 from (100, 100), so its centre is (250, 145). The tolerance of 1
    // covers odd text sizes, which depend on the font.
    EXPECT_NEAR((centred.Left + centred.Right) / 2.0, 250, 1);
    EXPECT_NEAR((centred.Top + centred.Bottom) / 2.0, 145, 1);
    n->SetAlignment(taLeftJustify);
    EXPECT_EQ(n->TextRect().Left, 102);
    n->SetAlignment(taRightJustify);
    EXPECT_EQ(n->TextRect().Right, 396);
    // Moving keeps the layout, shifted.
    const GraphRect before = n->TextRect();
    n->SetLeft(150);
    EXPECT_EQ(n->TextRect(), before.translated(50, 0));
    // A long text wraps within the area and is clipped to it.
    n->SetText(
        QString(400, QLatin1Char('x')).replace(QLatin1String("xxxxx"), QLatin1String("xxxx ")));
    // The replacement turns every fifth letter into a space and gives 80 short words that can
    // wrap. The limits are the node's 300 by 90 less the margin of 2 on each side.
    EXPECT_LE(n->TextRect().height(), 86);
    EXPECT_LE(n->TextRect().width(), 296);
    n->SetText(QString());
    EXPECT_TRUE(n->TextRect().isEmpty());
}

TEST_F(DiagramModelTest, LinkTextLengthRule)
{
    // w = 4 x max(pen 1, marker 3) = 12: a link of 36 pixels or less carries no text.
    struct Case {
        int gap;
        bool hasText;
    } cases[] = {{36, false}, {80, true}, {300, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gap);
        // Node a ends at x 140 and both centres lie at y 120, so the link is level and exactly gap
        // pixels long.
        TGraphNode* a = node(100, 100, 40, 40, TRectangularNode::staticClass());
        TGraphNode* b = node(140 + c.gap, 100, 40, 40, TRectangularNode::staticClass());
        TGraphLink* l = d.AddLink(a, b);
        l->SetText(QStringLiteral("پیوند میان دو جعبه"));
        EXPECT_EQ(l->StartPoint(), QPoint(140, 120));
        EXPECT_EQ(l->EndPoint(), QPoint(140 + c.gap, 120));
        EXPECT_EQ(!l->TextToShow().isEmpty(), c.hasText);
        EXPECT_EQ(!l->TextRegion().isEmpty(), c.hasText);
        if (c.gap == 80) {
            EXPECT_TRUE(l->TextToShow().endsWith(QChar(0x2026))); // cut to 44 pixels of room
        }
        if (c.gap == 300) {
            EXPECT_EQ(l->TextToShow(), l->Text());
            EXPECT_EQ(l->TextPosition(), QPointF(140 + 150, 120));
            // The point is 10 pixels above the line, too far for the line itself, so the hit can
            // only come from the text region.
            EXPECT_EQ(l->HitTest(290, 110), htLinkBody); // inside the text, above the line
        }
        // Freeing the nodes takes their link along and leaves an empty diagram for the next case.
        a->Free();
        b->Free();
    }
    TGraphNode* a = node(100, 100, 40, 40, TRectangularNode::staticClass());
    TGraphNode* b = node(300, 100, 40, 40, TRectangularNode::staticClass());
    TGraphLink* l = d.AddLink(a, b);
    // The link is 160 pixels long, which leaves 124 for text after the 36 are taken off. Two
    // hundred letters cannot fit.
    l->SetText(QString(200, QChar(0x0633)));
    EXPECT_TRUE(l->TextToShow().endsWith(QChar(0x2026)));
}

TEST_F(DiagramModelTest, LinkHitTestAndMarkers)
{
    TGraphNode* a = node(100, 100, 40, 40, TRectangularNode::staticClass());
    TGraphNode* b = node(300, 100, 40, 40, TRectangularNode::staticClass());
    TGraphLink* l = d.AddLink(a, b);
    d.ClearSelection();
    EXPECT_EQ(l->HitTest(200, 122), htLinkBody); // within t / 2 of a straight segment's box
    EXPECT_EQ(l->HitTest(200, 123), 0);
    EXPECT_EQ(l->HitTest(142, 120), htLinkBody);
    l->SetSelected(true);
    // Selecting the link lets the end markers win over the line close to the nodes. The unselected
    // link gave the body code at x 142.
    EXPECT_EQ(l->HitTest(141, 120), htLinkStart);
    EXPECT_EQ(l->HitTest(299, 120), htLinkEnd);
    // The marker is centred on the end point (300, 120) and reaches 3 pixels, the marker size, to
    // each side.
    EXPECT_EQ(l->MarkerRect(11), GraphRect(297, 117, 303, 123));
    l->SetVisible(false);
    EXPECT_EQ(l->HitTest(200, 120), 0);
}

TEST_F(DiagramModelTest, LinksFollowTheirNodes)
{
    TGraphNode* parent = node(30, 1, 360, 90, TRoundRectangularNode::staticClass());
    TGraphNode* child = node(30, 151, 360, 90, TRoundRectangularNode::staticClass());
    TGraphLink* l = d.AddLink(parent, child, TChartLink::staticClass());
    EXPECT_EQ(l->StartPoint(), QPoint(210, 91));
    EXPECT_EQ(l->EndPoint(), QPoint(210, 151));
    // Y grows downwards, so a link that arrives from above has an angle of plus a quarter turn.
    EXPECT_DOUBLE_EQ(l->EndAngle(), geom::Pi / 2);
    child->SetLeft(500);
    EXPECT_EQ(l->EndPoint(), QPoint(680, 151));
    // The crossbar lies at y 116, 25 below the parent's bottom edge at 91, and not halfway to the
    // child, which would be 121.
    EXPECT_EQ(static_cast<TChartLink*>(l)->PaintedLine(),
              QPolygon({{210, 91}, {210, 116}, {680, 116}, {680, 151}}));
    // Straight link from a rounded box to a box up and to the right ends on the corner curve.
    TGraphNode* box =
        node(100, 400, 360, 90, TRoundRectangularNode::staticClass()); // centre (280, 445)
    // The top works out as 400 - 31 - 15 = 354, so the centre is (1015, 369). The line climbs 76
    // over 735 pixels and would meet the box's right side at about y 426. The rounded corner is
    // already curving inwards there, so the start lies left of 460.
    TGraphNode* far =
        node(1000, 400 - 180 * 1000 / 5671 - 15, 30, 30, TRectangularNode::staticClass());
    TGraphLink* s = d.AddLink(box, far);
    EXPECT_LT(s->StartPoint().x(), 460);
    EXPECT_GT(s->StartPoint().x(), 415);
}

TEST_F(DiagramModelTest, MultiLinkBendPoints)
{
    TGraphNode* a = node(100, 100, 40, 40, TRectangularNode::staticClass());
    TGraphNode* b = node(300, 300, 40, 40, TRectangularNode::staticClass());
    // The next AddLink uses these points up. The first and last are the node centres and stand for
    // the ends, so only (320, 120) is a real bend. The painted ends lie on the node borders
    // instead.
    d.PendingLinkPoints = {{120, 120}, {320, 120}, {320, 320}};
    auto* m = static_cast<TgraphMultiLink*>(d.AddLink(a, b, TgraphMultiLink::staticClass()));
    EXPECT_TRUE(d.PendingLinkPoints.isEmpty());
    ASSERT_EQ(m->Points.size(), 3);
    EXPECT_EQ(m->StartPoint(), QPoint(140, 120)); // towards bend 1
    EXPECT_EQ(m->EndPoint(), QPoint(320, 300));   // from the last bend
    EXPECT_DOUBLE_EQ(m->EndAngle(), geom::Pi / 2);
    // The point is 2 pixels from the bend, so a near miss counts. No bend in reach gives -1, as 0
    // would be a valid index.
    EXPECT_EQ(m->BendPointAt(322, 121), 1);
    EXPECT_EQ(m->BendPointAt(200, 200), -1);
    // The point lies between bend 1 at (320, 120) and the end, so it goes in as index 2 and the
    // end moves to 3.
    m->InsertBendPoint(320, 200); // on the last segment
    ASSERT_EQ(m->Points.size(), 4);
    EXPECT_EQ(m->Points[2], (tLinkpoint{320, 200}));
    m->Points[2] = {310, 200};
    // After the shift the last segment runs from (310, 200) to (320, 300), and (315, 250) is its
    // middle. Straightening moves the bend to x 320 and leaves the end in place, since that is
    // fixed by the node.
    m->StraightenAt(315, 250); // on the last segment: the last bend lines up with the end
    EXPECT_EQ(m->Points[2].X, 320);
    EXPECT_EQ(m->HitTest(230, 121), htLinkBody);
}
