#include "x11_shot.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>

namespace app_test {

std::optional<Shot> grabScreen(const std::string& name) {
  Display* d = XOpenDisplay(name.c_str());
  if (!d) return std::nullopt;
  const Window root = DefaultRootWindow(d);
  XWindowAttributes attrs{};
  XGetWindowAttributes(d, root, &attrs);
  XImage* image = XGetImage(d, root, 0, 0, unsigned(attrs.width), unsigned(attrs.height), AllPlanes, ZPixmap);
  if (!image) {
    XCloseDisplay(d);
    return std::nullopt;
  }
  Shot shot;
  shot.width = attrs.width;
  shot.height = attrs.height;
  shot.pixels.resize(std::size_t(shot.width) * std::size_t(shot.height));
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      shot.pixels[std::size_t(y) * std::size_t(shot.width) + std::size_t(x)] =
          std::uint32_t(XGetPixel(image, x, y)) & 0xFFFFFFu;
    }
  }
  XDestroyImage(image);
  XCloseDisplay(d);
  return shot;
}

bool near(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  }
  return true;
}

Box boxOf(const Shot& shot, std::uint32_t rgb, int tolerance) {
  Box b{shot.width, shot.height, -1, -1};
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      if (!near(shot.at(x, y), rgb, tolerance)) continue;
      b.x0 = std::min(b.x0, x);
      b.y0 = std::min(b.y0, y);
      b.x1 = std::max(b.x1, x);
      b.y1 = std::max(b.y1, y);
    }
  }
  return b;
}

}  // namespace app_test
