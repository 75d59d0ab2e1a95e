#pragma once

#include <QCursor>

namespace diagram
{

// The diagram's own cursors, made once from pictures drawn by the program.
enum TGraphCursor { crHandFlat = 51, crHandGrab, crHandPnt, crXHair1, crXHair2 };
const QCursor& graphCursor(TGraphCursor id);
// The cursor shown over a hit code (0 gives the control's default).
QCursor cursorOfHitCode(int code);

} // namespace diagram
