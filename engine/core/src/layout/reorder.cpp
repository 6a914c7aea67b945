// Insertion points by a dry run of the frame's layout without the dragged element.
#include "zefra_core/layout/reorder.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

#include "zefra_core/layout/layout.hpp"
#include "zefra_core/layout/masonry.hpp"

namespace zefra_core::reorder {

namespace qd = quadrel_doc;
using qd::NodeId;
using qd::layout_solver::ChildIn;
using qd::node::AutoLayout;
using qd::node::LayoutDirection;
using qd::node::Node;

namespace {

struct Frame {
  const Node* node;
  AutoLayout layout;
  qd::geom::Affine world;
  qd::geom::Vec2 local;
  std::vector<NodeId> siblings;
  std::vector<NodeId> flow;
};

// The frame's layout, its world transform, the point in its space and its children without
// the dragged one; none for a frame without auto layout or with a collapsed transform.
std::optional<Frame> frame_of(const qd::Document& doc, NodeId parent, NodeId dragged, float x,
                              float y) {
  const Node* p = doc.get(parent);
  const AutoLayout* al = p ? layout::auto_layout_of(*p) : nullptr;
  if (!al) return std::nullopt;
  const qd::geom::Affine world = doc.world_transform(parent);
  const std::optional<qd::geom::Affine> inverse = world.invert();
  if (!inverse) return std::nullopt;
  Frame f{p, *al, world, inverse->apply({x, y}), {}, {}};
  for (const NodeId c : p->children) {
    if (c == dragged) continue;
    f.siblings.push_back(c);
    const Node* n = doc.get(c);
    if (n && n->visible && !n->layout_child->absolute) f.flow.push_back(c);
  }
  return f;
}

std::optional<std::size_t> position(const std::vector<NodeId>& list, NodeId id) {
  const auto it = std::find(list.begin(), list.end(), id);
  if (it == list.end()) return std::nullopt;
  return static_cast<std::size_t>(it - list.begin());
}

Insertion answer(const Frame& f, NodeId parent, std::size_t index, qd::geom::Vec2 a,
                 qd::geom::Vec2 b, std::optional<std::uint16_t> column) {
  const qd::geom::Vec2 wa = f.world.apply(a);
  const qd::geom::Vec2 wb = f.world.apply(b);
  return {parent, index, {wa.x, wa.y, wb.x, wb.y}, column};
}

float half_gap(const AutoLayout& al) {
  return std::fmax(al.item_spacing, 0.0f) * 0.5f;
}

struct Item {
  NodeId id;
  float main0, main1, cross0, cross1;
};

}  // namespace

std::optional<Insertion> insertion_at(const qd::Document& doc, NodeId parent, NodeId dragged,
                                      float x, float y) {
  const Node* p = doc.get(parent);
  if (!p) return std::nullopt;
  if (layout::is_masonry(*p)) return masonry_insertion(doc, parent, dragged, x, y);
  std::optional<Frame> f = frame_of(doc, parent, dragged, x, y);
  if (!f) return std::nullopt;
  const AutoLayout& al = f->layout;
  const bool horizontal = al.direction == LayoutDirection::Horizontal;

  std::vector<ChildIn> ins;
  ins.reserve(f->flow.size());
  for (const NodeId c : f->flow) ins.push_back(layout::child_in(doc, c, horizontal));
  const qd::node::LayoutChild& own = p->layout_child;
  const qd::layout_solver::Solved solved = qd::layout_solver::compute(
      al, {own.min_w, own.max_w, own.min_h, own.max_h}, ins, p->size.x, p->size.y);

  std::vector<Item> items;
  const std::size_t count = std::min(f->flow.size(), solved.rects.size());
  items.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const qd::geom::Rect& r = solved.rects[i];
    if (horizontal) {
      items.push_back({f->flow[i], r.x, r.x + r.w, r.y, r.y + r.h});
    } else {
      items.push_back({f->flow[i], r.y, r.y + r.h, r.x, r.x + r.w});
    }
  }
  // Lines as [first, end) item ranges.
  std::vector<std::pair<std::size_t, std::size_t>> lines;
  const bool breaks = items.size() >= 2 && (al.direction == LayoutDirection::Grid || al.wrap);
  std::size_t first = 0;
  for (std::size_t j = 1; breaks && j < items.size(); ++j) {
    if (items[j].main0 < items[j - 1].main1 - layout::kTolerance) {
      lines.emplace_back(first, j);
      first = j;
    }
  }
  lines.emplace_back(first, items.size());

  const float m = horizontal ? f->local.x : f->local.y;
  const float c = horizontal ? f->local.y : f->local.x;
  std::size_t chosen = 0;
  float best = std::numeric_limits<float>::max();
  std::vector<std::pair<float, float>> spans(lines.size());
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const auto [a, b] = lines[l];
    float distance = std::numeric_limits<float>::max();
    if (a < b) {
      float s0 = items[a].cross0;
      float s1 = items[a].cross1;
      for (std::size_t j = a + 1; j < b; ++j) {
        s0 = std::min(s0, items[j].cross0);
        s1 = std::max(s1, items[j].cross1);
      }
      spans[l] = {s0, s1};
      distance = c < s0 ? s0 - c : (c > s1 ? c - s1 : 0.0f);
    }
    if (l == 0 || distance < best) {
      best = distance;
      chosen = l;
    }
  }
  const auto [line_first, line_end] = lines[chosen];
  std::size_t s = line_first;
  for (std::size_t j = line_first; j < line_end; ++j) {
    if ((items[j].main0 + items[j].main1) * 0.5f < m) ++s;
  }

  std::size_t index = 0;
  if (s < items.size()) {
    const std::optional<std::size_t> at = position(f->siblings, items[s].id);
    if (!at) return std::nullopt;
    index = *at;
  } else if (!items.empty()) {
    const std::optional<std::size_t> at = position(f->siblings, items.back().id);
    if (!at) return std::nullopt;
    index = *at + 1;
  } else {
    index = f->siblings.size();
  }

  const float g = half_gap(al);
  const std::array<float, 4>& pad = al.padding;  // top, right, bottom, left
  float p_main = 0;
  if (line_first == line_end) {
    p_main = horizontal ? std::min(pad[3], p->size.x - pad[1]) : std::min(pad[0], p->size.y - pad[2]);
  } else if (s > line_first && s < line_end) {
    p_main = (items[s - 1].main1 + items[s].main0) * 0.5f;
  } else if (s == line_end) {
    p_main = items[s - 1].main1 + g;
  } else {
    p_main = items[s].main0 - g;
  }
  float c0 = 0;
  float c1 = 0;
  if (lines.size() >= 2 && line_first < line_end) {
    c0 = spans[chosen].first;
    c1 = spans[chosen].second;
  } else if (horizontal) {
    c0 = pad[0];
    c1 = p->size.y - pad[2];
  } else {
    c0 = pad[3];
    c1 = p->size.x - pad[1];
  }
  if (horizontal) return answer(*f, parent, index, {p_main, c0}, {p_main, c1}, std::nullopt);
  return answer(*f, parent, index, {c0, p_main}, {c1, p_main}, std::nullopt);
}

std::optional<Insertion> masonry_insertion(const qd::Document& doc, NodeId parent, NodeId dragged,
                                           float x, float y) {
  const Node* p = doc.get(parent);
  if (!p || !layout::is_masonry(*p)) return std::nullopt;
  std::optional<Frame> f = frame_of(doc, parent, dragged, x, y);
  if (!f) return std::nullopt;
  const AutoLayout& al = f->layout;

  std::vector<ChildIn> ins;
  ins.reserve(f->flow.size());
  for (const NodeId c : f->flow) ins.push_back(layout::child_in(doc, c, true));
  const bool natural = p->plugin_data.at("zefra.masonry") == "natural";

  const std::optional<layout::MasonryNow> now = layout::masonry_now(doc, parent);
  std::unordered_map<NodeId, std::uint16_t> current;
  if (now) {
    for (std::size_t i = 0; i < std::min(now->items.size(), now->item_columns.size()); ++i) {
      current.emplace(now->items[i], now->item_columns[i]);
    }
  }
  std::vector<std::optional<std::uint16_t>> pinned;
  pinned.reserve(f->flow.size());
  for (const NodeId c : f->flow) {
    const auto it = current.find(c);
    pinned.push_back(it != current.end() ? std::optional(it->second)
                                         : doc.get(c)->layout_child->grid_column);
  }
  const layout::Masonry m =
      layout::compute_masonry(al, ins, pinned, natural, p->size.x, p->size.y);

  float fallback = 100;
  if (!ins.empty()) {
    std::vector<float> widths;
    widths.reserve(ins.size());
    for (const ChildIn& in : ins) widths.push_back(in.w);
    std::stable_sort(widths.begin(), widths.end());
    fallback = widths[widths.size() / 2];
  }
  const float lx = f->local.x;
  const float ly = f->local.y;
  std::size_t column = 0;
  float best = 0;
  for (std::size_t k = 0; k < m.columns.size(); ++k) {
    const float cx = m.columns[k].first;
    const float cw = m.columns[k].second > 0 ? m.columns[k].second : fallback;
    const float d = lx < cx ? cx - lx : (lx > cx + cw ? lx - (cx + cw) : 0.0f);
    if (k == 0 || d < best) {
      best = d;
      column = k;
    }
  }
  float col_x = al.padding[3];
  float col_w = 100;
  if (!m.columns.empty()) {
    col_x = m.columns[column].first;
    col_w = m.columns[column].second;
  }
  if (!(col_w > 0)) col_w = fallback;
  const auto col = static_cast<std::uint16_t>(column);

  std::vector<std::size_t> mine;
  for (std::size_t i = 0; i < std::min(m.item_columns.size(), f->flow.size()); ++i) {
    if (m.item_columns[i] == col) mine.push_back(i);
  }
  std::size_t index = f->siblings.size();
  float line_y = al.padding[0];
  if (!mine.empty()) {
    const float g = half_gap(al);
    std::optional<std::size_t> found;
    for (const std::size_t i : mine) {
      if (ly < m.rects[i].y + m.rects[i].h * 0.5f) {
        found = i;
        break;
      }
    }
    if (found) {
      const std::optional<std::size_t> at = position(f->siblings, f->flow[*found]);
      if (!at) return std::nullopt;
      index = *at;
      line_y = m.rects[*found].y - g;
    } else {
      const std::size_t last = mine.back();
      line_y = m.rects[last].y + m.rects[last].h + g;
      const std::optional<std::size_t> at = position(f->siblings, f->flow[last]);
      index = f->siblings.empty() ? 0 : (at ? *at + 1 : f->siblings.size());
    }
  }
  return answer(*f, parent, index, {col_x, line_y}, {col_x + col_w, line_y}, col);
}

}  // namespace zefra_core::reorder
