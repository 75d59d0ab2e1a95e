#pragma once

// Where a painted cell's ink begins: the first column of dark pixels of a grab of the grid's
// viewport, looked for inside the cell from one of its sides.

#include <QImage>
#include <QRect>

namespace rztest
{

// The x of the first dark column inside `cell`, from its left side or its right; -1 when the
// cell is blank.
inline int inkedColumn(const QImage& image, const QRect& cell, bool fromLeft)
{
    for (int i = 0; i < cell.width(); ++i) {
        const int x = fromLeft ? cell.left() + i : cell.right() - i;
        for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y)
            if (qGray(image.pixel(x, y)) < 110) return x;
    }
    return -1;
}

} // namespace rztest
