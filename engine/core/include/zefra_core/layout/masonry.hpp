// Masonry walls: frames that stack their children in columns, each next child going to the
// shortest column. Column-width walls scale every item to one column width; natural walls keep
// item sizes and make each column as wide as its widest item. The layout writes the results
// back; drops and insertion points read the wall as it stands with `masonry_now`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "quadrel_doc/document.hpp"
#include "quadrel_doc/layout_solver.hpp"

namespace zefra_core::layout {

using quadrel_doc::geom::Rect;
using quadrel_doc::geom::Vec2;

// Column numbers are 16-bit, so no wall keeps more columns than this, whatever its count says.
inline constexpr std::size_t kMaxMasonryColumns = 65536;

struct Masonry {
  std::vector<Rect> rects;
  Vec2 size;
  std::vector<std::uint16_t> item_columns;
  // Per column its x and width.
  std::vector<std::pair<float, float>> columns;
};

struct MasonryNow {
  std::vector<quadrel_doc::NodeId> items;
  std::vector<std::uint16_t> item_columns;
  std::vector<Rect> rects;
  Vec2 size;
  // Per column the lowest bottom edge of its items, at least the top padding.
  std::vector<float> bottoms;
};

// Lays the items out; only their widths and heights are read. `pinned` may be shorter than the
// items; a pin at or past the column count is ignored.
Masonry compute_masonry(const quadrel_doc::node::AutoLayout& layout,
                        std::span<const quadrel_doc::layout_solver::ChildIn> items,
                        std::span<const std::optional<std::uint16_t>> pinned, bool natural,
                        float width, float height);
// The column width of a column-width wall: the width shared out when the wall's width is fixed
// or it is empty, else the upper median item width.
float masonry_column_width(const quadrel_doc::node::AutoLayout& layout,
                           std::span<const quadrel_doc::layout_solver::ChildIn> items,
                           float width);
// The wall as the layout would place it now; none for a frame that is not a masonry frame.
std::optional<MasonryNow> masonry_now(const quadrel_doc::Document& doc, quadrel_doc::NodeId frame);
// The frame's children in the wall: present, visible once variables apply, not absolute, and
// not listed in `without`.
std::vector<quadrel_doc::NodeId> masonry_without(const quadrel_doc::Document& doc,
                                                 quadrel_doc::NodeId frame,
                                                 std::span<const quadrel_doc::NodeId> without);

}  // namespace zefra_core::layout
