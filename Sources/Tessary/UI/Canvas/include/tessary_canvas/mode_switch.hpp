// The camera that frames a set of board rectangles when a browsing mode switches views.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "tessary_core/board.hpp"

namespace tessary_canvas::mode_switch {

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
};

// Fits the union of the finite rectangles (negative sizes normalised) with a 48-point margin on
// each side, the zoom kept within [zoomMin, zoomMax]. None without such a rectangle, or when the
// view is 96 points or less wide or high.
std::optional<tessary_core::Camera> frame(const std::vector<Rect>& rects, double viewWidth,
                                          double viewHeight, double zoomMin, double zoomMax);

}  // namespace tessary_canvas::mode_switch
