#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "quadrel_doc/vector.hpp"

namespace quadrel_doc::vector {
namespace {

using K = PathCmd::Kind;
using Loops = std::vector<std::vector<std::size_t>>;

PathCmd M(float x, float y) {
  return PathCmd::move_to({x, y});
}
PathCmd L(float x, float y) {
  return PathCmd::line_to({x, y});
}
PathCmd Q(Vec2 c, Vec2 e) {
  return PathCmd::quad_to(c, e);
}
PathCmd C(Vec2 c1, Vec2 c2, Vec2 e) {
  return PathCmd::cubic_to(c1, c2, e);
}
PathCmd Z() {
  return PathCmd::close();
}

Vertex vertex(Vec2 p, float radius = 0) {
  Vertex v;
  v.pos = p;
  v.corner_radius = radius;
  return v;
}

VectorNetwork even_odd_polygon(std::vector<Vec2> points, bool closed, bool filled, float radius = 0) {
  VectorNetwork n;
  for (Vec2 p : points) n.vertices.push_back(vertex(p, radius));
  const std::size_t count = closed ? points.size() : points.size() - 1;
  std::vector<std::size_t> loop;
  for (std::size_t i = 0; i < count; ++i) {
    n.segments.push_back(Segment{i, (i + 1) % points.size(), {}, {}});
    loop.push_back(i);
  }
  if (filled) n.regions.push_back(Region{FillRule::EvenOdd, {loop}});
  return n;
}

std::vector<K> kinds(const std::vector<PathCmd>& cmds) {
  std::vector<K> out;
  for (const PathCmd& c : cmds) out.push_back(c.kind);
  return out;
}

float dist(Vec2 a, Vec2 b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

TEST(VectorPaths, RoundedSquareBecomesLinesAndCornerArcs) {
  const VectorNetwork n = even_odd_polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true, true, 10);
  const std::vector<Path> paths = n.to_paths();
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].fill_rule, FillRule::EvenOdd);
  const auto& cmds = paths[0].cmds;
  ASSERT_EQ(kinds(cmds), (std::vector<K>{K::MoveTo, K::LineTo, K::CubicTo, K::LineTo, K::CubicTo,
                                         K::LineTo, K::CubicTo, K::LineTo, K::CubicTo, K::Close}));
  const Vec2 corners[] = {{100, 0}, {100, 100}, {0, 100}, {0, 0}};
  const float handle = 4.0f / 3.0f * std::tan(std::numbers::pi_v<float> / 8) * 10;
  Vec2 at = cmds[0].p[0];
  EXPECT_LT(dist(at, {10, 0}), 0.05f);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const PathCmd& line = cmds[1 + 2 * i];
    const PathCmd& arc = cmds[2 + 2 * i];
    EXPECT_LT(dist(line.p[0], corners[i]), 10.05f);
    EXPECT_GT(dist(line.p[0], corners[i]), 9.95f);
    EXPECT_NEAR(dist(line.p[0], arc.p[0]), handle, 0.01f);
    EXPECT_NEAR(dist(arc.p[2], arc.p[1]), handle, 0.01f);
    EXPECT_LT(dist(arc.p[2], corners[i]), 10.05f);
  }
  EXPECT_EQ(cmds[8].p[2], cmds[0].p[0]);
}

TEST(VectorPaths, CornersShareASideWhenBothAreRounded) {
  const VectorNetwork n = even_odd_polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true, true, 100);
  const std::vector<PathCmd> cmds = n.to_paths()[0].cmds;
  const float handle = 4.0f / 3.0f * std::tan(std::numbers::pi_v<float> / 8) * 50;
  Vec2 at = cmds[0].p[0];
  EXPECT_LT(dist(at, {50, 0}), 0.05f);
  int arcs = 0;
  for (const PathCmd& c : cmds) {
    if (c.kind == K::LineTo) {
      // No straight part is left: what remains of each side has no length.
      EXPECT_LT(dist(c.p[0], at), 0.05f);
      at = c.p[0];
    } else if (c.kind == K::CubicTo) {
      ++arcs;
      EXPECT_NEAR(dist(at, c.p[0]), handle, 0.05f);
      at = c.p[2];
    }
  }
  EXPECT_EQ(arcs, 4);
}

TEST(VectorPaths, OnlyCornersWithinTheAngleRangeAndInsideOpenChainsAreRounded) {
  struct Case {
    const char* name;
    std::vector<Vec2> points;
    std::vector<K> kinds;
  } cases[] = {
      {"right angle", {{0, 0}, {50, 0}, {50, 50}}, {K::MoveTo, K::LineTo, K::CubicTo, K::LineTo}},
      {"nearly straight", {{0, 0}, {50, 0}, {100, 0.5f}}, {K::MoveTo, K::LineTo, K::LineTo}},
      {"folding back", {{0, 0}, {50, 0}, {0, 0.5f}}, {K::MoveTo, K::LineTo, K::LineTo}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VectorNetwork n = even_odd_polygon(c.points, false, false, 10);
    const std::vector<Path> paths = n.to_paths();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(kinds(paths[0].cmds), c.kinds);
    // The open ends stay where they are, whatever their radius.
    EXPECT_EQ(paths[0].cmds.front().p[0], c.points.front());
    EXPECT_EQ(paths[0].cmds.back().p[0], c.points.back());
  }
}

TEST(VectorPaths, UnfilledSegmentsBecomeOneStrokeOfChains) {
  VectorNetwork star;
  star.vertices.push_back(vertex({0, 0}));
  for (float x : {10.0f, 20.0f, 30.0f}) {
    star.vertices.push_back(vertex({x, 10}));
    star.segments.push_back(Segment{0, star.vertices.size() - 1, {}, {}});
  }
  const SplitPaths split = star.to_paths_split();
  EXPECT_TRUE(split.fills.empty());
  ASSERT_TRUE(split.stroke);
  EXPECT_EQ(split.stroke->fill_rule, FillRule::NonZero);
  EXPECT_EQ(split.stroke->cmds,
            (std::vector<PathCmd>{M(0, 0), L(10, 10), M(0, 0), L(20, 10), M(0, 0), L(30, 10)}));

  VectorNetwork flag = even_odd_polygon({{0, 0}, {10, 0}, {5, 8}}, true, true);
  flag.vertices.push_back(vertex({5, 20}));
  flag.segments.push_back(Segment{2, 3, {}, {}});
  const SplitPaths parts = flag.to_paths_split();
  ASSERT_EQ(parts.fills.size(), 1u);
  EXPECT_EQ(parts.fills[0].cmds, (std::vector<PathCmd>{M(0, 0), L(10, 0), L(5, 8), Z()}));
  ASSERT_TRUE(parts.stroke);
  EXPECT_EQ(parts.stroke->cmds, (std::vector<PathCmd>{M(5, 8), L(5, 20)}));
  EXPECT_EQ(flag.to_paths().size(), 2u);

  // A closed ring without a region is one closed stroke chain.
  const VectorNetwork ring = even_odd_polygon({{0, 0}, {10, 0}, {5, 8}}, true, false);
  EXPECT_EQ(ring.to_paths_split().stroke->cmds,
            (std::vector<PathCmd>{M(0, 0), L(10, 0), L(5, 8), Z()}));
}

TEST(VectorPaths, LoopsThatCannotBeOrientedAreStrokedAndInvalidNetworksDrawNothing) {
  VectorNetwork n = even_odd_polygon({{0, 0}, {10, 0}, {5, 8}}, true, false);
  n.regions.push_back(Region{FillRule::NonZero, {{0, 1}}});
  const SplitPaths split = n.to_paths_split();
  EXPECT_TRUE(split.fills.empty());
  ASSERT_TRUE(split.stroke);

  n.vertices[0].pos.x = std::nanf("");
  const SplitPaths none = n.to_paths_split();
  EXPECT_TRUE(none.fills.empty());
  EXPECT_FALSE(none.stroke);
}

TEST(VectorPaths, FromPathsBuildsRegionsFromClosedSubpaths) {
  struct Case {
    const char* name;
    std::vector<Path> paths;
    std::size_t vertices, segments;
    std::vector<Region> regions;
  } cases[] = {
      {"triangle",
       {{{M(0, 0), L(10, 0), L(10, 10), Z()}, FillRule::NonZero}},
       3,
       3,
       {{FillRule::NonZero, {{0, 1, 2}}}}},
      {"last command ends on the start",
       {{{M(0, 0), L(10, 0), L(10, 10), L(0, 0), Z()}, FillRule::EvenOdd}},
       3,
       3,
       {{FillRule::EvenOdd, {{0, 1, 2}}}}},
      {"square in a square",
       {{{M(0, 0), L(10, 0), L(10, 10), Z(), M(2, 2), L(4, 2), L(4, 4), Z()}, FillRule::EvenOdd}},
       6,
       6,
       {{FillRule::EvenOdd, {{0, 1, 2}, {3, 4, 5}}}}},
      {"open subpath", {{{M(0, 0), L(10, 0), M(5, 5), M(7, 7)}, FillRule::NonZero}}, 2, 1, {}},
      {"two paths",
       {{{M(0, 0), L(1, 0), L(1, 1), Z()}, FillRule::NonZero},
        {{M(5, 5), L(6, 5), L(6, 6), Z()}, FillRule::EvenOdd}},
       6,
       6,
       {{FillRule::NonZero, {{0, 1, 2}}}, {FillRule::EvenOdd, {{3, 4, 5}}}}},
      // Drawing after a Close starts at the closed subpath's start.
      {"drawing after close",
       {{{M(0, 0), L(4, 0), L(4, 4), Z(), L(-4, 0), L(0, -4), Z()}}},
       6,
       6,
       {{FillRule::NonZero, {{0, 1, 2}, {3, 4, 5}}}}},
      // A line before any MoveTo that goes nowhere only sets the start.
      {"line before move", {{{L(3, 3), L(5, 3)}}}, 2, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VectorNetwork n = VectorNetwork::from_paths(c.paths);
    EXPECT_TRUE(n.is_valid());
    EXPECT_EQ(n.vertices.size(), c.vertices);
    EXPECT_EQ(n.segments.size(), c.segments);
    EXPECT_EQ(n.regions, c.regions);
  }
}

TEST(VectorPaths, TriangleRoundTripLeavesTheClosingSideToClose) {
  const std::vector<PathCmd> cmds{M(0, 0), L(10, 0), L(10, 10), Z()};
  const VectorNetwork n = VectorNetwork::from_paths({{cmds, FillRule::NonZero}});
  EXPECT_EQ(n.segments[2], (Segment{2, 0, {}, {}}));
  EXPECT_EQ(n.to_paths(), (std::vector<Path>{{cmds, FillRule::NonZero}}));
}

TEST(VectorPaths, RoundedCornersSurviveARoundTripThroughPathCommands) {
  struct Case {
    const char* name;
    VectorNetwork net;
  } cases[] = {
      {"filled square", even_odd_polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true, true, 10)},
      {"fully rounded square", even_odd_polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true, true, 100)},
      {"open zigzag", even_odd_polygon({{0, 0}, {40, 30}, {80, 0}, {120, 30}}, false, false, 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Path> drawn = c.net.to_paths();
    const VectorNetwork rebuilt = VectorNetwork::from_paths(drawn);
    ASSERT_TRUE(rebuilt.is_valid());
    // The corners are explicit arcs now; drawing them again gives the same commands.
    const std::vector<Path> again = rebuilt.to_paths();
    ASSERT_EQ(again.size(), drawn.size());
    for (std::size_t p = 0; p < drawn.size(); ++p) {
      ASSERT_EQ(kinds(again[p].cmds), kinds(drawn[p].cmds));
      EXPECT_EQ(again[p].fill_rule, drawn[p].fill_rule);
      for (std::size_t i = 0; i < drawn[p].cmds.size(); ++i) {
        for (int k = 0; k < drawn[p].cmds[i].point_count(); ++k) {
          EXPECT_LT(dist(again[p].cmds[i].p[k], drawn[p].cmds[i].p[k]), 1e-4f) << i;
        }
      }
    }
  }
}

TEST(VectorPaths, CurvesKeepTheirHandlesAndSmoothPointsGetTheirMirror) {
  const VectorNetwork quad = VectorNetwork::from_paths({{{M(0, 0), Q({3, 6}, {6, 0})}}});
  ASSERT_EQ(quad.segments.size(), 1u);
  EXPECT_EQ(quad.segments[0].ta, (Vec2{2, 4}));
  EXPECT_EQ(quad.segments[0].tb, (Vec2{-2, 4}));

  struct Case {
    const char* name;
    Vec2 out_handle;  // leaving the middle point
    HandleMirror mirror;
  } cases[] = {
      {"equal and opposite", {5, 0}, HandleMirror::AngleAndLength},
      {"opposite, longer", {8, 0}, HandleMirror::Angle},
      {"at an angle", {5, 5}, HandleMirror::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vec2 mid{10, 0};
    const std::vector<PathCmd> cmds{
        M(0, 0), C({0, 5}, {5, 0}, mid),
        C({mid.x + c.out_handle.x, mid.y + c.out_handle.y}, {20, 5}, {20, 0})};
    const VectorNetwork n = VectorNetwork::from_paths({{cmds, FillRule::NonZero}});
    ASSERT_EQ(n.vertices.size(), 3u);
    EXPECT_EQ(n.vertices[1].mirror, c.mirror);
    EXPECT_EQ(n.vertices[0].mirror, HandleMirror::None);
    EXPECT_EQ(n.to_paths(), (std::vector<Path>{{cmds, FillRule::NonZero}}));
  }
}

TEST(VectorPathCommands, PathCurvesSplitsIntoSubpathsOfCubics) {
  struct Case {
    const char* name;
    std::vector<PathCmd> cmds;
    std::vector<SubpathCurves> subpaths;
  } cases[] = {
      {"closing line added",
       {M(0, 0), L(10, 0), L(10, 10), Z()},
       {{{{{{0, 0}, {0, 0}, {10, 0}, {10, 0}}},
          {{{10, 0}, {10, 0}, {10, 10}, {10, 10}}},
          {{{10, 10}, {10, 10}, {0, 0}, {0, 0}}}},
         true}}},
      {"already on the start",
       {M(0, 0), L(10, 0), L(0, 0), Z()},
       {{{{{{0, 0}, {0, 0}, {10, 0}, {10, 0}}}, {{{10, 0}, {10, 0}, {0, 0}, {0, 0}}}}, true}}},
      {"two moves", {M(0, 0), M(5, 5), L(6, 5)}, {{{{{{5, 5}, {5, 5}, {6, 5}, {6, 5}}}}, false}}},
      {"quad raised",
       {M(0, 0), Q({3, 6}, {6, 0})},
       {{{{{{0, 0}, {2, 4}, {4, 4}, {6, 0}}}}, false}}},
      {"drawing before a move",
       {L(2, 2), C({3, 3}, {4, 3}, {5, 2})},
       {{{{{{2, 2}, {3, 3}, {4, 3}, {5, 2}}}}, false}}},
      {"nothing drawn", {M(1, 1), Z(), M(2, 2)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<SubpathCurves> got = path_curves(c.cmds);
    ASSERT_EQ(got.size(), c.subpaths.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].curves, c.subpaths[i].curves);
      EXPECT_EQ(got[i].closed, c.subpaths[i].closed);
    }
  }
}

TEST(VectorPathCommands, FlattenPathDropsTheDuplicateEndOfClosedSubpaths) {
  const std::vector<Polyline> lines = flatten_path(
      path_curves({M(0, 0), L(10, 0), L(10, 10), L(0, 0), Z(), M(20, 0), L(30, 0)}), 0.25f);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].points, (std::vector<Vec2>{{0, 0}, {10, 0}, {10, 10}}));
  EXPECT_TRUE(lines[0].closed);
  EXPECT_EQ(lines[1].points, (std::vector<Vec2>{{20, 0}, {30, 0}}));
  EXPECT_FALSE(lines[1].closed);
}

TEST(VectorPathCommands, BoundsSampleCurvesInsteadOfTheirControlPoints) {
  struct Case {
    const char* name;
    std::vector<Path> paths;
    Rect bounds;
  } cases[] = {
      {"nothing", {}, {}},
      {"one point", {{{M(3, 4)}}}, {3, 4, 0, 0}},
      {"lines over two paths", {{{M(0, 0), L(10, 5)}}, {{{M(-2, 1), L(3, 8)}}}}, {-2, 0, 12, 8}},
      // The curve reaches y = 7.5 while its control points stand at 10.
      {"cubic bulge", {{{M(0, 0), C({0, 10}, {10, 10}, {10, 0})}}}, {0, 0, 10, 7.5f}},
      {"close returns to the start", {{{M(5, 5), L(6, 6), Z(), L(4, 4)}}}, {4, 4, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(paths_bounds(c.paths), c.bounds);
  }
}

TEST(VectorPathCommands, AnchorsBecomeLinesOrCubics) {
  const Anchor plain0{std::nullopt, std::nullopt, {0, 0}};
  const Anchor plain1{std::nullopt, std::nullopt, {10, 0}};
  const Anchor smooth{Vec2{8, 2}, Vec2{12, -2}, {10, 0}};
  struct Case {
    const char* name;
    std::vector<Anchor> anchors;
    bool closed;
    std::vector<PathCmd> cmds;
  } cases[] = {
      {"empty", {}, true, {}},
      {"one anchor", {plain0}, true, {M(0, 0)}},
      {"two plain, closed", {plain0, plain1}, true, {M(0, 0), L(10, 0), Z()}},
      {"two plain, open", {plain0, plain1}, false, {M(0, 0), L(10, 0)}},
      {"handle on the way in", {plain0, smooth}, false, {M(0, 0), C({0, 0}, {8, 2}, {10, 0})}},
      {"closing curve",
       {plain0, smooth},
       true,
       {M(0, 0), C({0, 0}, {8, 2}, {10, 0}), C({12, -2}, {0, 0}, {0, 0}), Z()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Path p = anchors_to_path(c.anchors, c.closed, FillRule::EvenOdd);
    EXPECT_EQ(p.cmds, c.cmds);
    EXPECT_EQ(p.fill_rule, FillRule::EvenOdd);
  }
}

TEST(VectorPathCommands, FitPolygonsFitsEachOutlineClosed) {
  EXPECT_EQ(fit_polygons({}, FillRule::EvenOdd, 1), (Path{{}, FillRule::EvenOdd}));
  const Path p =
      fit_polygons({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{5, 5}}}, FillRule::NonZero, 0.5f);
  EXPECT_EQ(p, (Path{{M(0, 0), L(10, 0), L(10, 10), L(0, 10), Z()}, FillRule::NonZero}));
}

}  // namespace
}  // namespace quadrel_doc::vector
