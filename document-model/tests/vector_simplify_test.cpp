#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "quadrel_doc/vector.hpp"

namespace quadrel_doc::vector {
namespace {

VectorNetwork chain(const std::vector<Vec2>& points, bool closed, bool filled) {
  VectorNetwork n;
  for (Vec2 p : points) n.add_vertex(p.x, p.y);
  const std::size_t count = closed ? points.size() : points.size() - 1;
  std::vector<std::size_t> loop;
  for (std::size_t i = 0; i < count; ++i) {
    n.segments.push_back(Segment{i, (i + 1) % points.size(), {}, {}});
    loop.push_back(i);
  }
  if (filled) n.regions.push_back(Region{FillRule::EvenOdd, {loop}});
  return n;
}

std::vector<Vec2> circle_points(int count, float radius) {
  std::vector<Vec2> pts;
  for (int i = 0; i < count; ++i) {
    const float a =
        2 * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(count);
    pts.push_back({radius * std::cos(a), radius * std::sin(a)});
  }
  return pts;
}

bool has_vertex_near(const VectorNetwork& n, Vec2 p, float within) {
  for (const Vertex& v : n.vertices) {
    if (std::hypot(v.pos.x - p.x, v.pos.y - p.y) <= within) return true;
  }
  return false;
}

TEST(VectorSimplify, CollinearRunBecomesOneSegment) {
  std::vector<Vec2> pts;
  for (int i = 0; i <= 10; ++i) pts.push_back({static_cast<float>(i) * 10, 0});
  VectorNetwork n = chain(pts, false, false);
  EXPECT_EQ(n.simplify(0.5f), 9u);
  ASSERT_EQ(n.vertices.size(), 2u);
  EXPECT_EQ(n.segments, (std::vector<Segment>{{0, 1, {}, {}}}));
  EXPECT_EQ(n.vertices[0].pos, (Vec2{0, 0}));
  EXPECT_EQ(n.vertices[1].pos, (Vec2{100, 0}));
}

TEST(VectorSimplify, ClosedLoopIsRefittedFromItsFirstSegmentsStart) {
  const std::vector<Vec2> pts = circle_points(64, 50);
  VectorNetwork n = chain(pts, true, true);
  const std::size_t removed = n.simplify(0.5f);
  EXPECT_GT(removed, 50u);
  EXPECT_EQ(removed, 64u - n.vertices.size());
  ASSERT_TRUE(n.is_valid());
  EXPECT_EQ(n.vertices[0].pos, pts[0]);
  ASSERT_EQ(n.regions.size(), 1u);
  ASSERT_EQ(n.regions[0].loops.size(), 1u);
  EXPECT_EQ(n.regions[0].loops[0].size(), n.segments.size());
  EXPECT_TRUE(n.orient_loop(n.regions[0].loops[0]));
  // The refitted curve stays on the circle within the tolerance.
  for (std::size_t s = 0; s < n.segments.size(); ++s) {
    for (float t : {0.25f, 0.5f, 0.75f}) {
      const Vec2 p = n.point_on(s, t);
      EXPECT_NEAR(std::hypot(p.x, p.y), 50.0f, 0.6f);
    }
  }
  // Inner new points whose two handles are set are smooth.
  for (std::size_t v = 1; v + 1 < n.vertices.size(); ++v) {
    if (n.ends_at(v).size() == 2) {
      EXPECT_EQ(n.vertices[v].mirror, HandleMirror::Angle) << v;
    }
  }
}

TEST(VectorSimplify, JunctionsOpenEndsRoundedCornersAndLoneSegmentsStay) {
  struct Case {
    const char* name;
    VectorNetwork net;
    std::vector<Vec2> kept;  // positions that must still be vertices
    std::size_t removed;
  };
  VectorNetwork three_runs;
  three_runs.add_vertex(0, 0);
  for (Vec2 dir : {Vec2{1, 0}, Vec2{0, 1}, Vec2{-1, -1}}) {
    std::size_t prev = 0;
    for (int i = 1; i <= 4; ++i) {
      const std::size_t v = three_runs.add_vertex(dir.x * static_cast<float>(i) * 10,
                                                  dir.y * static_cast<float>(i) * 10);
      three_runs.segments.push_back(Segment{prev, v, {}, {}});
      prev = v;
    }
  }
  VectorNetwork rounded = chain({{0, 0}, {50, 0}, {100, 0}}, false, false);
  rounded.vertices[1].corner_radius = 5;
  VectorNetwork sharp = chain({{0, 0}, {50, 0}, {100, 0}}, false, false);
  VectorNetwork lone = chain({{0, 0}, {100, 0}}, false, false);
  lone.segments[0].ta = {30, 80};
  lone.segments[0].tb = {-10, -90};

  Case cases[] = {
      {"three runs", three_runs, {{0, 0}, {40, 0}, {0, 40}, {-40, -40}}, 9},
      {"rounded corner", rounded, {{0, 0}, {50, 0}, {100, 0}}, 0},
      {"sharp straight point", sharp, {{0, 0}, {100, 0}}, 1},
      {"single curved segment", lone, {{0, 0}, {100, 0}}, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VectorNetwork before = c.net;
    EXPECT_EQ(c.net.simplify(0.5f), c.removed);
    for (Vec2 p : c.kept) EXPECT_TRUE(has_vertex_near(c.net, p, 0)) << p.x << "," << p.y;
    if (c.removed == 0) {
      EXPECT_EQ(c.net, before);
    }
  }
}

TEST(VectorSimplify, RegionRunningAgainstAChainGetsItsSegmentsReversed) {
  // A junction at vertex 0 (a spur hangs off it), so the square's run starts there; the region
  // lists the square the other way round.
  std::vector<Vec2> pts;
  for (int i = 0; i < 10; ++i) pts.push_back({static_cast<float>(i) * 10, 0});
  for (int i = 0; i < 10; ++i) pts.push_back({100, static_cast<float>(i) * 10});
  for (int i = 0; i < 10; ++i) pts.push_back({100 - static_cast<float>(i) * 10, 100});
  for (int i = 0; i < 10; ++i) pts.push_back({0, 100 - static_cast<float>(i) * 10});
  VectorNetwork n = chain(pts, true, false);
  std::vector<std::size_t> backwards;
  for (std::size_t i = n.segments.size(); i-- > 0;) backwards.push_back(i);
  n.regions.push_back(Region{FillRule::NonZero, {backwards}});
  const std::size_t spur = n.add_vertex(-20, -20);
  n.segments.push_back(Segment{0, spur, {}, {}});

  n.simplify(0.5f);
  ASSERT_TRUE(n.is_valid());
  ASSERT_EQ(n.regions.size(), 1u);
  const auto& loop = n.regions[0].loops[0];
  ASSERT_TRUE(n.orient_loop(loop));
  EXPECT_EQ(loop.size(), 4u);
  for (Vec2 corner : {Vec2{0, 0}, Vec2{100, 0}, Vec2{100, 100}, Vec2{0, 100}}) {
    EXPECT_TRUE(has_vertex_near(n, corner, 0.01f)) << corner.x << "," << corner.y;
  }
}

TEST(VectorSimplify, ClosedLoopWithItsCornerElsewhereKeepsTheCorner) {
  // A teardrop whose tip is not the first vertex. The fitter starts the outline at the tip; the
  // rebuilt loop must not pull the tip onto the first vertex, nor cut a junction there off it.
  std::vector<Vec2> pts;
  for (int deg = 270; deg <= 390; deg += 10) {
    const float a = static_cast<float>(deg) * std::numbers::pi_v<float> / 180;
    pts.push_back({10 * std::cos(a), 10 * std::sin(a)});
  }
  const Vec2 tip{0, 30};
  pts.push_back(tip);
  for (int deg = 150; deg < 270; deg += 10) {
    const float a = static_cast<float>(deg) * std::numbers::pi_v<float> / 180;
    pts.push_back({10 * std::cos(a), 10 * std::sin(a)});
  }
  for (bool junction : {false, true}) {
    SCOPED_TRACE(junction ? "first vertex is a junction" : "first vertex is smooth");
    VectorNetwork n = chain(pts, true, true);
    if (junction) {
      const std::size_t spur = n.add_vertex(0, -40);
      n.segments.push_back(Segment{0, spur, {}, {}});
    }
    const std::size_t before = n.vertices.size();
    const std::size_t removed = n.simplify(0.2f);
    ASSERT_TRUE(n.is_valid());
    EXPECT_TRUE(has_vertex_near(n, tip, 0.01f));
    ASSERT_EQ(n.regions.size(), 1u);
    EXPECT_TRUE(n.orient_loop(n.regions[0].loops[0]));
    for (std::size_t s = 0; s < n.segments.size(); ++s) {
      const Vec2 mid = n.point_on(s, 0.5f);
      EXPECT_LT(std::hypot(mid.x, mid.y), 40.5f);
    }
    if (junction) {
      EXPECT_EQ(removed, 0u);
      EXPECT_EQ(n.vertices.size(), before);
      EXPECT_EQ(n.ends_at(0).size(), 3u);
    } else {
      EXPECT_GT(removed, 10u);
    }
  }
}

TEST(VectorSimplify, IsolatedVerticesAreCompactedAndInvalidNetworksLeftAlone) {
  VectorNetwork dots;
  dots.add_vertex(0, 0);
  dots.add_vertex(1, 1);
  dots.add_vertex(2, 2);
  EXPECT_EQ(dots.simplify(1), 3u);
  EXPECT_TRUE(dots.vertices.empty());

  std::vector<Vec2> pts;
  for (int i = 0; i <= 10; ++i) pts.push_back({static_cast<float>(i) * 10, 0});
  VectorNetwork bad = chain(pts, false, false);
  bad.regions.push_back(Region{FillRule::NonZero, {{42}}});
  const VectorNetwork before = bad;
  EXPECT_EQ(bad.simplify(1), 0u);
  EXPECT_EQ(bad, before);
}

TEST(VectorSimplify, NeverReturnsMoreVerticesThanItWasGiven) {
  // Far from the origin the fit of a loop can need more points than the loop had; refitting
  // that output again used to multiply the points on every call.
  struct Case {
    const char* name;
    VectorNetwork network;
    float tolerance;
  };
  VectorNetwork self_loop;
  self_loop.add_vertex(3.7e9f, 1.7e9f);
  self_loop.segments.push_back(Segment{0, 0, {2.5e8f, -1.5e8f}, {-1.5e8f, -2.5e8f}});
  VectorNetwork far_circle = chain(circle_points(8, 5e8f), true, true);
  for (Vertex& v : far_circle.vertices) v.pos = {v.pos.x + 1e8f, v.pos.y + 9e8f};
  std::vector<Vec2> wave;
  for (int i = 0; i < 12; ++i) {
    wave.push_back({1e8f + 3e7f * static_cast<float>(i), (i % 2 == 0 ? 1e9f : 9.6e8f)});
  }
  const Case cases[] = {{"self loop", self_loop, 4.75f},
                        {"far circle", far_circle, 1.0f},
                        {"far zigzag", chain(wave, false, false), 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VectorNetwork n = c.network;
    for (int call = 0; call < 3; ++call) {
      const std::size_t before = n.vertices.size();
      n.simplify(c.tolerance);
      EXPECT_LE(n.vertices.size(), before);
      EXPECT_LE(n.segments.size(), c.network.segments.size());
      EXPECT_TRUE(n.is_valid());
    }
  }
}

}  // namespace
}  // namespace quadrel_doc::vector
