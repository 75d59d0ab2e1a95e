#pragma once

#include <QColor>

class QScrollBar;

namespace diagram
{

class TDiagram;

enum TScrollBarStyle { ssRegular, ssFlat, ssHotTrack };

// One of the diagram's own scroll bars: its settings, its range in device pixels and its
// position. The bar on screen is a child scroll bar of the diagram, shown only when it can
// scroll.
class TGraphScrollBar
{
public:
    TGraphScrollBar(TDiagram* owner, Qt::Orientation orientation);
    ~TGraphScrollBar();
    TGraphScrollBar(const TGraphScrollBar&) = delete;
    TGraphScrollBar& operator=(const TGraphScrollBar&) = delete;

    int ButtonSize = 0;
    QColor Color() const { return fColor; }
    void SetColor(const QColor& c);
    int Increment = 8;
    int Margin = 0;
    bool ParentColor() const { return fParentColor; }
    void SetParentColor(bool v);
    int Position() const { return fPosition; }
    void SetPosition(int v);
    bool Smooth = false;
    int Size = 0;
    TScrollBarStyle Style = ssRegular;
    int ThumbSize = 0;
    bool Tracking = false;
    bool Visible() const { return fVisible; }
    void SetVisible(bool v);

    int Range() const { return fRange; }
    int MaxPosition() const { return fMaxPosition; }
    int PageStep() const { return fPageStep; }
    // Whether the bar is on screen now.
    bool Showing() const;
    // Thickness of the bar on screen (Size, else the style's).
    int Thickness() const;
    QScrollBar* Widget() const { return fBar; }

private:
    friend class TDiagram;
    void SetRange(int range) { fRange = range; }
    // Applies range, visible size and position to the bar on screen.
    void Update(int visibleSize, bool show);
    void SmoothScroll(int target, int steps);

    TDiagram* fOwner;
    QScrollBar* fBar;
    QColor fColor;
    bool fParentColor = true;
    int fPosition = 0;
    bool fVisible = true;
    int fRange = 0;
    int fMaxPosition = 0;
    int fPageStep = 80;
    bool fUpdating = false;
    bool fShown = false;
};

} // namespace diagram
