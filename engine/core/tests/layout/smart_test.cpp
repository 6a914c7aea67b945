#include "zefra_core/layout/smart.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace zefra_core::smart {
namespace {

std::vector<B> row_at(std::vector<double> xs, double w = 100) {
  std::vector<B> out;
  for (const double x : xs) out.push_back({x, 0, w, 50});
  return out;
}

TEST(SmartArrangement, FindsEvenRowsColumnsAndGrids) {
  struct Case {
    const char* name;
    std::vector<B> boxes;
    std::optional<double> gap_x;
    std::optional<double> gap_y;
    bool found;
  };
  const std::vector<Case> cases = {
      {"row", row_at({0, 120, 240}), 20, std::nullopt, true},
      {"row within half a point", row_at({0, 120, 240.4}), 20, std::nullopt, true},
      {"uneven row", row_at({0, 120, 241}), {}, {}, false},
      {"column", {{0, 0, 50, 50}, {0, 66, 50, 50}}, std::nullopt, 16, true},
      {"grid", {{0, 0, 100, 50}, {120, 0, 100, 50}, {240, 0, 100, 50}, {0, 60, 100, 50},
                {120, 60, 100, 50}},
       20, 10, true},
      {"second row longer than the first",
       {{0, 0, 100, 50}, {120, 0, 100, 50}, {240, 0, 100, 50}, {0, 60, 100, 50},
        {120, 60, 100, 50}, {240, 60, 100, 50}, {360, 60, 100, 50}},
       {}, {}, false},
      {"one box", row_at({0}), {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Arrangement> a = arrangement(c.boxes);
    ASSERT_EQ(a.has_value(), c.found);
    if (!a) continue;
    EXPECT_EQ(a->gap_x, c.gap_x);
    EXPECT_EQ(a->gap_y, c.gap_y);
  }
}

TEST(SmartMode, RoundsHalfAwayFromZeroAndPrefersTheSmallest) {
  EXPECT_EQ(mode(std::vector<double>{9.5, 10.4}), 10.0);
  EXPECT_EQ(mode(std::vector<double>{10, 30}), 10.0);
  EXPECT_EQ(mode(std::vector<double>{-2.5, 30, -3}), -3.0);
  EXPECT_EQ(mode(std::vector<double>{std::nan(""), 4}), 4.0);
  EXPECT_FALSE(mode(std::vector<double>{}));
}

TEST(SmartTidy, EvensOutGapsByTheirMode) {
  // Gaps 10, 10, 30: the last box closes up to 10.
  const auto row = tidy(row_at({0, 110, 220, 350}));
  ASSERT_TRUE(row);
  EXPECT_EQ(*row, (std::vector<Point>{{0, 0}, {110, 0}, {220, 0}, {330, 0}}));
  // Gaps 10 and 30 tie; the smaller wins.
  EXPECT_EQ(tidy(row_at({0, 110, 240}))->back(), (Point{220, 0}));
  // A column lines up downwards and keeps x.
  const auto col = tidy(std::vector<B>{{5, 0, 50, 50}, {7, 60, 50, 50}, {6, 200, 50, 50}});
  EXPECT_EQ(*col, (std::vector<Point>{{5, 0}, {7, 60}, {6, 120}}));
  // A grid puts every box at the top-left of its cell.
  const auto grid = tidy(std::vector<B>{{0, 0, 100, 50}, {130, 3, 80, 40}, {2, 70, 90, 60},
                                        {125, 72, 100, 30}});
  EXPECT_EQ(*grid, (std::vector<Point>{{0, 0}, {130, 0}, {0, 70}, {130, 70}}));
}

TEST(SmartTidy, TakesTwoToNinetyNineBoxes) {
  std::vector<B> many;
  for (int i = 0; i < 100; ++i) many.push_back({i * 120.0, 0, 100, 50});
  EXPECT_FALSE(tidy(many));
  many.pop_back();
  EXPECT_TRUE(tidy(many));
  EXPECT_FALSE(tidy(row_at({0})));
  EXPECT_FALSE(tidy(std::vector<B>{}));
}

TEST(SmartRelay, LaysChangedRowsOutWithTheGaps) {
  const std::vector<B> boxes = row_at({0, 120, 240});
  const Arrangement had = *arrangement(boxes);
  // The last box moved to the front; the row closes up with gap 20, or a forced 5.
  const Rows reordered = {{2, 0, 1}};
  EXPECT_EQ(relay(boxes, reordered, false, false, had, 0, 0),
            (std::vector<Point>{{120, 0}, {240, 0}, {0, 0}}));
  EXPECT_EQ(relay(boxes, reordered, true, false, had, 5, 0),
            (std::vector<Point>{{105, 0}, {210, 0}, {0, 0}}));
  const std::vector<B> col = {{0, 0, 50, 50}, {0, 66, 50, 50}};
  const Arrangement column = *arrangement(col);
  EXPECT_EQ(relay(col, {{1}, {0}}, false, true, column, 0, 4),
            (std::vector<Point>{{0, 54}, {0, 0}}));
}

TEST(SmartClusters, JoinsBoxesCloserThanTheThreshold) {
  // Small boxes: the threshold is 24.
  const std::vector<B> near = {{0, 0, 10, 10}, {34, 0, 10, 10}, {100, 0, 10, 10}};
  const std::vector<bool> none(3, false);
  EXPECT_EQ(clusters(near, none), (Rows{{0, 1}, {2}}));
  const std::vector<B> apart = {{0, 0, 10, 10}, {35, 0, 10, 10}};
  EXPECT_EQ(clusters(apart, std::vector<bool>(2, false)), (Rows{{0}, {1}}));
  EXPECT_EQ(clusters(near, std::vector<bool>(3, true)), (Rows{{0}, {1}, {2}}));
}

TEST(SmartClusters, LaysClustersOutInLines) {
  std::vector<B> boxes;
  for (int i = 0; i < 12; ++i) boxes.push_back({i * 1000.0, 0, 100, 100.0 + i});
  const std::vector<Point> moves = lay_clusters(boxes, 10);
  // The gap is 100 × 0.1, raised to 80; the second line starts below the tallest of the first.
  EXPECT_EQ(moves[1], (Point{180 - 1000, 0}));
  EXPECT_EQ(moves[10], (Point{0 - 10000, 109 + 80}));
  EXPECT_EQ(moves[11], (Point{180 - 11000, 189}));
  EXPECT_TRUE(lay_clusters({}, 10).empty());
  EXPECT_EQ(lay_clusters(boxes, 0).size(), 12u);
}

TEST(SmartNearestFree, FindsTheNearestPlaceThatKeepsTheGap) {
  const B o{100, 100, 50, 50};
  EXPECT_EQ(nearest_free({0, 0, 50, 50}, {}, 20), (B{0, 0, 50, 50}));
  EXPECT_EQ(nearest_free({0, 0, 50, 50}, std::vector<B>{o}, 20), (B{0, 0, 50, 50}));
  // Exactly on top of it: the four side places tie and the smallest x wins.
  EXPECT_EQ(nearest_free(o, std::vector<B>{o}, 20), (B{30, 100, 50, 50}));
  // Exactly the gap away counts as clear.
  EXPECT_EQ(nearest_free({170, 100, 50, 50}, std::vector<B>{o}, 20), (B{170, 100, 50, 50}));
}

TEST(SmartNearestFree, FallsBackToTheScanAndThenToTheBoxItself) {
  // 80 small boxes under the want are the nearest; a long box whose centre lies far away
  // covers every place built from their edges, so the scan finds the first row below it.
  std::vector<B> others(80, B{0, 0, 10, 10});
  others.push_back({-200, -200, 1e6, 500});
  EXPECT_EQ(nearest_free({0, 0, 50, 50}, others, 20), (B{0, 438, 50, 50}));
  others.push_back({-200, 300, 1e6, 1e6});
  EXPECT_EQ(nearest_free({0, 0, 50, 50}, others, 20), (B{0, 0, 50, 50}));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(nearest_free({0, 0, 50, 50}, std::vector<B>{{nan, nan, 10, 10}}, 20),
            (B{0, 0, 50, 50}));
}

}  // namespace
}  // namespace zefra_core::smart
