// Frame membership, connector attach points, single-selection handles and the back-to-content
// target over the board index.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "zefra_app/board.hpp"

namespace zefra_app::frames {

std::vector<uint32_t> children(board::Board& b, const std::vector<uint32_t>& rows) {
  std::unordered_set<std::string> f;
  for (uint32_t r : rows)
    if (r < b.size() && b.items[r].kind == board::kFrame) f.insert(b.items[r].id);
  if (f.empty()) return {};
  for (;;) {
    std::vector<std::string> more;
    for (const auto& it : b.items)
      if (it.kind == board::kFrame && it.frame && f.count(*it.frame) && !f.count(it.id))
        more.push_back(it.id);
    if (more.empty()) break;
    f.insert(more.begin(), more.end());
  }
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < b.size(); ++i)
    if (b.items[i].frame && f.count(*b.items[i].frame)) out.push_back(i);
  return out;
}

}  // namespace zefra_app::frames

namespace zefra_app::board {

namespace {
// The point relative to the row's centre, rotated back by the row's angle.
Point local(const Item& it, double x, double y) {
  double dx = x - (it.x + it.w / 2), dy = y - (it.y + it.h / 2);
  double c = std::cos(it.angle), s = std::sin(it.angle);
  return {c * dx + s * dy, -s * dx + c * dy};
}
bool is_stroke_kind(uint8_t k) { return k == kLine || k == kArrow || k == kFreedraw; }
}  // namespace

std::vector<uint32_t> Board::followers() const {
  std::unordered_set<std::string> ids;
  for (uint32_t i = 0; i < items.size(); ++i)
    if (selected[i]) ids.insert(items[i].id);
  std::vector<uint32_t> out;
  if (ids.empty()) return out;
  for (uint32_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    if ((it.kind != kLine && it.kind != kArrow) || selected[i]) continue;
    if ((it.start && ids.count(*it.start)) || (it.end && ids.count(*it.end))) out.push_back(i);
  }
  return out;
}

bool Board::content_in(const Rect& view) const {
  if (grid.bounds.is_empty() || view.is_empty()) return false;
  if (!overlaps_closed(view, grid.bounds)) return false;
  auto counts = [&](uint32_t r) {
    if (r >= items.size()) return false;
    const Item& it = items[r];
    if (it.id.empty() || it.has(kHidden)) return false;
    Rect b = bounding_box(it);
    return std::isfinite(b.x) && std::isfinite(b.y) && overlaps_closed(b, view);
  };
  double cw = std::ceil(std::abs(view.w) / kCell) + 1, ch = std::ceil(std::abs(view.h) / kCell) + 1;
  if (cw * ch <= 4096) {
    for (uint32_t r : grid.query(view))
      if (counts(r)) return true;
    return false;
  }
  for (uint32_t r = 0; r < items.size(); ++r)
    if (counts(r)) return true;
  return false;
}

std::optional<uint32_t> Board::single_selected(uint64_t count) const {
  if (count != 1) return std::nullopt;
  std::optional<uint32_t> one;
  for (uint32_t i = 0; i < selected.size(); ++i) {
    if (!selected[i]) continue;
    if (one) return std::nullopt;
    one = i;
  }
  return one;
}

std::optional<uint32_t> Board::plus_frame(uint64_t count) const {
  auto r = single_selected(count);
  if (!r) return std::nullopt;
  const Item& it = items[*r];
  bool has_parent = false;
  if (it.frame)
    for (const Item& o : items)
      if (o.id == *it.frame) { has_parent = true; break; }
  if (it.kind != kFrame || has_parent || it.has(kLocked) || it.angle != 0) return std::nullopt;
  return r;
}

std::optional<uint32_t> Board::flow_item(uint64_t count) const {
  auto r = single_selected(count);
  if (!r) return std::nullopt;
  const Item& it = items[*r];
  bool kind_ok = it.kind <= kDiamond || it.kind == kNote || it.kind == kPolygon || it.kind == kStar;
  if (!kind_ok || it.has(kLocked) || it.angle != 0 || !(it.w > 0) || !(it.h > 0)) return std::nullopt;
  return r;
}

std::optional<SelectedLine> Board::selected_line(uint64_t count) const {
  auto r = single_selected(count);
  if (!r) return std::nullopt;
  const Item& it = items[*r];
  if ((it.kind != kLine && it.kind != kArrow) || it.has(kLocked) || it.points.size() < 2)
    return std::nullopt;
  return SelectedLine{{it.points.front().x + it.x, it.points.front().y + it.y},
                      *r,
                      {it.points.back().x + it.x, it.points.back().y + it.y}};
}

std::optional<int> Board::side_at(uint32_t row, double x, double y) const {
  if (row >= items.size()) return std::nullopt;
  const Item& it = items[row];
  Point l = local(it, x, y);
  double a = std::max(it.w / 2, 1e-6), b = std::max(it.h / 2, 1e-6);
  if (std::abs(l.x) < a / 3 && std::abs(l.y) < b / 3) return std::nullopt;
  if (l.x > a) return 0;
  if (l.y > b) return 1;
  if (l.x < -a) return 2;
  if (l.y < -b) return 3;
  const double d[4] = {std::abs(a - l.x), std::abs(b - l.y), std::abs(a + l.x), std::abs(b + l.y)};
  int side = d[1] < d[0] ? 1 : 0;
  if (d[2] < d[0] && d[2] < d[1]) side = 2;
  if (d[3] < d[side]) side = 3;
  return side;
}

std::optional<uint32_t> Board::attach_near(bool skip, uint32_t skip_row, double x, double y,
                                           double zoom) const {
  double m = 16 / std::max(zoom, 1e-6);
  for (uint32_t i = uint32_t(items.size()); i-- > 0;) {
    const Item& it = items[i];
    if ((skip && i == skip_row) || is_stroke_kind(it.kind) || it.has(kHidden)) continue;
    Point l = local(it, x, y);
    if (std::abs(l.x) <= it.w / 2 + m && std::abs(l.y) <= it.h / 2 + m) return i;
  }
  return std::nullopt;
}

std::optional<uint32_t> Board::attach_target(bool skip, uint32_t skip_row, double x,
                                             double y) const {
  for (uint32_t i = uint32_t(items.size()); i-- > 0;) {
    const Item& it = items[i];
    if ((skip && i == skip_row) || is_stroke_kind(it.kind)) continue;
    Point l = local(it, x, y);
    if (std::abs(l.x) <= it.w / 2 + 12 && std::abs(l.y) <= it.h / 2 + 12) return i;
  }
  return std::nullopt;
}

std::vector<ChromePath> Board::magnet_dots(uint32_t row, std::optional<int> side, uint32_t colour,
                                           double zoom) const {
  std::vector<ChromePath> out;
  if (row >= items.size()) return out;
  const Item& it = items[row];
  double size = std::clamp(zoom * std::min(it.w, it.h) * 0.08, 6.0, 10.0);
  Rect g = it.box().normalized();
  g = {g.x - 4, g.y - 4, g.w + 8, g.h + 8};
  out.push_back({{{g.x, g.y}, {g.x + g.w, g.y}, {g.x + g.w, g.y + g.h}, {g.x, g.y + g.h}, {g.x, g.y}},
                 colour,
                 1.5 / zoom});
  const double cx = it.x + it.w / 2, cy = it.y + it.h / 2;
  const Point mids[4] = {{it.x + it.w, cy}, {cx, it.y + it.h}, {it.x, cy}, {cx, it.y}};
  for (int i = 0; i < 4; ++i) {
    double wd = (side && *side == i ? size + 5 : size) / zoom;
    out.push_back({{mids[i], mids[i]}, colour, wd});
  }
  return out;
}

std::optional<uint32_t> Board::frame_draft_slot(const Rect& rect0, std::string_view own_id) {
  Rect rect = rect0.normalized();
  const double mx = rect.x + rect.w / 2, my = rect.y + rect.h / 2;
  std::optional<uint32_t> container;
  for (uint32_t i = uint32_t(items.size()); i-- > 0;) {
    const Item& it = items[i];
    if (it.kind != kFrame || it.id == own_id || it.has(kHidden)) continue;
    Rect f = it.box().normalized();
    if (!(mx >= f.x && mx <= f.x + f.w && my >= f.y && my <= f.y + f.h)) continue;
    if (covers(rect, f)) continue;
    container = i;
    break;
  }
  std::vector<std::string> ancestors;
  bool top_mark = false;
  if (container) {
    if (items[*container].has(kAutoLayout)) return std::nullopt;
    std::optional<std::string> f = items[*container].frame;
    for (size_t guard = 0; guard <= items.size(); ++guard) {
      if (!f) { top_mark = true; break; }
      auto r = index_of(*f);
      if (!r) break;
      ancestors.push_back(*f);
      f = items[*r].frame;
    }
  }
  const int64_t c = container ? int64_t(*container) : -1;
  for (uint32_t j = 0; j < items.size(); ++j) {
    const Item& it = items[j];
    bool in_scope;
    if (it.frame) {
      in_scope = (container && *it.frame == items[*container].id) ||
                 (int64_t(j) > c && container &&
                  std::find(ancestors.begin(), ancestors.end(), *it.frame) != ancestors.end());
    } else {
      in_scope = !container || (int64_t(j) > c && top_mark);
    }
    if (!in_scope || it.id == own_id || !it.groups.empty() || it.has(kLocked) || it.has(kHidden))
      continue;
    if (covers(rect, bounding_box(it))) return j;
  }
  return std::nullopt;
}

std::optional<std::pair<uint8_t, Rect>> Board::recent_bounds() {
  if (recent.kind == 0) return std::nullopt;
  Rect u = Rect::empty();
  for (const std::string& id : recent.ids) {
    auto r = index_of(id);
    if (r && !items[*r].has(kHidden)) u = unite(u, bounding_box(items[*r]));
  }
  if (u.is_empty()) return std::nullopt;
  return std::pair{recent.kind, u};
}

}  // namespace zefra_app::board

namespace zefra_app::back {

Target Back::target(board::Board& b, double W, double H) {
  if (!(W > 0) || !(H > 0)) return {};
  auto frame = [&](board::Rect r, double factor, uint32_t kind) {
    r = r.normalized();
    double zoom = std::min(W / std::max(std::abs(r.w), 1.0), H / std::max(std::abs(r.h), 1.0)) * factor;
    return Target{kind, r.x + r.w / 2 - W / 2 / zoom, r.y + r.h / 2 - H / 2 / zoom, zoom};
  };
  if (auto rb = b.recent_bounds()) return frame(rb->second, 0.8, rb->first);
  if (!b.grid.bounds.is_empty() && b.grid.bounds.w != 0) return frame(b.grid.bounds, 0.92, 4);
  return {};
}

}  // namespace zefra_app::back
