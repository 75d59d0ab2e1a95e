/*
 * Stacks the diagram's horizontal bands, keeps the nodes in step with them and paints them. A
 * band's top is not kept here but summed from fBandOffset and the heights above it, so a change to
 * one band moves every band below. A node belongs to the band that holds its centre, worked out
 * afresh from its bounds when needed. RemoveBand and SetBandHeight therefore shift the nodes
 * first, while the lines they measure against still hold, and change the band afterwards.
 */
#include "need/diagram/diagram.h"
#include "need/diagram/graph_node.h"
#include "need/diagram/graph_paint.h"

#include <QPainter>
#include <QTextOption>
#include <cmath>

namespace diagram
{

// The owner must not be null: its colour is read here, and SetProgressPosition repaints through
// it.
TGraphBand::TGraphBand(TDiagram* owner) : Color(owner->Color()), fOwner(owner) {}

// A negative position keeps DrawBand from showing the progress bar, whatever the show flags say.
void TGraphBand::SetProgressPosition(double v)
{
    if (v == fProgressPosition) return;
    fProgressPosition = v;
    fOwner->update();
}

// With offset 0 and heights 100 and 50 the tops are 1 and 101; i may equal the band count, here 2,
// and then gives 151, the end of the stack.
int TDiagram::BandTop(int i) const
{
    int top = fBandOffset + 1;
    for (int k = 0; k < i; ++k)
        top += fBands.at(k)->Height;
    return top;
}

TGraphBand* TDiagram::AddBand()
{
    auto* band = new TGraphBand(this);
    fBands.append(band);
    // The band must be listed by now, because its bottom is the line. Nodes further down make
    // room, while those in the strip it now covers stay and so fall into it.
    ShiftNodesBelow(band, band->Height, false);
    update();
    return band;
}

void TDiagram::RemoveBand(TGraphBand* band)
{
    const int i = BandIndex(band);
    if (i < 0) return;
    // Needs the band still in the list to find its bottom. Nodes inside the band keep their place
    // and fall to whatever then covers it.
    ShiftNodesBelow(band, -band->Height, false);
    fBands.removeAt(i);
    delete band;
    if (fHighlightBand >= BandCount()) fHighlightBand = -1;
    update();
    if (OnGraphChange) OnGraphChange(this);
}

void TDiagram::ClearBands()
{
    if (fBands.isEmpty()) return;
    // Working upwards from the last band leaves the tops of the remaining ones unchanged. A node
    // in the third band ends up higher by the heights of the first two.
    while (!fBands.isEmpty()) {
        TGraphBand* band = fBands.last();
        ShiftNodesBelow(band, -band->Height, false);
        fBands.removeLast();
        delete band;
    }
    fHighlightBand = -1;
    update();
    if (OnGraphChange) OnGraphChange(this);
}

void TDiagram::ShiftNodesBelow(const TGraphBand* band, int distance, bool above)
{
    // While events are suppressed nodes keep their positions, so adding or removing a band then
    // moves nothing.
    if (fSuppressEvents > 0 || distance == 0) return;
    const int i = BandIndex(band);
    const int line = i < 0 ? 0 : (above ? BandTop(i) : BandBottom(i));
    BeginUpdate();
    // Iterates over a copy, so a change to the object list during SetBounds cannot upset the loop.
    const QVector<TGraphObject*> all = ObjectList.items();
    for (TGraphObject* o : all)
        if (auto* n = dynamic_cast<TGraphNode*>(o); n && n->Center().y() >= line)
            n->SetBounds(n->Left(), n->Top() + distance, n->Width(), n->Height());
    EndUpdate();
}

void TDiagram::SetBandHeight(TGraphBand* band, int height)
{
    const int i = BandIndex(band);
    if (i < 0 || height == band->Height) return;
    const int top = BandTop(i), bottom = BandBottom(i);
    int content = 0;
    for (TGraphObject* o : ObjectList.items())
        if (auto* n = dynamic_cast<TGraphNode*>(o))
            if (const int cy = n->Center().y(); cy >= top && cy < bottom)
                content = std::max(content, n->Top() + n->Height() - top);
    // A band may not shrink onto its nodes: with top 101 and a node reaching down to 180, content
    // is 79, so 79 is refused and 80 accepted.
    if (height < band->Height && height <= content) return;
    // The host may change the height; the nodes below follow the height that is kept.
    if (OnBandResized && fSuppressEvents == 0) OnBandResized(this, i, height);
    // Checked again because the handler takes the height by reference and may have put back the
    // old value or a negative one.
    if (height == band->Height || height < 0) return;
    // Must precede the new height, as the line is the band's old bottom.
    ShiftNodesBelow(band, height - band->Height, false);
    band->Height = height;
    update();
    if (OnGraphChange) OnGraphChange(this);
}

void TDiagram::MoveBand(int fromY, int toY)
{
    const int count = BandCount();
    int source = -1;
    for (int i = 0; i < count && source < 0; ++i)
        if (BandBottom(i) > fromY) source = i;
    if (source < 0) return;
    // The target is first an insertion index in the present list: the band under toY, or the count
    // when toY is below them all. Taking out a source further up lowers it by one, so dropping
    // band 0 on band 2 gives 1, just above band 2.
    int target = 0;
    if (toY > fBandOffset + 10) {
        target = count;
        for (int i = 0; i < count; ++i)
            if (BandBottom(i) > toY) {
                target = i;
                break;
            }
    }
    if (source < target) --target;
    if (source == target) return;

    const int sTop = BandTop(source), sBottom = BandBottom(source),
              sHeight = fBands[source]->Height;
    const int tTop = BandTop(target), tBottom = BandBottom(target);
    // Both groups are collected before anything moves; otherwise a shifted node could be counted
    // again in its new band.
    QVector<TGraphNode*> inSource, between;
    for (TGraphObject* o : ObjectList.items())
        if (auto* n = dynamic_cast<TGraphNode*>(o)) {
            const int cy = n->Center().y();
            if (cy >= sTop && cy < sBottom)
                inSource << n;
            else if (source < target ? cy >= sBottom && cy < tBottom : cy >= tTop && cy < sTop)
                between << n;
        }
    // With heights 100 and 50, moving the first band down shifts its nodes by 101 - 1 + 50 - 100 =
    // 50, the height now above them, and the second band's nodes by -100.
    const int sourceShift =
        source < target ? tTop - sTop + fBands[target]->Height - sHeight : tTop - sTop;
    const int betweenShift = source < target ? -sHeight : sHeight;
    BeginUpdate();
    for (TGraphNode* n : inSource)
        n->SetBounds(n->Left(), n->Top() + sourceShift, n->Width(), n->Height());
    for (TGraphNode* n : between)
        n->SetBounds(n->Left(), n->Top() + betweenShift, n->Width(), n->Height());
    fBands.move(source, target);
    EndUpdate();
    update();
}

// The top row belongs to the band and the bottom row to the next one, so no y matches two bands.
int TDiagram::FindBandAt(int y) const
{
    for (int i = 0; i < BandCount(); ++i)
        if (y >= BandTop(i) && y < BandBottom(i)) return i;
    return -1;
}

// Leaves the edge found in fEdgeBand, which keeps its old value when the answer is false. The
// first edge within 9 pixels wins, not the nearest: with bottoms at 101 and 111, y = 108 picks
// 101.
bool TDiagram::BandEdgeAt(int y)
{
    if (fBands.isEmpty()) return false;
    if (std::abs(y - fBandOffset) <= 9) {
        fEdgeBand = -1;
        return true;
    }
    for (int i = 0; i < BandCount(); ++i)
        if (std::abs(y - BandBottom(i)) <= 9) {
            fEdgeBand = i;
            return true;
        }
    return false;
}

void TDiagram::SetBandOffset(int v)
{
    if (v < 0 || v == fBandOffset) return;
    ShiftNodesBelow(nullptr, v - fBandOffset, false);
    fBandOffset = v;
    update();
}

void TDiagram::DrawBand(QPainter& p, int i, int right) const
{
    const TGraphBand* band = fBands.at(i);
    const int top = BandTop(i), bottom = BandBottom(i);
    p.fillRect(QRect(0, top, right, band->Height),
               fUseAlternateBrush ? band->ProgressColor() : band->Color);
    const QRect header(2, top, 98, band->Height);
    if (!band->Picture.isNull()) p.drawPixmap(header, band->Picture);
    if (i == fHighlightBand) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(128, 128, 0), 1));
        paint::rectangle(p, GraphRect(2, top + 2, right - 2, bottom - 2));
        p.setPen(QPen(QColor(0, 255, 0), 1));
        paint::rectangle(p, GraphRect(3, top + 3, right - 3, bottom - 3));
    }
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.drawLine(0, top, right, top);
    p.setPen(Qt::black);
    p.setFont(font());
    QTextOption opt(Qt::AlignCenter);
    opt.setWrapMode(QTextOption::WordWrap);
    opt.setTextDirection(Qt::RightToLeft);
    p.drawText(QRectF(header), band->Caption, opt);
    if (fShowBullets && band->ShowBullet) {
        const int n = int(band->Bullets.size());
        const int current = bulletBandIndex(band->Bullets, band->ProgressPosition());
        for (int k = 0; k < n; ++k) {
            // The step is rounded before it is multiplied: three bullets give 25, so the circles
            // start at 17, 42 and 67 and are centred on 25, 50 and 75.
            const int x = int(std::lround(100.0 / (n + 1))) * (k + 1) - 8;
            p.setPen(Qt::black);
            p.setBrush(k == current ? band->Bullets[k].Color : fColor);
            paint::ellipse(p, GraphRect(x, bottom - 18, x + 16, bottom - 2));
        }
    }
    const double pos = band->ProgressPosition();
    if (pos >= 0 && fShowProgress && band->ShowProress) {
        const double max = progressMaximum(band->Bullets, pos, band->ProgressMax);
        // Painting stores the maximum back in the band, and the next paint passes it to
        // progressMaximum again; the cast is needed because drawing is const.
        const_cast<TGraphBand*>(band)->ProgressMax = max;
        const GraphRect bar(5, bottom - 18, 95, bottom - 2);
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        paint::rectangle(p, bar);
        if (max > 0) {
            // A position of 30 out of 120 gives 22.5, rounded to 23, and a fill 21 wide inside the
            // frame. Positions beyond the maximum fill the bar, and a maximum of 0 leaves it
            // empty.
            const int filled = int(std::lround(90 * std::min(pos / max, 1.0)));
            p.fillRect(QRect(6, bar.Top + 1, std::max(filled - 2, 0), bar.height() - 2),
                       band->ProgressColor());
        }
        QFont f = font();
        f.setPixelSize(std::max(1, bar.height() * 7 / 10));
        p.setFont(f);
        p.drawText(bar.toQRect(), Qt::AlignCenter, QString::number(std::round(pos * 1000) / 1000));
    }
}

void TDiagram::DrawBands(QPainter& p, const QRect& area) const
{
    if (fBands.isEmpty()) return;
    p.save();
    // The scroll range is in zoomed pixels: 3000 at zoom 150 is 2000 in diagram coordinates.
    const int right = std::max(area.right() + 1, fHorz ? fHorz->Range() * 100 / fZoom : 0);
    for (int i = 0; i < BandCount(); ++i)
        DrawBand(p, i, right);
    // DrawBand draws just the line on top of its band, so the last one is closed here.
    const int last = BandBottom(BandCount() - 1);
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.drawLine(0, last, right, last);
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(101, 0, 101, 5000);
    p.restore();
}

} // namespace diagram
