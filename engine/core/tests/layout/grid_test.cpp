#include "zefra_core/layout/grid.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace zefra_core::grid {
namespace {

Facts fact(double light, double hue = 0, double chroma = 0.5) {
  Facts f;
  f.light = light;
  f.hue = hue;
  f.chroma = chroma;
  return f;
}

TEST(GridOrder, ReadsRowsOfTheMedianHeight) {
  // y 95 and 105 fall into different rows of 100 whatever their x; a tall box does not merge rows.
  const std::vector<Box> boxes = {{500, 105, 10, 100}, {0, 95, 10, 100}, {200, 0, 10, 100},
                                  {0, 0, 10, 900}};
  EXPECT_EQ(board_order(boxes), (std::vector<std::size_t>{1, 3, 2, 0}));
  EXPECT_TRUE(board_order({}).empty());
}

TEST(GridOrder, FramesInReadingOrderThenLooseItems) {
  const std::vector<Box> boxes = {{0, 0, 10, 10}, {500, 0, 10, 10}, {20, 0, 10, 10}};
  const std::vector<std::optional<std::size_t>> frame_of = {std::nullopt, 0, 1};
  const std::vector<Box> frames = {{400, 0, 200, 200}, {0, 0, 200, 200}};
  EXPECT_EQ(frame_order(boxes, frame_of, frames), (std::vector<std::size_t>{2, 1, 0}));
}

TEST(GridOrder, OrdersByKey) {
  const std::vector<Box> boxes = {{0, 0, 10, 10}, {20, 0, 10, 10}, {40, 0, 10, 10},
                                  {60, 0, 10, 10}};
  const std::vector<std::optional<Facts>> facts = {fact(0.2, 10), fact(0.5, 0, 0.03), std::nullopt,
                                                   fact(0.9, 350)};
  // Hues 10 and 350 share a bucket, lighter first; grey next; unanalysed last.
  EXPECT_EQ(order("colour", boxes, facts, {}, {}), (std::vector<std::size_t>{3, 0, 1, 2}));
  EXPECT_EQ(order("dark", boxes, facts, {}, {}), (std::vector<std::size_t>{0, 1, 3, 2}));
  EXPECT_EQ(order("light", boxes, facts, {}, {}), (std::vector<std::size_t>{3, 1, 0, 2}));
  const std::vector<double> likes = {0, 0, 3};
  const std::vector<std::optional<double>> affinity = {12, std::nullopt, 5};
  EXPECT_EQ(order("liked", std::span(boxes).first(3), {}, likes, affinity),
            (std::vector<std::size_t>{2, 0, 1}));
}

TEST(GridLabels, NamesGroupsByKey) {
  const std::vector<std::optional<Facts>> facts = {fact(0.1), fact(0.3), fact(0.5), fact(0.7),
                                                   fact(0.9), std::nullopt};
  EXPECT_EQ(group_labels("dark", {}, {}, facts, {}),
            (std::vector<std::string>{"Dark", "Dark", "Mid tones", "Mid tones", "Light",
                                      "Not read yet"}));
  const std::vector<std::optional<Facts>> hues = {fact(0, 14.9), fact(0, 15.1),
                                                  fact(0, 0, 0.03)};
  EXPECT_EQ(group_labels("colour", {}, {}, hues, {}),
            (std::vector<std::string>{"Red", "Orange", "neutral"}));
  const std::vector<std::optional<std::size_t>> frame_of = {2, std::nullopt, 0};
  const std::vector<std::string> names = {" Trip ", "x", "   "};
  EXPECT_EQ(group_labels("frames", frame_of, names, {}, {}),
            (std::vector<std::string>{"Frame 3", "No frame", "Trip"}));
  EXPECT_EQ(group_labels("liked", {}, {}, {}, std::vector<double>{0, 2}),
            (std::vector<std::string>{"Not starred", "Starred"}));
}

TEST(GridWall, FillsEqualColumnsShortestFirst) {
  const std::vector<Item> items = {{std::nullopt, "image", 100, 100},
                                   {std::pair{0.0, 0.03}, "image", 100, 50},
                                   {std::nullopt, "video", 100, 200},
                                   {std::nullopt, "image", 0, 10}};
  const Wall w = wall(items, std::nullopt, std::nullopt, 3, 1000);
  ASSERT_TRUE(w.rects[0] && w.rects[1] && w.rects[2]);
  EXPECT_FALSE(w.rects[3]);
  EXPECT_DOUBLE_EQ(w.rects[0]->w, 976.0 / 3);
  EXPECT_DOUBLE_EQ(w.rects[1]->x, 6 + 994.0 / 3);
  EXPECT_DOUBLE_EQ(w.rects[2]->x, 6 + 2 * 994.0 / 3);
  EXPECT_DOUBLE_EQ(w.height, 6 + 2 * 976.0 / 3 + 6);

  const Wall neutral = wall(items, std::nullopt, std::string("neutral"), 3, 1000);
  EXPECT_TRUE(neutral.rects[1]);
  EXPECT_FALSE(neutral.rects[0]);
  EXPECT_EQ(wall(items, std::string("gif"), std::nullopt, 3, 1000).height, 6);
  // An enormous column count keeps no more columns than items.
  EXPECT_TRUE(wall(items, std::nullopt, std::nullopt, std::size_t{1} << 40, 1000).rects[0]);
}

TEST(GridWall, GroupsSitUnderHeadings) {
  const std::vector<Item> items = {{std::nullopt, "image", 100, 100},
                                   {std::nullopt, "image", 100, 100}};
  const std::vector<std::string> keys = {"A", "B"};
  const auto [w, headings] = wall_groups(items, keys, std::nullopt, std::nullopt, 212, 1);
  ASSERT_EQ(headings.size(), 2u);
  EXPECT_EQ(headings[0], (Heading{"A", {6, 72, 200, 34}}));
  EXPECT_EQ(w.rects[0], (Box{6, 112, 200, 200}));
  EXPECT_EQ(headings[1].box.y, 112 + 206 + 18);
  EXPECT_EQ(w.height, 336 + 40 + 206);
  const auto [none, no_headings] =
      wall_groups(items, keys, std::string("gif"), std::nullopt, 212, 1);
  EXPECT_TRUE(no_headings.empty());
  EXPECT_EQ(none.height, 54);
}

TEST(GridStep, MovesInListOrderOrToTheNearestRowBelow) {
  const std::vector<std::optional<Box>> rects = {Box{0, 0, 10, 10}, Box{20, 0, 10, 10},
                                                 Box{0, 20, 10, 10}, Box{20, 20, 10, 10}};
  EXPECT_EQ(step(rects, true, 3, 1, false, false), 3u);
  EXPECT_EQ(step(rects, true, 0, 1, true, false), 2u);
  EXPECT_EQ(step(rects, true, 2, 1, true, false), 2u);
  EXPECT_EQ(step(rects, true, 3, -1, true, false), 1u);
  EXPECT_EQ(step(rects, false, 3, 1, true, false), 0u);
  // Two candidates at the same distance: the earlier one wins.
  const std::vector<std::optional<Box>> tie = {Box{10, 0, 10, 10}, Box{0, 20, 10, 10},
                                               Box{20, 20, 10, 10}};
  EXPECT_EQ(step(tie, true, 0, 1, true, false), 1u);
  EXPECT_FALSE(step({}, true, 0, 1, true, false));
}

TEST(GridOpen, ScalesTheItemIntoTheViewAndPushesNeighboursAside) {
  const std::vector<std::optional<Box>> rects = {Box{0, 0, 100, 100}, Box{100, 0, 100, 100},
                                                 Box{5000, 0, 10, 10}};
  const auto targets = open_clear(rects, 0, {0, 0, 1200, 800}, 0, 0);
  const double s = 664.0 / 100;
  ASSERT_TRUE(targets[0]);
  EXPECT_EQ(targets[0]->box, (Box{600 - 50 * s, 64 + 332 - 50 * s, 100 * s, 100 * s}));
  ASSERT_TRUE(targets[1]);
  EXPECT_DOUBLE_EQ(targets[1]->box.x + targets[1]->box.w / 2, 600 + 100 * s);
  EXPECT_DOUBLE_EQ(targets[1]->box.w, 115);
  EXPECT_EQ(targets[1]->opacity, 0.18);
  EXPECT_FALSE(targets[2]);
  EXPECT_FALSE(open_clear(rects, 7, {0, 0, 1200, 800}, 0, 0)[0]);
}

}  // namespace
}  // namespace zefra_core::grid
