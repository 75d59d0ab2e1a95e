#pragma once

#include "need/diagram/graph_types.h"

#include <QPainter>

// Drawing of shapes by the diagram's pixel rules: a rectangle (L, T, R, B) covers the pixels from
// L to R - 1 and from T to B - 1, outline included.
namespace diagram::paint
{

inline QRect outlineRect(const GraphRect& r)
{
    return QRect(r.Left, r.Top, r.width() - 1, r.height() - 1);
}
inline void rectangle(QPainter& p, const GraphRect& r)
{
    p.drawRect(outlineRect(r));
}
inline void ellipse(QPainter& p, const GraphRect& r)
{
    p.drawEllipse(outlineRect(r));
}
inline void roundRect(QPainter& p, const GraphRect& r, int cw, int ch)
{
    p.drawRoundedRect(outlineRect(r), cw / 2.0, ch / 2.0);
}
// Fills with black, moved 3 pixels right and down, whatever is drawn by `shape`.
template <class F> void shadow(QPainter& p, F shape)
{
    p.save();
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::black);
    p.translate(3, 3);
    shape();
    p.restore();
}

} // namespace diagram::paint
