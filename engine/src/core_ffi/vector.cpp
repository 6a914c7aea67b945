// The vector exports that need no engine: a vector element's outlines as SVG path data, and the
// outlines of lines and arrows for the shell's rasteriser.
#include "core_ffi/vector.hpp"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core_ffi/frame.hpp"
#include "zefra_core/vector.hpp"
#include "zefra_engine/ce_vector.h"

namespace zefra_engine::core_ffi {

std::optional<zefra_core::lines::Paths> line_geometry(const double* points, std::size_t count,
                                                      std::int32_t curved, std::uint32_t start_cap,
                                                      std::uint32_t end_cap, double width) {
  std::vector<zefra_core::geom::P> line;
  if (points) {
    line.reserve(count);
    for (std::size_t i = 0; i < count; ++i) line.push_back({points[2 * i], points[2 * i + 1]});
  }
  const auto head = [](std::uint32_t cap) {
    return zefra_core::lines::head_of(cap < 5 ? static_cast<int>(cap) : 0);
  };
  return zefra_core::lines::paths(line, (curved & 1) != 0, head(start_cap), head(end_cap), width);
}

}  // namespace zefra_engine::core_ffi

extern "C" {

CE_API char* ce_vector_svg(const char* element_json) {
  using zefra_engine::core_ffi::Json;
  return zefra_engine::guarded("ce_vector_svg", static_cast<char*>(nullptr), [&]() -> char* {
    const std::optional<Json> element = zefra_engine::core_ffi::input(element_json);
    if (!element) return nullptr;
    const std::optional<zefra_core::vector::VectorNetwork> network =
        zefra_core::vector::network(*element);
    if (!network) return nullptr;
    const zefra_core::vector::Svg svg = zefra_core::vector::svg(*network);
    const Json out{{"all", svg.stroke}, {"evenOdd", svg.even_odd}, {"fill", svg.fill}};
    return zefra_engine::core_ffi::output(out.dump());
  });
}

CE_API char* ce_line_paths(const double* points, size_t count, int32_t curved, uint32_t start_cap,
                           uint32_t end_cap, double width) {
  return zefra_engine::guarded("ce_line_paths", static_cast<char*>(nullptr), [&]() -> char* {
    const std::optional<zefra_core::lines::Paths> geometry =
        zefra_engine::core_ffi::line_geometry(points, count, curved, start_cap, end_cap, width);
    if (!geometry) return nullptr;
    std::string text = zefra_core::geom::svg_text(geometry->body);
    text += '\n';
    if (geometry->heads) text += zefra_core::geom::svg_text(*geometry->heads);
    return zefra_engine::core_ffi::output(text);
  });
}

}  // extern "C"
