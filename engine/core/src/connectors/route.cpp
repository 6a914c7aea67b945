// Connector routes: the three route styles, re-routing after bound elements changed, bends.
#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "zefra_core/connectors.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::connectors {

namespace zf = zefra_core::zefra;

namespace {

constexpr double kTol = 1e-6;
constexpr double kStub = 24;
constexpr double kDetour = 24;
constexpr double kBendCost = 10000;
constexpr double kInset = 0.5;
constexpr int kHitSamples = 9;

bool same(P a, P b) { return std::fabs(a.x - b.x) < kTol && std::fabs(a.y - b.y) < kTol; }

// Signs of a leg's coordinates, a change of at most the tolerance counting as 0.
P signs(P a, P b) {
  const auto s = [](double d) { return d > kTol ? 1.0 : (d < -kTol ? -1.0 : 0.0); };
  return {s(b.x - a.x), s(b.y - a.y)};
}

P snapped(P d) {
  if (std::fabs(d.x) >= std::fabs(d.y)) return {d.x < 0 ? -1.0 : 1.0, 0};
  return {0, d.y < 0 ? -1.0 : 1.0};
}

void drop_repeats(std::vector<P>& path) {
  std::vector<P> out;
  out.reserve(path.size());
  for (const P& p : path) {
    if (out.empty() || !same(out.back(), p)) out.push_back(p);
  }
  path = std::move(out);
}

void drop_collinear(std::vector<P>& path) {
  std::size_t i = 1;
  while (path.size() >= 3 && i + 1 < path.size()) {
    const P a = path[i - 1], b = path[i], c = path[i + 1];
    const bool on_x = std::fabs(b.x - a.x) < kTol && std::fabs(b.x - c.x) < kTol;
    const bool on_y = std::fabs(b.y - a.y) < kTol && std::fabs(b.y - c.y) < kTol;
    if (on_x || on_y) {
      path.erase(path.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

// The obstacle boxes shrunk by the inset, bucketed on a uniform grid so that a sample is tested
// against the boxes of its cell only. Boxes spanning many cells are tested for every sample.
class Field {
 public:
  explicit Field(const std::vector<Box>& obstacles) {
    for (const Box& b : obstacles) {
      const Rect r{b[0] + kInset, b[1] + kInset, b[0] + b[2] - kInset, b[1] + b[3] - kInset};
      // A box that no point lies strictly inside (NaN included) never blocks.
      if (!(r.x0 < r.x1) || !(r.y0 < r.y1)) continue;
      boxes_.push_back(r);
      lo_ = {std::min(lo_.x, r.x0), std::min(lo_.y, r.y0)};
      hi_ = {std::max(hi_.x, r.x1), std::max(hi_.y, r.y1)};
    }
    if (boxes_.empty()) return;
    const double ex = hi_.x - lo_.x;
    const double ey = hi_.y - lo_.y;
    const auto side = static_cast<std::size_t>(
        std::clamp(std::ceil(std::sqrt(static_cast<double>(boxes_.size()))), 1.0, 128.0));
    if (!std::isfinite(ex) || !std::isfinite(ey) || ex <= 0 || ey <= 0) {
      for (std::size_t i = 0; i < boxes_.size(); ++i) wide_.push_back(i);
      return;
    }
    n_ = side;
    cw_ = ex / static_cast<double>(n_);
    ch_ = ey / static_cast<double>(n_);
    cells_.resize(n_ * n_);
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
      const Rect& r = boxes_[i];
      const std::size_t x0 = cell(r.x0, lo_.x, cw_), x1 = cell(r.x1, lo_.x, cw_);
      const std::size_t y0 = cell(r.y0, lo_.y, ch_), y1 = cell(r.y1, lo_.y, ch_);
      if ((x1 - x0 + 1) * (y1 - y0 + 1) > 16) {
        wide_.push_back(i);
        continue;
      }
      for (std::size_t y = y0; y <= y1; ++y) {
        for (std::size_t x = x0; x <= x1; ++x) cells_[y * n_ + x].push_back(i);
      }
    }
  }

  bool empty() const { return boxes_.empty(); }

  // True when some box holds the point strictly inside. Every box tested costs one unit of
  // `budget`; an exhausted budget answers true, which drops the candidate.
  bool hit(P p, std::size_t& budget) const {
    if (!(p.x > lo_.x && p.x < hi_.x && p.y > lo_.y && p.y < hi_.y)) return false;
    const auto test = [&](const std::vector<std::size_t>& list) {
      for (const std::size_t i : list) {
        if (budget == 0) return true;
        --budget;
        const Rect& r = boxes_[i];
        if (r.x0 < p.x && p.x < r.x1 && r.y0 < p.y && p.y < r.y1) return true;
      }
      return false;
    };
    if (test(wide_)) return true;
    if (n_ == 0) return false;
    return test(cells_[cell(p.y, lo_.y, ch_) * n_ + cell(p.x, lo_.x, cw_)]);
  }

 private:
  struct Rect {
    double x0, y0, x1, y1;
  };

  std::size_t cell(double v, double lo, double size) const {
    const double i = std::floor((v - lo) / size);
    return static_cast<std::size_t>(std::clamp(i, 0.0, static_cast<double>(n_ - 1)));
  }

  std::vector<Rect> boxes_;
  std::vector<std::size_t> wide_;
  std::vector<std::vector<std::size_t>> cells_;
  P lo_{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  P hi_{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  std::size_t n_ = 0;
  double cw_ = 0;
  double ch_ = 0;
};

std::vector<P> round_route(std::optional<P> start_dir, std::optional<P> end_dir, P s, P e,
                           double curve) {
  const double d = std::hypot(e.x - s.x, e.y - s.y);
  const double hl = std::clamp(0.45 * d, 24.0, 240.0);
  const double dd = std::max(d, 1e-9);
  const P ts = start_dir.value_or(P{(e.x - s.x) / dd, (e.y - s.y) / dd});
  const P te = end_dir.value_or(P{(s.x - e.x) / dd, (s.y - e.y) / dd});
  const double o = d * curve / 0.75;
  const P n = d > 1e-9 ? P{-(e.y - s.y) / d, (e.x - s.x) / d} : P{0, 0};
  const P c1{s.x + hl * ts.x + o * n.x, s.y + hl * ts.y + o * n.y};
  const P c2{e.x + hl * te.x + o * n.x, e.y + hl * te.y + o * n.y};
  std::vector<P> out;
  out.reserve(17);
  for (int i = 0; i <= 16; ++i) {
    const double t = i * 0.0625;
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, k = t * t * t;
    out.push_back({a * s.x + b * c1.x + c * c2.x + k * e.x, a * s.y + b * c1.y + c * c2.y + k * e.y});
  }
  return out;
}

// The elbow candidate `i`: 5 fixed shapes, then 4 detours around each obstacle.
std::vector<P> candidate(std::size_t i, P s1, P e1, const std::vector<Box>& obstacles) {
  const double mx = (s1.x + e1.x) / 2;
  const double my = (s1.y + e1.y) / 2;
  switch (i) {
    case 0: return {s1, e1};
    case 1: return {s1, {e1.x, s1.y}, e1};
    case 2: return {s1, {s1.x, e1.y}, e1};
    case 3: return {s1, {mx, s1.y}, {mx, e1.y}, e1};
    case 4: return {s1, {s1.x, my}, {e1.x, my}, e1};
    default: break;
  }
  const Box& b = obstacles[(i - 5) / 4];
  switch ((i - 5) % 4) {
    case 0: return {s1, {b[0] - kDetour, s1.y}, {b[0] - kDetour, e1.y}, e1};
    case 1: return {s1, {b[0] + b[2] + kDetour, s1.y}, {b[0] + b[2] + kDetour, e1.y}, e1};
    case 2: return {s1, {s1.x, b[1] - kDetour}, {e1.x, b[1] - kDetour}, e1};
    default: return {s1, {s1.x, b[1] + b[3] + kDetour}, {e1.x, b[1] + b[3] + kDetour}, e1};
  }
}

std::vector<P> elbow_route(std::optional<P> start_dir, std::optional<P> end_dir,
                           const std::vector<Box>& obstacles, Axis axis, P s, P e, double bend) {
  if (!start_dir && !end_dir) {
    if (std::fabs(e.x - s.x) < kTol || std::fabs(e.y - s.y) < kTol) return {s, e};
    if (std::fabs(e.x - s.x) >= std::fabs(e.y - s.y)) {
      const double mx = (s.x + e.x) / 2;
      return {s, {mx, s.y}, {mx, e.y}, e};
    }
    const double my = (s.y + e.y) / 2;
    return {s, {s.x, my}, {e.x, my}, e};
  }
  const P sd = start_dir ? snapped(*start_dir) : P{0, 0};
  const P ed = end_dir ? snapped(*end_dir) : P{0, 0};
  const P s1{s.x + kStub * sd.x, s.y + kStub * sd.y};
  const P e1{e.x + kStub * ed.x, e.y + kStub * ed.y};

  if (axis != Axis::None) {
    std::vector<P> path;
    if (axis == Axis::X) {
      const double bx = s1.x + bend * (e1.x - s1.x);
      path = {s, s1, {bx, s1.y}, {bx, e1.y}, e1, e};
    } else {
      const double by = s1.y + bend * (e1.y - s1.y);
      path = {s, s1, {s1.x, by}, {e1.x, by}, e1, e};
    }
    drop_repeats(path);
    if (path.size() >= 3) drop_collinear(path);
    return path;
  }

  const Field field(obstacles);
  std::size_t budget = kMaxRouteTests;
  std::optional<std::vector<P>> best;
  double best_cost = 0;
  const std::size_t count = 5 + 4 * obstacles.size();
  for (std::size_t i = 0; i < count && budget > 0; ++i) {
    const std::vector<P> cand = candidate(i, s1, e1, obstacles);
    bool diagonal = false;
    for (std::size_t k = 1; k < cand.size(); ++k) {
      if (std::fabs(cand[k].x - cand[k - 1].x) > kTol &&
          std::fabs(cand[k].y - cand[k - 1].y) > kTol) {
        diagonal = true;
      }
    }
    if (diagonal) continue;
    std::vector<P> path{s};
    path.insert(path.end(), cand.begin(), cand.end());
    path.push_back(e);
    drop_repeats(path);
    if (start_dir && cand.size() >= 2) {
      const P first = signs(cand[0], cand[1]);
      if ((first.x != 0 || first.y != 0) && first.x == -sd.x && first.y == -sd.y) continue;
    }
    if (end_dir && cand.size() >= 2) {
      const P last = signs(cand[cand.size() - 2], cand.back());
      if ((last.x != 0 || last.y != 0) && last.x == ed.x && last.y == ed.y) continue;
    }
    if (!field.empty()) {
      bool blocked = false;
      for (std::size_t k = 1; k < cand.size() && !blocked; ++k) {
        const P a = cand[k - 1], b = cand[k];
        for (int j = 0; j < kHitSamples && !blocked; ++j) {
          const double t = j / 8.0;
          blocked = field.hit({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}, budget);
        }
      }
      if (blocked) continue;
    }
    double cost = 0;
    for (std::size_t k = 1; k < path.size(); ++k) {
      cost += std::fabs(path[k].x - path[k - 1].x) + std::fabs(path[k].y - path[k - 1].y);
      if (k + 1 < path.size() && signs(path[k - 1], path[k]) != signs(path[k], path[k + 1])) {
        cost += kBendCost;
      }
    }
    if (!best || cost < best_cost) {
      best = std::move(path);
      best_cost = cost;
    }
  }
  std::vector<P> chosen;
  if (best) {
    chosen = std::move(*best);
  } else {
    const double mx = (s1.x + e1.x) / 2;
    chosen = {s, s1, {mx, s1.y}, {mx, e1.y}, e1, e};
  }
  if (chosen.size() >= 3) drop_collinear(chosen);
  return chosen;
}

std::vector<P> absolute_points(const Json& connector) {
  std::vector<P> pts = points(connector);
  const double x = num(connector, "x");
  const double y = num(connector, "y");
  for (P& p : pts) p = {p.x + x, p.y + y};
  return pts;
}

std::string route_of(const Json& connector) { return zf::text_or(connector, "route", "sharp"); }

// Clamped to [lo, hi] and rounded half away from zero to 4 decimals.
double stored(double v, double lo, double hi) { return zf::round_to(std::clamp(v, lo, hi), 4); }

}  // namespace

std::vector<P> path_dirs(std::string_view route, std::optional<P> start_dir,
                         std::optional<P> end_dir, const std::vector<Box>& obstacles, Axis axis,
                         P start, P end, double bend, double curve) {
  if (route == "round") return round_route(start_dir, end_dir, start, end, curve);
  if (route == "elbow") return elbow_route(start_dir, end_dir, obstacles, axis, start, end, bend);
  return {start, end};
}

Json place_ends(const Json& connector, P start, P end) {
  Json copy = connector;
  fit(copy, path_dirs(route_of(copy), std::nullopt, std::nullopt, {}, Axis::None, start, end, 0, 0));
  return copy;
}

std::optional<Json> reroute(const Json& connector, const Lookup& lookup) {
  if (!connector.is_object()) return std::nullopt;
  const std::string kind = zf::text_or(connector, "kind", "");
  if (kind != "arrow" && kind != "line") return std::nullopt;
  if (num(connector, "angle") != 0) return std::nullopt;
  const std::vector<P> stored_points = points(connector);
  if (stored_points.size() < 2) return std::nullopt;
  const std::vector<P> abs = absolute_points(connector);

  Json copy = connector;
  bool dropped = false;
  std::optional<Json> ends[2];
  const char* keys[2] = {"startBinding", "endBinding"};
  for (int k = 0; k < 2; ++k) {
    const std::optional<std::string> id = zf::text(connector, keys[k]);
    if (!id) continue;
    ends[k] = lookup ? lookup(*id) : std::nullopt;
    if (!ends[k]) {
      copy.erase(keys[k]);
      dropped = true;
    }
  }
  const Json* start_el = ends[0] ? &*ends[0] : nullptr;
  const Json* end_el = ends[1] ? &*ends[1] : nullptr;
  const std::string route = route_of(connector);

  std::vector<P> route_points;
  if (route == "sharp") {
    if (!start_el && !end_el && stored_points.size() == 2) {
      if (dropped) return copy;
      return std::nullopt;
    }
    P s = abs.front();
    P e = abs.back();
    if (start_el) s = outline(*start_el, end_el ? center(*end_el) : abs.back(), kPortGap);
    if (end_el) e = outline(*end_el, start_el ? center(*start_el) : abs.front(), kPortGap);
    route_points = {s, e};
  } else {
    const ConnectorSides sides = sides_of(connector, start_el, end_el, abs.front(), abs.back());
    Axis axis = Axis::None;
    const std::optional<double> bend = zf::number(connector, "bend");
    if (bend) axis = zf::text(connector, "bendAxis") == std::optional<std::string>("y") ? Axis::Y : Axis::X;
    route_points = path_dirs(route, sides.start_dir, sides.end_dir, sides.obstacles, axis,
                             sides.start, sides.end, bend.value_or(0),
                             zf::number_or(connector, "curve", 0));
  }
  fit(copy, route_points);

  if (!dropped) {
    const std::vector<P> now = points(copy);
    bool unchanged = now.size() == stored_points.size();
    for (std::size_t i = 0; unchanged && i < now.size(); ++i) {
      unchanged = std::fabs(now[i].x - stored_points[i].x) < 1e-6 &&
                  std::fabs(now[i].y - stored_points[i].y) < 1e-6;
    }
    for (const char* key : {"x", "y", "width", "height"}) {
      unchanged = unchanged && std::fabs(num(copy, key) - num(connector, key)) < 1e-6;
    }
    if (unchanged) return std::nullopt;
  }
  return copy;
}

std::optional<Json> bend_to(const Json& connector, const Lookup& lookup, double px, double py) {
  if (!connector.is_object()) return std::nullopt;
  const std::string route = route_of(connector);
  if (route == "sharp") return std::nullopt;
  const std::vector<P> abs = absolute_points(connector);
  if (abs.size() < 2) return std::nullopt;
  std::optional<Json> ends[2];
  const char* keys[2] = {"startBinding", "endBinding"};
  for (int k = 0; k < 2; ++k) {
    const std::optional<std::string> id = zf::text(connector, keys[k]);
    if (id && lookup) ends[k] = lookup(*id);
  }
  const Json* start_el = ends[0] ? &*ends[0] : nullptr;
  const Json* end_el = ends[1] ? &*ends[1] : nullptr;
  const ConnectorSides sides = sides_of(connector, start_el, end_el, abs.front(), abs.back());
  const P sp = sides.start;
  const P ep = sides.end;

  Json copy = connector;
  if (route == "elbow") {
    std::size_t first = 0;
    std::size_t last = abs.size() - 1;  // legs are [first, last)
    if (last > 2) {
      ++first;
      --last;
    }
    if (first >= last) return std::nullopt;
    std::size_t chosen = first;
    double longest = -1;
    for (std::size_t i = first; i < last; ++i) {
      const double len = std::fabs(abs[i + 1].x - abs[i].x) + std::fabs(abs[i + 1].y - abs[i].y);
      if (len >= longest) {
        longest = len;
        chosen = i;
      }
    }
    const P sd = sides.start_dir ? snapped(*sides.start_dir) : P{0, 0};
    const P ed = sides.end_dir ? snapped(*sides.end_dir) : P{0, 0};
    const P s1{sp.x + kStub * sd.x, sp.y + kStub * sd.y};
    const P e1{ep.x + kStub * ed.x, ep.y + kStub * ed.y};
    double bend = 0.5;
    const bool vertical = std::fabs(abs[chosen + 1].x - abs[chosen].x) < kTol;
    if (vertical) {
      if (std::fabs(e1.x - s1.x) > kTol) bend = (px - s1.x) / (e1.x - s1.x);
    } else if (std::fabs(e1.y - s1.y) > kTol) {
      bend = (py - s1.y) / (e1.y - s1.y);
    }
    copy["bend"] = zf::finite_or_null(stored(bend, -4, 5));
    copy["bendAxis"] = vertical ? "x" : "y";
  } else {
    const std::vector<P> plain =
        path_dirs("round", sides.start_dir, sides.end_dir, {}, Axis::None, sp, ep, 0, 0);
    const P mid = plain.empty() ? P{(sp.x + ep.x) / 2, (sp.y + ep.y) / 2} : plain[plain.size() / 2];
    const double r = std::max(std::hypot(ep.x - sp.x, ep.y - sp.y), 1e-9);
    const P n{-(ep.y - sp.y) / r, (ep.x - sp.x) / r};
    const double curve = (n.x * (px - mid.x) + n.y * (py - mid.y)) / r;
    copy["curve"] = zf::finite_or_null(stored(curve, -3, 3));
  }
  if (std::optional<Json> routed = reroute(copy, lookup)) return routed;
  return copy;
}

}  // namespace zefra_core::connectors
