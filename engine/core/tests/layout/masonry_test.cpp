#include "zefra_core/layout/masonry.hpp"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "layout_fixtures.hpp"
#include "zefra_core/layout/layout.hpp"

namespace zefra_core::layout {
namespace {

using namespace fixtures;
using qd::layout_solver::ChildIn;

ChildIn item(float w, float h) {
  ChildIn c;
  c.w = w;
  c.h = h;
  return c;
}

AutoLayout wall(std::uint32_t columns, float gap_x, float gap_y, float pad) {
  AutoLayout al;
  al.direction = LayoutDirection::Grid;
  al.grid_columns = columns;
  al.counter_spacing = gap_x;
  al.item_spacing = gap_y;
  al.padding = {pad, pad, pad, pad};
  al.counter_sizing = Sizing::Hug;
  return al;
}

TEST(Masonry, ColumnWidthWallsScaleItemsIntoTheShortestColumn) {
  struct Case {
    const char* name;
    AutoLayout layout;
    std::vector<ChildIn> items;
    std::vector<std::optional<std::uint16_t>> pinned;
    std::vector<Rect> rects;
    std::vector<std::uint16_t> columns;
    Vec2 size;
  };
  // Two columns of (220 − 20 − 10) / 2 = 95 in a frame 220 wide.
  const std::vector<Case> cases = {
      {"ties go to the lower column",
       wall(2, 10, 5, 10),
       {item(95, 95), item(190, 95), item(95, 10)},
       {},
       {{10, 10, 95, 95}, {115, 10, 95, 47.5f}, {115, 62.5f, 95, 10}},
       {0, 1, 1},
       {220, 115}},
      {"zero columns are one and ignore pins",
       wall(0, 10, 5, 10),
       {item(100, 50), item(100, 50)},
       {1, 0},
       {{10, 10, 200, 100}, {10, 115, 200, 100}},
       {0, 0},
       {220, 225}},
      {"a pin past the count is ignored",
       wall(2, 10, 5, 10),
       {item(95, 95), item(95, 20), item(95, 20)},
       {std::nullopt, 0, 2},
       {{10, 10, 95, 95}, {10, 110, 95, 20}, {115, 10, 95, 20}},
       {0, 0, 1},
       {220, 140}},
      {"an item without width keeps its height",
       wall(1, 0, 0, 0),
       {item(0, 33)},
       {},
       {{0, 0, 220, 33}},
       {0},
       {220, 33}},
      {"an empty wall hugs its padding", wall(3, 10, 5, 7), {}, {}, {}, {}, {220, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Masonry m = compute_masonry(c.layout, c.items, c.pinned, false, 220, 999);
    EXPECT_EQ(m.rects, c.rects);
    EXPECT_EQ(m.item_columns, c.columns);
    EXPECT_EQ(m.size, c.size);
  }
}

TEST(Masonry, HuggingWidthTakesTheUpperMedianItemWidth) {
  AutoLayout al = wall(2, 10, 0, 0);
  al.primary_sizing = Sizing::Hug;
  const std::vector<ChildIn> items = {item(400, 1), item(50, 1), item(300, 1), item(100, 1)};
  EXPECT_EQ(masonry_column_width(al, items, 0), 300.0f);
  EXPECT_EQ(compute_masonry(al, items, {}, false, 0, 0).size.x, 610.0f);
}

TEST(Masonry, NaturalWallsSkipEmptyColumns) {
  AutoLayout al = wall(3, 10, 5, 0);
  al.primary_sizing = Sizing::Hug;
  // The middle column gets nothing: the first two items are pinned to columns 0 and 2.
  const std::vector<ChildIn> items = {item(40, 10), item(60, 20)};
  const std::vector<std::optional<std::uint16_t>> pins = {0, 2};
  const Masonry m = compute_masonry(al, items, pins, true, 0, 0);
  EXPECT_EQ(m.columns, (std::vector<std::pair<float, float>>{{0, 40}, {50, 0}, {50, 60}}));
  EXPECT_EQ(m.rects, (std::vector<Rect>{{0, 0, 40, 10}, {50, 0, 60, 20}}));
  EXPECT_EQ(m.size, (Vec2{110, 20}));
}

TEST(Masonry, BadNumbersGiveNumbersWithoutHugeAllocations) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  AutoLayout huge = wall(4'000'000'000u, nan, -5, 0);
  const Masonry m = compute_masonry(huge, std::vector<ChildIn>{item(10, 10), item(10, 10)}, {},
                                    false, 100, 0);
  EXPECT_EQ(m.columns.size(), kMaxMasonryColumns);
  EXPECT_EQ(m.item_columns, (std::vector<std::uint16_t>{0, 1}));
  EXPECT_EQ(m.rects[1], (Rect{1, 0, 1, 1}));  // the column width is raised to 1, gaps to 0
  EXPECT_EQ(masonry_column_width(wall(2, 0, 0, 0), {}, nan), 1.0f);
}

TEST(MasonryNow, ReportsTheWallAndItsColumnBottoms) {
  Doc d;
  const NodeId f = d.frame(d.page, wall(2, 10, 5, 10), 0, 0, 220, 100);
  d.at(f).plugin_data["zefra.masonry"] = "1";
  const NodeId a = d.rect(f, 0, 0, 95, 95);
  const NodeId hidden = d.rect(f, 0, 0, 95, 95);
  d.at(hidden).visible = false;
  const NodeId b = d.rect(f, 0, 0, 190, 95);
  const auto now = masonry_now(d.doc, f);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->items, (std::vector<NodeId>{a, b}));
  EXPECT_EQ(now->item_columns, (std::vector<std::uint16_t>{0, 1}));
  EXPECT_EQ(now->bottoms, (std::vector<float>{105, 57.5f}));
  EXPECT_EQ(now->size, (Vec2{220, 115}));

  // Laying the wall out writes the same boxes.
  EXPECT_TRUE(layout_self(d.doc, d.edit, f));
  EXPECT_EQ(d.box(b), (Rect{115, 10, 95, 47.5f}));
  EXPECT_EQ(d.box(f), (Rect{0, 0, 220, 115}));

  Doc other;
  const NodeId no_key = other.frame(other.page, wall(2, 0, 0, 0), 0, 0, 10, 10);
  AutoLayout r = row();
  const NodeId not_grid = other.frame(other.page, r, 0, 0, 10, 10);
  other.at(not_grid).plugin_data["zefra.masonry"] = "1";
  EXPECT_FALSE(masonry_now(other.doc, no_key));
  EXPECT_FALSE(masonry_now(other.doc, not_grid));
}

}  // namespace
}  // namespace zefra_core::layout
