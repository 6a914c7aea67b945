#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fixtures.hpp"
#include "grid.hpp"

namespace zefra_engine {
namespace {

std::vector<uint32_t> query(Grid& g, Box rect) {
  std::vector<uint32_t> out;
  g.query(rect, out);
  return out;
}

TEST(Grid, RowInsertedTwiceInOneCellIsReportedOnce) {
  Grid g;
  g.stamps.assign(1, 0);
  g.insert(0, {10, 10, 20, 20});
  g.insert(0, {10, 10, 20, 20});
  EXPECT_EQ(query(g, {0, 0, 100, 100}), std::vector<uint32_t>{0});
}

TEST(Grid, StampWrapClearsStampsAndStillReportsEachRowOnce) {
  Grid g;
  g.stamps.assign(2, 0);
  g.insert(0, {0, 0, 5000, 10});  // three cells
  g.insert(1, {0, 0, 10, 10});
  g.stamp = 0xFFFFFFFFu;
  g.stamps[0] = 1;  // a stamp left from before the wrap must not hide the row
  EXPECT_EQ(query(g, {0, 0, 6000, 10}), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(g.stamp, 1u);
}

TEST(Grid, CellsFollowFloorIncludingNegativeCoordinates) {
  Grid g;
  g.stamps.assign(1, 0);
  g.insert(0, {-1, -1, 1, 1});  // cells -1 and 0 on each axis
  struct Case {
    Box rect;
    bool found;
  } cases[] = {
      {{-2048, -2048, -2048, -2048}, true},  // a zero-size rectangle in cell (-1, -1)
      {{-2049, 0, -2049, 0}, false},         // cell -2
      {{2047, 2047, 2047, 2047}, true},
      {{2048, 0, 2048, 0}, false},  // cell 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rect.x0);
    EXPECT_EQ(!query(g, c.rect).empty(), c.found);
  }
}

TEST(Grid, HugeBoxTakesOneEntryAndIsFoundAndRemoved) {
  Grid g;
  g.stamps.assign(2, 0);
  Box huge{-1e12, -1e12, 1e12, 1e12};
  g.insert(0, huge);
  g.insert(1, {0, 0, 1, 1});
  EXPECT_EQ(query(g, {5e9, 5e9, 5e9, 5e9}), std::vector<uint32_t>{0});
  EXPECT_EQ(query(g, {0, 0, 1, 1}), (std::vector<uint32_t>{0, 1}));
  g.remove(0, huge);
  EXPECT_EQ(query(g, {0, 0, 1, 1}), std::vector<uint32_t>{1});
}

TEST(Grid, NanAndInfiniteBoxesStayFindable) {
  Grid g;
  g.stamps.assign(2, 0);
  g.insert(0, {NAN, 0, NAN, 10});
  g.insert(1, {-INFINITY, 0, 5, 5});
  EXPECT_EQ(query(g, {0, 0, 1, 1}), (std::vector<uint32_t>{0, 1}));
  EXPECT_FALSE(std::isnan(g.bounds.x0));
}

TEST(Grid, QueryMatchesCellOverlapOnRandomRows) {
  std::mt19937 rng(7);
  std::vector<CeElement> rows;
  for (int i = 0; i < 400; ++i) rows.push_back(test::random_row(rng, 20000));
  rows.push_back(test::row_at(-1e9, -1e9, 2e9, 10));  // a wide row
  Grid g = Grid::build(rows);
  auto cell = [](double c) { return std::floor(c / Grid::kCell); };
  std::uniform_real_distribution<double> pos(-25000, 25000), size(0, 9000);
  for (int q = 0; q < 200; ++q) {
    Box r{pos(rng), pos(rng), 0, 0};
    r.x1 = r.x0 + size(rng);
    r.y1 = r.y0 + size(rng);
    std::vector<uint32_t> want;
    for (uint32_t i = 0; i < rows.size(); ++i) {
      Box b = bounds_of(rows[i]);
      if (cell(b.x0) <= cell(r.x1) && cell(r.x0) <= cell(b.x1) && cell(b.y0) <= cell(r.y1) &&
          cell(r.y0) <= cell(b.y1))
        want.push_back(i);
    }
    ASSERT_EQ(query(g, r), want) << "query " << q;
  }
}

TEST(Grid, RectangleOverTheCellLimitReportsEveryRow) {
  Grid g = Grid::build(std::vector<CeElement>{test::row_at(0, 0, 1, 1), test::row_at(1e7, 0, 1, 1)});
  EXPECT_EQ(query(g, {-1e9, -1e9, 1e9, 1e9}), (std::vector<uint32_t>{0, 1}));
}

}  // namespace
}  // namespace zefra_engine
