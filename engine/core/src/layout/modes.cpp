#include "zefra_core/modes.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zefra_core::modes {

namespace {

// The bounding box (left, top, right, bottom) of the rectangles; none when it is not finite.
std::optional<Rect4> box_of(std::span<const Rect4> rects) {
  if (rects.empty()) return std::nullopt;
  Rect4 b{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (const Rect4& r : rects) {
    b[0] = std::min(b[0], std::min(r[0], r[0] + r[2]));
    b[1] = std::min(b[1], std::min(r[1], r[1] + r[3]));
    b[2] = std::max(b[2], std::max(r[0], r[0] + r[2]));
    b[3] = std::max(b[3], std::max(r[1], r[1] + r[3]));
  }
  if (!std::all_of(b.begin(), b.end(), [](double v) { return std::isfinite(v); })) {
    return std::nullopt;
  }
  return b;
}

}  // namespace

std::pair<double, double> map_offset(const Rect4& bounds, std::span<const Rect4> map_rects,
                                     std::span<const Rect4> board_rects,
                                     std::pair<double, double> view_centre) {
  std::pair<double, double> out;
  const std::optional<Rect4> on_map = box_of(map_rects);
  const std::optional<Rect4> on_board = box_of(board_rects);
  if (on_map && on_board) {
    out = {((*on_board)[0] + (*on_board)[2]) / 2 - ((*on_map)[0] + (*on_map)[2]) / 2,
           ((*on_board)[1] + (*on_board)[3]) / 2 - ((*on_map)[1] + (*on_map)[3]) / 2};
  } else {
    out = {view_centre.first - (bounds[0] + bounds[2] / 2),
           view_centre.second - (bounds[1] + bounds[3] / 2)};
  }
  if (!std::isfinite(out.first) || !std::isfinite(out.second)) return {0, 0};
  return out;
}

}  // namespace zefra_core::modes
