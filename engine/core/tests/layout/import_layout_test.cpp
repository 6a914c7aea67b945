#include "zefra_core/layout/import_layout.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zefra_core::import_layout {
namespace {

using Size = std::pair<double, double>;

TEST(ImportPlan, LaysBlocksOfColumnsOnTheAnchor) {
  // One picture is not fitted and sits on the anchor.
  EXPECT_EQ(plan(std::vector<Size>{{1200, 800}}, true, {}, {0, 0}, 0),
            (std::vector<R>{{-600, -400, 1200, 800}}));
  // Two side by side in 360-wide columns: a block 744 wide.
  EXPECT_EQ(plan(std::vector<Size>{{720, 360}, {360, 360}}, true, {}, {1000, 500}, 800),
            (std::vector<R>{{628, 320, 360, 180}, {1012, 320, 360, 360}}));
  // Without a view width, one column.
  const std::vector<R> column = plan(std::vector<Size>{{100, 100}, {100, 50}}, true, {}, {0, 0}, 0);
  EXPECT_EQ(column, (std::vector<R>{{-50, -87, 100, 100}, {-50, 37, 100, 50}}));
  // Ten items and room for five: four columns, each next item in the shortest.
  std::vector<Size> ten(10, Size{360, 100});
  ten[0].second = 300;
  const std::vector<R> four = plan(ten, true, {}, {0, 0}, 2000);
  EXPECT_EQ(four[4].x, four[1].x);  // column 1 was the first of the shortest
  EXPECT_EQ(four[4].y, four[1].y + 124);
  EXPECT_TRUE(plan({}, true, {}, {0, 0}, 800).empty());
  EXPECT_EQ(plan(std::vector<Size>{{10, 10}, {10, 10}}, true, {}, {0, 0},
                 std::numeric_limits<double>::quiet_NaN())
                .size(),
            2u);
}

TEST(ImportPlan, AnUndroppedBlockStepsClearOfObstacles) {
  const std::vector<R> obstacles = {{-100, -100, 200, 200}};
  const std::vector<R> moved = plan(std::vector<Size>{{100, 100}}, false, obstacles, {0, 0}, 0);
  EXPECT_EQ(moved, (std::vector<R>{{146, -50, 100, 100}}));
  // Nothing in the 16 by 10 grid is free: the block stays.
  const std::vector<R> everywhere = {{-1e6, -1e6, 2e6, 2e6}};
  EXPECT_EQ(plan(std::vector<Size>{{100, 100}}, false, everywhere, {0, 0}, 0),
            (std::vector<R>{{-50, -50, 100, 100}}));
}

TEST(ImportSlot, CursorRowsStartAtTheCursorOrigin) {
  Cursor cursor;
  cursor.origin_x = -500;
  const std::vector<R> obstacles = {{0, 0, 1000, 100}};
  EXPECT_EQ(cursor_slot({0, 300, 50, 50}, cursor, obstacles), (R{0, 300, 50, 50}));
  // Row 0 from the box's own left is blocked all along; row 1 begins at origin_x.
  EXPECT_EQ(cursor_slot({0, 0, 50, 50}, cursor, std::vector<R>{{-2000, -10, 4000, 70}}),
            (R{-500, 146, 50, 50}));
  // A negative size is normalised in the answer.
  EXPECT_EQ(cursor_slot({50, 50, -50, -50}, std::nullopt, obstacles), (R{1168, 0, 50, 50}));
}

TEST(ImportNearestFree, LandsTheGapBesideTheNearestFreeingEdge) {
  const std::vector<R> one = {{0, 0, 100, 100}};
  EXPECT_EQ(nearest_free({90, 10, 50, 50}, one, 16), (R{116, 10, 50, 50}));
  EXPECT_EQ(nearest_free({116, 10, 50, 50}, one, 16), (R{116, 10, 50, 50}));
  EXPECT_EQ(nearest_free({0, 0, 50, 50}, {}, 16), (R{0, 0, 50, 50}));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(nearest_free({0, 0, 50, 50}, std::vector<R>{{nan, 0, 10, 10}}, 16),
            (R{0, 0, 50, 50}));
}

TEST(ImportCursor, RebasesOnlyWhenTheLastPlacementMovedWhole) {
  Cursor c;
  c.last_ids = {"a", "b"};
  c.last_boxes = {{0, 0, 100, 100}, {120, 0, 50, 50}};
  const std::vector<std::optional<R>> moved = {R{200, 0, 100, 100}, R{320, 0, 50, 50}};
  const Cursor rebased = cursor_rebase(c, moved);
  EXPECT_EQ(rebased.origin_x, 200);
  EXPECT_EQ(rebased.slot, 1u);
  EXPECT_EQ(rebased.row_top, 0);
  EXPECT_EQ(rebased.row_bottom, 100);
  EXPECT_EQ(rebased.next_x, 466);
  EXPECT_EQ(rebased.last_ids, c.last_ids);

  const std::vector<std::vector<std::optional<R>>> unchanged = {
      {R{0.4, 0, 100, 100}, R{120.4, 0, 50, 50}},
      {R{200, 0, 100, 100}, R{320, 0, 60, 50}},
      {R{200, 0, 100, 100}, std::nullopt},
      {R{200, 0, 100, 100}},
  };
  for (const auto& now : unchanged) EXPECT_EQ(cursor_rebase(c, now), c);
}

TEST(ImportCursor, ReadsObjectsAndArraysAndNamesAMissingKey) {
  const auto full = read_cursor(nlohmann::json::parse(
      R"({"origin_x":1,"slot":2,"row_top":3.5,"row_bottom":4,"next_x":5,"extra":0})"));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->slot, 2u);
  EXPECT_TRUE(full->last_ids.empty());
  EXPECT_EQ(read_cursor(to_tree(*full)).value(), *full);
  const auto array = read_cursor(nlohmann::json::parse(R"([1,2,3,4,5,["a"],[[1,2,3,4]]])"));
  ASSERT_TRUE(array);
  EXPECT_EQ(array->last_boxes, (std::vector<R>{{1, 2, 3, 4}}));

  const char* bad[] = {
      R"({"origin_x":1,"slot":2,"row_bottom":4,"next_x":5})",
      R"({"origin_x":1,"slot":-2,"row_top":3,"row_bottom":4,"next_x":5})",
      R"({"origin_x":1,"slot":2,"row_top":3,"row_bottom":4,"next_x":5,"last_boxes":[[1,2]]})",
      R"("cursor")",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(read_cursor(nlohmann::json::parse(text)));
  }
  EXPECT_NE(read_cursor(nlohmann::json::parse(bad[0])).error().find("row_top"), std::string::npos);
}

}  // namespace
}  // namespace zefra_core::import_layout
