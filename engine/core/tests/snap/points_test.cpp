#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "zefra_core/snap.hpp"

namespace zefra_core::snap {
namespace points_test {
namespace {

using Segments = std::vector<Segment>;
using Measures = std::vector<Measure>;

TEST(PointSnapper, SnapsEachAxisToTheNearestTarget) {
  struct Case {
    const char* name;
    PointSnapper snapper;
    double dx, dy;
    bool no_x, no_y;
    double want_dx, want_dy;
    Segments segments;
  };
  const Case cases[] = {
      {"both axes", {{{100, 100}, {300, 300}}, {{0, 0}}}, 97, 103, false, false, 100, 100,
       {{100, 100, 100, 100}, {100, 100, 100, 100}}},
      // Two targets on the snapped vertical line: the segment goes to the one nearer in y.
      {"nearer on the line", {{{50, 0}, {50, 200}}, {{0, 150}}}, 48, 0, false, false, 50, 0,
       {{50, 150, 50, 200}}},
      {"x off", {{{100, 100}}, {{0, 0}}}, 97, 103, true, false, 97, 100, {{97, 100, 100, 100}}},
      {"both off", {{{100, 100}}, {{0, 0}}}, 97, 103, true, true, 97, 103, {}},
      {"no targets", {{}, {{0, 0}}}, 97, 103, false, false, 97, 103, {}},
      {"out of reach", {{{100, 100}}, {{0, 0}}}, 94, 106, false, false, 94, 106, {}},
      // The first moving point with the smallest correction decides for all of them.
      {"group", {{{10, 10}}, {{0, 0}, {7, 3}}}, 2, 0, false, true, 3, 0, {{10, 3, 10, 10}}},
      {"not a number", {{{10, 10}}, {{0, 0}}}, std::nan(""), 9, false, false, std::nan(""), 9, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PointSnapper::Step s = c.snapper.step(c.dx, c.dy, c.no_x, c.no_y, 5);
    if (std::isnan(c.want_dx)) {
      EXPECT_TRUE(std::isnan(s.dx));
    } else {
      EXPECT_EQ(s.dx, c.want_dx);
    }
    EXPECT_EQ(s.dy, c.want_dy);
    EXPECT_EQ(s.segments, c.segments);
  }
}

TEST(Measures, AgainstAHoveredBoxOrTheContainer) {
  struct Case {
    const char* name;
    R selection;
    std::optional<R> hovered, container;
    Measures want;
  };
  const Case cases[] = {
      // Inside the hovered box; the left edges differ by only 0.005.
      {"overlapping",
       {10.005, 10, 20, 20},
       R{10, 0, 100, 100},
       std::nullopt,
       {{30.005, 20, 110, 20, 79.995}, {20.005, 0, 20.005, 10, 10}, {20.005, 30, 20.005, 100, 70}}},
      {"side by side", {0, 0, 50, 30}, R{80, 10, 50, 40}, std::nullopt, {{50, 20, 80, 20, 30}}},
      {"other side, negative size",
       {130, 0, -50, 30},
       R{0, 10, 50, 40},
       std::nullopt,
       {{50, 20, 80, 20, 30}}},
      {"above", {0, 0, 50, 30}, R{20, 40, 50, 10}, std::nullopt, {{35, 30, 35, 40, 10}}},
      {"diagonal", {0, 0, 10, 10}, R{50, 50, 10, 10}, std::nullopt,
       {{10, 5, 50, 5, 40}, {5, 10, 5, 50, 40}}},
      // The container is not used once a hovered box is given.
      {"hovered wins", {0, 0, 10, 10}, R{50, 0, 10, 10}, R{-10, -10, 100, 100},
       {{10, 5, 50, 5, 40}}},
      // Touching the container's left edge: no left measure.
      {"container",
       {0, 20, 30, 30},
       std::nullopt,
       R{0, 0, 100, 100},
       {{30, 35, 100, 35, 70}, {15, 0, 15, 20, 20}, {15, 50, 15, 100, 50}}},
      {"outside the container", {200, 20, 30, 30}, std::nullopt, R{0, 0, 100, 100},
       {{215, 0, 215, 20, 20}, {215, 50, 215, 100, 50}}},
      {"nothing", {0, 0, 10, 10}, std::nullopt, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Measures got = measures(c.selection, c.hovered, c.container);
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      for (std::size_t k = 0; k < 5; ++k) EXPECT_DOUBLE_EQ(got[i][k], c.want[i][k]) << i << "," << k;
    }
  }
}

}  // namespace
}  // namespace points_test
}  // namespace zefra_core::snap
