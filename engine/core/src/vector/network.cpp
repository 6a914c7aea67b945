// Networks of element records: the stored network, networks built from shape keys, storing and
// refitting, and SVG path data.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include <nlohmann/json.hpp>

#include "quadrel_doc/json_io.hpp"
#include "zefra_core/vector.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::vector {

namespace zf = zefra_core::zefra;
namespace qv = quadrel_doc::vector;
using quadrel_doc::geom::FillRule;
using quadrel_doc::geom::PathCmd;

double f(const Json& v, std::string_view key, double def) { return zf::number_or(v, key, def); }

std::optional<Vec2> v2(const Json& v) {
  if (v.is_array()) {
    if (v.size() < 2 || !v[0].is_number() || !v[1].is_number()) return std::nullopt;
    return Vec2{zf::to_f32(v[0].get<double>()), zf::to_f32(v[1].get<double>())};
  }
  const Json* x = zf::member(v, "x");
  const Json* y = zf::member(v, "y");
  if (!x || !y || !x->is_number() || !y->is_number()) return std::nullopt;
  return Vec2{zf::to_f32(x->get<double>()), zf::to_f32(y->get<double>())};
}

std::optional<std::size_t> idx(const Json& v, std::string_view key) {
  const std::optional<std::uint64_t> n = zf::count(v, key);
  if (!n || *n > static_cast<std::uint64_t>(SIZE_MAX)) return std::nullopt;
  return static_cast<std::size_t>(*n);
}

std::vector<std::size_t> index_list(const Json& v, std::string_view key) {
  std::vector<std::size_t> out;
  const Json* items = zf::member(v, key);
  if (!items || !items->is_array()) return out;
  for (const Json& item : *items) {
    if (const std::optional<std::uint64_t> n = zf::count_of(item)) {
      out.push_back(static_cast<std::size_t>(*n));
    }
  }
  return out;
}

std::vector<std::size_t> list(const Json& v) { return index_list(v, "vertices"); }

std::optional<VectorNetwork> network(const Json& element) {
  const Json* v = zf::member(element, "vector");
  if (!v) return std::nullopt;
  quadrel_doc::Result<VectorNetwork> n = quadrel_doc::json_io::read<VectorNetwork>(*v);
  if (!n || !n->is_valid()) return std::nullopt;
  return std::move(*n);
}

namespace {

constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;

VectorNetwork closed_polygon(const std::vector<Vec2>& points, const std::vector<float>& radii) {
  VectorNetwork n;
  const std::size_t count = points.size();
  for (std::size_t i = 0; i < count; ++i) {
    n.vertices.push_back({points[i], i < radii.size() ? radii[i] : 0.0f, {}, {}, {}});
  }
  qv::Region region;
  region.loops.emplace_back();
  for (std::size_t i = 0; i < count; ++i) {
    n.segments.push_back({i, (i + 1) % count, {}, {}});
    region.loops[0].push_back(i);
  }
  n.regions.push_back(std::move(region));
  return n;
}

VectorNetwork open_polyline(const std::vector<Vec2>& points) {
  VectorNetwork n;
  for (const Vec2 p : points) n.vertices.push_back({p, 0, {}, {}, {}});
  for (std::size_t i = 0; i + 1 < points.size(); ++i) n.segments.push_back({i, i + 1, {}, {}});
  return n;
}

std::optional<VectorNetwork> rectangle(const Json& e, float w, float h) {
  std::array<float, 4> radii;
  const Json* per = zf::member(e, "cornerRadii");
  if (per && per->is_array() && per->size() == 4) {
    for (std::size_t i = 0; i < 4; ++i) radii[i] = zf::to_f32(zf::number_of((*per)[i]).value_or(0));
  } else {
    radii.fill(zf::f32_or(e, "cornerRadius", 0));
  }
  const std::optional<double> smoothing = zf::number(e, "cornerSmoothing");
  if (smoothing && *smoothing > 0) {
    std::optional<Path> outline = smooth_rounded_rect(radii, w, h, zf::to_f32(*smoothing));
    if (!outline) return std::nullopt;
    return VectorNetwork::from_paths({*outline});
  }
  return closed_polygon({{0, 0}, {w, 0}, {w, h}, {0, h}}, {radii.begin(), radii.end()});
}

VectorNetwork full_ellipse(float w, float h) {
  constexpr float k = 0.5522847f;
  const float rx = w / 2;
  const float ry = h / 2;
  VectorNetwork n;
  for (const Vec2 p : {Vec2{rx, 0}, Vec2{w, ry}, Vec2{rx, h}, Vec2{0, ry}}) {
    n.vertices.push_back({p, 0, {}, {}, qv::HandleMirror::AngleAndLength});
  }
  n.segments = {{0, 1, {k * rx, 0}, {0, -k * ry}},
                {1, 2, {0, k * ry}, {k * rx, 0}},
                {2, 3, {-k * rx, 0}, {0, k * ry}},
                {3, 0, {0, -k * ry}, {-k * rx, 0}}};
  n.regions.push_back({FillRule::NonZero, {{0, 1, 2, 3}}});
  return n;
}

VectorNetwork ellipse(const Json& e, float w, float h) {
  const Json* arc = zf::member(e, "arc");
  if (!arc || !arc->is_array() || arc->size() != 3) return full_ellipse(w, h);
  const auto at = [&](std::size_t i, double def) { return zf::number_of((*arc)[i]).value_or(def); };
  const float start = zf::to_f32(at(0, 0));
  const double turns = at(1, 1);
  // NaN compares false both ways; it falls to 0 like the clamps below do for other junk.
  const float sweep = zf::to_f32(std::isnan(turns) ? 0 : std::clamp(turns, 0.0, 1.0)) * kTwoPi;
  const double inner = at(2, 0);
  return arc_network(w, h, start, sweep,
                     zf::to_f32(std::isnan(inner) ? 0 : std::clamp(inner, 0.0, 0.999)));
}

VectorNetwork polygon_or_star(const Json& e, float w, float h, bool star) {
  std::size_t count = star ? 5 : 3;
  if (const std::optional<std::uint64_t> n = zf::count(e, "pointCount")) {
    count = static_cast<std::size_t>(std::clamp<std::uint64_t>(*n, 3, 60));
  }
  const double ratio_in = zf::number_or(e, "innerRadius", 0.382);
  const double ratio = std::isnan(ratio_in) ? 0.01 : std::clamp(ratio_in, 0.01, 1.0);
  std::vector<Vec2> unit;
  const std::size_t total = star ? 2 * count : count;
  for (std::size_t i = 0; i < total; ++i) {
    const double step = star ? std::numbers::pi / static_cast<double>(count)
                             : 2 * std::numbers::pi / static_cast<double>(count);
    const double angle = static_cast<double>(i) * step - std::numbers::pi / 2;
    const double radius = star && i % 2 == 1 ? ratio : 1.0;
    unit.push_back({static_cast<float>(radius * std::cos(angle)),
                    static_cast<float>(radius * std::sin(angle))});
  }
  float min_x = unit[0].x, max_x = unit[0].x, min_y = unit[0].y, max_y = unit[0].y;
  for (const Vec2 p : unit) {
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  }
  const float span_x = std::max(max_x - min_x, 0.000001f);
  const float span_y = std::max(max_y - min_y, 0.000001f);
  for (Vec2& p : unit) p = {w * (p.x - min_x) / span_x, h * (p.y - min_y) / span_y};
  const float radius = zf::f32_or(e, "cornerRadius", 0);
  return closed_polygon(unit, std::vector<float>(unit.size(), radius));
}

std::optional<VectorNetwork> drawn(const Json& e, std::string_view kind) {
  std::vector<Vec2> points;
  if (const Json* items = zf::member(e, "points"); items && items->is_array()) {
    for (const Json& item : *items) {
      if (const std::optional<Vec2> p = v2(item)) points.push_back(*p);
    }
  }
  if (points.size() < 2) return std::nullopt;
  if (kind == "freedraw" && points.size() > 3) {
    const std::vector<qv::Anchor> anchors =
        quadrel_doc::vector_fit::fit_polyline(points, false, 0.75f, 35);
    return VectorNetwork::from_paths({qv::anchors_to_path(anchors, false, FillRule::NonZero)});
  }
  return open_polyline(points);
}

}  // namespace

std::optional<VectorNetwork> from_element(const Json& element) {
  const std::optional<std::string> kind = zf::text(element, "kind");
  if (!kind) return std::nullopt;
  const float w = zf::f32_or(element, "width", 0);
  const float h = zf::f32_or(element, "height", 0);
  if (*kind == "rectangle" || *kind == "frame") return rectangle(element, w, h);
  if (*kind == "diamond") {
    return closed_polygon({{w / 2, 0}, {w, h / 2}, {w / 2, h}, {0, h / 2}}, {});
  }
  if (*kind == "ellipse") return ellipse(element, w, h);
  if (*kind == "polygon" || *kind == "star") return polygon_or_star(element, w, h, *kind == "star");
  if (*kind == "line" || *kind == "arrow" || *kind == "freedraw") return drawn(element, *kind);
  return std::nullopt;
}

void put(Json& element, const VectorNetwork& network) {
  if (!element.is_object()) return;
  Json tree;
  try {
    tree = to_tree(network);
  } catch (const std::exception&) {
    tree = nullptr;  // a network that JSON cannot express
  }
  element["vector"] = std::move(tree);
}

void fit(Json& element) {
  if (!element.is_object()) return;
  std::optional<VectorNetwork> n = network(element);
  if (!n || n->vertices.empty()) return;
  float min_x = n->vertices[0].pos.x, max_x = min_x;
  float min_y = n->vertices[0].pos.y, max_y = min_y;
  const auto widen = [&](Vec2 p) {
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  };
  for (const qv::Vertex& v : n->vertices) widen(v.pos);
  const auto long_enough = [](Vec2 h) { return std::hypot(h.x, h.y) >= 0.0001f; };
  for (std::size_t s = 0; s < n->segments.size(); ++s) {
    if (!long_enough(n->segments[s].ta) && !long_enough(n->segments[s].tb)) continue;
    for (int k = 1; k < 64; ++k) widen(n->point_on(s, static_cast<float>(k) / 64));
  }
  for (qv::Vertex& v : n->vertices) v.pos = {v.pos.x - min_x, v.pos.y - min_y};
  put(element, *n);

  const double bw = static_cast<double>(max_x) - min_x;
  const double bh = static_cast<double>(max_y) - min_y;
  const double x = zf::number_or(element, "x", 0);
  const double y = zf::number_or(element, "y", 0);
  const double w = zf::number_or(element, "width", 0);
  const double h = zf::number_or(element, "height", 0);
  const double a = zf::number_or(element, "angle", 0);
  const double dx = min_x + bw / 2 - w / 2;
  const double dy = min_y + bh / 2 - h / 2;
  element["x"] = zf::finite_or_null(x + w / 2 + dx * std::cos(a) - dy * std::sin(a) - bw / 2);
  element["y"] = zf::finite_or_null(y + h / 2 + dx * std::sin(a) + dy * std::cos(a) - bh / 2);
  element["width"] = zf::finite_or_null(bw);
  element["height"] = zf::finite_or_null(bh);
}

std::string number_text(float v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  // Fixed notation of the largest float needs 39 digits before the point; the smallest
  // subnormal about 50 after it.
  char buf[128];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return "NaN";
  return std::string(buf, end);
}

std::string path_svg(const std::vector<Path>& paths) {
  std::string out;
  const auto point = [&](Vec2 p, bool first) {
    if (!first) out += ' ';
    out += number_text(p.x);
    out += ' ';
    out += number_text(p.y);
  };
  for (const Path& path : paths) {
    for (const PathCmd& c : path.cmds) {
      switch (c.kind) {
        case PathCmd::Kind::MoveTo:
          out += 'M';
          point(c.p[0], true);
          break;
        case PathCmd::Kind::LineTo:
          out += 'L';
          point(c.p[0], true);
          break;
        case PathCmd::Kind::QuadTo:
          out += 'Q';
          point(c.p[0], true);
          point(c.p[1], false);
          break;
        case PathCmd::Kind::CubicTo:
          out += 'C';
          point(c.p[0], true);
          point(c.p[1], false);
          point(c.p[2], false);
          break;
        case PathCmd::Kind::Close:
          out += 'Z';
          break;
      }
    }
  }
  return out;
}

Svg svg(const VectorNetwork& network) {
  const qv::SplitPaths split = network.to_paths_split();
  Svg out;
  out.fill = path_svg(split.fills);
  std::vector<Path> stroke = split.fills;
  if (split.stroke) stroke.push_back(*split.stroke);
  out.stroke = path_svg(stroke);
  out.even_odd = !split.fills.empty() &&
                 std::all_of(split.fills.begin(), split.fills.end(),
                             [](const Path& p) { return p.fill_rule == FillRule::EvenOdd; });
  return out;
}

}  // namespace zefra_core::vector
