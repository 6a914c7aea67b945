#include "quadrel_doc/layout_solver_grid.hpp"

#include <gtest/gtest.h>

#include "layout_cases.hpp"

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using quadrel_doc::layout_solver::ChildIn;
using quadrel_doc::layout_solver::compute;
using quadrel_doc::layout_solver::FrameLimits;
using quadrel_doc::layout_solver::Rect;
using quadrel_doc::layout_solver::Solved;
using quadrel_doc::layout_solver::testing::box;
using quadrel_doc::layout_solver::testing::expect_solved;
using quadrel_doc::layout_solver::testing::limits;
using quadrel_doc::layout_solver::testing::with;
using quadrel_doc::layout_solver_grid::compute_grid;
using quadrel_doc::layout_solver_grid::kMaxRows;
using quadrel_doc::layout_solver_grid_placement::place_children;
using quadrel_doc::layout_solver_grid_placement::Placed;
using quadrel_doc::node::AutoLayout;
using quadrel_doc::node::GridAutoTracks;
using quadrel_doc::node::GridChildAlign;
using quadrel_doc::node::GridTrack;
using quadrel_doc::node::GridTracks;
using quadrel_doc::node::LayoutAlign;
using quadrel_doc::node::LayoutDirection;
using quadrel_doc::node::Sizing;

ChildIn at(std::optional<std::uint16_t> row, std::optional<std::uint16_t> col,
           std::uint16_t row_span = 1, std::uint16_t col_span = 1, ChildIn c = box(10, 10)) {
  c.grid_row = row;
  c.grid_column = col;
  c.row_span = row_span;
  c.col_span = col_span;
  return c;
}

AutoLayout grid(const std::function<void(AutoLayout&)>& edit) {
  AutoLayout l;
  l.direction = LayoutDirection::Grid;
  edit(l);
  return l;
}

constexpr auto kAuto = static_cast<std::uint8_t>(GridChildAlign::Auto);
constexpr auto kCenter = static_cast<std::uint8_t>(GridChildAlign::Center);

TEST(GridPlacement, CellsFollowExplicitRowsColumnsAndFreeAreas) {
  struct Case {
    std::string name;
    std::vector<ChildIn> children;
    std::uint32_t columns;
    std::vector<Placed> placed;
  };
  const auto auto_span = [](std::uint16_t col_span) { return at({}, {}, 1, col_span); };
  const std::vector<Case> cases = {
      {"explicit children may share a cell", {at(1, 1), at(1, 1)}, 3, {{1, 1, 1, 1}, {1, 1, 1, 1}}},
      {"a column beyond the grid is ignored and the row searched",
       {at(2, 5), at({}, 3)},
       3,
       {{2, 0, 1, 1}, {0, 0, 1, 1}}},
      {"a span moves an explicit column left until it fits", {at({}, 2, 1, 3)}, 3, {{0, 0, 1, 3}}},
      {"later small children fill holes before an earlier wide one",
       {auto_span(1), auto_span(3), auto_span(1), auto_span(1)},
       3,
       {{0, 0, 1, 1}, {1, 0, 1, 3}, {0, 1, 1, 1}, {0, 2, 1, 1}}},
      {"explicit cells first, then a row or a column, then the rest",
       {at({}, {}), at(0, {}), at({}, 0), at(0, 0)},
       3,
       {{0, 2, 1, 1}, {0, 1, 1, 1}, {1, 0, 1, 1}, {0, 0, 1, 1}}},
      {"a row-only child searches downwards for a free area",
       {at(0, 0, 2, 2), at(0, {}, 1, 2)},
       3,
       {{0, 0, 2, 2}, {2, 0, 1, 2}}},
      {"spans are clamped to the grid",
       {at({}, {}, 100, 10), at({}, {}, 0, 0)},
       3,
       {{0, 0, 64, 3}, {64, 0, 1, 1}}},
      {"an explicit row has no upper bound", {at(65535, 0, 64, 1)}, 3, {{65535, 0, 64, 1}}},
      {"column counts are brought into 1 to 64",
       {at({}, {}), at({}, {})},
       0,
       {{0, 0, 1, 1}, {1, 0, 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(place_children(c.children, c.columns), c.placed);
  }
  std::vector<ChildIn> many(65, box(1, 1));
  EXPECT_EQ(place_children(many, 200).back(), (Placed{1, 0, 1, 1}));
}

// Frames to solve, after the placement tests that keep a table type of their own.
using quadrel_doc::layout_solver::testing::Case;

void expect_grid_case(const Case& c) {
  SCOPED_TRACE(c.name);
  const Solved s = compute_grid(c.layout, c.limits, c.children, c.width, c.height);
  expect_solved(c, s);
  const Solved through_flex = compute(c.layout, c.limits, c.children, c.width, c.height);
  EXPECT_EQ(through_flex.rects, s.rects);
}

TEST(GridLayout, ColumnsFromCountsTracksAndHugging) {
  const auto hug = [](std::uint32_t columns) {
    return grid([=](AutoLayout& l) {
      l.grid_columns = columns;
      l.primary_sizing = Sizing::Hug;
      l.counter_sizing = Sizing::Hug;
    });
  };
  const auto fill = with(box(10, 10), [](ChildIn& c) { c.fill_main = true; });
  const std::vector<Case> cases = {
      {"no column count gives 3 columns",
       hug(0),
       {},
       {box(10, 10)},
       0,
       0,
       {{0, 0, 10, 10}},
       120,
       10},
      {"100 columns give 64", hug(100), {}, {box(10, 10)}, 0, 0, {{0, 0, 10, 10}}, 2560, 10},
      {"a hugging grid without children is its padding",
       grid([](AutoLayout& l) {
         l.padding = {1, 2, 3, 4};
         l.primary_sizing = Sizing::Hug;
         l.counter_sizing = Sizing::Hug;
       }),
       {},
       {},
       500,
       500,
       {},
       6,
       4},
      {"the padding is clamped by the frame limits",
       grid([](AutoLayout& l) {
         l.padding = {1, 2, 3, 4};
         l.primary_sizing = Sizing::Hug;
       }),
       limits(50.0f, {}, {}, 30.0f),
       {},
       500,
       500,
       {},
       50,
       30},
      {"an empty flex column in a hugging grid is 40 wide",
       grid([](AutoLayout& l) {
         l.grid_columns = 2;
         l.item_spacing = 10;
         l.primary_sizing = Sizing::Hug;
         l.counter_sizing = Sizing::Hug;
       }),
       {},
       {box(60, 20)},
       0,
       0,
       {{0, 0, 60, 20}},
       110,
       20},
      {"a minimum width widens the flex columns by weight",
       grid([](AutoLayout& l) {
         l.grid_columns = 2;
         l.item_spacing = 10;
         l.primary_sizing = Sizing::Hug;
         l.counter_sizing = Sizing::Hug;
       }),
       limits(150.0f, {}, {}, {}),
       {box(60, 20), fill},
       0,
       0,
       {{0, 0, 60, 20}, {90, 0, 60, 10}},
       150,
       20},
      {"fixed and hug columns beyond the width leave flex columns 1 wide",
       grid([](AutoLayout& l) {
         l.grid_col_tracks = GridTracks({GridTrack::fixed(80), GridTrack::hug()});
       }),
       {},
       {box(10, 10), box(50, 10), fill},
       100,
       10,
       {{0, 0, 10, 10}, {80, 0, 50, 10}, {130, 0, 1, 10}},
       100,
       10},
      {"flex weights share the free width",
       grid([](AutoLayout& l) {
         l.grid_columns = 2;
         l.item_spacing = 20;
         l.padding = {0, 5, 0, 5};
         l.grid_col_tracks = GridTracks({GridTrack::flex(3), GridTrack::flex(1)});
       }),
       {},
       {fill, fill},
       110,
       10,
       {{5, 0, 60, 10}, {85, 0, 20, 10}},
       110,
       10},
  };
  for (const Case& c : cases) expect_grid_case(c);
}

TEST(GridLayout, RowsFromContentTracksAndSpans) {
  const auto hug_h = [](const std::function<void(AutoLayout&)>& edit) {
    return grid([&](AutoLayout& l) {
      l.counter_sizing = Sizing::Hug;
      edit(l);
    });
  };
  const std::vector<Case> cases = {
      {"a span needing 80 over rows of 10 and 50 with gap 10",
       hug_h([](AutoLayout& l) {
         l.grid_columns = 2;
         l.counter_spacing = 10;
       }),
       {},
       {at(0, 0, 1, 1, box(10, 10)), at(1, 0, 1, 1, box(10, 50)), at(0, 1, 2, 1, box(10, 80))},
       100,
       0,
       {{0, 0, 10, 10}, {0, 30, 10, 50}, {50, 0, 10, 80}},
       100,
       80},
      {"a span across a fixed row grows only the content row",
       hug_h([](AutoLayout& l) {
         l.grid_columns = 1;
         l.grid_row_tracks = GridTracks({GridTrack::fixed(30)});
       }),
       {},
       {at({}, {}, 2, 1, box(10, 100))},
       50,
       0,
       {{0, 0, 10, 100}},
       50,
       100},
      {"rows past the counted ones follow fixed automatic tracks",
       hug_h([](AutoLayout& l) {
         l.grid_columns = 1;
         l.grid_rows = 1;
         l.grid_auto_tracks = GridAutoTracks::of(GridTrack::fixed(25));
       }),
       {},
       {box(10, 10), box(10, 10), box(10, 10)},
       50,
       0,
       {{0, 0, 10, 10}, {0, 10, 10, 10}, {0, 35, 10, 10}},
       50,
       60},
      {"counted empty rows still take their gaps",
       hug_h([](AutoLayout& l) {
         l.grid_columns = 1;
         l.grid_rows = 3;
         l.counter_spacing = 4;
       }),
       {},
       {box(10, 10)},
       50,
       0,
       {{0, 0, 10, 10}},
       50,
       18},
      {"a fixed-height grid shares its free height among flexible automatic rows",
       grid([](AutoLayout& l) {
         l.grid_columns = 1;
         l.grid_auto_tracks = GridAutoTracks::of(GridTrack::flex(1));
       }),
       {},
       {box(10, 10), box(10, 70), box(10, 5)},
       50,
       100,
       {{0, 0, 10, 10}, {0, 15, 10, 70}, {0, 85, 10, 5}},
       50,
       100},
      {"filling children fill their cell less their margins",
       grid([](AutoLayout& l) {
         l.grid_columns = 1;
         l.grid_row_tracks = GridTracks({GridTrack::fixed(40)});
       }),
       {},
       {with(box(10, 10),
             [](ChildIn& c) {
               c.fill_main = true;
               c.fill_cross = true;
               c.margin = {5, 5, 5, 5};
             })},
       60,
       40,
       {{5, 5, 50, 30}},
       60,
       40},
  };
  for (const Case& c : cases) expect_grid_case(c);
}

TEST(GridLayout, ChildrenAlignInsideTheirCells) {
  const auto aligned = grid([](AutoLayout& l) {
    l.grid_columns = 2;
    l.primary_align = LayoutAlign::End;
    l.counter_align = LayoutAlign::Center;
  });
  const std::vector<Case> cases = {
      {"auto follows the frame's alignments",
       aligned,
       {},
       {with(box(20, 10),
             [](ChildIn& c) {
               c.grid_align_h = kAuto;
               c.grid_align_v = kAuto;
             }),
        box(20, 30)},
       100,
       30,
       {{30, 10, 20, 10}, {50, 0, 20, 30}},
       100,
       30},
      {"explicit alignments win over the frame's",
       aligned,
       {},
       {with(box(20, 10), [](ChildIn& c) { c.grid_align_h = kCenter; }), box(20, 30)},
       100,
       30,
       {{15, 0, 20, 10}, {50, 0, 20, 30}},
       100,
       30},
  };
  for (const Case& c : cases) expect_grid_case(c);
}

TEST(GridLayout, HugeStoredRowCountStaysBounded) {
  // A stored row count can be anything a u32 holds; rows beyond what explicit placements can
  // reach are empty, so the count is capped there.
  auto l = grid([](AutoLayout& g) {
    g.grid_columns = 1;
    g.counter_spacing = 1;
    g.counter_sizing = Sizing::Hug;
  });
  l.grid_rows = std::numeric_limits<std::uint32_t>::max();
  const Solved huge = compute_grid(l, {}, std::vector<ChildIn>{box(10, 10)}, 50, 0);
  l.grid_rows = kMaxRows;
  const Solved capped = compute_grid(l, {}, std::vector<ChildIn>{box(10, 10)}, 50, 0);
  EXPECT_EQ(huge.size, capped.size);
  EXPECT_EQ(huge.size.y, 10.0f + static_cast<float>(kMaxRows - 1));

  l.grid_rows = 0;
  const Solved deep = compute_grid(l, {}, std::vector<ChildIn>{at(65535, 0, 64, 1)}, 50, 0);
  EXPECT_EQ(deep.rects[0].y, 65535.0f);
}

}  // namespace
