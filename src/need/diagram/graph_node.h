#pragma once

#include "need/diagram/graph_object.h"

#include <QPainterPath>
#include <QPixmap>

namespace diagram
{

class TGraphLink;

// The base of every node: bounds, outline region, laid-out text and the shared decorations.
class TGraphNode : public TGraphObject
{
    RZ_GRAPH_CLASS
public:
    explicit TGraphNode(TDiagram* owner);

    int BulletValue() const { return fBulletValue; }
    void SetBulletValue(int v);
    tGraphBulletList Bullets;
    bool DrawGragiant = true;
    QColor Color1 = colorFromBGR(16777215);
    QColor Color2 = colorFromBGR(15780518);
    QString Description;
    QString strategy;
    int dmu_id = 0;
    int Calculate = 0;
    int period_level = 0;
    int periodicfunc = 0;
    int bullet_id = 0;
    int unit_id = 0;
    int element_type_id = 0;
    QString Objective;

    int Left() const { return fLeft; }
    int Top() const { return fTop; }
    int Width() const { return fWidth; }
    int Height() const { return fHeight; }
    void SetLeft(int v);
    void SetTop(int v);
    void SetWidth(int v);
    void SetHeight(int v);
    TNodeAlignment Alignment() const { return fAlignment; }
    void SetAlignment(TNodeAlignment v);
    int Margin() const { return fMargin; }
    void SetMargin(int v);
    const QPixmap& Background() const { return fBackground; }
    void SetBackground(const QPixmap& v);

    const QPainterPath& Region() const { return fRegion; }
    GraphRect TextRect() const { return fTextRect; }

    // Object operations.
    void Initialize() override;
    void UpdateTextPlacement(bool recalc, int dx, int dy) override;
    GraphRect MarkerRect(int n) const override;
    int HitTest(int x, int y) const override;
    void DrawMarkers(QPainter& p) const override;
    void DrawText(QPainter& p) const override;
    void DrawBody(QPainter& p) override;
    void SetBoundsRect(const GraphRect& r) override;
    GraphRect BoundsRect() const override;
    bool ContainsPoint(int x, int y) const override;
    void Assign(const TGraphObject& source) override;

    // Node operations.
    virtual void BoundsChanged(int dx, int dy, int dw, int dh);
    virtual GraphRect TextArea() const;
    virtual GraphRect CalcTextRect() const;
    virtual QPoint Center() const;
    virtual QPainterPath CreateRegion() const;
    virtual void DrawPicture(QPainter& p) const;
    virtual QPoint OutlinePoint(int side, double angle) const;
    virtual void SetBounds(int left, int top, int width, int height);
    virtual int LinkKindTo(const TGraphNode* other) const;

    // Progress colour of the node's bullets and progress position.
    QColor ProgressColor() const;
    // Index of the bullet whose band holds the progress position, or -1.
    int BulletBandIndex() const;

protected:
    enum class FillRule { Keep, Reapply, Hollow, None };
    // Fill for the shape: keeps the selected brush or re-applies Brush, then the progress colour
    // or the picture.
    void ApplyFill(QPainter& p, FillRule rule) const;
    // Documents mark, progress bar, bullet row and TextID, in this order.
    void DrawDecorations(QPainter& p, bool progressBar = true, int documentsShift = 0) const;
    void DrawDocumentsMark(QPainter& p, int right, int bottom) const;
    void DrawBulletRow(QPainter& p) const;
    void DrawTextID(QPainter& p) const;
    void DrawProgressBar(QPainter& p) const;
    int TextFlags() const;
    // Shapes with a fixed size take it again at paint time.
    void ForceSize(int width, int height);
    QPoint RoundedOutlinePoint(int side, double angle) const;

    int fLeft = 0, fTop = 0, fWidth = 0, fHeight = 0;
    TNodeAlignment fAlignment = taCenter;
    int fMargin = 2;
    QPixmap fBackground;
    QPainterPath fRegion;
    GraphRect fTextRect;
    int fBulletValue = 0;
};

} // namespace diagram
