// A rectangle's extent on one axis after normalising: a negative size extends it the other way.
#pragma once

#include <cmath>

#include "zefra_core/geom.hpp"

namespace zefra_core::snap {

struct Span {
  double min = 0;
  double max = 0;
  double size = 0;
  double centre() const { return min + size / 2; }
};

// The extent along x when `horizontal`, else along y.
inline Span along(const geom::R& r, bool horizontal) {
  const double origin = horizontal ? r.x : r.y;
  const double size = horizontal ? r.width : r.height;
  const double min = size < 0 ? origin + size : origin;
  return {min, min + std::abs(size), std::abs(size)};
}

}  // namespace zefra_core::snap
