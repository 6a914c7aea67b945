// Point tests over the board index: shapes under a point, picking units, the selection frame's
// grips and a connector's middle handle.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "zefra_app/board.hpp"

namespace zefra_app::hit {

using board::Item;

namespace {
double seg_dist(double px, double py, double ax, double ay, double bx, double by) {
  double dx = bx - ax, dy = by - ay;
  double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}
}  // namespace

double outline_distance(const Item& it, double u, double v) {
  double w = it.w, h = it.h;
  if (it.kind == board::kEllipse) {
    double rx = std::max(w / 2, 1e-9), ry = std::max(h / 2, 1e-9);
    double q = std::sqrt(std::pow((u - rx) / rx, 2) + std::pow((v - ry) / ry, 2));
    return std::min(rx, ry) * std::abs(q - 1);
  }
  if (it.kind == board::kDiamond) {
    const double px[5] = {w / 2, w, w / 2, 0, w / 2};
    const double py[5] = {0, h / 2, h, h / 2, 0};
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 4; ++i) best = std::min(best, seg_dist(u, v, px[i], py[i], px[i + 1], py[i + 1]));
    return best;
  }
  if (u >= 0 && u <= w && v >= 0 && v <= h) return std::min({u, v, w - u, h - v});
  return std::hypot(std::max({-u, u - w, 0.0}), std::max({-v, v - h, 0.0}));
}

bool far_from(const board::Rect& b, double px, double py, double t) {
  // A point that touches a row lies within t of its box in the row's own frame, so within
  // t * (|cos| + |sin|) <= 1.415 t of its bounding box; the margin also covers rounding.
  if (!(b.w >= 0 && b.h >= 0 && std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.w) &&
        std::isfinite(b.h)))
    return false;
  const double m = 1.5 * t + 1e-7 * (1 + std::abs(b.x) + std::abs(b.y) + b.w + b.h);
  return px < b.x - m || px > b.x + b.w + m || py < b.y - m || py > b.y + b.h + m;
}

bool touches(const Item& it, double px, double py, double t) {
  double w = it.w, h = it.h;
  double dx = px - (it.x + w / 2), dy = py - (it.y + h / 2);
  double C = std::cos(it.angle), S = std::sin(it.angle);
  double u = w / 2 + (C * dx + S * dy), v = h / 2 + (C * dy - S * dx);
  if (!(u >= -t && u <= w + t && v >= -t && v <= h + t)) return false;
  double t2 = t + it.stroke_w / 2;
  if (it.kind >= board::kRectangle && it.kind <= board::kDiamond && it.has(board::kNoFill) &&
      it.has(board::kNoText))
    return outline_distance(it, u, v) <= t2;
  if (it.kind >= board::kLine && it.kind <= board::kFreedraw) {
    const auto& p = it.points;
    if (p.empty()) return true;
    if (p.size() == 1) return std::hypot(u - p[0].x, v - p[0].y) <= t2;
    for (size_t i = 0; i + 1 < p.size(); ++i)
      if (seg_dist(u, v, p[i].x, p[i].y, p[i + 1].x, p[i + 1].y) <= t2) return true;
    return false;
  }
  return u >= 0 && u <= w && v >= 0 && v <= h;
}

}  // namespace zefra_app::hit

namespace zefra_app::transform {

bool inside(double x, double y, double w, double h, double px, double py) {
  if (std::isinf(x) || std::isinf(y)) return false;
  board::Rect r = board::Rect{x, y, w, h}.normalized();
  return r.x <= px && px < r.x + r.w && r.y <= py && py < r.y + r.h;
}

}  // namespace zefra_app::transform

namespace zefra_app::board {

using pick::Layer;

namespace {
Rect tolerance_square(double x, double y, double t) { return {x - t, y - t, 2 * t, 2 * t}; }
}  // namespace

bool Board::in_hidden_frame(uint32_t row) {
  if (items[row].has(kHidden)) return true;
  std::optional<uint32_t> p = parent(row);
  for (int depth = 0; p && depth < 31; ++depth) {
    if (items[*p].has(kHidden)) return true;
    p = parent(*p);
  }
  return false;
}

std::optional<uint32_t> Board::hit(double x, double y, double zoom) {
  double t = 5 / zoom;
  std::vector<uint32_t> cand = grid.query(tolerance_square(x, y, t));
  std::optional<uint32_t> hollow;
  for (auto i = cand.rbegin(); i != cand.rend(); ++i) {
    uint32_t r = *i;
    if (r >= items.size() || (r < grid.boxes.size() && hit::far_from(grid.boxes[r], x, y, t)))
      continue;
    const Item& it = items[r];
    if (!hit::touches(it, x, y, t) || it.has(kLocked) || in_hidden_frame(r)) continue;
    bool is_hollow = it.kind == kFrame && it.has(kNoFill) && (it.has(kNoStroke) || it.stroke_w == 0);
    if (!is_hollow) return r;
    std::optional<uint32_t> p = parent(r);
    if (p && items[*p].has(kAutoLayout)) continue;
    if (!hollow) hollow = r;
  }
  return hollow;
}

std::vector<uint32_t> Board::layers_under(double x, double y, double zoom) const {
  double t = 5 / zoom;
  std::vector<uint32_t> cand = grid.query(tolerance_square(x, y, t));
  std::vector<uint32_t> out;
  for (auto i = cand.rbegin(); i != cand.rend(); ++i)
    if (*i < items.size() && hit::touches(items[*i], x, y, t)) out.push_back(*i);
  return out;
}

std::vector<Layer> Board::chain(uint32_t row) {
  std::vector<Layer> k;
  std::optional<uint32_t> r = row;
  for (int n = 0; r && *r < items.size() && n < 64; ++n) {
    k.push_back(Layer::element(*r));
    for (uint32_t g : items[*r].groups) k.push_back(Layer::group(g));
    r = parent(*r);
  }
  return k;
}

std::vector<uint32_t> Board::members(const Layer& l) const {
  if (l.kind == Layer::Kind::Element) return {l.n};
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < items.size(); ++i) {
    const auto& g = items[i].groups;
    if (std::find(g.begin(), g.end(), l.n) != g.end()) out.push_back(i);
  }
  return out;
}

std::vector<Layer> Board::selected_layers() {
  if (layers_revision_ == revision) return layers_cache_;
  std::vector<Layer> out;
  std::unordered_set<Layer, pick::LayerHash> seen;
  std::unordered_map<uint32_t, bool> whole;
  auto wholly_selected = [&](uint32_t g) {
    auto f = whole.find(g);
    if (f != whole.end()) return f->second;
    bool all = true;
    for (uint32_t m : members(Layer::group(g)))
      if (!selected[m]) { all = false; break; }
    whole.emplace(g, all);
    return all;
  };
  for (uint32_t r : selected_indices()) {
    Layer l = Layer::element(r);
    for (uint32_t g : items[r].groups) {
      if (!wholly_selected(g)) break;
      l = Layer::group(g);
    }
    if (seen.insert(l).second) out.push_back(l);
  }
  layers_cache_ = out;
  layers_revision_ = revision;
  return out;
}

std::optional<Layer> Board::pick_deeper(uint32_t row) {
  if (row >= items.size()) return std::nullopt;
  std::vector<Layer> k = chain(row);
  std::vector<Layer> s = selected_layers();
  for (size_t i = 0; i + 1 < k.size(); ++i)
    if (std::find(s.begin(), s.end(), k[i + 1]) != s.end()) return k[i];
  return std::nullopt;
}

std::optional<Layer> Board::pick_target(uint32_t row, bool deep, bool cycle) {
  if (row >= items.size()) return std::nullopt;
  std::vector<Layer> k = chain(row);
  if (deep) return k[0];
  std::vector<Layer> s = selected_layers();
  auto pos_in_s = [&](const Layer& l) -> std::optional<size_t> {
    auto f = std::find(s.begin(), s.end(), l);
    if (f == s.end()) return std::nullopt;
    return size_t(f - s.begin());
  };
  auto top_frame = [&](const Layer& l) {
    if (l.kind != Layer::Kind::Element) return false;
    const Item& it = items[l.n];
    return it.kind == kFrame && !parent(l.n) && it.groups.empty();
  };
  if (cycle) {
    for (size_t l = 1; l < k.size(); ++l)
      if (pos_in_s(k[l])) return k[l - 1];
  } else {
    std::optional<Layer> best;
    size_t best_pos = 0;
    for (size_t l = 1; l < k.size(); ++l) {
      auto p = pos_in_s(k[l]);
      if (!p || top_frame(k[l])) continue;
      if (!best || *p < best_pos) best = k[l], best_pos = *p;
    }
    if (best) return best;
  }
  // Prefer a sibling of the selection: the layer just inside a selected layer's next-outward one.
  for (const Layer& sl : s) {
    std::optional<Layer> next;
    if (sl.kind == Layer::Kind::Group) {
      std::vector<uint32_t> m = members(sl);
      if (!m.empty()) {
        std::vector<Layer> mk = chain(m.front());
        auto f = std::find(mk.begin(), mk.end(), sl);
        if (f != mk.end() && f + 1 != mk.end()) next = *(f + 1);
      }
    } else if (sl.n < items.size()) {
      if (!items[sl.n].groups.empty()) next = Layer::group(items[sl.n].groups.front());
      else if (auto p = parent(sl.n)) next = Layer::element(*p);
    }
    if (!next) continue;
    for (size_t p = 1; p < k.size(); ++p)
      if (k[p] == *next) return k[p - 1];
  }
  const Layer& outer = k.back();
  if (!top_frame(outer)) return outer;
  if (k.size() > 1) return k[k.size() - 2];
  const std::string& fid = items[outer.n].id;
  for (const Item& it : items)
    if (it.frame && *it.frame == fid) return std::nullopt;
  return outer;
}

std::vector<Layer> Board::marquee_layers(const std::vector<uint32_t>& rows,
                                         std::optional<uint32_t> scope, bool deep,
                                         bool frames_whole, const Rect& rect) {
  std::unordered_set<Layer, pick::LayerHash> seen;
  std::vector<Layer> out;
  auto add = [&](const Layer& l) {
    if (seen.insert(l).second) out.push_back(l);
  };
  auto covered = [&](uint32_t r) { return covers(rect, bounding_box(items[r])); };
  for (uint32_t r : rows) {
    if (r >= items.size() || items[r].has(kLocked)) continue;
    const Item& it = items[r];
    if (deep) {
      if (frames_whole && it.kind == kFrame && !covered(r)) continue;
      add(Layer::element(r));
      continue;
    }
    std::vector<Layer> k = chain(r);
    if (scope) {
      for (size_t p = 1; p < k.size(); ++p)
        if (k[p] == Layer::element(*scope)) { add(k[p - 1]); break; }
      continue;
    }
    const Layer& outer = k.back();
    if (!frames_whole) {
      add(outer);
      continue;
    }
    bool top_frame = outer.kind == Layer::Kind::Element && items[outer.n].kind == kFrame &&
                     !parent(outer.n) && items[outer.n].groups.empty();
    if (!top_frame || covered(outer.n)) add(outer);
    else if (k.size() > 1) add(k[k.size() - 2]);
  }
  return out;
}

std::optional<SelFrame> Board::selection_frame() const {
  std::vector<uint32_t> sel = selected_indices();
  if (sel.empty()) return std::nullopt;
  if (sel.size() == 1) {
    const Item& it = items[sel[0]];
    return SelFrame{it.x + it.w / 2, it.y + it.h / 2, it.w / 2, it.h / 2, it.angle};
  }
  Rect b = selection_bounds().normalized();
  return SelFrame{b.x + b.w / 2, b.y + b.h / 2, b.w / 2, b.h / 2, 0};
}

Grip Board::grip_hit(const Camera& cam, uint64_t n, double vx, double vy) const {
  Grip none;
  if (n == 0 || n > 50000) return none;
  std::optional<SelFrame> f = selection_frame();
  if (!f) return none;
  const double z = cam.zoom;
  const double c = std::cos(f->angle), s = std::sin(f->angle);
  const double bx = cam.x + vx / z, by = cam.y + vy / z;
  const double dx = bx - f->cx, dy = by - f->cy;
  const double lx = c * dx + s * dy, ly = -s * dx + c * dy;
  if (2 * std::min(f->hw, f->hh) * z < 24 && std::abs(lx) < f->hw && std::abs(ly) < f->hh)
    return none;
  const double sx[4] = {-1, 1, 1, -1}, sy[4] = {-1, -1, 1, 1};
  auto near_corner = [&](double hw, double hh, double within) -> int {
    for (int i = 0; i < 4; ++i) {
      double ox = sx[i] * hw, oy = sy[i] * hh;
      double px = f->cx + c * ox - s * oy, py = f->cy + s * ox + c * oy;
      double qx = (px - cam.x) * z, qy = (py - cam.y) * z;
      if (std::abs(qx - vx) <= within && std::abs(qy - vy) <= within) return i;
    }
    return -1;
  };
  if (int i = near_corner(f->hw, f->hh, 4); i >= 0) return {Grip::Kind::Corner, i, *f};
  if (near_corner(f->hw + 14 / z, f->hh + 14 / z, 8) >= 0) return {Grip::Kind::Rotate, 0, *f};
  const double E = 4 / z, R = n == 1 ? 0 : E;
  const double H = f->hw + R, G = f->hh + R;
  auto edge = [&](int i) { return Grip{Grip::Kind::Edge, i, *f}; };
  if (f->hh < 1e-9) {
    if (f->hw < 1e-9) return none;
    if (std::abs(lx - H) <= E && std::abs(ly) <= G) return edge(1);
    if (std::abs(lx + H) <= E && std::abs(ly) <= G) return edge(3);
    return none;
  }
  if (std::abs(lx) <= H && std::abs(ly + G) <= E) return edge(0);
  if (f->hw < 1e-9) {
    if (std::abs(lx) <= H && std::abs(ly - G) <= E) return edge(2);
    return none;
  }
  if (std::abs(lx - H) <= E && std::abs(ly) <= G) return edge(1);
  if (std::abs(lx) <= H && std::abs(ly - G) <= E) return edge(2);
  if (std::abs(lx + H) <= E && std::abs(ly) <= G) return edge(3);
  return none;
}

std::optional<Point> Board::mid_handle(uint32_t row) const {
  if (row >= items.size()) return std::nullopt;
  const Item& it = items[row];
  if ((it.kind != kLine && it.kind != kArrow) || it.points.size() < 2) return std::nullopt;
  const auto& p = it.points;
  const size_t count = p.size();
  auto at = [&](size_t i) { return Point{p[i].x + it.x, p[i].y + it.y}; };
  if (it.has(kRound)) return at(count / 2);
  if (!it.has(kElbow)) return std::nullopt;
  auto len = [&](size_t i) { return std::abs(p[i + 1].x - p[i].x) + std::abs(p[i + 1].y - p[i].y); };
  const bool many = count > 3;
  size_t e = many ? 1 : 0;
  const size_t from = many ? 2 : 1, to = many ? count - 2 : count - 1;
  for (size_t i = from; i < to; ++i)
    if (len(i) >= len(e)) e = i;
  Point a = at(e), b = at(e + 1);
  return Point{(a.x + b.x) / 2, (a.y + b.y) / 2};
}

}  // namespace zefra_app::board
