// Line and arrow geometry from the C arguments of the line exports, shared by the shell's
// rasteriser export and the renderer's vector sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "zefra_core/lines.hpp"

namespace zefra_engine::core_ffi {

// The outlines of the line through `count` (x, y) pairs; none with fewer than two points.
std::optional<zefra_core::lines::Paths> line_geometry(const double* points, std::size_t count,
                                                      std::int32_t curved, std::uint32_t start_cap,
                                                      std::uint32_t end_cap, double width);

}  // namespace zefra_engine::core_ffi
