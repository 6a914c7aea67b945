// The converter exports. Each hands one request to one function of the board library: imports,
// links and media probing, export planning and SVG, shape networks and connectors. Until a
// function is in the board library, its export answers as for an unusable request.
#include "zefra_engine/ce_convert.h"

#include <array>
#include <optional>
#include <string>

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

CE_API char* ce_connector_route(const char* request_json) {
  namespace cn = zefra_core::connectors;
  using zefra_engine::core_ffi::Json;
  return zefra_engine::contained(static_cast<char*>(nullptr), [&]() -> char* {
    const std::optional<Json> request = zefra_engine::core_ffi::input(request_json);
    if (!request || !request->is_object() || !request->contains("connector")) return nullptr;
    Json connector = request->at("connector");
    const Json* targets = nullptr;
    if (const auto it = request->find("targets"); it != request->end() && it->is_object()) {
      targets = &*it;
    }
    const cn::Lookup lookup = [targets](const std::string& id) -> std::optional<Json> {
      if (!targets) return std::nullopt;
      const auto it = targets->find(id);
      if (it == targets->end()) return std::nullopt;
      return *it;
    };
    using zefra_engine::core_ffi::answer;
    if (const auto bend = request->find("bendTo"); bend != request->end() && bend->is_array()) {
      const auto coord = [&](std::size_t i) {
        return bend->size() > i && (*bend)[i].is_number() ? (*bend)[i].get<double>() : 0.0;
      };
      const std::optional<Json> bent = cn::bend_to(connector, lookup, coord(0), coord(1));
      return bent ? answer(*bent) : nullptr;
    }

    std::optional<std::array<double, 4>> ends;
    if (const auto e = request->find("ends"); e != request->end() && e->is_array() && e->size() >= 2) {
      const Json& a = (*e)[0];
      const Json& b = (*e)[1];
      if (a.is_array() && b.is_array() && a.size() >= 2 && b.size() >= 2 && a[0].is_number() &&
          a[1].is_number() && b[0].is_number() && b[1].is_number()) {
        ends = {a[0].get<double>(), a[1].get<double>(), b[0].get<double>(), b[1].get<double>()};
      }
    }
    if (ends) connector = cn::place_ends(connector, {(*ends)[0], (*ends)[1]}, {(*ends)[2], (*ends)[3]});
    if (const std::optional<Json> routed = cn::reroute(connector, lookup)) return answer(*routed);
    return ends ? answer(connector) : nullptr;
  });
}

}  // extern "C"
