// Drawable geometry of line and arrow elements: the body path (stroked) from the polyline, straight
// or as a Catmull-Rom spline, with the open heads added to it, and the filled heads as a second
// path. Used by the engine's line exports for the shell's rasterizer and the renderer.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "zefra_core/geom.hpp"

namespace zefra_core::lines {

// The shell's arrowhead names in this order; 5 and above draw nothing.
enum class Head { None = 0, Arrow = 1, Triangle = 2, Dot = 3, Bar = 4 };

// Any number that is not a head kind reads as none.
Head head_of(int kind);

struct Paths {
  geom::Path body;
  // Triangle and dot heads; none when neither end has one.
  std::optional<geom::Path> heads;
};

// None with fewer than two points.
std::optional<Paths> paths(const std::vector<geom::P>& points, bool smooth, Head start, Head end,
                           double width);

}  // namespace zefra_core::lines
