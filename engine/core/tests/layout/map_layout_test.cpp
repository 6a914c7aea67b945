#include "zefra_core/layout/map_layout.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "zefra_core/modes.hpp"

namespace zefra_core::map_layout {
namespace {

TEST(HexDisk, FillsFromTheCentreOutward) {
  EXPECT_EQ(hex_disk(1, 84), (std::vector<Point>{{0, 0}}));
  EXPECT_TRUE(hex_disk(0, 84).empty());
  const double y = 84 * 0.8660254;
  const std::vector<Point> seven = hex_disk(7, 84);
  const std::vector<Point> expected = {{0, 0}, {-42, -y}, {42, -y}, {42, y}, {-42, y}, {84, 0},
                                       {-84, 0}};
  ASSERT_EQ(seven.size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(seven[i].first, expected[i].first);
    EXPECT_DOUBLE_EQ(seven[i].second, expected[i].second);
  }
}

TEST(Capitalized, UpperCasesWordStartsOnly) {
  EXPECT_EQ(capitalized("hello WORLD"), "Hello World");
  EXPECT_EQ(capitalized("sans serif"), "Sans Serif");
  EXPECT_EQ(capitalized("\xC3\x9F" "eta"), "SSeta");  // one character maps to two
  EXPECT_EQ(capitalized(""), "");
}

TEST(Bubbles, PacksTheLargerFirstAndCentresTheWhole) {
  const std::vector<Point> at = bubbles({100, 50}, {{0.5, 0.5}, {0.5, 0.5}}, {1000, 500}, 154);
  ASSERT_EQ(at.size(), 2u);
  EXPECT_NEAR(std::hypot(at[0].first - at[1].first, at[0].second - at[1].second), 304, 1e-9);
  const double x0 = std::min(at[0].first - 100, at[1].first - 50);
  const double x1 = std::max(at[0].first + 100, at[1].first + 50);
  EXPECT_NEAR((x0 + x1) / 2, 1000, 1e-9);
  EXPECT_TRUE(bubbles({}, {}, {0, 0}, 154).empty());
}

Input two_groups() {
  Input in;
  in.groups = {{"g1", "Sans Serif", 2}, {"g2", "Photos", 5}, {"g3", "Late", 1}};
  in.kinds = {"sans serif"};
  in.fonts = {{"sans serif", 3}, {"custom:Sans Serif", 1}, {"no text", 2}, {"custom:My Fonts", 1},
              {"zero", 0}};
  in.sizes = {140, 70, 0.5, 0.25, NAN, 10};
  in.rects = std::vector<double>(12, 0.0);
  in.colours = {0, 0.5, 0.5, 100, 0.5, 0.5, NAN, 0, 0};
  in.all = {0, 0, 1000, 1000};
  return in;
}

TEST(MapPlan, BuildsClustersOfGroupsAndFonts) {
  const auto p = plan(two_groups());
  ASSERT_TRUE(p) << p.error();
  // g2 runs past the last item and g3 after it is empty.
  ASSERT_EQ(p->clusters.size(), 4u);
  EXPECT_EQ(p->clusters[0].cat, "g1");
  EXPECT_EQ(p->clusters[0].fonts, (std::vector<std::string>{"sans serif", "custom:Sans Serif"}));
  EXPECT_EQ(p->clusters[1].cat, "g2");
  EXPECT_EQ(p->clusters[1].count, 1u);
  EXPECT_EQ(p->clusters[2].name, "My Fonts");
  EXPECT_EQ(p->clusters[3].name, "Other");
  EXPECT_EQ(p->order, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(p->d, 0u);
  EXPECT_TRUE(p->features.empty());
  EXPECT_EQ(p->font_cells.size(), 14u);  // 4 cells of g1, 1 of My Fonts, 2 of Other
  EXPECT_EQ(p->font_rings.size(), 8u);
  EXPECT_EQ(p->cell_width, 80.64);
  // A 140 by 70 picture gets 70 by 35; 0.5 by 0.25 gets 35 by 17.5; a missing size 1 by 1.
  EXPECT_DOUBLE_EQ(p->rects[2], 70);
  EXPECT_DOUBLE_EQ(p->rects[3], 35);
  EXPECT_DOUBLE_EQ(p->rects[6], 35);
  EXPECT_DOUBLE_EQ(p->rects[7], 17.5);
  EXPECT_EQ(p->rects[10], 1);
}

TEST(MapPlan, ShiftsOntoThePickedPicturesOrCentresInTheView) {
  Input in = two_groups();
  const auto still = plan(in);
  in.look = {still->bounds[0] + still->bounds[2] / 2, still->bounds[1] + still->bounds[3] / 2};
  EXPECT_EQ(plan(in)->shift, (std::array<double, 2>{0, 0}));

  in.picked = {0, 99};
  in.rects[0] = 5000;
  in.rects[1] = 7000;
  in.rects[2] = 140;
  in.rects[3] = 70;
  const auto moved = plan(in);
  // The picked picture's map box lands on its board box.
  EXPECT_NEAR(moved->rects[0] + moved->rects[2] / 2, 5070, 1e-6);
  EXPECT_NEAR(moved->rects[1] + moved->rects[3] / 2, 7035, 1e-6);
}

TEST(MapPlan, FailsWithNothingToMap) {
  Input in;
  in.groups = {{"g", "G", 3}};
  in.fonts = {{"x", 0}};
  const auto p = plan(in);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error(), "nothing to map");
}

TEST(MapOffset, FallsBackToTheViewAndRefusesNonNumbers) {
  const modes::Rect4 bounds{0, 0, 100, 100};
  EXPECT_EQ(modes::map_offset(bounds, {}, {}, {60, 50}), (std::pair<double, double>{10, 0}));
  const std::vector<modes::Rect4> map = {{0, 0, 10, 10}};
  const std::vector<modes::Rect4> board = {{100, 200, 10, 10}};
  EXPECT_EQ(modes::map_offset(bounds, map, board, {0, 0}), (std::pair<double, double>{100, 200}));
  EXPECT_EQ(modes::map_offset(bounds, {}, {}, {NAN, 0}), (std::pair<double, double>{0, 0}));
}

}  // namespace
}  // namespace zefra_core::map_layout
