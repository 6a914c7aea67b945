// A connector's box around its route points.
#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "zefra_core/connectors.hpp"

namespace zefra_core::connectors {

namespace {

nlohmann::json finite_or_null(double v) {
  return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr);
}

}  // namespace

double padding(const nlohmann::json& connector) {
  if (!connector.is_object()) return 4;
  const auto sw_it = connector.find("strokeWidth");
  const double sw = sw_it != connector.end() && sw_it->is_number() ? sw_it->get<double>() : 2;
  const auto kind = connector.find("kind");
  const bool arrow = kind != connector.end() && kind->is_string() && *kind == "arrow";
  return 2 * sw + (arrow ? 3 * sw + 12 : 0);
}

void fit(nlohmann::json& connector, const std::vector<geom::P>& points) {
  if (points.empty() || !connector.is_object()) return;
  double minx = points[0].x, maxx = points[0].x, miny = points[0].y, maxy = points[0].y;
  for (const geom::P& p : points) {
    minx = std::min(minx, p.x);
    maxx = std::max(maxx, p.x);
    miny = std::min(miny, p.y);
    maxy = std::max(maxy, p.y);
  }
  const double pad = padding(connector);
  const double x = minx - pad;
  const double y = miny - pad;
  connector["x"] = finite_or_null(x);
  connector["y"] = finite_or_null(y);
  connector["width"] = finite_or_null(2 * pad + (maxx - minx));
  connector["height"] = finite_or_null(2 * pad + (maxy - miny));
  nlohmann::json rel = nlohmann::json::array();
  for (const geom::P& p : points) {
    rel.push_back(nlohmann::json::array({finite_or_null(p.x - x), finite_or_null(p.y - y)}));
  }
  connector["points"] = std::move(rel);
}

}  // namespace zefra_core::connectors
