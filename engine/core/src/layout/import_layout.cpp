// Import placement on rectangles: block plans, free grid cells, cursor rows and edge-built
// nearest places.
#include "zefra_core/layout/import_layout.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

namespace zefra_core::import_layout {

namespace {

constexpr double kClear = 24;
constexpr double kStep = 96;
constexpr double kGutter = 24;
constexpr double kColumn = 360;
constexpr double kTall = 560;

struct Box {
  double left, top, w, h;
};

Box norm(const R& r) {
  return {r.width < 0 ? r.x + r.width : r.x, r.height < 0 ? r.y + r.height : r.y,
          std::fabs(r.width), std::fabs(r.height)};
}

Box padded(const R& r, double m) {
  const Box b = norm(r);
  return {b.left - m, b.top - m, b.w + 2 * m, b.h + 2 * m};
}

bool spans_meet(double a, double s, double b, double t) {
  return (b <= a && a < b + t) || (a <= b && b < a + s);
}

// Whether the candidate (already padded) overlaps any obstacle; a candidate or obstacle whose
// corner is not a number overlaps nothing.
bool blocked(const Box& c, std::span<const R> obstacles) {
  if (!std::isfinite(c.left) || !std::isfinite(c.top)) return false;
  return std::any_of(obstacles.begin(), obstacles.end(), [&](const R& r) {
    if (!std::isfinite(r.x) || !std::isfinite(r.y)) return false;
    const Box o = norm(r);
    return spans_meet(c.left, c.w, o.left, o.w) && spans_meet(c.top, c.h, o.top, o.h);
  });
}

}  // namespace

R free_slot(const R& box, std::span<const R> obstacles) {
  if (obstacles.empty()) return box;
  const double dx = std::fabs(box.width) + kStep;
  const double dy = std::fabs(box.height) + kStep;
  for (int i = 0; i < 16; ++i) {
    for (int j = 0; j < 10; ++j) {
      const R c{box.x + j * dx, box.y + i * dy, box.width, box.height};
      if (!blocked(padded(c, kClear), obstacles)) return c;
    }
  }
  return box;
}

R cursor_slot(const R& box, const std::optional<Cursor>& cursor, std::span<const R> obstacles) {
  if (obstacles.empty() || !blocked(padded(box, kClear), obstacles)) return box;
  const Box b = norm(box);
  for (int i = 0; i < 64; ++i) {
    const double start = i == 0 || !cursor ? b.left : cursor->origin_x;
    for (int j = 0; j < 10; ++j) {
      const R c{start + j * (b.w + kStep), b.top + i * (b.h + kStep), b.w, b.h};
      if (!blocked(padded(c, kClear), obstacles)) return c;
    }
  }
  return box;
}

R nearest_free(const R& box, std::span<const R> obstacles, double gap) {
  const double m = gap - 0.01;
  if (obstacles.empty() || !blocked(padded(box, m), obstacles)) return box;
  const Box b = norm(box);
  const double cx = b.left + b.w / 2;
  const double cy = b.top + b.h / 2;
  std::vector<std::pair<double, std::size_t>> near;
  near.reserve(obstacles.size());
  for (std::size_t i = 0; i < obstacles.size(); ++i) {
    const Box o = norm(obstacles[i]);
    near.emplace_back(std::hypot(o.left + o.w / 2 - cx, o.top + o.h / 2 - cy), i);
  }
  const std::size_t take = std::min<std::size_t>(near.size(), 80);
  std::partial_sort(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(take), near.end(),
                    [](const auto& l, const auto& r) {
                      return l.first != r.first ? l.first < r.first : l.second < r.second;
                    });
  std::vector<double> lefts{b.left};
  std::vector<double> tops{b.top};
  const auto add = [](std::vector<double>& list, double v) {
    if (std::find(list.begin(), list.end(), v) == list.end()) list.push_back(v);
  };
  for (std::size_t k = 0; k < take; ++k) {
    const Box o = norm(obstacles[near[k].second]);
    for (const double v : {o.left + o.w + gap, o.left - b.w - gap, o.left, o.left + o.w - b.w}) {
      add(lefts, v);
    }
    for (const double v : {o.top + o.h + gap, o.top - b.h - gap, o.top, o.top + o.h - b.h}) {
      add(tops, v);
    }
  }
  std::vector<std::pair<double, R>> candidates;
  candidates.reserve(lefts.size() * tops.size());
  for (const double x : lefts) {
    for (const double y : tops) {
      candidates.emplace_back(std::hypot(x - b.left, y - b.top), R{x, y, b.w, b.h});
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& l, const auto& r) { return l.first < r.first; });
  for (const auto& [distance, c] : candidates) {
    if (!blocked(padded(c, m), obstacles)) return c;
  }
  return free_slot(box, obstacles);
}

std::vector<R> plan(std::span<const std::pair<double, double>> sizes, bool drop,
                    std::span<const R> obstacles, std::pair<double, double> anchor,
                    double view_width) {
  std::vector<R> out;
  const std::size_t n = sizes.size();
  if (n == 0) return out;
  std::vector<std::pair<double, double>> fitted(sizes.begin(), sizes.end());
  if (n >= 2) {
    for (auto& [w, h] : fitted) {
      if (w > 0 && h > 0) {
        const double s = std::min({kColumn / w, kTall / h, 1.0});
        w *= s;
        h *= s;
      }
    }
  }
  double column_w = kColumn;
  for (const auto& [w, h] : fitted) column_w = std::max(column_w, w);
  const double from_view = std::floor((view_width + kGutter) / (column_w + kGutter));
  const double wanted =
      n < 3 ? static_cast<double>(n) : std::ceil(std::sqrt(static_cast<double>(n)));
  double cols_d = std::min({from_view, wanted, static_cast<double>(n)});
  // A view width that is not a number leaves one column.
  cols_d = std::isnan(cols_d) ? 1 : std::clamp(cols_d, 1.0, 4.0);
  const auto cols = static_cast<std::size_t>(cols_d);

  std::vector<double> filled(cols, 0.0);
  out.reserve(n);
  for (const auto& [w, h] : fitted) {
    std::size_t c = 0;
    for (std::size_t k = 1; k < cols; ++k) {
      if (filled[k] < filled[c]) c = k;
    }
    out.push_back({static_cast<double>(c) * (column_w + kGutter) + (column_w - w) / 2, filled[c],
                   w, h});
    filled[c] += h + kGutter;
  }
  double block_w = column_w * cols_d + (cols_d - 1) * kGutter;
  if (n == 1) {
    block_w = fitted[0].first;
    out[0].x = 0;
  }
  const double block_h = *std::max_element(filled.begin(), filled.end()) - kGutter;
  double ox = anchor.first - block_w / 2;
  double oy = anchor.second - block_h / 2;
  if (!drop) {
    const R moved = free_slot({ox, oy, block_w, block_h}, obstacles);
    ox = moved.x;
    oy = moved.y;
  }
  for (R& r : out) {
    r.x += ox;
    r.y += oy;
  }
  return out;
}

Cursor cursor_rebase(const Cursor& cursor, std::span<const std::optional<R>> current) {
  if (cursor.last_boxes.empty() || cursor.last_boxes.size() != current.size()) return cursor;
  if (!current[0]) return cursor;
  const double dx = current[0]->x - cursor.last_boxes[0].x;
  const double dy = current[0]->y - cursor.last_boxes[0].y;
  if (std::fabs(dx) <= 0.5 && std::fabs(dy) <= 0.5) return cursor;
  const auto near = [](double a, double b) { return std::fabs(a - b) <= 0.5; };
  double left = INFINITY;
  double top = INFINITY;
  double right = -INFINITY;
  double bottom = -INFINITY;
  for (std::size_t i = 0; i < current.size(); ++i) {
    const R& last = cursor.last_boxes[i];
    if (!current[i]) return cursor;
    const R& now = *current[i];
    if (!near(now.x, last.x + dx) || !near(now.y, last.y + dy) || !near(now.width, last.width) ||
        !near(now.height, last.height)) {
      return cursor;
    }
    const Box b = norm(now);
    left = std::min(left, b.left);
    top = std::min(top, b.top);
    right = std::max(right, b.left + b.w);
    bottom = std::max(bottom, b.top + b.h);
  }
  Cursor out = cursor;
  out.last_boxes.clear();
  for (const std::optional<R>& r : current) out.last_boxes.push_back(*r);
  out.origin_x = left;
  out.slot = 1;
  out.row_top = top;
  out.row_bottom = bottom;
  out.next_x = right + kStep;
  return out;
}

namespace {

using Json = nlohmann::json;
constexpr const char* kKeys[] = {"origin_x", "slot", "row_top", "row_bottom", "next_x",
                                 "last_ids", "last_boxes"};

quadrel_doc::Error bad(const char* key) {
  return {std::string("cursor: missing or mistyped \"") + key + "\""};
}

}  // namespace

quadrel_doc::Result<Cursor> read_cursor(const Json& v) {
  std::vector<const Json*> at(7, nullptr);
  if (v.is_object()) {
    for (std::size_t k = 0; k < 7; ++k) {
      const auto it = v.find(kKeys[k]);
      if (it != v.end()) at[k] = &*it;
    }
  } else if (v.is_array()) {
    for (std::size_t k = 0; k < std::min<std::size_t>(7, v.size()); ++k) at[k] = &v[k];
  } else {
    return quadrel_doc::Error{"cursor: not an object"};
  }
  Cursor c;
  double* numbers[] = {&c.origin_x, nullptr, &c.row_top, &c.row_bottom, &c.next_x};
  for (std::size_t k = 0; k < 5; ++k) {
    if (!at[k]) return bad(kKeys[k]);
    if (k == 1) {
      if (!at[k]->is_number_unsigned()) return bad(kKeys[k]);
      c.slot = at[k]->get<std::uint64_t>();
    } else {
      if (!at[k]->is_number()) return bad(kKeys[k]);
      *numbers[k] = at[k]->get<double>();
    }
  }
  if (at[5]) {
    if (!at[5]->is_array()) return bad(kKeys[5]);
    for (const Json& id : *at[5]) {
      if (!id.is_string()) return bad(kKeys[5]);
      c.last_ids.push_back(id.get<std::string>());
    }
  }
  if (at[6]) {
    if (!at[6]->is_array()) return bad(kKeys[6]);
    for (const Json& box : *at[6]) {
      if (!box.is_array() || box.size() != 4 ||
          !std::all_of(box.begin(), box.end(), [](const Json& n) { return n.is_number(); })) {
        return bad(kKeys[6]);
      }
      c.last_boxes.push_back(
          {box[0].get<double>(), box[1].get<double>(), box[2].get<double>(), box[3].get<double>()});
    }
  }
  return c;
}

Json to_tree(const Cursor& c) {
  Json boxes = Json::array();
  for (const R& r : c.last_boxes) boxes.push_back({r.x, r.y, r.width, r.height});
  Json out = Json::object();
  out["origin_x"] = c.origin_x;
  out["slot"] = c.slot;
  out["row_top"] = c.row_top;
  out["row_bottom"] = c.row_bottom;
  out["next_x"] = c.next_x;
  out["last_ids"] = c.last_ids;
  out["last_boxes"] = std::move(boxes);
  return out;
}

}  // namespace zefra_core::import_layout
