#include <algorithm>
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "zefra_core/eraser.hpp"
#include "zefra_core/vector.hpp"

namespace zefra_core::eraser {
namespace eraser_test {
namespace {

namespace qv = quadrel_doc::vector;
using Json = nlohmann::json;
using quadrel_doc::geom::FillRule;
using quadrel_doc::paint::StrokeCap;

double band_area(const Band& b) {
  double sum = 0;
  for (const boolean::Shape& s : b) sum += boolean::area(s);
  return sum;
}

// An open line from (0, 0) to (100, 0) whose end points carry caps.
VectorNetwork open_line() {
  VectorNetwork n;
  n.add_vertex(0, 0);
  n.add_vertex(100, 0);
  n.vertices[0].cap = StrokeCap::Round;
  n.vertices[1].cap = StrokeCap::Square;
  (void)n.connect(0, 1);
  return n;
}

// A 100 by 100 square loop; filled when asked.
VectorNetwork square(bool filled) {
  VectorNetwork n;
  for (const Vec2 p : {Vec2{0, 0}, Vec2{100, 0}, Vec2{100, 100}, Vec2{0, 100}}) {
    n.add_vertex(p.x, p.y);
  }
  for (std::size_t i = 0; i < 4; ++i) (void)n.connect(i, (i + 1) % 4);
  if (filled) n.regions.push_back({FillRule::NonZero, {{0, 1, 2, 3}}});
  return n;
}

Band across(float x, float width = 10) { return band({{x, -50}, {x, 150}}, width, false); }

TEST(EraserBand, CoversTheStroke) {
  EXPECT_TRUE(band({}, 10, false).empty());
  EXPECT_TRUE(band({{0, 0}, {10, 0}}, 0, false).empty());
  EXPECT_TRUE(band({{0, 0}, {10, 0}}, -3, true).empty());
  EXPECT_TRUE(band({{NAN, 0}}, 10, false).empty());

  // A tap erases a dot of the eraser's size.
  const Band dot = band({{5, 5}}, 10, false);
  const Band square_dot = band({{5, 5}, {5, 5}}, 10, true);
  EXPECT_NEAR(band_area(dot), std::numbers::pi * 25, 0.2);
  EXPECT_NEAR(band_area(square_dot), 100, 0.05);
  // A square eraser's strokes meet in mitres; the band is one shape.
  const Band l = band({{0, 0}, {50, 0}, {50, 50}}, 10, true);
  ASSERT_EQ(l.size(), 1u);
  EXPECT_NEAR(band_area(l), 60 * 10 + 10 * 50, 0.05);
}

TEST(Eraser, SplitsAFreeLineWithNewEnds) {
  const std::optional<VectorNetwork> out = erase(open_line(), across(50));
  ASSERT_TRUE(out);
  ASSERT_EQ(out->segments.size(), 2u);
  ASSERT_EQ(out->vertices.size(), 4u);
  // The old ends keep their attributes; the cut ends are new and not shared.
  const qv::Segment& left = out->segments[0];
  const qv::Segment& right = out->segments[1];
  EXPECT_EQ(out->vertices[left.a], open_line().vertices[0]);
  EXPECT_EQ(out->vertices[right.b], open_line().vertices[1]);
  EXPECT_NE(left.b, right.a);
  EXPECT_NEAR(out->vertices[left.b].pos.x, 45, 0.01);
  EXPECT_NEAR(out->vertices[right.a].pos.x, 55, 0.01);
  EXPECT_FALSE(out->vertices[left.b].cap);
}

TEST(Eraser, MissesWholeLinesAndEmptyBands) {
  EXPECT_FALSE(erase(open_line(), across(300)));
  EXPECT_FALSE(erase(open_line(), {}));
  EXPECT_FALSE(erase(VectorNetwork{}, across(50)));
  // A band touching a filled region by less than 0.0001 in area keeps the regions.
  const Band corner{{{{-0.001, -0.001}, {0.002, -0.001}, {0.002, 0.002}, {-0.001, 0.002}}}};
  EXPECT_FALSE(erase(square(true), corner));
}

TEST(Eraser, RemovesCoveredSegmentsAndTheirLoneVertices) {
  VectorNetwork n = open_line();
  const std::size_t a = n.add_vertex(0, 50), b = n.add_vertex(100, 50);
  (void)n.connect(a, b);
  // Covers the lower line from end to end.
  const std::optional<VectorNetwork> out = erase(n, band({{-20, 50}, {120, 50}}, 10, false));
  ASSERT_TRUE(out);
  ASSERT_EQ(out->segments.size(), 1u);
  ASSERT_EQ(out->vertices.size(), 2u);
  EXPECT_EQ(out->vertices[0], n.vertices[0]);
  EXPECT_EQ(out->vertices[1], n.vertices[1]);

  // Erasing everything leaves an empty network.
  const std::optional<VectorNetwork> all = erase(n, band({{-20, 0}, {120, 0}, {120, 50}, {-20, 50}}, 30, false));
  ASSERT_TRUE(all);
  EXPECT_TRUE(all->vertices.empty());
  EXPECT_TRUE(all->segments.empty());
}

TEST(Eraser, OpensAStrokeOnlyLoop) {
  const std::optional<VectorNetwork> out = erase(square(false), band({{50, -20}, {50, 20}}, 10, false));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->segments.size(), 5u);
  EXPECT_EQ(out->vertices.size(), 6u);
  EXPECT_TRUE(out->regions.empty());
  // One open chain: exactly two vertices have a single segment end, the cut points.
  std::vector<int> ends(out->vertices.size(), 0);
  for (const qv::Segment& s : out->segments) {
    ++ends[s.a];
    ++ends[s.b];
  }
  int loose = 0;
  for (std::size_t v = 0; v < ends.size(); ++v) {
    if (ends[v] == 1) {
      ++loose;
      EXPECT_NEAR(out->vertices[v].pos.y, 0, 1e-4);
      EXPECT_NEAR(std::fabs(out->vertices[v].pos.x - 50), 5, 0.01);
    }
  }
  EXPECT_EQ(loose, 2);
}

TEST(Eraser, NotchesFilledRegionsAndCutsTheirFreeLines) {
  VectorNetwork n = square(true);
  const std::size_t a = n.add_vertex(0, 120), b = n.add_vertex(100, 120);
  (void)n.connect(a, b);
  // A stroke down through the bottom edge and the free line under it.
  const std::optional<VectorNetwork> out = erase(n, band({{50, 80}, {50, 200}}, 10, false));
  ASSERT_TRUE(out);
  ASSERT_EQ(out->regions.size(), 1u);
  const std::vector<std::vector<std::size_t>>& loops = out->regions[0].loops;
  ASSERT_FALSE(loops.empty());
  // The region's outline is rebuilt: the notch adds corners.
  EXPECT_GT(loops[0].size(), 4u);
  const boolean::ShapeSet left = boolean::shapes(out->to_paths_split().fills, 0.02f);
  double area = 0;
  for (const boolean::Shape& s : left) area += boolean::area(s);
  // 10 wide, 20 deep and a half disc above.
  EXPECT_NEAR(area, 10000 - 10 * 20 - std::numbers::pi * 25 / 2, 3);
  // The free line is cut in two; its old ends are carried over.
  std::size_t free = 0;
  for (std::size_t s = 0; s < out->segments.size(); ++s) {
    bool in_loop = false;
    for (const auto& loop : loops) in_loop = in_loop || std::count(loop.begin(), loop.end(), s) > 0;
    if (!in_loop) ++free;
  }
  EXPECT_EQ(free, 2u);
}

TEST(Eraser, CurvedPiecesStayOnTheCurve) {
  VectorNetwork n;
  n.add_vertex(0, 0);
  n.add_vertex(100, 0);
  (void)n.connect(0, 1);
  n.segments[0].ta = {30, 60};
  n.segments[0].tb = {-30, 60};
  const std::optional<VectorNetwork> out = erase(n, across(50, 4));
  ASSERT_TRUE(out);
  ASSERT_EQ(out->segments.size(), 2u);
  // The first piece ends where the band starts; its middle lies on the old curve's left half.
  const qv::Cubic whole = n.cubic(0);
  const qv::Cubic piece = out->cubic(0);
  EXPECT_NEAR(piece[3].x, 48, 0.01);
  const Vec2 mid = quadrel_doc::vector_fit::cubic_point(piece, 0.5);
  EXPECT_LT(quadrel_doc::vector_fit::cubic_nearest(whole, mid).distance, 0.01);
}

TEST(Eraser, FarOutCoordinatesDoNotHang) {
  VectorNetwork n;
  n.add_vertex(-3e38f, -3e38f);
  n.add_vertex(3e38f, 3e38f);
  (void)n.connect(0, 1);
  // The line crosses the band near the origin.
  const std::optional<VectorNetwork> out = erase(n, band({{0, -10}, {0, 10}}, 4, false));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->segments.size(), 2u);
}

TEST(VectorErase, ActionAnswersWhetherItErased) {
  Json element{{"id", "v"}, {"kind", "vector"}, {"x", 0}, {"y", 0}, {"width", 100}, {"height", 0}};
  vector::put(element, open_line());
  const Json before = element;
  const quadrel_doc::Result<Json> missed =
      vector::act(element, {{"action", "erase"}, {"points", {{300, 0}, "bad", {310, 0}}}});
  ASSERT_TRUE(missed) << missed.error();
  EXPECT_EQ((*missed)["erased"], false);
  EXPECT_EQ((*missed)["selection"], Json::array());
  EXPECT_EQ(*vector::network(element), *vector::network(before));

  const quadrel_doc::Result<Json> hit = vector::act(
      element, {{"action", "erase"}, {"points", {{50, 0}}}, {"shape", "square"}, {"width", 4}});
  ASSERT_TRUE(hit) << hit.error();
  EXPECT_EQ((*hit)["erased"], true);
  const VectorNetwork cut = *vector::network(element);
  EXPECT_EQ(cut.segments.size(), 2u);
  // The square tap is 4 wide (and 0.001 longer).
  EXPECT_NEAR(cut.vertices[cut.segments[1].a].pos.x - cut.vertices[cut.segments[0].b].pos.x,
              4.001, 0.01);
}

}  // namespace
}  // namespace eraser_test
}  // namespace zefra_core::eraser
