// The canvas's own mouse cursors, made once on first use: the standard pointer, four
// double-headed resize arrows, a rotation arrow and two magnifiers. Main thread only.
#pragma once

#include <array>

class QCursor;

namespace tessary_canvas::cursors {

// The pointer picture "Icons/zefra-cursor.pdf" when it loads, else the system arrow.
const QCursor& pointer();
// Resize arrows at 90, 45, 0 and 135 degrees.
const std::array<QCursor, 4>& resize();
const QCursor& rotate();
const QCursor& zoomIn();
const QCursor& zoomOut();

}  // namespace tessary_canvas::cursors
