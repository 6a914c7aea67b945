// The converter exports. Each hands one request to one function of the board library: imports,
// links and media probing, export planning and SVG, shape networks and connectors. Until a
// function is in the board library, its export answers as for an unusable request.
#include "zefra_engine/ce_convert.h"

#include <nlohmann/json.hpp>

#include "core_ffi/frame.hpp"
#include "zefra_core/connectors.hpp"
#include "zefra_core/vector.hpp"

extern "C" {

CE_API char* ce_import(const char*) {
  return nullptr;
}

CE_API char* ce_media_peek(const char*) {
  return nullptr;
}

CE_API char* ce_link_info(const char*) {
  return nullptr;
}

CE_API char* ce_link_page(const char*) {
  return nullptr;
}

CE_API char* ce_export_plan(const char*) {
  return nullptr;
}

CE_API char* ce_export_rows(const char*) {
  return nullptr;
}

CE_API char* ce_svg_needs(const char*) {
  return nullptr;
}

CE_API char* ce_svg_export(const char*) {
  return nullptr;
}

CE_API char* ce_svg_import(const char*) {
  return nullptr;
}

CE_API char* ce_shape_network(const char* element_json) {
  using zefra_engine::core_ffi::Json;
  return zefra_engine::guarded("ce_shape_network", static_cast<char*>(nullptr), [&]() -> char* {
    const std::optional<Json> element = zefra_engine::core_ffi::input(element_json);
    if (!element) return nullptr;
    const std::optional<zefra_core::vector::VectorNetwork> network =
        zefra_core::vector::from_element(*element);
    if (!network) return nullptr;
    Json out;
    zefra_core::vector::put(out = Json::object(), *network);
    return zefra_engine::core_ffi::output(out["vector"].dump());
  });
}

CE_API char* ce_path_box(const char* request_json) {
  using zefra_engine::core_ffi::Json;
  return zefra_engine::guarded("ce_path_box", static_cast<char*>(nullptr), [&]() -> char* {
    const std::optional<Json> request = zefra_engine::core_ffi::input(request_json);
    if (!request || !request->is_object()) return nullptr;
    const auto element = request->find("element");
    if (element == request->end() || !element->is_object()) return nullptr;
    std::vector<zefra_core::geom::P> points;
    const auto listed = request->find("points");
    if (listed != request->end() && listed->is_array()) {
      for (const Json& p : *listed) {
        if (p.is_array() && p.size() >= 2 && p[0].is_number() && p[1].is_number()) {
          points.push_back({p[0].get<double>(), p[1].get<double>()});
        }
      }
    }
    if (points.empty()) return nullptr;
    Json fitted = *element;
    zefra_core::connectors::fit(fitted, points);
    return zefra_engine::core_ffi::answer(fitted);
  });
}

CE_API char* ce_connector_route(const char*) {
  return nullptr;
}

}  // extern "C"
