// Masonry walls: the shortest-column placement in both modes, the column width and the wall as
// it stands.
#include "zefra_core/layout/masonry.hpp"

#include <algorithm>
#include <cmath>

#include "quadrel_doc/variable_resolution.hpp"
#include "layout/columns.hpp"
#include "zefra_core/layout/layout.hpp"

namespace zefra_core::layout {

namespace qd = quadrel_doc;
using qd::layout_solver::ChildIn;
using qd::node::AutoLayout;
using qd::node::Sizing;

namespace {

struct Gaps {
  float x;
  float y;
};

// Negative gaps count as none, and so does a gap that is not a number.
Gaps gaps_of(const AutoLayout& layout) {
  return {std::fmax(layout.counter_spacing, 0.0f), std::fmax(layout.item_spacing, 0.0f)};
}

// The column count the layout asks for, 0 and 1 both meaning one.
std::uint32_t count_of(const AutoLayout& layout) {
  return std::max<std::uint32_t>(layout.grid_columns, 1);
}

// The columns kept in memory: past the 16-bit column numbers no item could be recorded.
std::size_t kept_columns(const AutoLayout& layout) {
  return std::min<std::size_t>(count_of(layout), kMaxMasonryColumns);
}

float hugged_height(const AutoLayout& layout, float given, float tallest, float gap_y) {
  if (layout.counter_sizing == Sizing::Fixed) return given;
  const float top = layout.padding[0];
  return layout.padding[2] + (tallest > top ? tallest - gap_y : top);
}

}  // namespace

float masonry_column_width(const AutoLayout& layout, std::span<const ChildIn> items, float width) {
  if (items.empty() || layout.primary_sizing == Sizing::Fixed) {
    const float n = static_cast<float>(count_of(layout));
    const float gap_x = gaps_of(layout).x;
    const float w = (width - layout.padding[3] - layout.padding[1] - gap_x * (n - 1)) / n;
    return std::fmax(w, 1.0f);
  }
  std::vector<float> widths;
  widths.reserve(items.size());
  for (const ChildIn& c : items) widths.push_back(std::fmax(c.w, 1.0f));
  const auto mid = widths.begin() + static_cast<std::ptrdiff_t>(widths.size() / 2);
  std::nth_element(widths.begin(), mid, widths.end());
  return *mid;
}

Masonry compute_masonry(const AutoLayout& layout, std::span<const ChildIn> items,
                        std::span<const std::optional<std::uint16_t>> pinned, bool natural,
                        float width, float height) {
  const Gaps gap = gaps_of(layout);
  const float top = layout.padding[0];
  const float left = layout.padding[3];
  const float right = layout.padding[1];
  const std::size_t kept = kept_columns(layout);
  Columns<float> cols(kept, top);
  Masonry out;
  out.rects.reserve(items.size());
  out.item_columns.reserve(items.size());

  if (!natural) {
    const float cw = masonry_column_width(layout, items, width);
    for (std::size_t i = 0; i < items.size(); ++i) {
      const ChildIn& item = items[i];
      const float h = item.w > 0 ? cw * item.h / item.w : item.h;
      const std::size_t c = cols.choose(i, pinned);
      out.rects.push_back({left + (gap.x + cw) * static_cast<float>(c), cols.height(c), cw, h});
      cols.grow(c, gap.y + h);
      out.item_columns.push_back(static_cast<std::uint16_t>(c));
    }
    out.columns.reserve(kept);
    for (std::size_t k = 0; k < kept; ++k) {
      out.columns.emplace_back(left + (cw + gap.x) * static_cast<float>(k), cw);
    }
    const float n = static_cast<float>(count_of(layout));
    out.size.x = layout.primary_sizing == Sizing::Fixed
                     ? width
                     : cw * n + (right + left + gap.x * (n - 1));
  } else {
    std::vector<float> widths(kept, 0.0f);
    std::vector<float> ys;
    ys.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      const std::size_t c = cols.choose(i, pinned);
      ys.push_back(cols.height(c));
      cols.grow(c, gap.y + items[i].h);
      widths[c] = std::max(widths[c], items[i].w);
      out.item_columns.push_back(static_cast<std::uint16_t>(c));
    }
    float x = left;
    out.columns.reserve(kept);
    for (std::size_t k = 0; k < kept; ++k) {
      out.columns.emplace_back(x, widths[k]);
      if (widths[k] > 0) x = x + (gap.x + widths[k]);
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      out.rects.push_back({out.columns[out.item_columns[i]].first, ys[i], items[i].w, items[i].h});
    }
    out.size.x = layout.primary_sizing == Sizing::Fixed ? width
                                                        : right + (x > left ? x - gap.x : left);
  }
  out.size.y = hugged_height(layout, height, cols.tallest(top), gap.y);
  return out;
}

std::vector<qd::NodeId> masonry_without(const qd::Document& doc, qd::NodeId frame,
                                        std::span<const qd::NodeId> without) {
  std::vector<qd::NodeId> items;
  const qd::node::Node* f = doc.get(frame);
  if (!f) return items;
  for (const qd::NodeId id : f->children) {
    if (std::find(without.begin(), without.end(), id) != without.end()) continue;
    const qd::node::Node* c = doc.get(id);
    if (!c || c->layout_child->absolute) continue;
    if (!qd::variables_apply::resolve_node(doc, *c)->visible) continue;
    items.push_back(id);
  }
  return items;
}

std::optional<MasonryNow> masonry_now(const qd::Document& doc, qd::NodeId frame) {
  const qd::node::Node* f = doc.get(frame);
  if (!f || !is_masonry(*f)) return std::nullopt;
  const AutoLayout* al = auto_layout_of(*qd::variables_apply::resolve_node(doc, *f));
  if (!al) return std::nullopt;
  const AutoLayout layout = *al;

  MasonryNow now;
  now.items = masonry_without(doc, frame, {});
  std::vector<ChildIn> ins;
  std::vector<std::optional<std::uint16_t>> pinned;
  for (const qd::NodeId id : now.items) {
    ins.push_back(child_in(doc, id, true));
    pinned.push_back(doc.get(id)->layout_child->grid_column);
  }
  const bool natural = f->plugin_data.at("zefra.masonry") == "natural";
  Masonry m = compute_masonry(layout, ins, pinned, natural, f->size.x, f->size.y);
  now.bottoms.assign(kept_columns(layout), layout.padding[0]);
  for (std::size_t i = 0; i < std::min(m.rects.size(), m.item_columns.size()); ++i) {
    float& bottom = now.bottoms[m.item_columns[i]];
    bottom = std::max(bottom, m.rects[i].y + m.rects[i].h);
  }
  now.item_columns = std::move(m.item_columns);
  now.rects = std::move(m.rects);
  now.size = m.size;
  return now;
}

}  // namespace zefra_core::layout
