#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>

#include "quadrel_doc/vector.hpp"

namespace quadrel_doc::vector {
namespace {

using Loops = std::vector<std::vector<std::size_t>>;

VectorNetwork polygon(std::vector<Vec2> points, bool closed, bool filled) {
  VectorNetwork n;
  for (Vec2 p : points) n.add_vertex(p.x, p.y);
  const std::size_t count = closed ? points.size() : points.size() - 1;
  std::vector<std::size_t> loop;
  for (std::size_t i = 0; i < count; ++i) {
    n.segments.push_back(Segment{i, (i + 1) % points.size(), {}, {}});
    loop.push_back(i);
  }
  if (filled) n.regions.push_back(Region{FillRule::NonZero, {loop}});
  return n;
}

VectorNetwork square(bool filled) {
  return polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, filled);
}

TEST(VectorEdit, RemovingSegmentsRenumbersLoopsAndDropsBrokenOnes) {
  VectorNetwork n = square(true);
  n.add_vertex(20, 0);
  n.add_vertex(30, 0);
  n.segments.push_back(Segment{4, 5, {}, {}});
  n.regions.push_back(Region{FillRule::EvenOdd, {{4}, {0, 1, 2, 3}}});
  n.remove_segments_keep_vertices({1});
  EXPECT_EQ(n.segments.size(), 4u);
  EXPECT_EQ(n.vertices.size(), 6u);
  ASSERT_EQ(n.regions.size(), 1u);
  // The second region loses its square loop and keeps the renumbered segment 4.
  EXPECT_EQ(n.regions[0].loops, (Loops{{3}}));

  n.remove_vertex_slot(0);
  EXPECT_EQ(n.vertices.size(), 5u);
  EXPECT_EQ(n.segments, (std::vector<Segment>{{1, 2, {}, {}}, {3, 4, {}, {}}}));
  EXPECT_EQ(n.regions[0].loops, (Loops{{1}}));
}

TEST(VectorEdit, DeleteVertexHealsInteriorPointsAndDropsOthers) {
  VectorNetwork path = polygon({{0, 0}, {10, 0}, {20, 0}}, false, false);
  path.segments[0].ta = {1, 2};
  path.segments[0].tb = {-1, 5};
  path.segments[1].ta = {1, -5};
  path.segments[1].tb = {-3, 4};
  VectorNetwork middle = path;
  middle.delete_vertex(1);
  ASSERT_EQ(middle.vertices.size(), 2u);
  EXPECT_EQ(middle.segments, (std::vector<Segment>{{0, 1, {1, 2}, {-3, 4}}}));

  VectorNetwork end = path;
  end.delete_vertex(0);
  EXPECT_EQ(end.vertices.size(), 2u);
  EXPECT_EQ(end.segments, (std::vector<Segment>{{0, 1, {1, -5}, {-3, 4}}}));
  end.delete_vertex(1);
  // No compaction: the former neighbour stays as an isolated vertex.
  EXPECT_EQ(end.vertices.size(), 1u);
  EXPECT_TRUE(end.segments.empty());

  VectorNetwork star;
  star.add_vertex(0, 0);
  for (int i = 0; i < 3; ++i) {
    star.add_vertex(static_cast<float>(i), 5);
    star.segments.push_back(Segment{0, star.vertices.size() - 1, {}, {}});
  }
  star.regions.push_back(Region{FillRule::NonZero, {{0, 1}}});
  star.delete_vertex(0);
  EXPECT_EQ(star.vertices.size(), 3u);
  EXPECT_TRUE(star.segments.empty());
  EXPECT_TRUE(star.regions.empty());
}

TEST(VectorEdit, DeletingATriangleCornerKeepsTheRegionOnlyIfItStillEnclosesArea) {
  struct Case {
    const char* name;
    Vec2 handle;  // on the side that stays
    bool kept;
  } cases[] = {{"straight sides", {0, 0}, false}, {"curved side", {0, 8}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VectorNetwork n = polygon({{0, 0}, {10, 0}, {5, 8}}, true, true);
    n.segments[0].ta = c.handle;
    n.delete_vertex(2);
    ASSERT_EQ(n.segments.size(), 2u);
    EXPECT_EQ(n.segments[1], (Segment{1, 0, {}, {}}));
    if (c.kept) {
      ASSERT_EQ(n.regions.size(), 1u);
      EXPECT_EQ(n.regions[0].loops, (Loops{{0, 1}}));
      EXPECT_TRUE(n.orient_loop(n.regions[0].loops[0]));
    } else {
      EXPECT_TRUE(n.regions.empty());
    }
  }
}

TEST(VectorEdit, HealingALensLeavesAFilledCurvedSelfLoop) {
  // Single-segment loops are judged like the other short loops: a curved one encloses area, so
  // neither its region nor an unrelated filled self-loop is lost.
  VectorNetwork n;
  n.add_vertex(0, 0);
  n.add_vertex(10, 0);
  n.add_vertex(50, 50);
  n.segments = {{0, 1, {2, 6}, {-2, 6}}, {1, 0, {-2, -6}, {2, -6}}, {2, 2, {5, 5}, {-5, 5}}};
  n.regions = {Region{FillRule::NonZero, {{0, 1}}}, Region{FillRule::EvenOdd, {{2}}}};
  n.delete_vertex(1);
  ASSERT_EQ(n.segments.size(), 2u);
  EXPECT_EQ(n.segments[0], (Segment{0, 0, {2, 6}, {2, -6}}));
  EXPECT_EQ(n.regions,
            (std::vector<Region>{{FillRule::NonZero, {{0}}}, {FillRule::EvenOdd, {{1}}}}));
  EXPECT_EQ(n.faces().size(), 2u);
}

TEST(VectorEdit, DeleteVerticesGoesFromTheLargestAndCompacts) {
  VectorNetwork n = polygon({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}}, false, false);
  n.add_vertex(99, 99);
  n.delete_vertices({1, 3, 17});
  // Vertex 3 healed first, then vertex 1; the isolated vertex is compacted away.
  EXPECT_EQ(n.vertices.size(), 3u);
  ASSERT_EQ(n.segments.size(), 2u);
  EXPECT_EQ(n.vertices[n.segments[0].a].pos, (Vec2{0, 0}));
  EXPECT_EQ(n.vertices[n.segments[0].b].pos, (Vec2{20, 0}));
  EXPECT_EQ(n.vertices[n.segments[1].b].pos, (Vec2{40, 0}));
  // Isolated vertices, old and new, are compacted away.
  VectorNetwork single = polygon({{0, 0}, {10, 0}}, false, false);
  single.add_vertex(5, 5);
  single.delete_vertices({0});
  EXPECT_TRUE(single.vertices.empty());
}

TEST(VectorEdit, DeleteSegmentCompacts) {
  VectorNetwork n = polygon({{0, 0}, {10, 0}, {20, 0}}, false, false);
  n.delete_segment(1);
  EXPECT_EQ(n.vertices.size(), 2u);
  EXPECT_EQ(n.segments.size(), 1u);
}

TEST(VectorEdit, SplitVertexOpensTheFacesAroundIt) {
  VectorNetwork path = polygon({{0, 0}, {10, 0}}, false, false);
  EXPECT_FALSE(path.split_vertex(0));

  VectorNetwork n = square(true);
  n.vertices[0].corner_radius = 4;
  n.vertices[0].mirror = HandleMirror::Angle;
  n.vertices[0].cap = paint::StrokeCap::Round;
  const std::optional<std::size_t> v = n.split_vertex(0);
  ASSERT_EQ(v, std::optional<std::size_t>(4));
  EXPECT_EQ(n.vertices[4].pos, (Vec2{0, 0}));
  EXPECT_EQ(n.vertices[4].corner_radius, 4.0f);
  EXPECT_EQ(n.vertices[4].cap, paint::StrokeCap::Round);
  EXPECT_EQ(n.vertices[4].mirror, HandleMirror::None);
  EXPECT_EQ(n.vertices[0].mirror, HandleMirror::None);
  EXPECT_EQ(n.segments[0].a, 0u);
  EXPECT_EQ(n.segments[3].b, 4u);
  EXPECT_TRUE(n.regions.empty());
  EXPECT_TRUE(n.faces().empty());
}

TEST(VectorEdit, JoinVerticesMergesAtTheMidpointAndReturnsTheKeptIndex) {
  struct Case {
    std::size_t keep, other;
    std::optional<std::size_t> result;
  } cases[] = {{2, 5, 2}, {5, 2, 4}, {3, 3, std::nullopt}, {1, 6, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.keep << " <- " << c.other);
    VectorNetwork n = polygon({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}, false, false);
    const VectorNetwork before = n;
    EXPECT_EQ(n.join_vertices(c.keep, c.other), c.result);
    if (!c.result) {
      EXPECT_EQ(n, before);
      continue;
    }
    EXPECT_EQ(n.vertices.size(), 5u);
    EXPECT_EQ(n.vertices[*c.result].pos, (Vec2{3.5f, 0}));
  }
}

TEST(VectorEdit, JoiningTheEndsOfASegment) {
  VectorNetwork straight = polygon({{0, 0}, {10, 0}}, false, false);
  straight.vertices[1].cap = paint::StrokeCap::Square;
  EXPECT_EQ(straight.join_vertices(0, 1), std::optional<std::size_t>(0));
  EXPECT_TRUE(straight.segments.empty());
  EXPECT_EQ(straight.vertices.size(), 1u);
  EXPECT_EQ(straight.vertices[0].pos, (Vec2{5, 0}));
  EXPECT_EQ(straight.vertices[0].cap, paint::StrokeCap::Square);

  VectorNetwork curve = polygon({{0, 0}, {10, 0}}, false, false);
  curve.segments[0].ta = {-5, 10};
  curve.segments[0].tb = {5, 10};
  curve.join_vertices(0, 1);
  ASSERT_EQ(curve.segments.size(), 1u);
  EXPECT_EQ(curve.segments[0].a, curve.segments[0].b);
  // The closed curve encloses area, so the new face is filled.
  EXPECT_EQ(curve.regions, (std::vector<Region>{{FillRule::EvenOdd, {{0}}}}));
}

TEST(VectorEdit, JoiningClosesAndFillsANewFaceOnly) {
  VectorNetwork n = polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, false, false);
  EXPECT_EQ(n.join_vertices(0, 4), std::optional<std::size_t>(0));
  ASSERT_EQ(n.regions.size(), 1u);
  EXPECT_EQ(loops_key(n.regions[0].loops), (Key{0, 1, 2, 3}));
  EXPECT_EQ(n.regions[0].rule, FillRule::EvenOdd);
}

TEST(VectorEdit, FillNewFacesSkipsKnownAndFilledFaces) {
  VectorNetwork n = square(false);
  n.add_vertex(20, 0);
  n.add_vertex(20, 10);
  const KeySet before = n.face_keys();
  n.connect(1, 4);
  n.connect(4, 5);
  n.connect(5, 2);
  n.fill_new_faces(before);
  ASSERT_EQ(n.regions.size(), 1u);
  EXPECT_EQ(loops_key(n.regions[0].loops), (Key{1, 4, 5, 6}));
  n.fill_new_faces(before);
  EXPECT_EQ(n.regions.size(), 1u);
}

TEST(VectorEdit, SplitSegmentCutsTheCurveAtTheClampedParameter) {
  struct Case {
    const char* name;
    Vec2 ta, tb;
    float t;
    Vec2 point;
    HandleMirror mirror;
  } cases[] = {
      {"straight at 0.5", {}, {}, 0.5f, {5, 0}, HandleMirror::None},
      // 3t² − 2t³ of the chord at t = 0.001.
      {"straight at 0",
       {},
       {},
       0.0f,
       {10 * (3 * 0.001f * 0.001f - 2 * 0.001f * 0.001f * 0.001f), 0},
       HandleMirror::None},
      {"curved at 0.5", {0, 8}, {0, 8}, 0.5f, {5, 6}, HandleMirror::Angle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VectorNetwork n = polygon({{0, 0}, {10, 0}, {5, -5}}, true, true);
    n.segments[0].ta = c.ta;
    n.segments[0].tb = c.tb;
    const Cubic whole = n.cubic(0);
    const std::size_t v = n.split_segment(0, c.t);
    EXPECT_EQ(v, 3u);
    EXPECT_NEAR(n.vertices[v].pos.x, c.point.x, 1e-5f);
    EXPECT_NEAR(n.vertices[v].pos.y, c.point.y, 1e-5f);
    EXPECT_EQ(n.vertices[v].mirror, c.mirror);
    ASSERT_EQ(n.segments.size(), 4u);
    EXPECT_EQ(n.segments[0].b, v);
    EXPECT_EQ(n.segments[3].a, v);
    EXPECT_EQ(n.segments[3].b, 1u);
    EXPECT_EQ(n.regions[0].loops, (Loops{{0, 3, 1, 2}}));
    if (c.mirror == HandleMirror::None) continue;
    // The first half follows the original curve.
    const float u = std::clamp(c.t, 0.001f, 0.999f);
    for (float s : {0.25f, 0.75f}) {
      const Vec2 on_half = n.point_on(0, s);
      const Vec2 expected = vector_fit::cubic_point(whole, s * u);
      EXPECT_NEAR(on_half.x, expected.x, 1e-4f);
      EXPECT_NEAR(on_half.y, expected.y, 1e-4f);
    }
  }
}

TEST(VectorEdit, SplitSegmentKeepsBackwardLoopsChained) {
  // The loop runs through segment 0 from b to a.
  VectorNetwork n = polygon({{0, 0}, {10, 0}, {5, 8}}, true, false);
  n.regions.push_back(Region{FillRule::NonZero, {{2, 1, 0}}});
  n.split_segment(0, 0.5f);
  EXPECT_EQ(n.regions[0].loops, (Loops{{2, 1, 3, 0}}));
  EXPECT_TRUE(n.orient_loop(n.regions[0].loops[0]));
}

TEST(VectorEdit, MirrorModesReshapeTheOtherHandle) {
  struct Case {
    HandleMirror mode;
    Vec2 shorter_after;
  } cases[] = {
      {HandleMirror::AngleAndLength, {-10, 0}},
      {HandleMirror::Angle, {-4, 0}},
      {HandleMirror::None, {0, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    VectorNetwork n = polygon({{-20, 0}, {0, 0}, {20, 0}}, false, false);
    n.segments[0].tb = {0, 4};
    n.segments[1].ta = {10, 0};
    n.set_mirror(1, c.mode);
    EXPECT_EQ(n.vertices[1].mirror, c.mode);
    EXPECT_EQ(n.segments[1].ta, (Vec2{10, 0}));
    EXPECT_EQ(n.segments[0].tb, c.shorter_after);
  }
}

TEST(VectorEdit, EnforceMirrorNeedsExactlyTwoEndsAndCreatesNoHandle) {
  VectorNetwork three = polygon({{-20, 0}, {0, 0}, {20, 0}}, false, false);
  three.add_vertex(0, 20);
  three.segments.push_back(Segment{1, 3, {0, 3}, {}});
  three.segments[1].ta = {10, 0};
  three.vertices[1].mirror = HandleMirror::AngleAndLength;
  const VectorNetwork before = three;
  three.enforce_mirror(1, false);
  EXPECT_EQ(three, before);

  VectorNetwork n = polygon({{-20, 0}, {0, 0}, {20, 0}}, false, false);
  n.vertices[1].mirror = HandleMirror::Angle;
  n.segments[1].ta = {10, 0};
  n.enforce_mirror(1, false);
  EXPECT_EQ(n.segments[0].tb, (Vec2{}));
  n.vertices[1].mirror = HandleMirror::AngleAndLength;
  n.enforce_mirror(1, false);
  EXPECT_EQ(n.segments[0].tb, (Vec2{-10, 0}));
}

TEST(VectorEdit, StraightenClearsEveryHandleAtTheVertexOnly) {
  VectorNetwork n = polygon({{-20, 0}, {0, 0}, {20, 0}}, false, false);
  n.segments[0].ta = {1, 1};
  n.segments[0].tb = {2, 2};
  n.segments[1].ta = {3, 3};
  n.vertices[1].mirror = HandleMirror::Angle;
  n.straighten(1);
  EXPECT_EQ(n.segments[0].ta, (Vec2{1, 1}));
  EXPECT_EQ(n.segments[0].tb, (Vec2{}));
  EXPECT_EQ(n.segments[1].ta, (Vec2{}));
  EXPECT_EQ(n.vertices[1].mirror, HandleMirror::Angle);
}

TEST(VectorEdit, ToggleFaceTwiceRestoresTheRegions) {
  VectorNetwork n = square(true);
  n.regions[0].loops[0] = {2, 3, 0, 1};
  const VectorNetwork before = n;
  EXPECT_EQ(n.region_of_face({{0, 1, 2, 3}}), std::optional<std::size_t>(0));
  EXPECT_FALSE(n.toggle_face({{0, 1, 2, 3}}));
  EXPECT_TRUE(n.regions.empty());
  EXPECT_TRUE(n.toggle_face({{3, 0, 1, 2}}));
  EXPECT_EQ(n.regions, (std::vector<Region>{{FillRule::EvenOdd, {{3, 0, 1, 2}}}}));
  EXPECT_FALSE(n.toggle_face({{0, 1, 2, 3}}));
  EXPECT_TRUE(n.toggle_face(before.regions[0].loops));
  EXPECT_FALSE(n.toggle_face(before.regions[0].loops));
  EXPECT_TRUE(n.regions.empty());
}

TEST(VectorEdit, BadIndexesAndInvalidNetworksAreRefusedWithoutChange) {
  VectorNetwork invalid = square(true);
  invalid.regions[0].loops[0].push_back(9);
  struct Case {
    const char* name;
    VectorNetwork net;
    void (*edit)(VectorNetwork&);
  } cases[] = {
      {"segment out of range", square(true), [](VectorNetwork& n) { n.delete_segment(4); }},
      {"vertex out of range", square(true), [](VectorNetwork& n) { n.delete_vertex(4); }},
      {"split past the end", square(true), [](VectorNetwork& n) { n.split_segment(7, 0.5f); }},
      {"split at NaN", square(true), [](VectorNetwork& n) { n.split_segment(0, std::nanf("")); }},
      {"mirror of a missing vertex", square(true),
       [](VectorNetwork& n) { n.set_mirror(4, HandleMirror::Angle); }},
      {"removal set past the end", square(true),
       [](VectorNetwork& n) {
         n.remove_segments_keep_vertices({0, 4});
       }},
      {"face naming a missing segment", square(false),
       [](VectorNetwork& n) {
         n.toggle_face({{0, 1, 2, 5}});
       }},
      {"invalid network", invalid, [](VectorNetwork& n) { n.delete_vertex(0); }},
      {"invalid network split", invalid, [](VectorNetwork& n) { n.split_segment(0, 0.5f); }},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VectorNetwork before = c.net;
    EXPECT_ANY_THROW(c.edit(c.net));
    EXPECT_EQ(c.net, before);
  }
}

}  // namespace
}  // namespace quadrel_doc::vector
