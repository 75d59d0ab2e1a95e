#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>

namespace diagram
{

// A rectangle as the diagram keeps it: right and bottom are one past the last pixel, so
// Width = Right - Left. A point is inside when Left <= x < Right and Top <= y < Bottom.
struct GraphRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;

    constexpr GraphRect() = default;
    constexpr GraphRect(int l, int t, int r, int b) : Left(l), Top(t), Right(r), Bottom(b) {}
    static constexpr GraphRect fromSize(int l, int t, int w, int h) { return {l, t, l + w, t + h}; }

    constexpr int width() const { return Right - Left; }
    constexpr int height() const { return Bottom - Top; }
    constexpr bool isEmpty() const { return Right <= Left || Bottom <= Top; }
    constexpr bool contains(int x, int y) const
    {
        return x >= Left && x < Right && y >= Top && y < Bottom;
    }
    constexpr bool contains(QPoint p) const { return contains(p.x(), p.y()); }
    constexpr bool intersects(const GraphRect& o) const
    {
        return !isEmpty() && !o.isEmpty() && Left < o.Right && o.Left < Right && Top < o.Bottom &&
               o.Top < Bottom;
    }
    constexpr GraphRect translated(int dx, int dy) const
    {
        return {Left + dx, Top + dy, Right + dx, Bottom + dy};
    }
    constexpr GraphRect inflated(int dx, int dy) const
    {
        return {Left - dx, Top - dy, Right + dx, Bottom + dy};
    }
    GraphRect intersected(const GraphRect& o) const;
    GraphRect united(const GraphRect& o) const;
    QRect toQRect() const { return QRect(Left, Top, width(), height()); }
    constexpr bool operator==(const GraphRect&) const = default;
};

enum TGraphObjectState { stReady, stCreating, stDestroying, stLoading, stSaving };
enum TLinkKind { lkUndirected, lkDirected, lkBidirected, lkReversed };
enum TLingAngleType { alLeftTop, alTopLeft };
enum TGraphLinkClassType { ltNone, ltInfo, ltMaterial, ltControl };
enum TNodeAlignment { taLeftJustify, taRightJustify, taCenter };
enum TGraphCommandMode { gmView, gmEdit, gmInsertNode, gmLinkNodes, gmInsertBand };

// Hit codes: 1..8 node markers, 9 node body, 10/11 link end markers, 12 link body.
enum HitCode { htNothing = 0, htNodeBody = 9, htLinkStart = 10, htLinkEnd = 11, htLinkBody = 12 };

// Colours given as the platform's packed 0x00BBGGRR values.
inline QColor colorFromBGR(quint32 v)
{
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}
inline quint32 colorToBGR(const QColor& c)
{
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}

} // namespace diagram
