// Boolean groups: flattening to polygons, the overlay on Clipper's integer grid, fitting back to
// curves and the stored sources of a live group.
#include "zefra_core/boolean.hpp"

#include <algorithm>
#include <cmath>
#include <compare>

#include <clipper.hpp>
#include <nlohmann/json.hpp>

#include "zefra_core/vector.hpp"
#include "zefra_core/width.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::boolean {

namespace zf = zefra_core::zefra;
namespace qv = quadrel_doc::vector;
using quadrel_doc::geom::FillRule;
using quadrel_doc::geom::PathCmd;
using quadrel_doc::geom::Vec2;

namespace {

constexpr float kTolerance = 0.05f;

// The grid: a power of two that keeps every coordinate within Clipper's fast 62-bit range.
double grid_scale(const std::vector<const ShapeSet*>& sets) {
  double largest = 0;
  for (const ShapeSet* set : sets) {
    for (const Shape& shape : *set) {
      for (const Contour& c : shape) {
        for (const auto& p : c) largest = std::max({largest, std::fabs(p[0]), std::fabs(p[1])});
      }
    }
  }
  if (!(largest > 0)) return 1;
  return std::exp2(std::floor(std::log2(static_cast<double>(ClipperLib::loRange) / largest)));
}

ClipperLib::Paths to_grid(const ShapeSet& set, double scale) {
  ClipperLib::Paths out;
  for (const Shape& shape : set) {
    for (const Contour& c : shape) {
      ClipperLib::Path path;
      path.reserve(c.size());
      for (const auto& p : c) {
        path.push_back({static_cast<ClipperLib::cInt>(std::llround(p[0] * scale)),
                        static_cast<ClipperLib::cInt>(std::llround(p[1] * scale))});
      }
      if (path.size() > 2) out.push_back(std::move(path));
    }
  }
  return out;
}

Contour from_grid(const ClipperLib::Path& path, double scale) {
  Contour c;
  c.reserve(path.size());
  for (const ClipperLib::IntPoint& p : path) {
    c.push_back({static_cast<double>(p.X) / scale, static_cast<double>(p.Y) / scale});
  }
  return c;
}

// Every outer contour of the tree with its holes; islands inside holes are shapes of their own.
void collect(const ClipperLib::PolyNode& node, double scale, ShapeSet& out) {
  for (const ClipperLib::PolyNode* outer : node.Childs) {
    Shape shape{from_grid(outer->Contour, scale)};
    for (const ClipperLib::PolyNode* hole : outer->Childs) {
      shape.push_back(from_grid(hole->Contour, scale));
      collect(*hole, scale, out);
    }
    out.push_back(std::move(shape));
  }
}

ShapeSet run(const std::vector<const ShapeSet*>& subject, const std::vector<const ShapeSet*>& clip,
             ClipperLib::ClipType type, Rule rule) {
  std::vector<const ShapeSet*> all = subject;
  all.insert(all.end(), clip.begin(), clip.end());
  const double scale = grid_scale(all);
  ClipperLib::Clipper clipper;
  for (const ShapeSet* set : subject) clipper.AddPaths(to_grid(*set, scale), ClipperLib::ptSubject, true);
  for (const ShapeSet* set : clip) clipper.AddPaths(to_grid(*set, scale), ClipperLib::ptClip, true);
  const ClipperLib::PolyFillType fill =
      rule == Rule::EvenOdd ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero;
  ClipperLib::PolyTree tree;
  clipper.Execute(type, tree, fill, fill);
  ShapeSet out;
  collect(tree, scale, out);
  return out;
}

ClipperLib::ClipType clip_type(Op op) {
  switch (op) {
    case Op::Union:
      return ClipperLib::ctUnion;
    case Op::Intersect:
      return ClipperLib::ctIntersection;
    case Op::Difference:
      return ClipperLib::ctDifference;
    case Op::Xor:
      return ClipperLib::ctXor;
  }
  return ClipperLib::ctUnion;
}

double shoelace(const Contour& c) {
  double sum = 0;
  for (std::size_t i = 0; i < c.size(); ++i) {
    const auto& p = c[i];
    const auto& q = c[(i + 1) % c.size()];
    sum += p[0] * q[1] - q[0] * p[1];
  }
  return std::fabs(sum) / 2;
}

}  // namespace

ShapeSet overlay(const ShapeSet& a, const ShapeSet& b, Op op, Rule rule) {
  return run({&a}, {&b}, clip_type(op), rule);
}

ShapeSet union_all(const std::vector<ShapeSet>& sets) {
  std::vector<const ShapeSet*> subject;
  for (const ShapeSet& s : sets) subject.push_back(&s);
  return run(subject, {}, ClipperLib::ctUnion, Rule::NonZero);
}

double area(const Shape& shape) {
  if (shape.empty()) return 0;
  double out = shoelace(shape[0]);
  for (std::size_t i = 1; i < shape.size(); ++i) out -= shoelace(shape[i]);
  return out;
}

double area(const ShapeSet& set) {
  double out = 0;
  for (const Shape& shape : set) out += area(shape);
  return out;
}

std::vector<Path> world_paths(const Json& element) {
  std::optional<qv::VectorNetwork> n = vector::network(element);
  if (!n) n = vector::from_element(element);
  if (!n) return {};
  const double x = zf::number_or(element, "x", 0);
  const double y = zf::number_or(element, "y", 0);
  const double w = zf::number_or(element, "width", 0);
  const double h = zf::number_or(element, "height", 0);
  const double a = zf::number_or(element, "angle", 0);
  const double cs = std::cos(a), sn = std::sin(a);
  const auto map = [&](Vec2 p) {
    const double px = p.x - w / 2, py = p.y - h / 2;
    return Vec2{static_cast<float>(x + w / 2 + px * cs - py * sn),
                static_cast<float>(y + h / 2 + px * sn + py * cs)};
  };
  std::vector<Path> paths = n->to_paths();
  for (Path& path : paths) {
    for (PathCmd& c : path.cmds) {
      for (int i = 0; i < c.point_count(); ++i) c.p[i] = map(c.p[i]);
    }
  }
  return paths;
}

ShapeSet shapes(const std::vector<Path>& paths, float tolerance) {
  std::vector<ShapeSet> parts;
  for (const Path& path : paths) {
    ShapeSet closed;
    for (const qv::Polyline& line : qv::flatten_path(qv::path_curves(path.cmds), tolerance)) {
      if (!line.closed || line.points.size() <= 2) continue;
      Contour c;
      c.reserve(line.points.size());
      for (const Vec2 p : line.points) {
        // A point that is not finite has no place on the grid.
        if (std::isfinite(p.x) && std::isfinite(p.y)) c.push_back({p.x, p.y});
      }
      if (c.size() > 2) closed.push_back({std::move(c)});
    }
    if (closed.empty()) continue;
    parts.push_back(run({&closed}, {}, ClipperLib::ctUnion,
                        path.fill_rule == FillRule::EvenOdd ? Rule::EvenOdd : Rule::NonZero));
  }
  if (parts.empty()) return {};
  if (parts.size() == 1) return std::move(parts[0]);
  return union_all(parts);
}

ShapeSet area_shapes(const Json& element) { return shapes(world_paths(element), kTolerance); }

std::vector<Path> outline(const Json& element) {
  const double w = zf::number(element, "strokeWidth").value_or(0);
  if (!(w > 0)) return {};
  const std::string kind = zf::text_or(element, "kind", "");
  const bool open_line = kind == "freedraw" || kind == "arrow" || kind == "line";
  const std::string align = zf::text_or(element, "strokeAlign", open_line ? "center" : "inside");
  const std::string join = zf::text_or(element, "strokeJoin", "");
  const std::string cap = zf::text_or(element, "strokeCap", "");
  width::Stroke style;
  style.join = join == "round"   ? width::Join::Round
               : join == "bevel" ? width::Join::Bevel
               : open_line       ? width::Join::Round
                                 : width::Join::Miter;
  style.cap = cap == "square" ? width::Cap::Square
              : cap == "round" || open_line ? width::Cap::Round
                                            : width::Cap::None;
  // Inside and outside strokes are drawn twice as wide and their other half cut away below.
  style.width = align == "center" ? w : 2 * w;
  style.miter_limit = 4;
  style.tolerance = 0.01;
  if (const Json* dashes = zf::member(element, "strokeDashes"); dashes && dashes->is_array()) {
    std::vector<double> numbers;
    for (const Json& d : *dashes) {
      if (const std::optional<double> v = zf::number_of(d)) numbers.push_back(*v);
    }
    if (numbers.size() > 1) style.dashes = std::move(numbers);
  }

  const std::vector<Path> paths = world_paths(element);
  width::CentreLine centre;
  bool closed = false;
  for (const Path& p : paths) {
    centre.insert(centre.end(), p.cmds.begin(), p.cmds.end());
    closed = closed || std::any_of(p.cmds.begin(), p.cmds.end(), [](const PathCmd& c) {
               return c.kind == PathCmd::Kind::Close;
             });
  }
  geom::Path drawn;
  const std::optional<width::Profile> profile = width::points_of(element);
  if (style.dashes.empty() && profile) {
    drawn = width::outline(centre, *profile, style.cap, style.width, style.tolerance);
  } else {
    drawn = width::stroke(width::polylines(centre, style.tolerance).lines, style);
  }
  Path stroke;
  for (const geom::Cmd& c : drawn) {
    const Vec2 p{static_cast<float>(c.p[0].x), static_cast<float>(c.p[0].y)};
    switch (c.kind) {
      case geom::Cmd::Kind::Move:
        stroke.cmds.push_back(PathCmd::move_to(p));
        break;
      case geom::Cmd::Kind::Line:
        stroke.cmds.push_back(PathCmd::line_to(p));
        break;
      case geom::Cmd::Kind::Close:
        stroke.cmds.push_back(PathCmd::close());
        break;
      case geom::Cmd::Kind::Cubic:
        break;
    }
  }
  if (stroke.cmds.empty()) return {};
  if (!open_line && closed && align == "outside") return combine("subtract", {{stroke}, paths});
  if (!open_line && closed && align == "inside") return combine("intersect", {{stroke}, paths});
  return combine("union", {{stroke}});
}

std::optional<Path> paths_of(const Shape& shape) {
  std::vector<std::vector<Vec2>> polygons;
  for (const Contour& c : shape) {
    std::vector<Vec2> points;
    points.reserve(c.size());
    for (const auto& p : c) points.push_back({static_cast<float>(p[0]), static_cast<float>(p[1])});
    polygons.push_back(std::move(points));
  }
  Path path = qv::fit_polygons(polygons, FillRule::EvenOdd, kTolerance);
  if (path.cmds.empty()) return std::nullopt;
  return path;
}

std::vector<Path> combine(std::string_view op, const std::vector<std::vector<Path>>& operands) {
  std::vector<ShapeSet> sets;
  for (const std::vector<Path>& paths : operands) sets.push_back(shapes(paths, kTolerance));
  ShapeSet result;
  if (sets.size() == 1) {
    result = std::move(sets[0]);
  } else if (sets.size() > 1) {
    if (op == "subtract") {
      const ShapeSet upper = union_all({sets.begin() + 1, sets.end()});
      result = overlay(sets[0], upper, Op::Difference, Rule::NonZero);
    } else if (op == "intersect" || op == "exclude") {
      result = std::move(sets[0]);
      const Op each = op == "intersect" ? Op::Intersect : Op::Xor;
      for (std::size_t i = 1; i < sets.size(); ++i) {
        result = run({&result}, {&sets[i]}, clip_type(each), Rule::NonZero);
      }
    } else {
      // A union folded one operand at a time equals one union of all of them.
      result = union_all(sets);
    }
  }
  std::vector<Path> out;
  for (const Shape& shape : result) {
    if (std::optional<Path> p = paths_of(shape)) out.push_back(std::move(*p));
  }
  return out;
}

std::string title(std::string_view op) {
  if (op == "subtract") return "Subtract";
  if (op == "intersect") return "Intersect";
  if (op == "exclude") return "Exclude";
  return "Union";
}

bool is_title(std::string_view name) {
  return name == "Union" || name == "Subtract" || name == "Intersect" || name == "Exclude";
}

std::optional<Json> vector_from(const std::string& id, const std::vector<Path>& paths,
                                const Json& style, const std::string& name) {
  const qv::VectorNetwork n = qv::VectorNetwork::from_paths(paths);
  if (n.vertices.empty()) return std::nullopt;
  Json out{{"id", id}, {"kind", "vector"}, {"x", 0.0},     {"y", 0.0},
           {"width", 0.0}, {"height", 0.0},  {"angle", 0.0}, {"name", name}};
  for (const char* key : {"opacity", "fillColor", "strokeColor", "strokeWidth", "fills", "strokes",
                          "strokeAlign", "strokeDashes", "strokeCap", "strokeJoin", "effects",
                          "blendMode", "frameId", "groupIds", "locked"}) {
    if (const Json* v = zf::member(style, key)) out[key] = *v;
  }
  vector::put(out, n);
  vector::fit(out);
  return out;
}

void keep_sources(Json& group, std::string_view op, const std::vector<Json>& sources) {
  if (!group.is_object()) return;
  const double gx = zf::number_or(group, "x", 0);
  const double gy = zf::number_or(group, "y", 0);
  Json stored = Json::array();
  for (Json s : sources) {
    if (s.is_object()) {
      for (const char* key :
           {"booleanOp", "booleanSources", "booleanBox", "booleanOf", "frameId", "groupIds"}) {
        s.erase(key);
      }
      s["x"] = zf::finite_or_null(zf::number_or(s, "x", 0) - gx);
      s["y"] = zf::finite_or_null(zf::number_or(s, "y", 0) - gy);
    }
    stored.push_back(std::move(s));
  }
  group["booleanOp"] = std::string(op);
  group["booleanSources"] = std::move(stored);
  group["booleanBox"] = Json::array({zf::finite_or_null(zf::number_or(group, "width", 0)),
                                     zf::finite_or_null(zf::number_or(group, "height", 0))});
}

std::vector<Json> sources_now(const Json& group) {
  const Json* stored = zf::member(group, "booleanSources");
  if (!stored || !stored->is_array()) return {};
  const double gx = zf::number_or(group, "x", 0);
  const double gy = zf::number_or(group, "y", 0);
  const double gw = zf::number_or(group, "width", 0);
  const double gh = zf::number_or(group, "height", 0);
  const double a = zf::number_or(group, "angle", 0);
  double bw = gw, bh = gh;
  if (const Json* box = zf::member(group, "booleanBox"); box && box->is_array()) {
    if (box->size() > 0) bw = zf::number_of((*box)[0]).value_or(gw);
    if (box->size() > 1) bh = zf::number_of((*box)[1]).value_or(gh);
  }
  const double sx = gw / std::max(bw, 1e-9);
  const double sy = gh / std::max(bh, 1e-9);
  std::vector<Json> out;
  for (Json s : *stored) {
    if (s.is_object()) {
      const double x = zf::number_or(s, "x", 0), y = zf::number_or(s, "y", 0);
      const double w = zf::number_or(s, "width", 0), h = zf::number_or(s, "height", 0);
      if (std::fabs(sx - 1) > 1e-9 || std::fabs(sy - 1) > 1e-9) {
        if (const std::optional<qv::VectorNetwork> n = vector::network(s)) {
          vector::put(s, n->transformed({static_cast<float>(sx), 0, 0, static_cast<float>(sy), 0, 0}));
        }
      }
      const double cx = (x + w / 2) * sx - gw / 2;
      const double cy = (y + h / 2) * sy - gh / 2;
      s["x"] = zf::finite_or_null(gx + gw / 2 + cx * std::cos(a) - cy * std::sin(a) - w * sx / 2);
      s["y"] = zf::finite_or_null(gy + gh / 2 + cx * std::sin(a) + cy * std::cos(a) - h * sy / 2);
      s["width"] = zf::finite_or_null(w * sx);
      s["height"] = zf::finite_or_null(h * sy);
      s["angle"] = zf::finite_or_null(zf::number_or(s, "angle", 0) + a);
    }
    out.push_back(std::move(s));
  }
  return out;
}

std::optional<Json> recompute(const Json& group, std::string_view op) {
  const std::vector<Json> sources = sources_now(group);
  if (sources.size() < 2) return std::nullopt;
  std::vector<std::vector<Path>> operands;
  for (const Json& s : sources) operands.push_back(world_paths(s));
  const std::vector<Path> paths = combine(op, operands);
  std::string name = zf::text_or(group, "name", "Union");
  if (is_title(name)) name = title(op);
  std::optional<Json> out = vector_from(zf::text_or(group, "id", ""), paths, group, name);
  if (!out) return std::nullopt;
  keep_sources(*out, op, sources);
  return out;
}

namespace {

// Ray crossings towards increasing x: odd when the contour holds the point.
bool contour_holds(const Contour& contour, double px, double py) {
  bool inside = false;
  for (std::size_t i = 0, j = contour.size() - 1; i < contour.size(); j = i++) {
    const auto& [x1, y1] = contour[j];
    const auto& [x2, y2] = contour[i];
    if ((y1 > py) != (y2 > py) && px < x1 + (py - y1) * (x2 - x1) / (y2 - y1)) inside = !inside;
  }
  return inside;
}

bool cell_holds(const Cell& cell, double px, double py) {
  bool inside = false;
  for (const Shape& shape : cell.shape) {
    for (const Contour& contour : shape) {
      if (!contour.empty() && contour_holds(contour, px, py)) inside = !inside;
    }
  }
  return inside;
}

}  // namespace

namespace {

// Pieces of this area or less are overlay slivers.
constexpr double kSliver = 0.001;

struct Bounds {
  double x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};

Bounds bounds_of(const ShapeSet& set) {
  Bounds b{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (const Shape& shape : set) {
    if (shape.empty()) continue;
    for (const auto& p : shape[0]) {
      b.x0 = std::min(b.x0, p[0]);
      b.y0 = std::min(b.y0, p[1]);
      b.x1 = std::max(b.x1, p[0]);
      b.y1 = std::max(b.y1, p[1]);
    }
  }
  return b;
}

// Touching boxes count: the overlay decides about shared edges.
bool meets(const Bounds& a, const Bounds& b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

}  // namespace

std::vector<Cell> arrange(const std::vector<ShapeSet>& sources) {
  struct Piece {
    ShapeSet set;
    std::vector<unsigned> members;
    Bounds bounds;
  };
  std::vector<Piece> pieces;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const ShapeSet& source = sources[i];
    if (source.empty()) continue;
    const Bounds within = bounds_of(source);
    // A piece whose box misses the source's keeps its geometry and members untouched, so only
    // the pieces near the source go through the overlay.
    std::vector<const ShapeSet*> near;
    for (const Piece& piece : pieces) {
      if (meets(piece.bounds, within)) near.push_back(&piece.set);
    }
    // The pieces are disjoint, so what is left of the source is one difference with all of them.
    ShapeSet rest = near.empty() ? source
                                 : run({&source}, near, ClipperLib::ctDifference, Rule::NonZero);
    std::vector<Piece> next;
    next.reserve(pieces.size() + near.size() + 1);
    for (Piece& piece : pieces) {
      if (!meets(piece.bounds, within)) {
        next.push_back(std::move(piece));
        continue;
      }
      ShapeSet in = overlay(piece.set, source, Op::Intersect, Rule::NonZero);
      ShapeSet out = overlay(piece.set, source, Op::Difference, Rule::NonZero);
      if (area(in) > kSliver) {
        std::vector<unsigned> members = piece.members;
        members.push_back(static_cast<unsigned>(i));
        const Bounds b = bounds_of(in);
        next.push_back({std::move(in), std::move(members), b});
      }
      if (area(out) > kSliver) {
        const Bounds b = bounds_of(out);
        next.push_back({std::move(out), std::move(piece.members), b});
      }
    }
    if (!rest.empty() && area(rest) > kSliver) {
      const Bounds b = bounds_of(rest);
      next.push_back({std::move(rest), {static_cast<unsigned>(i)}, b});
    }
    pieces = std::move(next);
  }
  std::vector<Cell> cells;
  for (Piece& piece : pieces) {
    for (Shape& shape : piece.set) {
      const double a = area(shape);
      if (a > kSliver) cells.push_back({{std::move(shape)}, piece.members, a});
    }
  }
  return cells;
}

Resolved resolve(const std::vector<ShapeSet>& sources, const std::vector<Cell>& cells,
                 const std::vector<std::size_t>& picked, bool remove) {
  // Each source's taken cells and the merged cells are united once, not one cell at a time.
  std::vector<std::vector<const ShapeSet*>> taken(sources.size());
  std::vector<const ShapeSet*> merged;
  unsigned top = 0;
  for (const std::size_t index : picked) {
    if (index >= cells.size()) continue;
    const Cell& cell = cells[index];
    for (const unsigned m : cell.members) {
      if (m < sources.size()) taken[m].push_back(&cell.shape);
      top = std::max(top, m);
    }
    merged.push_back(&cell.shape);
  }
  Resolved out;
  if (!remove && !merged.empty()) {
    ShapeSet whole = run(merged, {}, ClipperLib::ctUnion, Rule::NonZero);
    if (area(whole) > kSliver) out.merged = std::make_pair(std::move(whole), top);
  }
  out.left.resize(sources.size());
  for (std::size_t m = 0; m < sources.size(); ++m) {
    if (taken[m].empty()) continue;
    out.left[m] = run({&sources[m]}, taken[m], ClipperLib::ctDifference, Rule::NonZero);
  }
  return out;
}

std::optional<std::size_t> cell_at(const std::vector<Cell>& cells, std::array<double, 2> point) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (!cell_holds(cells[i], point[0], point[1])) continue;
    // Nested regions resolve to the innermost one.
    if (!best || std::strong_order(cells[i].area, cells[*best].area) < 0) best = i;
  }
  return best;
}

}  // namespace zefra_core::boolean
