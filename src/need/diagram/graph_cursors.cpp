/*
 * Draws hand and cross cursors into transparent 32 by 32 pixmaps and chooses the cursor for a hit
 * code. The drawn ones are all made on the first call of graphCursor and kept until the program
 * ends, so that call needs a running GUI application. cursorOfHitCode mixes them with the
 * platform's resize shapes.
 */
#include "need/diagram/graph_cursors.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace diagram
{

namespace
{

// An open hand seen from above: palm and four fingers, the thumb to the left.
QPainterPath handPath(bool grab, bool pointing)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(8, 14, 14, 12), 4, 4); // palm
    const int fingers = pointing ? 1 : 4;
    for (int i = 0; i < fingers; ++i) {
        const double x = pointing ? 12 : 9 + i * 3.3;
        // The open hand's fingers start at 7, 5, 5 and 7, so the middle two are longest; a
        // grabbing hand has all four at 11.
        const double top = pointing ? 2 : (grab ? 11 : 5 + (i == 1 || i == 2 ? 0 : 2));
        // The height is 18 - top, so each finger ends at y = 18, inside the palm that begins at
        // 14.
        path.addRoundedRect(QRectF(x, top, 3, 16 - top + 2), 1.5, 1.5);
    }
    if (pointing)
        for (int i = 0; i < 3; ++i)
            path.addRoundedRect(QRectF(15 + i * 2.5, 11, 3, 6), 1.5, 1.5);
    path.addRoundedRect(QRectF(grab ? 6 : 4, grab ? 15 : 12, 5, 8), 2, 2); // thumb
    return path.simplified();
}

QCursor handCursor(bool grab, bool pointing)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(Qt::white);
    p.drawPath(handPath(grab, pointing));
    p.end();
    // The hot spot of the pointing hand lies at the tip of its finger, which spans x 12 to 15 from
    // y = 2.
    return pointing ? QCursor(pm, 13, 2) : QCursor(pm, 15, 15);
}

// A cross of two lines; the second kind has a small square at its centre.
QCursor crossCursor(bool square)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // White goes first and wider, so the thin black lines keep a light edge and show on dark
    // ground too.
    for (const QColor& c : {QColor(Qt::white), QColor(Qt::black)}) {
        const int w = c == Qt::white ? 3 : 1;
        p.setPen(QPen(c, w));
        p.drawLine(15, 2, 15, 12);
        p.drawLine(15, 18, 15, 28);
        p.drawLine(2, 15, 12, 15);
        p.drawLine(18, 15, 28, 15);
        if (square) p.drawRect(12, 12, 6, 6);
    }
    p.end();
    return QCursor(pm, 15, 15);
}

} // namespace

const QCursor& graphCursor(TGraphCursor id)
{
    static const QHash<int, QCursor> cursors = {
        {crHandFlat, handCursor(false, false)}, {crHandGrab, handCursor(true, false)},
        {crHandPnt, handCursor(false, true)},   {crXHair1, crossCursor(false)},
        {crXHair2, crossCursor(true)},
    };
    // The id must be a key of the table above, because the iterator is dereferenced directly; a
    // new enumerator needs an entry there.
    return *cursors.find(id);
}

QCursor cursorOfHitCode(int code)
{
    switch (code) {
    case 1:
    case 2:
        return Qt::SizeHorCursor;
    case 3:
    case 4:
        return Qt::SizeVerCursor;
    case 5:
    case 8:
        return Qt::SizeFDiagCursor;
    case 6:
    case 7:
        return Qt::SizeBDiagCursor;
    case 9:
        return graphCursor(crHandFlat);
    case 10:
    case 11:
        return graphCursor(crXHair2);
    case 12:
        return graphCursor(crHandPnt);
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace diagram
