// The vector exports that need no engine: a vector element's outlines as SVG path data, and the
// outlines of lines and arrows for the shell's rasteriser.
#include "core_ffi/vector.hpp"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core_ffi/frame.hpp"
#include "zefra_core/geom.hpp"
#include "zefra_core/vector.hpp"
#include "zefra_core/width.hpp"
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
    Json out{{"all", svg.stroke}, {"evenOdd", svg.even_odd}, {"fill", svg.fill}};
    if (const auto points = zefra_core::width::points_of(*element)) {
      if (const auto centre = zefra_core::width::centre_line(*network)) {
        // The stroke's whole width on each side unless it is centred on the line.
        const auto w = element->find("strokeWidth");
        double width = w != element->end() && w->is_number() ? w->get<double>() : 1.0;
        const auto align = element->find("strokeAlign");
        if (align == element->end() || *align != "center") width *= 2;
        const auto cap_name = element->find("strokeCap");
        const std::string cap =
            cap_name != element->end() && cap_name->is_string() ? cap_name->get<std::string>() : "";
        const zefra_core::width::Cap c = cap == "square"  ? zefra_core::width::Cap::Square
                                         : cap == "round" ? zefra_core::width::Cap::Round
                                                          : zefra_core::width::Cap::None;
        out["widthOutline"] = zefra_core::geom::svg_text(
            zefra_core::width::outline(*centre, *points, c, width, 0.01));
      }
    }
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
