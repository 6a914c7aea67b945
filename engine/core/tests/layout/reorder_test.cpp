#include "zefra_core/layout/reorder.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "layout_fixtures.hpp"

namespace zefra_core::reorder {
namespace {

using namespace layout::fixtures;

TEST(InsertionAt, FindsTheSlotAmongTheChildrenWithoutTheDraggedOne) {
  struct Case {
    const char* name;
    float x;
    std::size_t index;
    float line_x;
  };
  // The row sits at (100, 50); without the dragged element a spans 10..30 and b 40..60.
  const std::vector<Case> cases = {
      {"between", 135, 1, 135},
      {"on the first midpoint", 120, 0, 105},
      {"after the last", 200, 2, 165},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc d;
    const NodeId f = d.frame(d.page, row(10, 10), 100, 50, 200, 100);
    const NodeId a = d.rect(f, 10, 10, 20, 20);
    const NodeId dragged = d.rect(f, 40, 10, 20, 20);
    d.rect(f, 70, 10, 20, 20);
    (void)a;
    const std::optional<Insertion> got = insertion_at(d.doc, f, dragged, c.x, 70);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->index, c.index);
    EXPECT_EQ(got->line, (std::array<float, 4>{c.line_x, 60, c.line_x, 140}));
    EXPECT_FALSE(got->column);
  }
}

TEST(InsertionAt, AnEmptyFlowInsertsAtTheEndByThePadding) {
  Doc d;
  const NodeId f = d.frame(d.page, column(10, 8), 0, 0, 100, 200);
  const NodeId hidden = d.rect(f, 0, 0, 20, 20);
  d.at(hidden).visible = false;
  const std::optional<Insertion> got = insertion_at(d.doc, f, NodeId{999}, 50, 50);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->index, 1u);
  EXPECT_EQ(got->line, (std::array<float, 4>{8, 8, 92, 8}));
}

TEST(InsertionAt, AWrappedRowPicksTheNearestLine) {
  Doc d;
  AutoLayout al = row(0, 0);
  al.wrap = true;
  al.counter_spacing = 10;
  const NodeId f = d.frame(d.page, al, 0, 0, 50, 200);
  std::vector<NodeId> kids;
  for (int i = 0; i < 6; ++i) kids.push_back(d.rect(f, 0, 0, 20, 20));
  // Two a line: lines at y 0..20, 30..50 and 60..80; the point lies below the last one.
  const std::optional<Insertion> got = insertion_at(d.doc, f, NodeId{999}, 25, 150);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->index, 5u);
  EXPECT_EQ(got->line, (std::array<float, 4>{20, 60, 20, 80}));
}

TEST(InsertionAt, RefusesWhatTakesNoInsertion) {
  Doc d;
  const NodeId plain = d.frame(d.page, std::nullopt, 0, 0, 100, 100);
  const NodeId flat = d.frame(d.page, row(), 0, 0, 100, 100);
  d.at(flat).transform.d = 0;
  EXPECT_FALSE(insertion_at(d.doc, plain, NodeId{999}, 1, 1));
  EXPECT_FALSE(insertion_at(d.doc, flat, NodeId{999}, 1, 1));
  EXPECT_FALSE(insertion_at(d.doc, NodeId{999}, NodeId{998}, 1, 1));
}

TEST(MasonryInsertion, PicksTheColumnAndTheItemByItsMiddle) {
  struct Case {
    const char* name;
    float x;
    float y;
    std::size_t index;
    std::uint16_t column;
    float line_y;
  };
  // Two columns 95 wide at x 10 and 115; column 0 holds a (10..105), column 1 holds b
  // (10..57.5) and c (62.5..82.5).
  const std::vector<Case> cases = {
      {"above the middle of a", 20, 50, 0, 0, 7.5f},
      {"on the middle of a", 20, 57.5f, 1, 0, 107.5f},
      {"below everything", 150, 500, 3, 1, 85},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc d;
    AutoLayout al;
    al.direction = LayoutDirection::Grid;
    al.grid_columns = 2;
    al.counter_spacing = 10;
    al.item_spacing = 5;
    al.padding = {10, 10, 10, 10};
    const NodeId f = d.frame(d.page, al, 0, 0, 220, 300);
    d.at(f).plugin_data["zefra.masonry"] = "1";
    d.rect(f, 0, 0, 95, 95);
    d.rect(f, 0, 0, 190, 95);
    d.rect(f, 0, 0, 95, 20);
    const std::optional<Insertion> got = insertion_at(d.doc, f, NodeId{999}, c.x, c.y);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->index, c.index);
    EXPECT_EQ(got->column, c.column);
    const float x0 = c.column == 0 ? 10 : 115;
    EXPECT_EQ(got->line, (std::array<float, 4>{x0, c.line_y, x0 + 95, c.line_y}));
  }
}

}  // namespace
}  // namespace zefra_core::reorder
