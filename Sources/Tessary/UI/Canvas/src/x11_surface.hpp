// The X11 connection the renderer draws through. The renderer gets a connection of its own
// (apart from the toolkit's), so its render thread never shares Xlib state with the main thread.
// Qt-free; Xlib is included only by x11_surface.cpp.
#pragma once

#include <cstdint>

namespace tessary_canvas::x11 {

// The process's renderer connection to the display named by DISPLAY, opened on first use; null
// when there is no X display (offscreen runs).
void* rendererDisplay();
// The screen's refresh rate in Hz, or 0 when unknown.
double refreshRate(void* display);

}  // namespace tessary_canvas::x11
