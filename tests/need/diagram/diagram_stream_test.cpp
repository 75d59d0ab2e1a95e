/*
 * Checks the binary form in which a diagram saves its nodes, links, bands and settings, first
 * value by value and then as whole streams. Tests build objects in d, write them with
 * WriteObjects, read the bytes into e and compare what arrives. In the calls here the first
 * argument of WriteObjects limits the output to the selection, so tests that pass true settle the
 * selection first. Later tests cut, patch and flip the bytes, and a refused read has to leave
 * nothing behind.
 */
#include "need/diagram/diagram.h"
#include "need/diagram/graph_links.h"
#include "need/diagram/graph_nodes.h"
#include "need/diagram/graph_stream.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace diagram;

namespace
{

QByteArray hex(const char* h)
{
    return QByteArray::fromHex(h);
}

// Pieces of a component stream: a short string, an integer of one byte.
QByteArray ss(const QByteArray& s)
{
    return char(s.size()) + s;
}
QByteArray i8(const QByteArray& path, int v)
{
    return ss(path) + '\x02' + char(v);
}
QByteArray le32(qint32 v)
{
    QByteArray b(4, 0);
    // The lowest byte goes first. Shifting the unsigned value suits negative numbers too: 17 gives
    // 11 00 00 00 and -1 gives ff ff ff ff.
    for (int i = 0; i < 4; ++i)
        b[i] = char(quint32(v) >> (8 * i));
    return b;
}

// Objects found in e came through the bytes or were put there by the test itself. The insert
// counter is shared by d and e, so it must be reset between building in one and reading into the
// other.
class DiagramStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (TDiagram* x : {&d, &e}) {
            x->resize(600, 400);
            x->OnObjectInsert = [this](TDiagram*, TGraphObject*) { ++inserts; };
        }
    }

    TGraphNode* node(TDiagram& x, int l, int t,
                     const TGraphClass& cls = TRectangularNode::staticClass())
    {
        return x.AddNode(GraphRect::fromSize(l, t, 100, 50), cls);
    }

    TDiagram d, e;
    int inserts = 0;
};

} // namespace

TEST(DiagramExtendedFloat, EncodesByHand)
{
    // Ten bytes, lowest first: eight of mantissa with its leading 1 written out, then exponent and
    // sign, with a bias of 16383. For 100 = 1.5625 x 2^6 the mantissa starts with c8 and the
    // exponent is 16389 = 4005 hex, stored as 05 40. For -2.5 the sign bit turns 4000 into c000.
    struct Case {
        double value;
        const char* bytes;
    } cases[] = {
        {0.0, "00000000000000000000"},
        {1.0, "0000000000000080ff3f"},
        {100.0, "00000000000000c80540"},
        {-2.5, "00000000000000a000c0"},
        {0.1, "00d0cccccccccccc fb3f"},
        {std::numeric_limits<double>::infinity(), "0000000000000080ff7f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const auto b = stream::encodeExtended(c.value);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(b.data()), 10),
                  hex(QByteArray(c.bytes).replace(' ', "")));
        EXPECT_EQ(stream::decodeExtended(b.data()), c.value);
    }
    // Every double survives the trip, subnormal ones and the extremes included.
    for (double v : {3.141592653589793, -1e308, 1e-310, 4.9406564584124654e-324,
                     std::numeric_limits<double>::max(), 123456.789}) {
        const auto b = stream::encodeExtended(v);
        EXPECT_EQ(stream::decodeExtended(b.data()), v) << v;
    }
    // Extended values beyond a double's range become infinity or zero.
    EXPECT_TRUE(std::isinf(stream::decodeExtended(
        reinterpret_cast<const quint8*>(hex("0000000000000080fe7f").constData()))));
    EXPECT_EQ(stream::decodeExtended(
                  reinterpret_cast<const quint8*>(hex("01000000000000000000").constData())),
              0.0);
}

TEST_F(DiagramStreamTest, MinimalNodeByteForByte)
{
    node(d, 16, 24);
    // A holder opens with the signature TPF0, its class name and a second short string, empty
    // here. Each property after that is its path, a tag byte for the kind of value, and the value.
    QByteArray holder = "TPF0" + ss("TGraphStreamableObject") + ss("") + i8("ID", 1);
    // Tags 09 and 08 are true and false and have no bytes after them; 07 is followed by an
    // identifier as text, and 05 by a ten-byte float, here 100.
    holder += ss("G.ShowBulletAndProgress") + '\x09' + i8("G.HOwner", 0) + ss("G.HasShadow") +
              '\x08' + ss("G.LinkType") + '\x07' + ss("ltNone") + i8("G.Tag2", 0) +
              ss("G.IsSubOrgs") + '\x08' + ss("G.OriginalColor") + '\x08' + ss("G.ProgressMax") +
              '\x05' + hex("00000000000000c80540");
    for (const char* p : {"G.OrgID", "G.GroupID", "G.PostID", "G.PersonnelID", "G.ParentID",
                          "G.Col", "G.Row", "G.ColMax", "G.BulletValue"})
        holder += i8(p, 0);
    holder += ss("G.DrawGragiant") + '\x09' + ss("G.Color1") + '\x07' + ss("clWhite") +
              ss("G.Color2") + '\x07' + ss("clSkyBlue");
    for (const char* p : {"G.dmu_id", "G.Calculate", "G.period_level", "G.periodicfunc",
                          "G.bullet_id", "G.unit_id", "G.element_type_id"})
        holder += i8(p, 0);
    // The margin is written because 2 isn't the stream's default of 8. The two closing zero bytes
    // end the property list and the empty list of child components.
    holder += i8("G.Left", 16) + i8("G.Top", 24) + i8("G.Width", 100) + i8("G.Height", 50) +
              i8("G.Margin", 2) + QByteArray(2, '\0');
    // Before the holder come the object count and the class name with its length, 17 being 16
    // letters and the terminating zero. The 16 bytes after it are there even without bands: the
    // band count comes first, and the colour, here white, starts eight bytes from the end.
    const QByteArray expected = le32(1) + le32(17) + QByteArray("TRectangularNode", 17) + holder +
                                le32(0) + le32(0) + hex("ffffff00") + hex("00000000");
    EXPECT_EQ(d.WriteObjects(false, true).toHex(), expected.toHex());
}

TEST_F(DiagramStreamTest, ValueEncodings)
{
    // The values sit at the edges between widths, since the writer takes the narrowest that fits:
    // 127 needs one byte after tag 02, 128 two after tag 03, 32768 four after tag 04, and 2^32
    // eight after tag 13.
    struct Case {
        qint64 value;
        const char* bytes;
    } ints[] = {{0, "0200"},
                {-128, "0280"},
                {127, "027f"},
                {128, "038000"},
                {-32768, "030080"},
                {32768, "0400800000"},
                {-2147483648LL, "0400000080"},
                {4294967296LL, "130000000001000000"}};
    for (const Case& c : ints) {
        QByteArray out;
        stream::Writer(out).intValue(c.value);
        EXPECT_EQ(out.toHex(), QByteArray(c.bytes)) << c.value;
        QByteArray copy = out;
        EXPECT_EQ(stream::Reader(copy).value().integer, c.value);
    }
    // The length after tag 12 counts UTF-16 units, the one after tag 14 UTF-8 bytes. Two Arabic
    // letters take four bytes either way and keep UTF-16 with a length of 2; two accented letters
    // and an a take 5 bytes against 6, so UTF-8 wins.
    struct Text {
        QString text;
        const char* bytes;
    } texts[] = {
        {QStringLiteral("ab"), "06026162"},
        {QStringLiteral("\u0627\u0628"), "1202000000270628 06"},   // UTF-8 not shorter than twice
        {QStringLiteral("\u00e9\u00e9a"), "1405000000c3a9c3a961"}, // shorter: UTF-8
    };
    for (const Text& t : texts) {
        QByteArray out;
        stream::Writer(out).wideStringValue(t.text);
        EXPECT_EQ(out.toHex(), QByteArray(t.bytes).replace(' ', "")) << qPrintable(t.text);
        QByteArray copy = out;
        EXPECT_EQ(stream::Reader(copy).value().text, t.text);
    }
    QByteArray longString;
    stream::Writer(longString).stringValue(QByteArray(300, 'x'));
    // 300 is too long for the single length byte of tag 06, so tag 0c brings four: 300 = 012c hex,
    // stored as 2c 01 00 00.
    EXPECT_EQ(longString.left(5).toHex(), QByteArray("0c2c010000"));
}

// A new node has a margin of 2, yet 8 is the value the stream leaves out. If the writer dropped 2
// as well, nothing in the bytes would tell the two apart.
TEST_F(DiagramStreamTest, MarginEightIsTheStreamDefault)
{
    TGraphNode* a = node(d, 10, 10);
    TGraphNode* b = node(d, 10, 100);
    b->SetMargin(8);
    d.ClearSelection();
    a->SetSelected(true);
    EXPECT_TRUE(d.WriteObjects(true, false).contains(ss("G.Margin")));
    d.ClearSelection();
    b->SetSelected(true);
    EXPECT_FALSE(d.WriteObjects(true, false).contains(ss("G.Margin")));
}

TEST_F(DiagramStreamTest, RoundTripOfTwoNodesAndTheirLink)
{
    TGraphNode* a = node(d, 20, 20);
    TGraphNode* b = node(d, 300, 200);
    TGraphLink* l = d.AddLink(a, b, TChartLink::staticClass());
    ASSERT_EQ(a->ID, 1);
    ASSERT_EQ(b->ID, 2);
    ASSERT_EQ(l->ID, 3);
    a->SetText(QStringLiteral("مدرسه شهید بهشتی"));
    a->SetBrush(QBrush(QColor(10, 20, 30), Qt::BDiagPattern));
    a->SetPen(QPen(QColor(200, 0, 0), 3, Qt::DashLine));
    QFont f(QStringLiteral("Noto Sans Arabic"));
    f.setPixelSize(17);
    f.setBold(true);
    a->SetFont(f);
    a->SetFontColor(Qt::blue);
    // Integers of several widths travel here: -3 fits one byte, 4001 needs two, 70000 four and
    // 9876543210123 eight. 37.25 is exact in binary, so it can be compared without a tolerance.
    a->B_OrgsId = 9876543210123LL;
    a->SetProgressPosition(37.25);
    a->OrgID = 4001;
    a->Col = -3;
    b->Description = QStringLiteral("شرح");
    b->Objective = QStringLiteral("goal");
    b->SetAlignment(taRightJustify);
    b->SetVisible(false);
    b->Tag = 70000;
    l->SetText(QStringLiteral("پیوند"));
    l->SetKind(lkBidirected);
    l->GroupID = 7;
    d.ClearSelection();
    for (TGraphObject* o : {static_cast<TGraphObject*>(a), static_cast<TGraphObject*>(b),
                            static_cast<TGraphObject*>(l)})
        o->SetSelected(true);

    const QByteArray bytes = d.WriteObjects(true, false);
    inserts = 0;
    ASSERT_TRUE(e.ReadObjects(bytes));
    EXPECT_EQ(inserts, 0); // reading announces nothing
    ASSERT_EQ(e.ObjectCount(), 3);
    auto* ra = dynamic_cast<TRectangularNode*>(e.ObjectList.at(0));
    auto* rb = dynamic_cast<TRectangularNode*>(e.ObjectList.at(1));
    auto* rl = dynamic_cast<TChartLink*>(e.ObjectList.at(2));
    ASSERT_TRUE(ra && rb && rl);
    // Reading hands out new ids, 2, 3 and 4 for the stream's 1, 2 and 3. The ranges overlap: b was
    // 2, and now a's copy is. A link that looked for its stored ids among the new ones would end
    // at the wrong node, which the checks of its ends would show.
    EXPECT_EQ(ra->ID, 2);
    EXPECT_EQ(rb->ID, 3);
    EXPECT_EQ(rl->ID, 4);
    EXPECT_EQ(rl->FromNode(), ra);
    EXPECT_EQ(rl->ToNode(), rb);
    EXPECT_EQ(rl->OldID, 0);
    EXPECT_EQ(rl->EndPoint(), l->EndPoint());

    EXPECT_EQ(ra->Text(), a->Text());
    EXPECT_EQ(ra->Brush(), a->Brush());
    EXPECT_EQ(ra->Pen().color(), a->Pen().color());
    EXPECT_EQ(ra->Pen().width(), 3);
    EXPECT_EQ(ra->Pen().style(), Qt::DashLine);
    EXPECT_FALSE(ra->ParentFont());
    EXPECT_EQ(ra->Font().family(), f.family());
    EXPECT_EQ(ra->Font().pixelSize(), 17);
    EXPECT_TRUE(ra->Font().bold());
    EXPECT_EQ(ra->FontColor(), QColor(Qt::blue));
    EXPECT_EQ(ra->B_OrgsId, 9876543210123LL);
    EXPECT_EQ(ra->ProgressPosition(), 37.25);
    EXPECT_EQ(ra->OrgID, 4001);
    EXPECT_EQ(ra->Col, -3);
    EXPECT_EQ(ra->BoundsRect(), a->BoundsRect());
    EXPECT_EQ(rb->Description, b->Description);
    EXPECT_EQ(rb->Objective, QStringLiteral("goal"));
    EXPECT_EQ(rb->Alignment(), taRightJustify);
    EXPECT_FALSE(rb->Visible());
    EXPECT_EQ(rb->Tag, 70000);
    EXPECT_EQ(rl->Text(), l->Text());
    EXPECT_EQ(rl->Kind(), lkBidirected);
    EXPECT_EQ(rl->GroupID, 7);
    // Written again, the copy gives the same bytes but for the ids.
    e.ClearSelection();
    for (TGraphObject* o : e.ObjectList.items())
        o->SetSelected(true);
    // Sizes can be compared although the ids differ, because 1 to 3 and 2 to 4 take one byte each.
    const QByteArray again = e.WriteObjects(true, false);
    EXPECT_EQ(again.size(), bytes.size());
}

TEST_F(DiagramStreamTest, ReadingTwiceGivesFreshIdsAndSeparateLinks)
{
    TGraphNode* a = node(d, 20, 20);
    TGraphNode* b = node(d, 300, 20);
    d.AddLink(a, b);
    const QByteArray bytes = d.WriteObjects(false, false);
    ASSERT_TRUE(e.ReadObjects(bytes));
    // The second read meets the same stored ids and must join its link to the nodes it has just
    // made, not to those of the first read.
    ASSERT_TRUE(e.ReadObjects(bytes));
    ASSERT_EQ(e.ObjectCount(), 6);
    QList<int> ids;
    for (TGraphObject* o : e.ObjectList.items())
        ids << o->ID;
    EXPECT_EQ(ids, QList<int>({2, 3, 4, 5, 6, 7}));
    auto* first = static_cast<TGraphLink*>(e.ObjectList.at(2));
    auto* second = static_cast<TGraphLink*>(e.ObjectList.at(5));
    EXPECT_EQ(first->FromNode(), e.ObjectList.at(0));
    EXPECT_EQ(first->ToNode(), e.ObjectList.at(1));
    EXPECT_EQ(second->FromNode(), e.ObjectList.at(3));
    EXPECT_EQ(second->ToNode(), e.ObjectList.at(4));
}

TEST_F(DiagramStreamTest, ALinkWithoutItsNodesIsDropped)
{
    TGraphNode* a = node(d, 20, 20);
    TGraphNode* b = node(d, 300, 20);
    TGraphLink* l = d.AddLink(a, b);
    l->SetSelected(true);
    ASSERT_EQ(d.SelectedObjects.Count(), 1);
    const QByteArray bytes = d.WriteObjects(true, false);
    // A link whose ends can't be found doesn't make the stream malformed: the read succeeds and
    // adds nothing.
    EXPECT_TRUE(e.ReadObjects(bytes));
    EXPECT_EQ(e.ObjectCount(), 0);
    // Into a diagram that has nodes of those ids, the link joins them.
    TGraphNode* x = node(e, 10, 10);
    TGraphNode* y = node(e, 10, 200);
    // The stream holds no nodes, so the stored end ids are matched against the diagram's own,
    // which x and y carry.
    EXPECT_TRUE(e.ReadObjects(bytes));
    ASSERT_EQ(e.ObjectCount(), 3);
    auto* rl = static_cast<TGraphLink*>(e.ObjectList.at(2));
    EXPECT_EQ(rl->FromNode(), x);
    EXPECT_EQ(rl->ToNode(), y);
}

TEST_F(DiagramStreamTest, ClassPartsAndRoutesTravel)
{
    auto* c = static_cast<TClassNode*>(node(d, 20, 20, TClassNode::staticClass()));
    c->FirstText = QStringLiteral("اول");
    c->Title = QString(300, QChar(0x0628)); // 600 bytes: cut to the 256-byte field
    TGraphNode* p = node(d, 300, 20, TProcessNode::staticClass());
    TGraphNode* q = node(d, 300, 300, TEllipticNode::staticClass());
    auto* m = static_cast<TgraphMultiLink*>(d.AddLink(c, p, TgraphMultiLink::staticClass()));
    m->Points = {{0, 0}, {200, 100}, {250, 150}, {0, 0}};
    m->Reroute();
    auto* cl = static_cast<TGraphClassLink*>(d.AddLink(p, q, TGraphClassLink::staticClass()));
    cl->Text1 = QStringLiteral("a");
    cl->Text2 = QStringLiteral("b");
    auto* n = static_cast<TgraphNewLink*>(d.AddLink(q, c, true, &TgraphNewLink::staticClass()));
    n->IsTunnel = false;
    n->SetText(QStringLiteral("مسیر"));
    const QByteArray bytes = d.WriteObjects(false, false);
    ASSERT_TRUE(e.ReadObjects(bytes));
    ASSERT_EQ(e.ObjectCount(), 6);
    auto* rc = dynamic_cast<TClassNode*>(e.ObjectList.at(0));
    auto* rm = dynamic_cast<TgraphMultiLink*>(e.ObjectList.at(3));
    auto* rcl = dynamic_cast<TGraphClassLink*>(e.ObjectList.at(4));
    auto* rn = dynamic_cast<TgraphNewLink*>(e.ObjectList.at(5));
    ASSERT_TRUE(rc && rm && rcl && rn);
    EXPECT_EQ(rc->FirstText, c->FirstText);
    // Each letter takes two bytes in UTF-8, so the 127 that come back are 254 bytes. The cut falls
    // between two letters; inside one it would leave a broken character at the end.
    EXPECT_EQ(rc->Title, QString(127, QChar(0x0628)));
    EXPECT_EQ(rm->Points.size(), 4);
    EXPECT_EQ(rm->Points[1], (tLinkpoint{200, 100}));
    EXPECT_EQ(rm->Points[2], (tLinkpoint{250, 150}));
    EXPECT_EQ(rcl->Text1, QStringLiteral("a"));
    EXPECT_EQ(rcl->Text2, QStringLiteral("b"));
    EXPECT_FALSE(rn->IsTunnel);
    EXPECT_EQ(rn->Text(), n->Text());
    EXPECT_EQ(rn->SourceAttach, n->SourceAttach);
    EXPECT_EQ(rn->TargetAttach, n->TargetAttach);
    EXPECT_EQ(rn->Route, n->Route);
}

TEST_F(DiagramStreamTest, BandsAndSettingsAreAddedAfterWhatIsThere)
{
    d.AddBand()->Caption = QStringLiteral("نوار یک");
    TGraphBand* second = d.AddBand();
    second->Height = 140;
    second->Value = 5;
    second->Color = QColor(1, 2, 3);
    d.SetBandOffset(12);
    d.SetColor(QColor(15720401 & 0xFF, (15720401 >> 8) & 0xFF, 15720401 >> 16));
    d.SetShowBullets(true);
    const QByteArray bytes = d.WriteObjects(false, true);

    e.AddBand()->Caption = QStringLiteral("old");
    ASSERT_TRUE(e.ReadObjects(bytes));
    // Bands add up while settings are replaced: the band already in e keeps index 0 and the two
    // from the stream follow, but offset, colour and the show flags take the stream's values.
    ASSERT_EQ(e.BandCount(), 3);
    EXPECT_EQ(e.Band(0)->Caption, QStringLiteral("old"));
    EXPECT_EQ(e.Band(1)->Caption, QStringLiteral("نوار یک"));
    EXPECT_EQ(e.Band(2)->Height, 140);
    EXPECT_EQ(e.Band(2)->Value, 5);
    EXPECT_EQ(e.Band(2)->Color, QColor(1, 2, 3));
    EXPECT_EQ(e.BandOffset(), 12);
    EXPECT_EQ(e.Color(), d.Color());
    EXPECT_TRUE(e.ShowBullets());
    EXPECT_FALSE(e.ShowProgress());

    // A colour of 0 or a system colour leaves the diagram's colour alone.
    for (qint32 c : {0, qint32(0x8000000F)}) {
        QByteArray changed = bytes;
        // The colour is four bytes long and starts eight from the end, so it can be overwritten in
        // place without shifting what the reader parses around it.
        changed.replace(changed.size() - 8, 4, le32(c));
        TDiagram f;
        f.SetColor(Qt::yellow);
        ASSERT_TRUE(f.ReadObjects(changed));
        EXPECT_EQ(f.Color(), QColor(Qt::yellow)) << c;
    }
}

// A failed read leaves the diagram as it was: no object, band or setting of the stream stays.
TEST_F(DiagramStreamTest, EveryCutOfAStreamIsRefusedAndRolledBack)
{
    TGraphNode* a = node(d, 20, 20, TClassNode::staticClass());
    TGraphNode* b = node(d, 300, 20);
    a->SetText(QStringLiteral("متن"));
    d.AddLink(a, b, TgraphMultiLink::staticClass());
    d.AddLink(b, a, true, &TgraphNewLink::staticClass());
    d.AddBand();
    d.SetBandOffset(30);
    d.SetShowProgress(true);
    const QByteArray bytes = d.WriteObjects(false, true);

    node(e, 500, 500);
    e.Modified = false;
    int changes = 0;
    e.OnGraphChange = [&](TDiagram*) { ++changes; };
    // Runs from the empty stream to one byte short of the whole, which must succeed further down.
    // The checks are fatal, since one accepted cut would spoil the counts for all later ones.
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        ASSERT_FALSE(e.ReadObjects(bytes.left(n))) << n;
        ASSERT_EQ(e.ObjectCount(), 1) << n;
        ASSERT_EQ(e.BandCount(), 0) << n;
    }
    EXPECT_EQ(e.BandOffset(), 0);
    EXPECT_FALSE(e.ShowProgress());
    EXPECT_FALSE(e.Modified);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(e.ReadObjects(bytes));
    EXPECT_EQ(e.ObjectCount(), 5);
    EXPECT_TRUE(e.Modified);
}

TEST_F(DiagramStreamTest, MalformedStreamsAreRefused)
{
    node(d, 20, 20);
    const QByteArray good = d.WriteObjects(false, false);
    auto patched = [&](const QByteArray& from, const QByteArray& to) {
        QByteArray b = good;
        const qsizetype at = b.indexOf(from);
        EXPECT_GE(at, 0) << from.constData();
        return b.replace(at, from.size(), to);
    };
    // Each case spoils one thing and leaves the rest in place: the object count stands at byte 0,
    // the class name's length at 4 and the band count 16 bytes from the end. Changed names keep
    // their length, so the name itself is refused and not a shifted read. The coordinate is a
    // well-formed four-byte integer, wrong only in its size.
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"object count beyond the stream", le32(0x7FFFFFFF) + good.mid(4)},
        {"negative object count", le32(-1) + good.mid(4)},
        {"class name longer than the stream", good.left(4) + le32(0x7FFFFFF0) + good.mid(8)},
        {"unknown class", patched("TRectangularNode", "TRectangularNodX")},
        {"unknown property", patched(ss("G.Tag2"), ss("G.Tag9"))},
        {"wrong value kind", patched(ss("G.Tag2") + '\x02', ss("G.Tag2") + '\x08')},
        {"unknown value tag", patched(ss("G.Tag2") + '\x02', ss("G.Tag2") + '\x63')},
        {"unknown identifier", patched(ss("ltNone"), ss("ltNope"))},
        {"coordinate out of range",
         patched(i8("G.Left", 20), ss("G.Left") + '\x04' + le32(2000000000))},
        {"not a holder", patched("TPF0", "TPF1")},
        {"band count beyond the stream",
         good.left(good.size() - 16) + le32(1000000) + good.right(12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(e.ReadObjects(c.bytes));
        EXPECT_EQ(e.ObjectCount(), 0);
    }
    EXPECT_TRUE(e.ReadObjects(good));
}

TEST_F(DiagramStreamTest, ASeekableStreamIsLeftAfterTheDiagram)
{
    node(d, 20, 20);
    QByteArray data = "head" + d.WriteObjects(false, false) + "tail";
    QBuffer buf(&data);
    buf.open(QIODevice::ReadOnly);
    // Reading starts at the device's current position, here past the four bytes of "head". It has
    // to leave the device exactly behind the diagram, or the tail would not be next.
    buf.seek(4);
    ASSERT_TRUE(e.ReadObjects(buf));
    EXPECT_EQ(buf.read(4), QByteArray("tail"));
}

TEST_F(DiagramStreamTest, CtrlCAndCtrlXPutTheSelectionOnTheClipboard)
{
    TGraphNode* a = node(d, 20, 20);
    node(d, 300, 20);
    a->SetSelected(true);
    // Nothing here selects the second node: adding it did, and selecting a keeps it selected.
    ASSERT_EQ(d.SelectedObjects.Count(), 2);
    const QByteArray expected = d.WriteObjects(true, false);
    d.show();
    d.setFocus();
    QTest::keyClick(&d, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime);
    EXPECT_EQ(mime->data(TDiagram::ClipboardMimeType()), expected);
    EXPECT_EQ(d.ObjectCount(), 2);
    QTest::keyClick(&d, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(d.ObjectCount(), 0);
    // Ctrl+X has replaced the clipboard's contents, after which the earlier mime pointer may no
    // longer be valid, so the data is fetched anew.
    ASSERT_TRUE(
        e.ReadObjects(QApplication::clipboard()->mimeData()->data(TDiagram::ClipboardMimeType())));
    EXPECT_EQ(e.ObjectCount(), 2);
}

TEST_F(DiagramStreamTest, SaveAsTextWritesTheTextualForm)
{
    TGraphNode* a = node(d, 16, 24);
    a->SetText(QStringLiteral("It's ب"));
    a->SetProgressMax(12.5);
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    a->SaveAsText(buf);
    // Latin-1 is enough because the letter outside ASCII is written as a number: U+0628 becomes
    // #1576 outside the quotes, while the apostrophe is doubled inside them.
    const QString text = QString::fromLatin1(buf.data());
    EXPECT_TRUE(text.startsWith(QStringLiteral("object TGraphStreamableObject\n  ID = 1\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n  G.Text = 'It''s '#1576\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n  G.ProgressMax = 12.5\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n  G.LinkType = ltNone\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n  G.Left = 16\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n  classType = 'TRectangularNode'\nend\n")));
}

// The fuzz target's seeds, with flipped bytes, read without harm here too.
TEST_F(DiagramStreamTest, FuzzSeedsAndTheirMutationsReadSafely)
{
    const QDir dir(QStringLiteral(DIAGRAM_FUZZ_SEEDS));
    const QStringList seeds = dir.entryList(QDir::Files);
    // An empty or missing directory would let the loop pass without reading a single seed.
    ASSERT_FALSE(seeds.isEmpty());
    for (const QString& name : seeds) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray seed = f.readAll();
        TDiagram first;
        ASSERT_TRUE(first.ReadObjects(seed)) << qPrintable(name);
        // Steps of 7 shift against four-byte groups: offsets 0, 7, 14 and 21 hit their bytes 0, 3,
        // 2 and 1. XOR with a5 flips four bits, so the byte is certain to change.
        for (qsizetype i = 0; i < seed.size(); i += 7) {
            QByteArray flipped = seed;
            flipped[i] = char(flipped[i] ^ 0xA5);
            TDiagram x;
            // A flipped byte may still give a valid diagram, so both outcomes are allowed: a
            // refusal must leave x empty, and an accepted diagram must go through writing, reading
            // again and painting.
            if (!x.ReadObjects(flipped)) {
                EXPECT_EQ(x.ObjectCount(), 0) << qPrintable(name) << " " << i;
                continue;
            }
            TDiagram y;
            EXPECT_TRUE(y.ReadObjects(x.WriteObjects(false, true))) << qPrintable(name) << " " << i;
            EXPECT_EQ(y.ObjectCount(), x.ObjectCount());
            x.resize(300, 200);
            x.grab();
        }
    }
}

TEST_F(DiagramStreamTest, AnOrthogonalRouteIsReadAsItWasDrawn)
{
    TGraphNode* a = node(d, 100, 100);
    TGraphNode* b = node(d, 400, 300);
    auto* l = static_cast<TgraphNewLink*>(d.AddLink(a, b, true, &TgraphNewLink::staticClass()));
    QVector<tLinkpoint> route = l->Route;
    // Two points are inserted behind the first, which moves the old second point to index 3. With
    // at least three points it isn't the end of the route, so changing its Y leaves the end where
    // it was.
    ASSERT_GE(route.size(), 3);
    route.insert(1, {route[0].X + 15, route[0].Y});
    route.insert(2, {route[0].X + 15, route[0].Y + 60});
    // Completes the detour: from the start 15 to the right, 60 down, then on to this point at the
    // same height, so the run between indices 2 and 3 is horizontal.
    route[3].Y = route[0].Y + 60;
    l->SetRoute(route);
    ASSERT_TRUE(e.ReadObjects(d.WriteObjects(false, false)));
    auto* rl = dynamic_cast<TgraphNewLink*>(e.ObjectList.at(2));
    ASSERT_TRUE(rl);
    EXPECT_EQ(rl->Route, route);
    EXPECT_EQ(rl->StartPoint(), l->StartPoint());
    EXPECT_EQ(rl->EndPoint(), l->EndPoint());
}
