// Board modes' placement helpers that the arrangement code shares: the offset that lands the map
// on the pictures a person picked, or centres it in the view.
#pragma once

#include <array>
#include <span>
#include <utility>

namespace zefra_core::modes {

using Rect4 = std::array<double, 4>;

// With picked pictures, the centre of their board rectangles minus the centre of their map
// rectangles; otherwise the view centre minus the centre of the map bounds; (0, 0) when a number
// involved is not finite.
std::pair<double, double> map_offset(const Rect4& bounds, std::span<const Rect4> map_rects,
                                     std::span<const Rect4> board_rects,
                                     std::pair<double, double> view_centre);

}  // namespace zefra_core::modes
