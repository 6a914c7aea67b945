// Arrangements, tidying, clusters and the nearest free place on plain boxes.
#include "zefra_core/layout/smart.hpp"

#include "layout/total_order.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <unordered_map>

namespace zefra_core::smart {

namespace {

using layout::before;
using layout::iota;
using layout::upper_median;

std::vector<B> swapped(std::span<const B> boxes) {
  std::vector<B> out;
  out.reserve(boxes.size());
  for (const B& b : boxes) out.push_back({b.y, b.x, b.h, b.w});
  return out;
}

// Every gap within 0.5 of the first and none below -0.5.
bool even(const std::vector<double>& gaps) {
  return std::all_of(gaps.begin(), gaps.end(), [&](double g) {
    return std::fabs(g - gaps.front()) <= 0.5 && g >= -0.5;
  });
}

std::vector<double> non_negative(std::vector<double> gaps) {
  std::erase_if(gaps, [](double g) { return !(g >= 0); });
  return gaps;
}

// Lines the boxes of one row or column up along x from the first one, `gap` apart.
void line_up(std::span<const B> boxes, const std::vector<std::size_t>& line,
             std::vector<Point>& out, bool along_x) {
  std::vector<double> gaps;
  for (std::size_t k = 0; k + 1 < line.size(); ++k) {
    const B& a = boxes[line[k]];
    const B& b = boxes[line[k + 1]];
    gaps.push_back(along_x ? b.x - (a.x + a.w) : b.y - (a.y + a.h));
  }
  const double gap = mode(non_negative(std::move(gaps))).value_or(0);
  double cursor = along_x ? boxes[line.front()].x : boxes[line.front()].y;
  for (const std::size_t i : line) {
    (along_x ? out[i].first : out[i].second) = cursor;
    cursor += (along_x ? boxes[i].w : boxes[i].h) + gap;
  }
}

std::vector<Point> own_places(std::span<const B> boxes) {
  std::vector<Point> out;
  out.reserve(boxes.size());
  for (const B& b : boxes) out.emplace_back(b.x, b.y);
  return out;
}

}  // namespace

Rows rows(std::span<const B> boxes) {
  std::vector<std::size_t> order = iota(boxes.size());
  std::stable_sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) {
    const auto c = std::strong_order(boxes[l].y, boxes[r].y);
    return c != 0 ? c < 0 : before(boxes[l].x, boxes[r].x);
  });
  struct Band {
    double top;
    double bottom;
    std::vector<std::size_t> items;
  };
  std::vector<Band> bands;
  for (const std::size_t i : order) {
    const B& b = boxes[i];
    const double bottom = b.y + b.h;
    auto it = std::find_if(bands.begin(), bands.end(),
                           [&](const Band& band) { return band.top < bottom && b.y < band.bottom; });
    if (it == bands.end()) {
      bands.push_back({b.y, bottom, {i}});
    } else {
      it->top = std::min(it->top, b.y);
      it->bottom = std::max(it->bottom, bottom);
      it->items.push_back(i);
    }
  }
  std::stable_sort(bands.begin(), bands.end(),
                   [](const Band& l, const Band& r) { return before(l.top, r.top); });
  Rows out;
  out.reserve(bands.size());
  for (Band& band : bands) {
    std::stable_sort(band.items.begin(), band.items.end(),
                     [&](std::size_t l, std::size_t r) { return before(boxes[l].x, boxes[r].x); });
    out.push_back(std::move(band.items));
  }
  return out;
}

std::vector<double> row_gaps(const Rows& rs, std::span<const B> boxes) {
  std::vector<double> out;
  for (const auto& r : rs) {
    for (std::size_t k = 0; k + 1 < r.size(); ++k) {
      const B& a = boxes[r[k]];
      out.push_back(boxes[r[k + 1]].x - (a.x + a.w));
    }
  }
  return out;
}

std::vector<double> between_rows(const Rows& rs, std::span<const B> boxes) {
  std::vector<double> out;
  for (std::size_t k = 0; k + 1 < rs.size(); ++k) {
    double bottom = -INFINITY;
    for (const std::size_t i : rs[k]) bottom = std::max(bottom, boxes[i].y + boxes[i].h);
    double top = INFINITY;
    for (const std::size_t i : rs[k + 1]) top = std::min(top, boxes[i].y);
    out.push_back(top - bottom);
  }
  return out;
}

std::optional<double> mode(std::span<const double> values) {
  std::vector<double> rounded;
  rounded.reserve(values.size());
  for (const double v : values) {
    if (!std::isnan(v)) rounded.push_back(std::round(v));
  }
  std::sort(rounded.begin(), rounded.end());
  std::optional<double> best;
  std::size_t best_count = 0;
  for (std::size_t i = 0; i < rounded.size();) {
    std::size_t j = i;
    while (j < rounded.size() && rounded[j] == rounded[i]) ++j;
    if (j - i > best_count) {
      best_count = j - i;
      best = rounded[i];
    }
    i = j;
  }
  return best;
}

std::optional<Arrangement> arrangement(std::span<const B> boxes) {
  if (boxes.size() < 2) return std::nullopt;
  Rows rs = rows(boxes);
  const std::vector<double> gaps = row_gaps(rs, boxes);
  const std::vector<double> between = between_rows(rs, boxes);
  const bool singles = std::all_of(rs.begin(), rs.end(), [](const auto& r) { return r.size() == 1; });
  if (singles) {
    const std::vector<B> turned = swapped(boxes);
    if (rows(turned).size() != 1 || !even(between)) return std::nullopt;
    return Arrangement{std::nullopt, std::round(between.front()), std::move(rs)};
  }
  if (rs.size() == 1) {
    if (!even(gaps)) return std::nullopt;
    return Arrangement{std::round(gaps.front()), std::nullopt, std::move(rs)};
  }
  if (!even(between) || !even(gaps)) return std::nullopt;
  for (const auto& r : rs) {
    if (r.size() > rs.front().size()) return std::nullopt;
  }
  for (std::size_t j = 0; j < rs.front().size(); ++j) {
    const double x0 = boxes[rs.front()[j]].x;
    for (const auto& r : rs) {
      if (j < r.size() && !(std::fabs(boxes[r[j]].x - x0) <= 0.5)) return std::nullopt;
    }
  }
  return Arrangement{std::round(gaps.front()), std::round(between.front()), std::move(rs)};
}

std::vector<Point> relay(std::span<const B> boxes, const Rows& rs, bool force_x, bool force_y,
                         const Arrangement& had, double gap_x, double gap_y) {
  std::vector<Point> out = own_places(boxes);
  const double gx = force_x ? gap_x : had.gap_x.value_or(0);
  const double gy = force_y ? gap_y : had.gap_y.value_or(0);
  const auto valid = [&](std::size_t i) { return i < boxes.size(); };
  double left = INFINITY;
  double top = INFINITY;
  for (const auto& r : had.rows) {
    if (!r.empty() && valid(r.front())) left = std::min(left, boxes[r.front()].x);
  }
  if (!had.rows.empty()) {
    for (const std::size_t i : had.rows.front()) {
      if (valid(i)) top = std::min(top, boxes[i].y);
    }
  }
  const bool column = had.rows.size() > 1 &&
                      std::all_of(had.rows.begin(), had.rows.end(),
                                  [](const auto& r) { return r.size() == 1; });
  double y = top;
  for (const auto& r : rs) {
    if (column) {
      for (const std::size_t i : r) {
        if (!valid(i)) continue;
        out[i].second = y;
        y += boxes[i].h + gy;
      }
      continue;
    }
    double row_top = INFINITY;
    double row_bottom = -INFINITY;
    for (const std::size_t i : r) {
      if (!valid(i)) continue;
      row_top = std::min(row_top, boxes[i].y);
      row_bottom = std::max(row_bottom, boxes[i].y + boxes[i].h);
    }
    double x = left;
    for (const std::size_t i : r) {
      if (!valid(i)) continue;
      out[i].first = x;
      x += boxes[i].w + gx;
      if (had.rows.size() != 1) out[i].second = y + (boxes[i].y - row_top);
    }
    y += (row_bottom - row_top) + gy;
  }
  return out;
}

std::optional<std::vector<Point>> tidy(std::span<const B> boxes) {
  if (boxes.size() < 2 || boxes.size() > kMaxTidy) return std::nullopt;
  const Rows rs = rows(boxes);
  const std::vector<B> turned = swapped(boxes);
  const Rows cols = rows(turned);
  std::vector<Point> out = own_places(boxes);
  if (rs.size() == 1) {
    line_up(boxes, rs.front(), out, true);
    return out;
  }
  if (cols.size() == 1) {
    line_up(boxes, cols.front(), out, false);
    return out;
  }
  std::size_t longest = 1;
  for (const auto& r : rs) longest = std::max(longest, r.size());
  std::vector<double> widths(longest, 0.0);
  std::vector<double> heights;
  for (const auto& r : rs) {
    double h = 0;
    for (std::size_t j = 0; j < r.size(); ++j) {
      widths[j] = std::max(widths[j], boxes[r[j]].w);
      h = std::max(h, boxes[r[j]].h);
    }
    heights.push_back(h);
  }
  const double gx = mode(non_negative(row_gaps(rs, boxes))).value_or(0);
  const double gy = mode(non_negative(between_rows(rs, boxes))).value_or(gx);
  double ox = INFINITY;
  double oy = INFINITY;
  for (const B& b : boxes) {
    ox = std::min(ox, b.x);
    oy = std::min(oy, b.y);
  }
  double y = oy;
  for (std::size_t k = 0; k < rs.size(); ++k) {
    double x = ox;
    for (std::size_t j = 0; j < rs[k].size(); ++j) {
      out[rs[k][j]] = {x, y};
      x += widths[j] + gx;
    }
    y += heights[k] + gy;
  }
  return out;
}

Rows clusters(std::span<const B> boxes, const std::vector<bool>& fixed) {
  const std::size_t n = boxes.size();
  const auto is_fixed = [&](std::size_t i) { return i < fixed.size() && fixed[i]; };
  std::vector<double> sides;
  for (std::size_t i = 0; i < n; ++i) {
    if (!is_fixed(i)) sides.push_back(std::max(boxes[i].w, boxes[i].h));
  }
  const double threshold = sides.empty() ? 0 : std::max(upper_median(sides) * 0.5, 24.0);
  std::vector<std::size_t> parent = iota(n);
  const auto find = [&](std::size_t i) {
    while (parent[i] != i) {
      parent[i] = parent[parent[i]];
      i = parent[i];
    }
    return i;
  };
  for (std::size_t a = 0; a < n; ++a) {
    if (is_fixed(a)) continue;
    for (std::size_t b = a + 1; b < n; ++b) {
      if (is_fixed(b)) continue;
      const B& p = boxes[a];
      const B& q = boxes[b];
      const double gx = std::max(0.0, std::max(p.x, q.x) - std::min(p.x + p.w, q.x + q.w));
      const double gy = std::max(0.0, std::max(p.y, q.y) - std::min(p.y + p.h, q.y + q.h));
      if (std::max(gx, gy) <= threshold) parent[find(b)] = find(a);
    }
  }
  Rows out;
  std::unordered_map<std::size_t, std::size_t> group_of;
  for (std::size_t i = 0; i < n; ++i) {
    if (is_fixed(i)) {
      out.push_back({i});
      continue;
    }
    const auto [it, fresh] = group_of.emplace(find(i), out.size());
    if (fresh) out.emplace_back();
    out[it->second].push_back(i);
  }
  return out;
}

std::vector<Point> lay_clusters(std::span<const B> boxes, std::size_t per_row) {
  std::vector<Point> out(boxes.size(), Point{0, 0});
  if (boxes.empty()) return out;
  std::vector<std::size_t> order;
  for (const auto& r : rows(boxes)) order.insert(order.end(), r.begin(), r.end());
  std::vector<double> widths;
  for (const B& b : boxes) widths.push_back(b.w);
  const double gap = std::clamp(upper_median(widths) * 0.1, 80.0, 400.0);
  double ox = INFINITY;
  double oy = INFINITY;
  for (const B& b : boxes) {
    ox = std::min(ox, b.x);
    oy = std::min(oy, b.y);
  }
  const std::size_t per = std::max<std::size_t>(per_row, 1);
  double line_y = oy;
  for (std::size_t start = 0; start < order.size(); start += per) {
    double x = ox;
    double height = 0;
    for (std::size_t k = start; k < std::min(order.size(), start + per); ++k) {
      const B& b = boxes[order[k]];
      out[order[k]] = {x - b.x, line_y - b.y};
      x += b.w + gap;
      height = std::max(height, b.h);
    }
    line_y = line_y + height + gap;
  }
  return out;
}

namespace {

bool clear(const B& c, const B& o, double m) {
  return c.x + c.w + m <= o.x || o.x + o.w <= c.x - m || c.y + c.h + m <= o.y ||
         o.y + o.h <= c.y - m;
}

// A uniform grid over the obstacles, so that a clearance test looks only at the boxes near the
// candidate. Boxes over many cells, and boxes that are not numbers, are checked every time.
class Index {
 public:
  Index(std::span<const B> boxes) : boxes_(boxes) {
    std::vector<double> sides;
    for (const B& b : boxes) {
      const double s = std::max(b.w, b.h);
      if (std::isfinite(s)) sides.push_back(s);
    }
    cell_ = sides.empty() ? 1 : std::max(upper_median(sides), 1.0);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const B& b = boxes[i];
      const auto span = cells(b.x, b.y, b.x + b.w, b.y + b.h);
      if (!span) {
        always_.push_back(i);
        continue;
      }
      for (std::int64_t cy = span->y0; cy <= span->y1; ++cy) {
        for (std::int64_t cx = span->x0; cx <= span->x1; ++cx) grid_[key(cx, cy)].push_back(i);
      }
    }
  }

  bool clear_of_all(const B& c, double m) const {
    for (const std::size_t i : always_) {
      if (!clear(c, boxes_[i], m)) return false;
    }
    const auto span = cells(c.x - m, c.y - m, c.x + c.w + m, c.y + c.h + m);
    if (!span) {
      return std::all_of(boxes_.begin(), boxes_.end(), [&](const B& o) { return clear(c, o, m); });
    }
    for (std::int64_t cy = span->y0; cy <= span->y1; ++cy) {
      for (std::int64_t cx = span->x0; cx <= span->x1; ++cx) {
        const auto it = grid_.find(key(cx, cy));
        if (it == grid_.end()) continue;
        for (const std::size_t i : it->second) {
          if (!clear(c, boxes_[i], m)) return false;
        }
      }
    }
    return true;
  }

 private:
  struct Span {
    std::int64_t x0, y0, x1, y1;
  };
  static constexpr std::int64_t kMaxCells = 64;
  static constexpr double kFar = 1e15;

  // The cells a rectangle touches (one more on each side, since touching edges count); none
  // when that is too many or a coordinate is not a usable number.
  std::optional<Span> cells(double x0, double y0, double x1, double y1) const {
    for (const double v : {x0, y0, x1, y1}) {
      if (!(std::fabs(v) < kFar)) return std::nullopt;
    }
    const Span s{static_cast<std::int64_t>(std::floor(std::min(x0, x1) / cell_)) - 1,
                 static_cast<std::int64_t>(std::floor(std::min(y0, y1) / cell_)) - 1,
                 static_cast<std::int64_t>(std::floor(std::max(x0, x1) / cell_)) + 1,
                 static_cast<std::int64_t>(std::floor(std::max(y0, y1) / cell_)) + 1};
    if ((s.x1 - s.x0 + 1) * (s.y1 - s.y0 + 1) > kMaxCells) return std::nullopt;
    return s;
  }
  static std::uint64_t key(std::int64_t cx, std::int64_t cy) {
    return (static_cast<std::uint64_t>(cx) << 32) ^ static_cast<std::uint64_t>(cy & 0xffffffff);
  }

  std::span<const B> boxes_;
  double cell_ = 1;
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> grid_;
  std::vector<std::size_t> always_;
};

}  // namespace

B nearest_free(const B& want, std::span<const B> others, double gap) {
  if (others.empty()) return want;
  const double m = gap - 0.01;
  if (std::all_of(others.begin(), others.end(), [&](const B& o) { return clear(want, o, m); })) {
    return want;
  }
  const double cx = want.x + want.w / 2;
  const double cy = want.y + want.h / 2;
  std::vector<std::pair<double, std::size_t>> near;
  near.reserve(others.size());
  for (std::size_t i = 0; i < others.size(); ++i) {
    const B& o = others[i];
    near.emplace_back(std::hypot(o.x + o.w / 2 - cx, o.y + o.h / 2 - cy), i);
  }
  const std::size_t take = std::min<std::size_t>(near.size(), 80);
  // Stable in total order: the distance, then the given order.
  std::partial_sort(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(take), near.end(),
                    [](const auto& l, const auto& r) {
                      const auto c = std::strong_order(l.first, r.first);
                      return c != 0 ? c < 0 : l.second < r.second;
                    });
  std::vector<double> xs{want.x};
  std::vector<double> ys{want.y};
  for (std::size_t k = 0; k < take; ++k) {
    const B& o = others[near[k].second];
    xs.insert(xs.end(), {o.x + o.w + gap, o.x - want.w - gap, o.x, o.x + o.w - want.w});
    ys.insert(ys.end(), {o.y + o.h + gap, o.y - want.h - gap, o.y, o.y + o.h - want.h});
  }
  for (std::vector<double>* list : {&xs, &ys}) {
    std::stable_sort(list->begin(), list->end(), before);
    list->erase(std::unique(list->begin(), list->end(),
                            [](double l, double r) { return std::strong_order(l, r) == 0; }),
                list->end());
  }
  std::vector<std::pair<double, B>> candidates;
  candidates.reserve(xs.size() * ys.size());
  for (const double x : xs) {
    for (const double y : ys) candidates.emplace_back(std::hypot(x - want.x, y - want.y), B{x, y, want.w, want.h});
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& l, const auto& r) { return before(l.first, r.first); });
  const Index index(others);
  for (const auto& [distance, c] : candidates) {
    if (index.clear_of_all(c, m)) return c;
  }
  for (int i = 0; i <= 15; ++i) {
    for (int k = 0; k <= 9; ++k) {
      const B c{want.x + k * (want.w + 96), want.y + i * (want.h + 96), want.w, want.h};
      if (index.clear_of_all(c, 24)) return c;
    }
  }
  return want;
}

}  // namespace zefra_core::smart
