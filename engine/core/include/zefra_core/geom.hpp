// The board library's rectangle in board coordinates, double precision. A negative width or
// height extends the box to the left of x or above y; each user normalises it by its own rules.
#pragma once

namespace zefra_core::geom {

struct R {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const R&, const R&) = default;
};

}  // namespace zefra_core::geom
