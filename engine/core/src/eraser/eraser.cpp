// The eraser's band and the cut of a network by it.
#include "zefra_core/eraser.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "zefra_core/width.hpp"

namespace zefra_core::eraser {

namespace qv = quadrel_doc::vector;
using boolean::Contour;
using boolean::Shape;
using boolean::ShapeSet;

namespace {

struct D2 {
  double x = 0, y = 0;
};

using Cubic = std::array<D2, 4>;

D2 mix(D2 a, D2 b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
double dist(D2 a, D2 b) { return std::hypot(b.x - a.x, b.y - a.y); }

D2 point_at(const Cubic& c, double t) {
  const D2 a = mix(c[0], c[1], t), b = mix(c[1], c[2], t), d = mix(c[2], c[3], t);
  return mix(mix(a, b, t), mix(b, d, t), t);
}

// The part between t0 and t1 (de Casteljau twice).
Cubic sub_curve(const Cubic& c, double t0, double t1) {
  const auto split_right = [](const Cubic& k, double t) {
    const D2 a = mix(k[0], k[1], t), b = mix(k[1], k[2], t), d = mix(k[2], k[3], t);
    const D2 ab = mix(a, b, t), bd = mix(b, d, t);
    return Cubic{mix(ab, bd, t), bd, d, k[3]};
  };
  const auto split_left = [](const Cubic& k, double t) {
    const D2 a = mix(k[0], k[1], t), b = mix(k[1], k[2], t), d = mix(k[2], k[3], t);
    const D2 ab = mix(a, b, t), bd = mix(b, d, t);
    return Cubic{k[0], a, ab, mix(ab, bd, t)};
  };
  const Cubic right = split_right(c, t0);
  if (t0 >= 1) return right;
  return split_left(right, (t1 - t0) / (1 - t0));
}

// Arc length by subdivision until the control polygon and the chord agree within the accuracy.
// Past 12 levels the curve is over a thousand units long, more than the sampling ever needs.
double arc_length(const Cubic& c, double accuracy, int depth = 0) {
  const double chord = dist(c[0], c[3]);
  const double poly = dist(c[0], c[1]) + dist(c[1], c[2]) + dist(c[2], c[3]);
  if (poly - chord <= accuracy || depth >= 12) return (2 * chord + poly) / 3;
  const D2 a = mix(c[0], c[1], 0.5), b = mix(c[1], c[2], 0.5), d = mix(c[2], c[3], 0.5);
  const D2 ab = mix(a, b, 0.5), bd = mix(b, d, 0.5), m = mix(ab, bd, 0.5);
  return arc_length({c[0], a, ab, m}, accuracy / 2, depth + 1) +
         arc_length({m, bd, d, c[3]}, accuracy / 2, depth + 1);
}

// Even-odd containment over every contour of the band, with the contours' edges bucketed into
// horizontal strips so that a query reads only the edges that can cross its ray.
class Inside {
 public:
  explicit Inside(const Band& band) {
    double sum_dx = 0, sum_dy = 0;
    for (const Shape& shape : band) {
      for (const Contour& c : shape) {
        for (std::size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
          const Edge e{c[j][0], c[j][1], c[i][0], c[i][1]};
          if (!std::isfinite(e.x1) || !std::isfinite(e.y1) || !std::isfinite(e.x2) ||
              !std::isfinite(e.y2)) {
            continue;
          }
          edges_.push_back(e);
          sum_dx += std::fabs(e.x2 - e.x1);
          sum_dy += std::fabs(e.y2 - e.y1);
        }
      }
    }
    // Parity does not depend on the ray's direction: rays run along the axis that the band's
    // outline crosses least often, so that a long horizontal band is read column by column.
    double w = 0, h = 0;
    if (!edges_.empty()) {
      double lo_x = HUGE_VAL, hi_x = -HUGE_VAL, lo_y = HUGE_VAL, hi_y = -HUGE_VAL;
      for (const Edge& e : edges_) {
        lo_x = std::min({lo_x, e.x1, e.x2});
        hi_x = std::max({hi_x, e.x1, e.x2});
        lo_y = std::min({lo_y, e.y1, e.y2});
        hi_y = std::max({hi_y, e.y1, e.y2});
      }
      w = hi_x - lo_x;
      h = hi_y - lo_y;
    }
    transposed_ = w > 0 && h > 0 && sum_dx / w < sum_dy / h;
    for (Edge& e : edges_) {
      if (transposed_) e = {e.y1, e.x1, e.y2, e.x2};
      x0_ = std::min({x0_, e.x1, e.x2});
      x1_ = std::max({x1_, e.x1, e.x2});
      y0_ = std::min({y0_, e.y1, e.y2});
      y1_ = std::max({y1_, e.y1, e.y2});
    }
    if (edges_.empty()) return;
    // As many strips as keep the bucket entries within a few times the edge count.
    double extent = 0;
    for (const Edge& e : edges_) extent += std::fabs(e.y2 - e.y1);
    const double height = y1_ - y0_;
    const double e = static_cast<double>(edges_.size());
    double k = extent > 0 && height > 0 ? std::floor(8 * e * height / extent) : 1;
    k = std::clamp(k, 1.0, e);
    strips_ = static_cast<std::size_t>(k);
    scale_ = height > 0 ? static_cast<double>(strips_) / height : 0;
    start_.assign(strips_ + 1, 0);
    for (const Edge& ed : edges_) {
      for (std::size_t s = strip(std::min(ed.y1, ed.y2)); s <= strip(std::max(ed.y1, ed.y2)); ++s) {
        ++start_[s + 1];
      }
    }
    for (std::size_t s = 0; s < strips_; ++s) start_[s + 1] += start_[s];
    bucket_.resize(start_[strips_]);
    std::vector<std::size_t> fill(start_.begin(), start_.end() - 1);
    for (std::uint32_t i = 0; i < edges_.size(); ++i) {
      const Edge& ed = edges_[i];
      for (std::size_t s = strip(std::min(ed.y1, ed.y2)); s <= strip(std::max(ed.y1, ed.y2)); ++s) {
        bucket_[fill[s]++] = i;
      }
    }
  }

  bool empty() const { return edges_.empty(); }

  // True when the box [ax, bx] × [ay, by] lies wholly outside the band's bounds.
  bool misses(double ax, double ay, double bx, double by) const {
    if (transposed_) {
      std::swap(ax, ay);
      std::swap(bx, by);
    }
    return edges_.empty() || bx < x0_ || ax > x1_ || by < y0_ || ay > y1_;
  }

  bool operator()(D2 p) const {
    if (transposed_) std::swap(p.x, p.y);
    if (edges_.empty() || !(p.x >= x0_ && p.x <= x1_ && p.y >= y0_ && p.y <= y1_)) return false;
    const std::size_t s = strip(p.y);
    bool inside = false;
    for (std::size_t k = start_[s]; k < start_[s + 1]; ++k) {
      const Edge& e = edges_[bucket_[k]];
      if ((e.y1 > p.y) != (e.y2 > p.y) &&
          p.x < e.x1 + (p.y - e.y1) * (e.x2 - e.x1) / (e.y2 - e.y1)) {
        inside = !inside;
      }
    }
    return inside;
  }

 private:
  struct Edge {
    double x1, y1, x2, y2;
  };

  std::size_t strip(double y) const {
    const double s = std::floor((y - y0_) * scale_);
    if (!(s > 0)) return 0;
    return std::min(static_cast<std::size_t>(std::min(s, 1e18)), strips_ - 1);
  }

  std::vector<Edge> edges_;
  bool transposed_ = false;
  double x0_ = HUGE_VAL, y0_ = HUGE_VAL, x1_ = -HUGE_VAL, y1_ = -HUGE_VAL;
  std::size_t strips_ = 1;
  double scale_ = 0;
  std::vector<std::size_t> start_;
  std::vector<std::uint32_t> bucket_;
};

// The union of many overlapping pieces, in halves: pieces made in order along the stroke
// meet mostly their neighbours, so each merge sees only the crossings where two halves meet
// instead of every overlap of a dense stroke at once.
ShapeSet union_in_halves(const ShapeSet& pieces, std::size_t from, std::size_t to) {
  if (to - from <= 32) {
    return boolean::union_all({ShapeSet(pieces.begin() + static_cast<std::ptrdiff_t>(from),
                                        pieces.begin() + static_cast<std::ptrdiff_t>(to))});
  }
  const std::size_t mid = from + (to - from) / 2;
  return boolean::union_all(
      {union_in_halves(pieces, from, mid), union_in_halves(pieces, mid, to)});
}

double total_area(const ShapeSet& set) {
  double sum = 0;
  for (const Shape& s : set) sum += boolean::area(s);
  return sum;
}

struct Interval {
  double t0, t1;
};

// The stretches of the curve outside the band, as parameter intervals.
std::vector<Interval> outside_parts(const Cubic& c, const Inside& inside) {
  double ax = c[0].x, ay = c[0].y, bx = c[0].x, by = c[0].y;
  for (const D2& p : c) {
    ax = std::min(ax, p.x);
    ay = std::min(ay, p.y);
    bx = std::max(bx, p.x);
    by = std::max(by, p.y);
  }
  // The curve lies within its control points' hull: away from the band it is kept whole.
  if (inside.misses(ax, ay, bx, by)) return {{0, 1}};
  const double len = arc_length(c, 0.01);
  const double want = std::ceil(4 * len);
  const int n = !(want >= 16) ? 16 : want > 4096 ? 4096 : static_cast<int>(want);
  std::vector<Interval> out;
  const bool starts_inside = inside(c[0]);
  double open = 0;
  bool is_open = !starts_inside;
  bool prev = starts_inside;
  double prev_t = 0;
  for (int i = 1; i <= n; ++i) {
    const double t = static_cast<double>(i) / n;
    const bool now = inside(point_at(c, t));
    if (now != prev) {
      double lo = prev_t, hi = t;
      for (int k = 0; k < 40; ++k) {
        const double mid = (lo + hi) / 2;
        (inside(point_at(c, mid)) == prev ? lo : hi) = mid;
      }
      const double cross = (lo + hi) / 2;
      if (now) {
        if (is_open && cross - open > 0.000001) out.push_back({open, cross});
        is_open = false;
      } else {
        open = cross;
        is_open = true;
      }
      prev = now;
    }
    prev_t = t;
  }
  if (is_open && 1 - open > 0.000001) out.push_back({open, 1});
  return out;
}

bool finite(const Cubic& c) {
  return std::all_of(c.begin(), c.end(),
                     [](const D2& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

}  // namespace

Band band(const std::vector<Vec2>& points, double width, bool square) {
  if (!(width > 0) || points.empty()) return {};
  width::Polyline line;
  for (const Vec2 v : points) {
    const geom::P p{v.x, v.y};
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    if (!line.points.empty() &&
        std::hypot(p.x - line.points.back().x, p.y - line.points.back().y) <= 0.000001) {
      continue;
    }
    line.points.push_back(p);
  }
  if (line.points.empty()) return {};
  // A tap erases a dot.
  if (line.points.size() == 1) line.points.push_back({line.points[0].x + 0.001, line.points[0].y});
  width::Stroke style;
  style.width = width;
  style.join = square ? width::Join::Miter : width::Join::Round;
  style.cap = square ? width::Cap::Square : width::Cap::Round;
  style.miter_limit = 4;
  style.tolerance = 0.01;
  const geom::Path outline = width::stroke({line}, style);
  ShapeSet polygons;
  Contour current;
  const auto flush = [&] {
    if (current.size() >= 3) polygons.push_back({std::move(current)});
    current.clear();
  };
  for (const geom::Cmd& c : outline) {
    if (c.kind == geom::Cmd::Kind::Move) flush();
    if (c.kind == geom::Cmd::Kind::Move || c.kind == geom::Cmd::Kind::Line) {
      current.push_back({c.p[0].x, c.p[0].y});
    }
  }
  flush();
  if (polygons.empty()) return {};
  return union_in_halves(polygons, 0, polygons.size());
}

std::optional<VectorNetwork> erase(const VectorNetwork& network, const Band& band) {
  if (band.empty() || !network.is_valid()) return std::nullopt;
  const Inside inside(band);
  if (inside.empty()) return std::nullopt;

  std::vector<bool> in_region(network.segments.size(), false);
  for (const qv::Region& r : network.regions) {
    for (const std::vector<std::size_t>& loop : r.loops) {
      for (const std::size_t s : loop) {
        if (s < in_region.size()) in_region[s] = true;
      }
    }
  }

  // The filled area, and what is left of it.
  const ShapeSet filled = boolean::shapes(network.to_paths_split().fills, 0.02f);
  bool regions_changed = false;
  ShapeSet left;
  if (!filled.empty()) {
    left = boolean::overlay(filled, band, boolean::Op::Difference, boolean::Rule::NonZero);
    regions_changed = std::fabs(total_area(filled) - total_area(left)) > 0.0001;
  }

  VectorNetwork out;
  std::vector<std::optional<std::size_t>> carried(network.vertices.size());
  if (regions_changed) {
    std::vector<quadrel_doc::geom::Path> paths;
    for (const Shape& shape : left) {
      if (std::optional<quadrel_doc::geom::Path> p = boolean::paths_of(shape)) {
        paths.push_back(std::move(*p));
      }
    }
    out = VectorNetwork::from_paths(paths);
  } else {
    out.vertices = network.vertices;
    for (std::size_t v = 0; v < carried.size(); ++v) carried[v] = v;
    std::vector<std::size_t> renumbered(network.segments.size(), 0);
    for (std::size_t s = 0; s < network.segments.size(); ++s) {
      if (!in_region[s]) continue;
      renumbered[s] = out.segments.size();
      out.segments.push_back(network.segments[s]);
    }
    for (qv::Region r : network.regions) {
      for (std::vector<std::size_t>& loop : r.loops) {
        for (std::size_t& s : loop) s = renumbered[s];
      }
      out.regions.push_back(std::move(r));
    }
  }
  const auto carry = [&](std::size_t v) {
    if (!carried[v]) {
      carried[v] = out.vertices.size();
      out.vertices.push_back(network.vertices[v]);
    }
    return *carried[v];
  };

  bool cut = false;
  for (std::size_t s = 0; s < network.segments.size(); ++s) {
    if (in_region[s]) continue;
    const qv::Segment& seg = network.segments[s];
    const Vec2 a = network.vertices[seg.a].pos, b = network.vertices[seg.b].pos;
    const Cubic c{D2{a.x, a.y}, D2{static_cast<double>(a.x) + seg.ta.x, static_cast<double>(a.y) + seg.ta.y},
                  D2{static_cast<double>(b.x) + seg.tb.x, static_cast<double>(b.y) + seg.tb.y},
                  D2{b.x, b.y}};
    const std::vector<Interval> kept =
        finite(c) ? outside_parts(c, inside) : std::vector<Interval>{{0, 1}};
    if (kept.size() == 1 && kept[0].t0 == 0 && kept[0].t1 == 1) {
      out.segments.push_back({carry(seg.a), carry(seg.b), seg.ta, seg.tb});
      continue;
    }
    cut = true;
    for (const Interval& part : kept) {
      const Cubic piece = sub_curve(c, part.t0, part.t1);
      const auto f32 = [](double v) { return static_cast<float>(v); };
      const std::size_t from =
          part.t0 == 0 ? carry(seg.a) : out.add_vertex(f32(piece[0].x), f32(piece[0].y));
      const std::size_t to =
          part.t1 == 1 ? carry(seg.b) : out.add_vertex(f32(piece[3].x), f32(piece[3].y));
      out.segments.push_back({from, to,
                              {f32(piece[1].x - piece[0].x), f32(piece[1].y - piece[0].y)},
                              {f32(piece[2].x - piece[3].x), f32(piece[2].y - piece[3].y)}});
    }
  }
  if (!regions_changed && !cut) return std::nullopt;
  out.compact();
  return out;
}

}  // namespace zefra_core::eraser
