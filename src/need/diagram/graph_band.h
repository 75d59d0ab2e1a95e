#pragma once

#include "need/diagram/graph_object.h"

#include <QPixmap>

namespace diagram
{

// A horizontal strip across the diagram with a caption in the header column at the left edge.
// Bands are stacked top first; the diagram owns them and places them (see TDiagram's bands).
class TGraphBand
{
public:
    explicit TGraphBand(TDiagram* owner);

    int Height = 100;
    int Value = 0; // stored and streamed only
    QString Caption;
    QColor Color;
    QPixmap Picture;
    tGraphBulletList Bullets;
    double ProgressPosition() const { return fProgressPosition; }
    void SetProgressPosition(double v);
    double ProgressMax = 100;
    bool ShowBullet = false;
    bool ShowProress = false;

    QColor ProgressColor() const { return progressColor(Bullets, fProgressPosition); }
    TDiagram* Owner() const { return fOwner; }

private:
    TDiagram* fOwner;
    double fProgressPosition = 0;
};

} // namespace diagram
