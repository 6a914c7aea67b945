// Screenshots of an X display for the window tests, Qt-free (Xlib only in x11_shot.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app_test {

struct Shot {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB per pixel, rows top-down
  std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// The whole screen of the display `name` (":77"), or none when it cannot be opened.
std::optional<Shot> grabScreen(const std::string& name);

struct Box {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive; empty when x1 < x0
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
};
// The bounding box of the pixels within `tolerance` of `rgb` in each channel.
Box boxOf(const Shot& shot, std::uint32_t rgb, int tolerance);
bool near(std::uint32_t a, std::uint32_t b, int tolerance);

}  // namespace app_test
