/*
 * Handles what the user sees of a diagram: scrolling, zooming, painting and export. Graph
 * coordinates are unzoomed, while scroll ranges and positions are in zoomed pixels, and
 * ClientToGraph and GraphToClient convert between the two. A change in the content's extent goes
 * through CalcScrollRange to UpdateScrollBars, which decides which bars show and so how large the
 * client area is. Screen painting goes through an off-screen buffer, whereas export records the
 * same drawing calls in a picture that can then be played into a PDF.
 */
#include "need/diagram/diagram.h"
#include "need/diagram/diagram_fonts.h"
#include "need/diagram/diagram_geometry.h"
#include "need/diagram/graph_links.h"
#include "need/diagram/graph_nodes.h"

#include <QElapsedTimer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollBar>
#include <QStyle>
#include <QTextOption>

namespace diagram
{

namespace
{

// a * b / c rounded half away from zero, without overflow.
int mulDiv(qint64 a, qint64 b, qint64 c)
{
    const qint64 n = a * b;
    const qint64 q = (std::abs(n) * 2 + std::abs(c)) / (2 * std::abs(c));
    return int((n < 0) != (c < 0) ? -q : q);
}

} // namespace

// Scroll bars.

TGraphScrollBar::TGraphScrollBar(TDiagram* owner, Qt::Orientation orientation)
    : fOwner(owner), fBar(new QScrollBar(orientation, owner))
{
    fBar->hide();
    fColor = owner->palette().color(QPalette::Light);
    // The owner is the context of both connections while the lambdas capture this object, which is
    // why the destructor has to cut them. fUpdating filters out changes made by this class itself.
    QObject::connect(fBar, &QScrollBar::valueChanged, owner, [this](int v) {
        if (!fUpdating) SetPosition(v);
    });
    QObject::connect(fBar, &QScrollBar::actionTriggered, owner, [this](int action) {
        if (!Smooth || fUpdating) return;
        const bool line = action == QAbstractSlider::SliderSingleStepAdd ||
                          action == QAbstractSlider::SliderSingleStepSub;
        const bool page = action == QAbstractSlider::SliderPageStepAdd ||
                          action == QAbstractSlider::SliderPageStepSub;
        // The bar's slider position is already the target at this point, though its value has not
        // followed yet. It is passed by value because the steps move the slider.
        if (line || page) SmoothScroll(fBar->sliderPosition(), line ? 4 : 12);
    });
}

// Moves to the target in steps, each a millisecond after the one before and painted at once.
void TGraphScrollBar::SmoothScroll(int target, int steps)
{
    const int from = fPosition;
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i < steps; ++i) {
        while (clock.nsecsElapsed() < 1000000) {
        }
        clock.restart();
        SetPosition(from + (target - from) * i / steps);
        fOwner->repaint();
    }
    SetPosition(target); // what the steps left over
}

// The widget is a child of the diagram and is not deleted here. Only its connections go, so that a
// later signal cannot reach this object.
TGraphScrollBar::~TGraphScrollBar()
{
    QObject::disconnect(fBar, nullptr, fOwner, nullptr);
}

// Choosing a colour ends the use of the parent's colour. SetParentColor(true) brings that back and
// clears the bar's own palette.
void TGraphScrollBar::SetColor(const QColor& c)
{
    fColor = c;
    fParentColor = false;
    QPalette pal = fBar->palette();
    pal.setColor(QPalette::Button, c);
    fBar->setPalette(pal);
}

void TGraphScrollBar::SetParentColor(bool v)
{
    fParentColor = v;
    if (v) {
        fColor = fOwner->palette().color(QPalette::Light);
        fBar->setPalette(QPalette());
    }
}

// Sets whether the bar may appear at all. Whether it does is decided in UpdateScrollBars from the
// range and the room, and Showing() tells the outcome.
void TGraphScrollBar::SetVisible(bool v)
{
    if (v == fVisible) return;
    fVisible = v;
    fOwner->UpdateScrollBars();
}

// All moves, by user or program, come through here. The value is clamped first, so a call that
// changes nothing causes no repaint and no notification.
void TGraphScrollBar::SetPosition(int v)
{
    v = std::clamp(v, 0, fMaxPosition);
    if (v == fPosition) return;
    fPosition = v;
    // Setting the widget's value emits valueChanged, which would call back into this method
    // without the flag.
    fUpdating = true;
    fBar->setValue(v);
    fUpdating = false;
    fOwner->ScrollPositionChanged();
}

bool TGraphScrollBar::Showing() const
{
    return fShown;
}

int TGraphScrollBar::Thickness() const
{
    return Size > 0 ? Size : fOwner->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

// Takes the new view size and adjusts limits, steps and position to it. A bar that is not allowed
// to appear gets a maximum of 0, which also sends its position back to 0.
void TGraphScrollBar::Update(int visibleSize, bool show)
{
    fMaxPosition = fVisible ? std::max(0, fRange - visibleSize) : 0;
    fPageStep = std::max(1, visibleSize * 9 / 10);
    // With smooth scrolling the line step follows the view: 600 visible pixels give a page step of
    // 540 and an increment of 54.
    if (Smooth) Increment = std::max(1, fPageStep / 10);
    fUpdating = true;
    fBar->setRange(0, fMaxPosition);
    fBar->setPageStep(std::max(1, visibleSize));
    fBar->setSingleStep(Increment);
    fBar->setTracking(Tracking);
    fUpdating = false;
    fShown = show;
    fBar->setVisible(show);
    // The widget may have clamped its value in setRange, but that signal was ignored, so the
    // position is corrected and reported here.
    if (fPosition > fMaxPosition) {
        fPosition = fMaxPosition;
        fUpdating = true;
        fBar->setValue(fPosition);
        fUpdating = false;
        fOwner->ScrollPositionChanged();
    }
}

QRect TDiagram::ClientRect() const
{
    return QRect(0, 0, width() - (fVert->Showing() ? fVert->Thickness() : 0),
                 height() - (fHorz->Showing() ? fHorz->Thickness() : 0));
}

// Derives the scroll ranges from the nodes that are showing and from the rubber rectangle, so that
// dragging beyond the content widens the range. Links do not count.
void TDiagram::CalcScrollRange()
{
    // Can be called before both bars exist or during destruction, when there is nothing to update.
    if (!fHorz || !fVert || fDestroying) return;
    int ex = 0, ey = 0;
    for (TGraphObject* o : ObjectList.items())
        if (!o->IsLink() && o->IsShowing()) {
            const GraphRect b = o->BoundsRect();
            ex = std::max(ex, b.Right);
            ey = std::max(ey, b.Bottom);
        }
    if (!fRubberRect.isEmpty()) {
        ex = std::max(ex, fRubberRect.Right + 1);
        ey = std::max(ey, fRubberRect.Bottom + 1);
    }
    auto range = [this](int extent, int margin) {
        // An extent below 1500 gives 1500 unless nodes are locked. With no margin, 1600 gives
        // 1700, which is 850 pixels at 50 percent zoom; a locked extent of 400 gives 500.
        extent = fLockNodes || extent >= 1500 ? extent + margin + 100 : 1500;
        return extent <= 0 ? 0 : mulDiv(extent, fZoom, 100);
    };
    const int h = range(ex, fHorz->Margin), v = range(ey, fVert->Margin);
    if (h == fHorz->Range() && v == fVert->Range()) return;
    fHorz->SetRange(h);
    fVert->SetRange(v);
    UpdateScrollBars();
}

void TDiagram::UpdateScrollBars()
{
    // Updating a bar can run OnGraphChange, and a handler may lead back here; the flag stops that
    // second pass.
    if (fUpdatingBars || !fHorz || !fVert) return;
    fUpdatingBars = true;
    const int w = width(), h = height();
    const int th = fHorz->Thickness(), tv = fVert->Thickness();
    bool needV = fVert->Visible() && fVert->Range() > h;
    const bool needH = fHorz->Visible() && fHorz->Range() > w - (needV ? tv : 0);
    // Each bar takes room from the other. In an 800 by 600 widget with bars of 16, ranges of 810
    // and 590 first need only the horizontal bar, but that leaves 584 of height, so the vertical
    // one is needed too. No third test is necessary, as both are then on.
    if (needH && !needV) needV = fVert->Visible() && fVert->Range() > h - th;
    const int cw = w - (needV ? tv : 0), ch = h - (needH ? th : 0);
    fHorz->Update(cw, needH);
    fVert->Update(ch, needV);
    fHorz->Widget()->setGeometry(0, ch, cw, th);
    fVert->Widget()->setGeometry(cw, 0, tv, ch);
    fUpdatingBars = false;
    update();
}

void TDiagram::ScrollPositionChanged()
{
    update();
    if (OnGraphChange) OnGraphChange(this);
}

void TDiagram::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    CalcScrollRange();
    // CalcScrollRange stops early when the ranges are unchanged, yet the new widget size still has
    // to be applied to the bars.
    UpdateScrollBars();
}

// The position is added before the zoom is taken out: at 200 percent and position 100, client x 50
// is graph x 75. Both directions round, so a round trip need not return the exact start. The zoom
// must not be 0.
QPoint TDiagram::ClientToGraph(int x, int y) const
{
    return QPoint(mulDiv(x + fHorz->Position(), 100, fZoom),
                  mulDiv(y + fVert->Position(), 100, fZoom));
}

QPoint TDiagram::GraphToClient(int x, int y) const
{
    return QPoint(mulDiv(x, fZoom, 100) - fHorz->Position(),
                  mulDiv(y, fZoom, 100) - fVert->Position());
}

GraphRect TDiagram::VisibleArea() const
{
    const QRect c = ClientRect();
    const QPoint a = ClientToGraph(0, 0), b = ClientToGraph(c.width(), c.height());
    // Right and Bottom are exclusive, so one is added to take in the last point.
    return GraphRect(a.x(), a.y(), b.x() + 1, b.y() + 1);
}

void TDiagram::ScrollPointIntoView(QPoint p)
{
    const QRect c = ClientRect();
    // A point before the view becomes its first pixel, one beyond it its last.
    auto bring = [](TGraphScrollBar* bar, int v, int visible) {
        // An axis whose bar is turned off is not scrolled.
        if (!bar->Visible()) return;
        if (v < bar->Position())
            bar->SetPosition(v);
        else if (v >= bar->Position() + visible)
            bar->SetPosition(v - visible + 1);
    };
    bring(fHorz, mulDiv(p.x(), fZoom, 100), c.width());
    bring(fVert, mulDiv(p.y(), fZoom, 100), c.height());
}

void TDiagram::ScrollRectIntoView(const GraphRect& r)
{
    // The top left corner comes last, so it wins when the rectangle is larger than the view.
    ScrollPointIntoView(QPoint(r.Right, r.Bottom));
    ScrollPointIntoView(QPoint(r.Left, r.Top));
}

void TDiagram::ScrollObjectIntoView(const TGraphObject* o)
{
    if (o) ScrollRectIntoView(o->BoundsRect());
}

void TDiagram::ZoomToRect(const GraphRect& r)
{
    if (r.width() <= 0 || r.height() <= 0) return;
    const QRect c = ClientRect();
    // Room is reserved for both bars, shown or not, because the new zoom may bring them up. With
    // 784 by 584 left, a 400 by 400 rectangle allows 196 and 146 percent, and the smaller is
    // taken.
    const int cw = c.width() - (fVert->Showing() ? 0 : fVert->Thickness());
    const int ch = c.height() - (fHorz->Showing() ? 0 : fHorz->Thickness());
    SetZoom(std::min(100 * cw / r.width(), 100 * ch / r.height()));
    // Must follow SetZoom, since scroll positions depend on the zoom.
    ScrollRectIntoView(r);
}

// Painting.

void TDiagram::paintEvent(QPaintEvent*)
{
    const QRect client = ClientRect();
    if (client.isEmpty()) return;
    const qreal dpr = devicePixelRatioF();
    QPixmap buffer(client.size() * dpr);
    buffer.setDevicePixelRatio(dpr);
    {
        QPainter p(&buffer);
        // A pen of one diagram pixel covers whole device pixels from its coordinate on, as a
        // scaled pixel should: without the shift it would straddle the coordinate.
        const double scale = fZoom / 100.0, shift = std::max(0.0, (scale - 1) / 2);
        // The translation comes before the scaling because scroll positions are in zoomed pixels.
        // At 200 percent the shift is 0.5, and at 100 or below it is 0.
        p.translate(shift - fHorz->Position(), shift - fVert->Position());
        p.scale(scale, scale);
        // Makes DrawBackground fit the image to the visible area instead of the slightly inflated
        // area it is given.
        fPaintingScreen = true;
        const GraphRect area = VisibleArea();
        DrawBackground(p, area.inflated(1, 1).toQRect());
        DrawObjects(p);
        fPaintingScreen = false;
    }
    QPainter w(this);
    w.drawPixmap(0, 0, buffer);
    if (fHorz->Showing() && fVert->Showing())
        w.fillRect(QRect(client.right() + 1, client.bottom() + 1, width(), height()),
                   palette().color(QPalette::Window));
}

void TDiagram::DrawBackground(QPainter& p, const QRect& area) const
{
    p.fillRect(area, fColor);
    if (!Background.isNull()) {
        const GraphRect visible = fPaintingScreen ? VisibleArea()
                                                  : GraphRect(area.left(), area.top(),
                                                              area.right() + 1, area.bottom() + 1);
        const GraphRect content = ContentBounds(false);
        // The image is stretched over the content, or over the visible area if the content falls
        // short of it in either direction.
        const bool small = content.Right < visible.Right || content.Bottom < visible.Bottom;
        const GraphRect to = small ? GraphRect(1, 1, visible.Right, visible.Bottom)
                                   : GraphRect(1, 1, content.Right, content.Bottom);
        p.drawImage(to.toQRect(), Background);
    }
    if (fShowGrid) {
        p.setPen(fGridColor);
        const int g = fGridSize;
        // Rounds down to a grid line, so that points keep their place while scrolling: 37 with a
        // grid of 10 starts at 30. Nothing is drawn left of or above 0. The grid size must be
        // above 0.
        const int x0 = std::max(0, area.left() - area.left() % g);
        const int y0 = std::max(0, area.top() - area.top() % g);
        for (int y = y0; y <= area.bottom(); y += g)
            for (int x = x0; x <= area.right(); x += g)
                p.drawPoint(x, y);
    }
    DrawBands(p, area);
}

void TDiagram::DrawObjects(QPainter& p)
{
    // The order decides what covers what: groups lie at the back, then links, then the rubber
    // link, then the other nodes, with markers and the rubber rectangle on top.
    const QVector<TGraphObject*> all = ObjectList.items();
    for (TGraphObject* o : all)
        if (o->is<TGroupNode>()) o->Draw(p, 1);
    for (TGraphObject* o : all)
        if (o->IsLink()) o->Draw(p, 1);
    DrawRubberShapes(p, true);
    for (TGraphObject* o : all)
        if (!o->IsLink() && !o->is<TGroupNode>()) o->Draw(p, 1);
    // With fHideSelection set, the markers show only while the diagram has the focus.
    if (!(fHideSelection && !hasFocus()))
        for (TGraphObject* o : SelectedObjects.items())
            if (o->IsShowing()) o->DrawMarkers(p);
    DrawRubberShapes(p, false);
}

// The rubber link (links) or the rubber rectangle, drawn with a pen that inverts what is under it.
void TDiagram::DrawRubberShapes(QPainter& p, bool links) const
{
    if (links && !fRubberLine) return;
    if (!links && fRubberRect.isEmpty()) return;
    if (!links && fDragState != 2 && fCommandMode != gmInsertNode) return;
    p.save();
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(
        QPen(Qt::white, 1, links || fCommandMode == gmInsertNode ? Qt::SolidLine : Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    const TGraphClass* cls = links ? DefaultLinkClass : DefaultNodeClass;
    if (links && cls->inheritsFrom(&TgraphMultiLink::staticClass())) {
        QPolygon line;
        for (const QPoint& pt : PendingLinkPoints)
            line << pt;
        p.setPen(QPen(Qt::white, 1, Qt::DotLine));
        p.drawPolyline(line);
    } else if (links && cls->inheritsFrom(&TgraphNewLink::staticClass()) && fLinkSource &&
               fLinkTarget) {
        // Previews the route from the middle of the source's right edge to the middle of the
        // target's left edge; the points are relative to each node, such as (100, 20) for a source
        // of 100 by 40.
        const geom::OrthoRoute r = geom::orthogonalRoute(
            fLinkSource->BoundsRect(), QPoint(fLinkSource->Width(), fLinkSource->Height() / 2),
            fLinkTarget->BoundsRect(), QPoint(0, fLinkTarget->Height() / 2), false);
        p.drawPolyline(QPolygon(r.points));
    } else if (!links && fDragState == 2) {
        p.drawRect(fRubberRect.toQRect().adjusted(0, 0, -1, -1));
    } else if (cls->create) {
        // A temporary object of the class draws its own outline and is freed at once. The cast is
        // needed because create takes a diagram that is not const.
        TGraphObject* shape = cls->create(const_cast<TDiagram*>(this));
        const GraphRect r =
            links ? GraphRect(fRubberFrom.x(), fRubberFrom.y(), fRubberTo.x(), fRubberTo.y())
                  : fRubberRect;
        shape->DrawOutline(p, r);
        shape->Free();
    }
    p.restore();
}

// Records the whole diagram without zoom, scroll position, markers or rubber shapes. Links come
// first and all other objects, groups included, follow in list order.
QPicture TDiagram::ExportMetafile(const QString& title, bool contentSized) const
{
    QSize size;
    const GraphRect content = ContentBounds(false);
    if (contentSized)
        size = QSize(content.Right, content.Bottom);
    else
        size = QSize(fHorz->Range() > 0 ? fHorz->Range() : 1500,
                     fVert->Range() > 0 ? fVert->Range() : 1500);
    QPicture picture;
    QPainter p(&picture);
    const QRect area(0, 0, size.width(), size.height());
    p.setClipRect(area);
    DrawBackground(p, area);
    // Covers the image and grid within the content's bounds with the plain colour. That also hides
    // the bands there, so they are drawn a second time.
    p.fillRect(QRect(0, 0, content.Right, content.Bottom), fColor);
    DrawBands(p, area);
    const QVector<TGraphObject*> all = ObjectList.items();
    for (TGraphObject* o : all)
        if (o->IsLink()) o->Draw(p, 1);
    for (TGraphObject* o : all)
        if (!o->IsLink()) o->Draw(p, 1);
    if (!title.isEmpty()) {
        // 12 points on the screen, in pixels so that every device lays it out alike.
        QFont font = diagramFont(QStringLiteral("Titr"), 12);
        // 12 points at 96 dots per inch are 12 * 96 / 72 = 16 pixels.
        font.setPixelSize(16);
        p.setFont(font);
        p.setPen(Qt::black);
        p.setLayoutDirection(Qt::RightToLeft);
        p.drawText(QRect(0, 10, size.width(), std::max(size.height() - 10, 1)),
                   Qt::AlignHCenter | Qt::AlignTop, title);
    }
    p.end();
    // Fixes the bounds at the full area instead of what was drawn, as ExportPdf takes its page
    // size from them.
    picture.setBoundingRect(area);
    return picture;
}

// Returns false for an empty picture, when the writer cannot be started or when finishing fails.
bool TDiagram::ExportPdf(const QString& fileName, const QString& title, bool contentSized) const
{
    const QPicture picture = ExportMetafile(title, contentSized);
    const QRect r = picture.boundingRect();
    if (r.isEmpty()) return false;
    // The page has the picture's resolution, so that it plays at its own size.
    const int dpi = picture.logicalDpiX();
    QPdfWriter writer(fileName);
    writer.setResolution(dpi);
    // Pixels become points at 72 to the inch: 960 pixels at 96 dots per inch make a page 720
    // points wide.
    writer.setPageSize(QPageSize(QSizeF(r.width(), r.height()) * 72.0 / dpi, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p;
    if (!p.begin(&writer)) return false;
    p.drawPicture(0, 0, picture);
    return p.end();
}

} // namespace diagram
