#include "x11_surface.hpp"

#include <X11/Xlib.h>

#include <cstdlib>
#include <mutex>

namespace tessary_canvas::x11 {

void* rendererDisplay() {
  static std::once_flag once;
  static Display* display = nullptr;
  std::call_once(once, [] {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return;
    display = XOpenDisplay(name);
  });
  return display;
}

double refreshRate(void* display) {
  // Xlib has no refresh rate without RandR; the caller falls back to 60 Hz.
  (void)display;
  return 0;
}

}  // namespace tessary_canvas::x11
