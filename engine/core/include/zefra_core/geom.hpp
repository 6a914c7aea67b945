// The board library's plane geometry in double precision: the rectangle in board coordinates
// (a negative width or height extends the box to the left of x or above y; each user normalises
// it by its own rules) with its small operations, and the path type of drawn geometry (lines,
// arrow heads, outlines) with its SVG path text.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace zefra_core::geom {

struct R {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const R&, const R&) = default;
};

// The standard empty rectangle: x and y positive infinity, no size.
R empty_rect();
// True when x or y is infinite.
bool is_empty(const R& r);
// Negative sizes turned positive, the origin moved to the minimum corner.
R normalized(const R& r);
// The top moved down by d and the height reduced by 2·d; empty when the height would go
// negative. Only the height is inset.
R inset(const R& r, double d);
// The smallest rectangle around both; an empty side gives the other unchanged.
R unite(const R& a, const R& b);
// Left and top edges inside, right and bottom edges outside.
bool contains(const R& r, double px, double py);

struct P {
  double x = 0;
  double y = 0;
  friend bool operator==(const P&, const P&) = default;
};

struct Cmd {
  enum class Kind { Move, Line, Cubic, Close };
  Kind kind = Kind::Close;
  // Move and line use p[0]; a cubic has its controls in p[0], p[1] and its end in p[2].
  std::array<P, 3> p{};
  friend bool operator==(const Cmd&, const Cmd&) = default;
};

using Path = std::vector<Cmd>;

// Absolute SVG path data: each command's letter directly followed by its numbers, separated by
// single spaces, in the shortest text that reads back as the same double.
std::string svg_text(const Path& path);

}  // namespace zefra_core::geom
