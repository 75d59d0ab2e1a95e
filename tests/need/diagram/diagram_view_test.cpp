/*
 * Renders diagrams to images and checks single pixels, the sizes of exports and the text of a PDF.
 * The fixture adds boxes of one flat colour; render() shows what the window paints, and play()
 * draws an exported picture into an image, so both can be held against the same expected colours.
 * New nodes are selected and their markers would cover pixels, so several tests clear the
 * selection before they look. The PDF test needs the programs pdfinfo and pdftotext.
 */
#include "diagram_test_support.h"
#include "need/diagram/diagram.h"
#include "need/diagram/graph_links.h"
#include "need/diagram/graph_nodes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace diagram;

namespace
{

class DiagramViewTest : public test::PaintedDiagram
{
protected:
    TGraphNode* box(int l, int t, int w, int h, const QColor& fill,
                    const TGraphClass& cls = TRectangularNode::staticClass())
    {
        TGraphNode* n = d.AddNode(GraphRect::fromSize(l, t, w, h), cls);
        // With the gradient off the brush gives one exact colour, which the pixel checks rely on.
        n->DrawGragiant = false;
        n->SetBrush(QBrush(fill));
        return n;
    }

    static QImage play(const QPicture& pic)
    {
        const QRect r = pic.boundingRect();
        QImage img(r.size(), QImage::Format_RGB32);
        // Gray remains where the picture paints nothing, so a white pixel in a test shows that the
        // export laid its own background.
        img.fill(Qt::gray);
        QPainter p(&img);
        p.drawPicture(0, 0, pic);
        return img;
    }
    static QString run(const QString& program, const QStringList& args)
    {
        QProcess proc;
        proc.start(program, args);
        // If the program can't be started the output is empty, so the search for the expected text
        // fails instead of passing unnoticed.
        proc.waitForFinished(30000);
        return QString::fromUtf8(proc.readAllStandardOutput());
    }
};

} // namespace

// Every diagram pixel becomes zoom/100 window pixels, less the scroll position.
TEST_F(DiagramViewTest, ZoomTwoHundredCoversTwicePixels)
{
    box(100, 100, 50, 50, Qt::green);
    d.ClearSelection();
    // The box from 100 to 150 now covers window pixels 200 to 299, and its border of one pixel
    // becomes two wide: 200 and 201 are black, 202 to 297 green.
    d.SetZoom(200);
    QImage img = render();
    const QRgb black = qRgb(0, 0, 0), green = qRgb(0, 255, 0), white = qRgb(255, 255, 255);
    EXPECT_EQ(img.pixel(199, 250), white);
    EXPECT_EQ(img.pixel(200, 250), black);
    EXPECT_EQ(img.pixel(201, 250), black);
    EXPECT_EQ(img.pixel(202, 250), green);
    EXPECT_EQ(img.pixel(297, 250), green);
    EXPECT_EQ(img.pixel(299, 250), black);
    EXPECT_EQ(img.pixel(300, 250), white);
    // The scroll position counts window pixels, after the zoom: the top edge moves from 200 to 140
    // and the bottom from 300 to 240. It is read back first, as a shorter scroll range would clamp
    // it.
    d.VertScrollBar()->SetPosition(60);
    ASSERT_EQ(d.VertScrollBar()->Position(), 60);
    img = render();
    EXPECT_EQ(img.pixel(250, 139), white);
    EXPECT_EQ(img.pixel(250, 140), black);
    EXPECT_EQ(img.pixel(250, 190), green);
    EXPECT_EQ(img.pixel(250, 239), black);
    EXPECT_EQ(img.pixel(250, 240), white);
}

TEST_F(DiagramViewTest, EmptyExportIsFifteenHundredSquare)
{
    EXPECT_EQ(d.ExportMetafile({}, false).boundingRect(), QRect(0, 0, 1500, 1500));
    box(100, 100, 200, 60, Qt::red);
    box(700, 300, 100, 40, Qt::red);
    // Cropped to the content, the picture still starts at 0, 0 and ends at the farthest edges: 700
    // + 100 = 800 and 300 + 40 = 340.
    EXPECT_EQ(d.ExportMetafile({}, true).boundingRect(), QRect(0, 0, 800, 340));
    box(1700, 1800, 100, 40, Qt::red);
    // Without cropping 1500 is the least size, and a node further out pushes the edge to 100
    // beyond itself: 1700 + 100 + 100 = 1900 and 1800 + 40 + 100 = 1940.
    EXPECT_EQ(d.ExportMetafile({}, false).boundingRect(), QRect(0, 0, 1900, 1940));

    // The PDF page has the picture's size at the picture's resolution.
    QTemporaryDir dir;
    TDiagram empty;
    const QString file = dir.filePath(QStringLiteral("empty.pdf"));
    ASSERT_TRUE(empty.ExportPdf(file, QStringLiteral("نمودار پست‌ها 1403"), false));
    // A PDF point is 1/72 inch, so at 96 dots per inch 1500 pixels make 1125 points.
    const int points = qRound(1500 * 72.0 / QPicture().logicalDpiX());
    EXPECT_TRUE(
        run(QStringLiteral("pdfinfo"), {file}).contains(QStringLiteral("%1 x %1 pts").arg(points)));
    EXPECT_TRUE(run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")})
                    .contains(QStringLiteral("1403")));
}

TEST_F(DiagramViewTest, ExportDrawsEverythingWithoutMarkers)
{
    TGraphNode* a = box(50, 50, 100, 60, Qt::red);
    TGraphNode* far = box(1300, 1300, 100, 60, Qt::blue); // outside the window
    d.AddLink(a, far);
    a->SetSelected(true);
    const QImage img = play(d.ExportMetafile({}, true));
    ASSERT_EQ(img.size(), QSize(1400, 1360));
    EXPECT_EQ(img.pixel(1350, 1330), qRgb(0, 0, 255));
    EXPECT_EQ(img.pixel(100, 80), qRgb(255, 0, 0));
    // No marker at the top-left corner of the selected node.
    const GraphRect m = a->MarkerRect(5);
    EXPECT_EQ(img.pixel(m.Left, m.Top), qRgb(255, 255, 255));
}

TEST_F(DiagramViewTest, AGroupStaysUnderWhatLiesAboveIt)
{
    TGraphNode* inner = box(60, 60, 100, 60, Qt::red);
    box(20, 20, 300, 200, Qt::yellow, TGroupNode::staticClass()); // above in z-order
    TGraphNode* other = box(200, 150, 60, 40, Qt::green);
    d.ClearSelection();
    // The red box lies below the group in z-order, so it can only show if the group's painting
    // doesn't cover it. Of the points checked, (110, 90) is the middle of the red box and (40,
    // 180) lies in the group alone.
    ASSERT_EQ(inner->ZOrder(), 0);
    for (const QImage& img : {render(), play(d.ExportMetafile({}, true))}) {
        EXPECT_EQ(img.pixel(110, 90), qRgb(255, 0, 0));
        EXPECT_EQ(img.pixel(230, 170), qRgb(0, 255, 0));
        EXPECT_EQ(img.pixel(40, 180), qRgb(255, 255, 255)); // a group is never filled
    }
    Q_UNUSED(other);
}

TEST_F(DiagramViewTest, HiddenSelectionFollowsTheFocus)
{
    TGraphNode* a = box(100, 100, 100, 60, Qt::white);
    d.SetHideSelection(true);
    d.show();
    // Keyboard focus needs an active window, so the window is activated before the focus is set.
    QApplication::setActiveWindow(&d);
    d.setFocus();
    ASSERT_TRUE(d.hasFocus());
    const GraphRect m = a->MarkerRect(5);
    ASSERT_TRUE(a->Selected());
    EXPECT_EQ(render().pixel(m.Left + 1, m.Top + 1), qRgb(0, 0, 0));
    d.clearFocus();
    EXPECT_EQ(render().pixel(m.Left + 1, m.Top + 1), qRgb(255, 255, 255));
    d.setFocus();
    EXPECT_EQ(render().pixel(m.Left + 1, m.Top + 1), qRgb(0, 0, 0));
}

TEST_F(DiagramViewTest, BandsPaintTheirRowsAndTheHeaderLine)
{
    d.AddBand()->Caption = QStringLiteral("بخش اول");
    TGraphBand* second = d.AddBand();
    second->Color = QColor(200, 220, 255);
    second->Caption = QStringLiteral("بخش دوم");
    const QImage img = render();
    EXPECT_EQ(img.pixel(300, 150), qRgb(200, 220, 255)); // second band's row
    EXPECT_EQ(img.pixel(300, 50), qRgb(255, 255, 255));  // first band's row
    EXPECT_EQ(img.pixel(101, 300), qRgb(0, 0, 0));       // the header line
    EXPECT_EQ(img.pixel(300, 250), qRgb(255, 255, 255)); // below the bands
    // The shapes of letters depend on the font at hand, so dark pixels are counted over the header
    // strip rather than checked at fixed places.
    int dark = 0;
    for (int x = 10; x < 95; ++x)
        for (int y = 130; y < 170; ++y)
            if (qGray(img.pixel(x, y)) < 128) ++dark;
    EXPECT_GT(dark, 20); // the caption
}

// A picture of a chart on bands, for a look by eye: bands with captions, boxes, links, a
// selection with its markers, under zoom and in an export.
TEST_F(DiagramViewTest, PictureOfAChartOnBands)
{
    d.resize(900, 560);
    d.SetShowGrid(true);
    d.SetColor(QColor(0xD1, 0xDF, 0xEF));
    d.AddBand()->Caption = QStringLiteral("مدیریت");
    TGraphBand* staff = d.AddBand();
    staff->Caption = QStringLiteral("کادر آموزشی");
    staff->Color = QColor(0xF4, 0xF0, 0xE0);
    // The band above ends near 100, so this one reaches to about 260: t2 with its centre at 165
    // falls in band 1, and clerk at 325 in band 2.
    d.SetBandHeight(staff, 160);
    d.AddBand()->Caption = QStringLiteral("کادر اداری و خدماتی");
    auto chartBox = [&](int l, int t, const QString& text) {
        TGraphNode* n =
            d.AddNode(GraphRect::fromSize(l, t, 150, 50), TRoundRectangularNode::staticClass());
        n->SetText(text);
        n->SetHasShadow(true);
        return n;
    };
    TGraphNode* head = chartBox(420, 25, QStringLiteral("مدیر مدرسه"));
    TGraphNode* t1 = chartBox(160, 140, QStringLiteral("دبیر ریاضی\n۲۴ ساعت"));
    TGraphNode* t2 = chartBox(420, 140, QStringLiteral("دبیر ادبیات فارسی"));
    TGraphNode* t3 = chartBox(680, 140, QStringLiteral("دبیر علوم تجربی"));
    TGraphNode* clerk = chartBox(420, 300, QStringLiteral("معاون اجرایی"));
    for (TGraphNode* n : {t1, t2, t3, clerk})
        d.AddLink(head, n, TChartLink::staticClass());
    TGraphLink* angled = d.AddLink(t3, clerk, TgraphAngledLink::staticClass());
    angled->SetText(QStringLiteral("هماهنگی"));
    d.ClearSelection();
    t2->SetSelected(true);
    // Without the variable the pictures go to a temporary directory named after the process id, so
    // parallel runs don't overwrite each other's.
    const QString dir = qEnvironmentVariable(
        "REZ_SCREENSHOT_DIR",
        QDir::tempPath() + QStringLiteral("/rz-shots-%1").arg(QCoreApplication::applicationPid()));
    QDir().mkpath(dir);
    const QImage shot = render();
    EXPECT_TRUE(shot.save(dir + QStringLiteral("/diagram_bands.png")));
    d.SetZoom(150);
    d.VertScrollBar()->SetPosition(120);
    EXPECT_TRUE(render().save(dir + QStringLiteral("/diagram_bands_zoom150.png")));
    EXPECT_TRUE(
        play(d.ExportMetafile(QStringLiteral("نمودار پست‌های مدرسه"), true))
            .save(dir + QStringLiteral("/diagram_bands_export.png")));
    // The boxes sit in their bands and the links join them.
    EXPECT_EQ(d.FindBandAt(t2->Center().y()), 1);
    EXPECT_EQ(d.FindBandAt(clerk->Center().y()), 2);
}

TEST_F(DiagramViewTest, RubberShapesInvertWhatIsUnderThem)
{
    d.show();
    auto mouse = [&](QEvent::Type t, QPoint p) {
        // Follows Qt's rules for mouse events: a move names no button but lists the one held, and
        // a release no longer lists the button let go.
        test::sendMouse(d, t, p, t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                        t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton);
    };
    // Snapping could move the corners off the exact pixels checked below.
    d.SnapToGrid = false;
    d.SetCommandMode(gmInsertNode);
    mouse(QEvent::MouseButtonPress, {100, 100});
    mouse(QEvent::MouseMove, {250, 180});
    QImage img = render();
    EXPECT_EQ(img.pixel(100, 140), qRgb(0, 0, 0)); // the outline of the node to come
    EXPECT_EQ(img.pixel(175, 140), qRgb(255, 255, 255));
    mouse(QEvent::MouseButtonRelease, {250, 180});
    ASSERT_EQ(d.ObjectCount(), 1);
    d.ClearSelection();
    mouse(QEvent::MouseButtonPress, {300, 50});
    mouse(QEvent::MouseMove, {500, 300});
    img = render();
    // The top edge is 200 pixels long. A solid line would come near 200 dark pixels and a missing
    // one near 0, so the two bounds accept a dotted line without fixing its pattern.
    int dark = 0;
    for (int x = 300; x < 500; ++x)
        if (qGray(img.pixel(x, 50)) < 100) ++dark;
    EXPECT_GT(dark, 50); // a dotted line
    EXPECT_LT(dark, 190);
    mouse(QEvent::MouseButtonRelease, {500, 300});
    EXPECT_EQ(render().pixel(400, 50), qRgb(255, 255, 255));
}

TEST_F(DiagramViewTest, BandBulletsProgressAndBackground)
{
    QImage back(10, 10, QImage::Format_RGB32);
    back.fill(QColor(250, 240, 200));
    d.Background = back;
    TGraphBand* b = d.AddBand();
    b->Color = Qt::white;
    // The number after the colour is the bullet's upper limit: 45 is past 30 and within 60, so the
    // green one is chosen.
    b->Bullets = {{Qt::red, 30, 0}, {Qt::green, 60, 0}, {Qt::blue, 100, 0}};
    b->SetProgressPosition(45);
    b->ShowBullet = b->ShowProress = true;
    d.SetShowBullets(true);
    QImage img = render();
    EXPECT_EQ(img.pixel(300, 250), qRgb(250, 240, 200)); // the background picture
    // Bullets 16 pixels wide at 25, 50 and 75, from 18 to 2 pixels above the band's bottom
    // (101); the second holds 45.
    EXPECT_EQ(img.pixel(50, 91), qRgb(0, 255, 0));
    // The strip runs from 83 to 99, so 91 is its middle; the two bullets not chosen stay white
    // there.
    EXPECT_EQ(img.pixel(25, 91), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(75, 91), qRgb(255, 255, 255));
    d.SetShowBullets(false);
    d.SetShowProgress(true);
    img = render();
    // The progress bar in the same strip, against 60 x 4/3 = 80: 45 fills 51 of 90 pixels.
    EXPECT_EQ(img.pixel(10, 86), qRgb(0, 255, 0));
    // 45/80 of 90 is 50.6, hence 51. Pixel 53 tells the scales apart: against 100 the fill would
    // be about 41 pixels and, starting no later than 10, would end before it.
    EXPECT_EQ(img.pixel(53, 86), qRgb(0, 255, 0));
    EXPECT_EQ(img.pixel(60, 86), qRgb(255, 255, 255));
}
