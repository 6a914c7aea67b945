// A row's vector source in the renderer's table: up to four outlines in the element's own box
// (the first always present), the box size, the miter limit of a network's strokes and four
// style bytes that say how each outline is painted.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "zefra_core/geom.hpp"

namespace zefra_engine::vector {

struct Src {
  zefra_core::geom::Path first;
  std::optional<zefra_core::geom::Path> second;
  std::optional<zefra_core::geom::Path> third;
  std::optional<zefra_core::geom::Path> fourth;
  double width = 0;
  double height = 0;
  double miter = 4;
  std::array<std::uint8_t, 4> style{};
};

}  // namespace zefra_engine::vector
