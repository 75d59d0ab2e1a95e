#pragma once

#include <QPolygon>
#include <QPushButton>

enum TPlaceConer { pcNone, pcTopLeft, pcTopRight, pcBottomLeft, pcBottomRight };
enum TSymbolState { ssNone, ssOpen, ssClose };

// The cut of a corner: a third of the rectangle's smaller side.
int conerCutSize(const QRect& rect);
// The button's outline: the rectangle, or the polygon with the named corner cut diagonally.
QPolygon conerOutline(const QRect& rect, TPlaceConer place);
// The symbol: a right triangle with legs of the cut size, its right angle six pixels in from
// the corner at the other end of the cut side; empty for pcNone.
QPolygon conerSymbol(const QRect& rect, TPlaceConer place);

// A button whose outline may have one corner cut off and carry a small coloured triangle.
class TConerBtn : public QPushButton
{
    Q_OBJECT

public:
    explicit TConerBtn(QWidget* parent = nullptr);

    void setPlaceConer(TPlaceConer place);
    TPlaceConer PlaceConer() const { return m_place; }
    void setSymbolState(TSymbolState state);
    TSymbolState SymbolState() const { return m_symbol; }
    void setSymbolColorOpen(const QColor& color);
    void setSymbolColorClose(const QColor& color);
    void setTransparent(bool transparent);
    void setColor(const QColor& color);
    QColor Color() const { return m_color; }
    void setFlat(bool flat) { m_flat = flat; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TPlaceConer m_place = pcNone;
    TSymbolState m_symbol = ssClose;
    QColor m_open = Qt::red;
    QColor m_close = QColor(128, 0, 0);
    bool m_transparent = false;
    QColor m_color;
    bool m_flat = false;
};
