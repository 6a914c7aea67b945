// Connector keys, ports, outlines, boxes and bindings.
#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "zefra_core/connectors.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::connectors {

namespace zf = zefra_core::zefra;

namespace {

constexpr std::array<P, 4> kSideDirs{P{1, 0}, P{0, 1}, P{-1, 0}, P{0, -1}};

P rotated(P v, double angle) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// The point in the element's unrotated frame, relative to its centre.
P local_of(const Json& element, P point) {
  const P c = center(element);
  const double a = num(element, "angle");
  const double dx = point.x - c.x;
  const double dy = point.y - c.y;
  return {dx * std::cos(a) + dy * std::sin(a), -dx * std::sin(a) + dy * std::cos(a)};
}

bool is_connector_kind(const Json& element) {
  const Json* kind = zf::member(element, "kind");
  return kind && kind->is_string() && (*kind == "arrow" || *kind == "line");
}

}  // namespace

double num(const Json& element, std::string_view key) { return zf::number_or(element, key, 0); }

P center(const Json& element) {
  return {num(element, "x") + num(element, "width") * 0.5,
          num(element, "y") + num(element, "height") * 0.5};
}

Port port(const Json& element, int side, double gap) {
  const P c = center(element);
  const double w = num(element, "width");
  const double h = num(element, "height");
  const double a = num(element, "angle");
  const P d = kSideDirs[static_cast<std::size_t>(side & 3)];
  const P o = rotated({d.x * (gap + w * 0.5), d.y * (gap + h * 0.5)}, a);
  return {{c.x + o.x, c.y + o.y}, rotated(d, a)};
}

int facing(const Json& element, P point) {
  const P l = local_of(element, point);
  const double hu = std::fabs(l.x / std::max(num(element, "width") * 0.5, 1e-6));
  const double hv = std::fabs(l.y / std::max(num(element, "height") * 0.5, 1e-6));
  if (hu < hv) return l.y >= 0 ? 1 : 3;
  return l.x >= 0 ? 0 : 2;
}

std::optional<int> magnet(const Json& connector, std::string_view key) {
  const std::optional<std::string> name = zf::text(connector, key);
  if (!name) return std::nullopt;
  for (int side = 0; side < 4; ++side) {
    if (*name == kSideNames[static_cast<std::size_t>(side)]) return side;
  }
  return std::nullopt;
}

P outline(const Json& element, P point, double gap) {
  const P c = center(element);
  const double hw = std::max(num(element, "width") * 0.5, 1e-6);
  const double hh = std::max(num(element, "height") * 0.5, 1e-6);
  P l = local_of(element, point);
  if (std::fabs(l.x) < 1e-9 && std::fabs(l.y) < 1e-9) l = {1, 0};
  const std::string kind = zf::text_or(element, "kind", "");
  double t = 0;
  if (kind == "ellipse") {
    t = 1 / std::sqrt((l.x / hw) * (l.x / hw) + (l.y / hh) * (l.y / hh));
  } else if (kind == "diamond") {
    t = 1 / (std::fabs(l.x) / hw + std::fabs(l.y) / hh);
  } else {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double tu = std::fabs(l.x) > 1e-9 ? hw / std::fabs(l.x) : kInf;
    const double tv = std::fabs(l.y) > 1e-9 ? hh / std::fabs(l.y) : kInf;
    t = std::min(tu, tv);
  }
  const double len = std::sqrt(l.x * l.x + l.y * l.y);
  const P q{l.x * t + gap * l.x / len, l.y * t + gap * l.y / len};
  const P r = rotated(q, num(element, "angle"));
  return {c.x + r.x, c.y + r.y};
}

double padding(const Json& connector) {
  if (!connector.is_object()) return 4;
  const double sw = zf::number_or(connector, "strokeWidth", 2);
  double pad = 2 * sw;
  if (zf::text(connector, "kind") == std::optional<std::string>("arrow")) pad += 3 * sw + 12;
  return pad;
}

void fit(Json& connector, const std::vector<P>& route) {
  if (!connector.is_object() || route.empty()) return;
  double minx = route.front().x, maxx = minx, miny = route.front().y, maxy = miny;
  for (const P& p : route) {
    minx = std::min(minx, p.x);
    maxx = std::max(maxx, p.x);
    miny = std::min(miny, p.y);
    maxy = std::max(maxy, p.y);
  }
  const double pad = padding(connector);
  const double x = minx - pad;
  const double y = miny - pad;
  connector["x"] = zf::finite_or_null(x);
  connector["y"] = zf::finite_or_null(y);
  connector["width"] = zf::finite_or_null(2 * pad + (maxx - minx));
  connector["height"] = zf::finite_or_null(2 * pad + (maxy - miny));
  Json list = Json::array();
  for (const P& p : route) {
    list.push_back(Json::array({zf::finite_or_null(p.x - x), zf::finite_or_null(p.y - y)}));
  }
  connector["points"] = std::move(list);
}

std::vector<P> points(const Json& connector) {
  std::vector<P> out;
  const Json* list = zf::member(connector, "points");
  if (!list || !list->is_array()) return out;
  for (const Json& item : *list) {
    if (item.is_array()) {
      if (item.size() >= 2 && item[0].is_number() && item[1].is_number()) {
        out.push_back({item[0].get<double>(), item[1].get<double>()});
      }
    } else if (item.is_object()) {
      const std::optional<double> x = zf::number(item, "x");
      const std::optional<double> y = zf::number(item, "y");
      if (x && y) out.push_back({*x, *y});
    }
  }
  return out;
}

std::vector<std::string> bindings(const Json& element) {
  std::vector<std::string> out;
  for (const char* key : {"startBinding", "endBinding"}) {
    if (std::optional<std::string> id = zf::text(element, key)) out.push_back(std::move(*id));
  }
  return out;
}

void remap(Json& element, const std::unordered_map<std::string, std::string>& ids) {
  if (!element.is_object()) return;
  for (const char* key : {"startBinding", "endBinding"}) {
    const std::optional<std::string> bound = zf::text(element, key);
    if (!bound) continue;
    const auto it = ids.find(*bound);
    if (it == ids.end()) {
      element.erase(key);
    } else {
      element[key] = it->second;
    }
  }
}

bool follows(const Json& element) {
  if (!element.is_object() || !is_connector_kind(element)) return false;
  if (zf::text(element, "startBinding") || zf::text(element, "endBinding")) return true;
  const std::optional<std::string> route = zf::text(element, "route");
  return route && *route != "sharp";
}

ConnectorSides sides_of(const Json& connector, const Json* start_element,
                        const Json* end_element, P start, P end) {
  ConnectorSides out;
  out.start = start;
  out.end = end;
  const P start_target = end_element ? center(*end_element) : end;
  const P end_target = start_element ? center(*start_element) : start;
  if (start_element) {
    const int side =
        magnet(connector, "startMagnet").value_or(facing(*start_element, start_target));
    const Port p = port(*start_element, side, kPortGap);
    out.start = p.point;
    out.start_dir = p.dir;
  }
  if (end_element) {
    const int side = magnet(connector, "endMagnet").value_or(facing(*end_element, end_target));
    const Port p = port(*end_element, side, kPortGap);
    out.end = p.point;
    out.end_dir = p.dir;
  }
  for (const Json* e : {start_element, end_element}) {
    if (e) out.obstacles.push_back({num(*e, "x"), num(*e, "y"), num(*e, "width"), num(*e, "height")});
  }
  return out;
}

}  // namespace zefra_core::connectors
